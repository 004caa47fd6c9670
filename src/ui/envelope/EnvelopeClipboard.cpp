/*
 * Turns a list of curve nodes into one line of tagged text and back, and puts the system clipboard
 * behind an interface that can be swapped. Writing takes the nodes as they are. Reading accepts a
 * text whole or gives an empty list: numbers out of range are clamped, but a wrong prefix, count
 * or order rejects everything.
 */
#include "ui/envelope/EnvelopeClipboard.h"

#include "core/TextTokens.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <limits>

namespace lumvar::ui
{
namespace
{
// The reader cuts the text at its first colon, so the prefix must hold just one, at its end.
const juce::String envelopePrefix { "LumvarEnvelope:" };

class SystemClipboard final : public EnvelopeClipboard
{
public:
    void copyText (const juce::String& text) override { juce::SystemClipboard::copyTextToClipboard (text); }
    juce::String getText() override { return juce::SystemClipboard::getTextFromClipboard(); }
};

/** Rounded to five decimals, all five written, and the sign of a negative value kept (-0.00000). */
juce::String fiveDecimals (float value)
{
    const double v = (double) value;
    auto text = juce::String (std::abs (v), 5);
    return (std::signbit (v) ? "-" : "") + text;
}

/** The number at the field's start (0 when there is none); false when it is not a finite float. */
bool leadingNumber (const juce::String& field, float& out)
{
    const double v = field.getDoubleValue();
    if (! std::isfinite (v) || std::abs (v) > (double) std::numeric_limits<float>::max())
        return false;
    out = (float) v;
    return true;
}
} // namespace

EnvelopeClipboard& EnvelopeClipboard::system()
{
    static SystemClipboard clipboard;
    return clipboard;
}

juce::String envelopeClipboardText (const std::vector<SlotEnvelope::CurveNode>& nodes)
{
    juce::String text (envelopePrefix);
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        const auto& n = nodes[i];
        if (i > 0)
            text << ";";
        text << fiveDecimals (n.x) << "," << fiveDecimals (n.y) << "," << fiveDecimals (n.curve);
        // Type 0 is left out and the reader fills it in again: a node at 0.5, 1 with no bend is
        // "0.50000,1.00000,0.00000", and type 2 adds ",2".
        if (n.type != 0)
            text << "," << (int) n.type;
    }
    return text;
}

std::vector<SlotEnvelope::CurveNode> nodesFromEnvelopeText (const juce::String& clipboard)
{
    if (clipboard.length() > maxEnvelopeTextLength)
        return {};
    const auto text = clipboard.trim();
    if (! text.startsWith (envelopePrefix))
        return {};

    const auto body = text.fromFirstOccurrenceOf (":", false, false);
    if (body.isEmpty())
        return {};

    juce::StringArray pieces;
    pieces.addTokens (body, ";", {});
    // Counting before parsing keeps an oversized list from being built.
    if (pieces.size() < 2 || pieces.size() > SlotEnvelope::maxNodes)
        return {};

    std::vector<SlotEnvelope::CurveNode> nodes;
    nodes.reserve ((size_t) pieces.size());
    for (const auto& piece : pieces)
    {
        juce::StringArray fields;
        fields.addTokens (piece, ",", {});
        if (fields.size() != 3 && fields.size() != 4)
            return {};

        float x = 0.0f, y = 0.0f, curve = 0.0f;
        if (! leadingNumber (fields[0], x) || ! leadingNumber (fields[1], y) || ! leadingNumber (fields[2], curve))
            return {};

        SlotEnvelope::CurveNode node;
        node.x = juce::jlimit (0.0f, 1.0f, x);
        node.y = juce::jlimit (0.0f, 1.0f, y);
        node.curve = juce::jlimit (-1.0f, 1.0f, curve);
        node.type = fields.size() == 4 ? juce::jlimit (0, 2, readDecimal (fields[3])) : 0;
        // The order is checked on clamped values, and equal positions pass: 1.2 followed by 1.1
        // both become 1 and are accepted, while 0.6 followed by 0.5 rejects the text.
        if (! nodes.empty() && node.x < nodes.back().x)
            return {};
        nodes.push_back (node);
    }
    return nodes;
}
} // namespace lumvar::ui
