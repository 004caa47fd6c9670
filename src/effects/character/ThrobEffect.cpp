#include "effects/character/ThrobEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
const juce::StringArray& analogStyleNames()
{
    static const juce::StringArray names { "Digital", "Clean", "Fat", "Squash", "Dirt", "Crunch", "Shred", "Pump",
                                           "Op-Amp" };
    return names;
}

const juce::StringArray& ThrobEffect::shapeNames()
{
    static const juce::StringArray names { "Soft Square", "Inv Square", "Pulse", "Inv Pulse", "Saw Up", "Saw Down",
                                           "Amp 1", "Amp 2", "Amp 3", "Amp 4", "Amp 5", "Amp 6", "Sine", "Triangle",
                                           "Ramp Up", "Ramp Down", "Trapezoid", "Square", "Custom" };
    return names;
}

const juce::StringArray& ThrobEffect::rhythmNames()
{
    static const juce::StringArray names { "1/64", "1/32", "1/16", "1/8", "1/4", "3/8", "1/2", "1 Bar", "2 Bars",
                                           "4 Bars", "8 Bars", "12 Bars", "16 Bars" };
    return names;
}

namespace
{
using namespace params;

juce::String rateText (float v) { return decimals (v, 1) + " BPM"; }
juce::String percentText (float v) { return whole (100.0f * v) + " %"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
juce::String rateModText (float v) { return decimals (v, 2); }

juce::String grooveText (float v)
{
    if (v == 0.0f)
        return "0";
    return juce::String (v > 0.0f ? "Swing " : "Shuffle ") + whole (400.0f * std::abs (v)) + " %";
}

juce::String feelText (float v)
{
    if (v == 0.0f)
        return "0";
    return juce::String (v > 0.0f ? "Drag " : "Rush ") + whole (200.0f * std::abs (v)) + " %";
}

// The follower's times: 0.1 ms to 5 s.
juce::String timeText (float v)
{
    const auto ms = 0.1f * std::pow (50000.0f, unit01 (v));
    return (ms < 10.0f ? decimals (ms, 1) : whole (ms)) + " ms";
}

const Row leadingRows[] = {
    //       id          label        start    end     step    default
    choice ("shape",     "Shape",     ThrobEffect::shapeNames(), 12),
    choice ("rhythm",    "Rhythm",    ThrobEffect::rhythmNames(), 3),
    toggle ("sync",      "Sync", true),
    linear ("rate",      "Rate",       30.0f, 240.0f, 0.01f,  120.0f, rateText),
    linear ("depth",     "Depth",       0.0f,   1.0f, 0.001f,   0.8f, percentText),
    linear ("groove",    "Groove",    -0.25f,  0.25f, 0.001f,   0.0f, grooveText),
    linear ("accent",    "Accent",    -20.0f,  20.0f, 0.01f,    0.0f, decibelText),
    linear ("width",     "Width",       0.0f,   1.0f, 0.001f,   0.0f, percentText),
    linear ("feel",      "Feel",       -0.5f,   0.5f, 0.001f,   0.0f, feelText),
    choice ("style",     "Style",     analogStyleNames(), 4),
    linear ("input",     "Input",     -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    linear ("output",    "Output",    -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    choice ("dynMode",   "Dynamics",  { "Env", "Gate" }, 0),
    linear ("threshold", "Threshold", -80.0f,   0.0f, 0.01f,  -20.0f, decibelText),
    linear ("attack",    "Attack",      0.0f,   1.0f, 0.001f,   0.8f, timeText),
    linear ("release",   "Release",     0.0f,   1.0f, 0.001f,   0.8f, timeText),
    linear ("rateMod",   "Rate Mod",   -6.0f,   6.0f, 0.01f,    0.0f, rateModText),
    linear ("depthMod",  "Depth Mod",  -1.0f,   1.0f, 0.001f,   0.0f, percentText),
};

const Row customModeRows[] = {
    toggle ("cstep",   "Custom Steps", false),
    choice ("cpoints", "Custom Points", { "64", "128", "256" }, 0),
};

const Row trailingRows[] = {
    toggle ("enabled", "On", true),
};

// One raised-cosine cycle over the 64 points of the shortest custom shape; the points that only
// the longer shapes use start fully open.
float customDefault (int i)
{
    if (i < 64)
        return 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / 64.0f);
    return 1.0f;
}

void addCustomPoints (params::Layout& layout, const juce::String& prefix, int first, int end)
{
    for (int i = first; i < end; ++i)
        params::addFloat (layout, prefix + "c" + juce::String (i), "Throb Custom " + juce::String (i + 1),
                          params::range (0.0f, 1.0f, 0.001f), customDefault (i), {}, textFunction (percentText));
}
} // namespace

void ThrobEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Throb", leadingRows);
    addCustomPoints (layout, prefix, 0, 64);
    addRows (layout, prefix, "Throb", customModeRows);
    addCustomPoints (layout, prefix, 64, numCustomPoints);
    addRows (layout, prefix, "Throb", trailingRows);
}
} // namespace lumvar
