#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumvar::ui
{
/** The file dialogs of preset import and export, behind an interface so tests can answer them. One chooser
    runs at a time: asking again replaces the pending one, whose answer never comes. Answers arrive later on
    the message thread; an empty list means the user cancelled. */
class PresetFileChooser
{
public:
    using Answer = std::function<void (const juce::Array<juce::URL>& chosen)>;

    virtual ~PresetFileChooser() = default;

    /** Several files to read, matching patterns such as "*.lumvar;*.zip". */
    virtual void chooseFilesToOpen (juce::Component& parent, const juce::String& title, const juce::File& start,
                                    const juce::String& patterns, Answer answer) = 0;
    /** One file to write; the dialog warns before overwriting a file the user picked. */
    virtual void chooseFileToSave (juce::Component& parent, const juce::String& title, const juce::File& start,
                                   const juce::String& patterns, Answer answer) = 0;
};

/** The platform's native dialogs through JUCE's asynchronous file chooser. */
std::unique_ptr<PresetFileChooser> makeNativeFileChooser();
} // namespace lumvar::ui
