#include "effects/character/OverloadEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

juce::String driveText (float v) { return decimals (v * 10.0f, 1); }

juce::String lowCutText (float v)
{
    if (v <= 0.0f)
        return "Off";
    return whole (v * 100.0f) + " %";
}

juce::String toneText (float v)
{
    if (v < 0.5f)
        return "Dark " + whole ((0.5f - v) * 200.0f);
    if (v > 0.5f)
        return "Bright " + whole ((v - 0.5f) * 200.0f);
    return "Flat";
}

juce::String highCutText (float v)
{
    if (v >= 1.0f)
        return "Off";
    return whole (v * 100.0f) + " %";
}

juce::String outputText (float v) { return decimals (unit01 (v) * 24.0f - 24.0f, 1) + " dB"; }

const Row rows[] = {
    //       id         label      start  end   step    default
    linear ("drive",   "Drive",   0.0f, 1.0f, 0.001f, 0.3f, driveText),
    choice ("style",   "Style",   { "Tape", "Console", "Germanium", "Triode", "Pentode" }, 0),
    toggle ("punish",  "Punish", false),
    linear ("lowCut",  "Low Cut", 0.0f, 1.0f, 0.001f, 0.0f, lowCutText),
    toggle ("thump",   "Thump", false),
    linear ("tone",    "Tone",    0.0f, 1.0f, 0.001f, 0.5f, toneText),
    linear ("highCut", "High Cut", 0.0f, 1.0f, 0.001f, 1.0f, highCutText),
    toggle ("steep",   "Steep", false),
    linear ("output",  "Output",  0.0f, 1.0f, 0.001f, 1.0f, outputText),
    toggle ("auto",    "Auto", false),
    toggle ("enabled", "On", true),
};
} // namespace

void OverloadEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Overload", rows);
}
} // namespace lumvar
