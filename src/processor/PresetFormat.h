#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace lumvar::presetFormat
{
// The preset file's vocabulary; stored files depend on it.
inline const juce::Identifier presetType ("LumvarPreset");
inline const juce::Identifier nameProperty ("name");
inline const juce::Identifier categoryProperty ("category");
inline const juce::String presetExtension (".lumvar");

/** Preset files beyond this size are refused unread; a full preset is about 0.6 MB. */
constexpr size_t maxDocumentBytes = 8u << 20;

/** One preset document as read: its root element without the state, and the state that was its first child. */
struct Document
{
    juce::ValueTree root;
    juce::ValueTree state;
    /** Empty when the document is a preset; else why it is not. */
    juce::String error;

    explicit operator bool() const { return error.isEmpty(); }
};

/** Reads one preset document through the bounded reader: a LumvarPreset root whose first child is a state, else
    a refusal that says why. Every reader of preset files, archive entries and imports goes through here. */
Document readDocument (const juce::String& text);
Document readDocumentFile (const juce::File& file);
} // namespace lumvar::presetFormat
