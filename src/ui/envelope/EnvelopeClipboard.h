#pragma once

#include "modulation/SlotEnvelope.h"

#include <juce_core/juce_core.h>

#include <vector>

namespace lumvar::ui
{
/** Where the curve editor's Copy and Paste go: the system clipboard in the product, a plain text in tests. */
class EnvelopeClipboard
{
public:
    virtual ~EnvelopeClipboard() = default;
    virtual void copyText (const juce::String& text) = 0;
    virtual juce::String getText() = 0;

    /** The process's system clipboard. */
    static EnvelopeClipboard& system();
};

/** Longest clipboard text taken as an envelope: 256 nodes of four fields need under 10 KB. */
inline constexpr int maxEnvelopeTextLength = 16 * 1024;

/** "LumvarEnvelope:" and one "x,y,curve[,type]" group per node, five decimals, groups joined by ";". */
juce::String envelopeClipboardText (const std::vector<SlotEnvelope::CurveNode>& nodes);

/** The nodes of an envelope clipboard text, or an empty list when the text is not one. A field that reads as a
    non-finite number, or a text longer than maxEnvelopeTextLength, rejects the whole text. */
std::vector<SlotEnvelope::CurveNode> nodesFromEnvelopeText (const juce::String& text);
} // namespace lumvar::ui
