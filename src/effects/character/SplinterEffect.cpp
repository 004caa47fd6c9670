#include "effects/character/SplinterEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String pitchText (float v) { return whole (7200.0f * unit01 (v) - 3600.0f) + " cents"; }

// Shows the free-running time even while the voice follows the tempo grid.
juce::String spliceText (float v)
{
    const auto ms = (std::pow (200001.0, (double) unit01 (v)) - 1.0) * 0.1;
    if (ms >= 1000.0)
        return decimals (ms / 1000.0, 2) + " s";
    return decimals (ms, ms < 100.0 ? 1 : 0) + " ms";
}

juce::String percentText (float v) { return whole (v * 100.0f) + " %"; }
juce::String thresholdText (float v) { return decimals (60.0f * unit01 (v) - 60.0f, 1) + " dB"; }

juce::String gateDuckText (float v)
{
    const auto db = 120.0f * unit01 (v) - 60.0f;
    if (std::abs (db) < 0.05f)
        return "Off";
    return juce::String (db < 0.0f ? "Gate " : "Duck ") + decimals (std::abs (db), 1) + " dB";
}

juce::String pitchOffsetText (float v) { return whole (std::pow (4801.0f, unit01 (v)) - 1.0f) + " cents"; }
juce::String offsetText (float v) { return decimals (v * 100.0f, 1) + " %"; }
juce::String smoothingText (float v) { return decimals (1980.0f * unit01 (v) + 20.0f, 0) + " ms"; }

juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return decimals (hz, hz < 10.0f ? 1 : 0) + " Hz";
}

juce::String lowCutText (float v) { return frequencyText (std::pow (5000.0f, unit01 (v))); }
juce::String highCutText (float v) { return frequencyText (500.0f * std::pow (40.0f, unit01 (v))); }

juce::String timeText (float v)
{
    const auto ms = 0.1f * std::pow (50000.0f, unit01 (v));
    if (ms >= 1000.0f)
        return decimals (ms / 1000.0f, 2) + " s";
    return decimals (ms, ms < 10.0f ? 1 : 0) + " ms";
}

juce::String levelText (float v) { return decimals (48.0f * unit01 (v) - 24.0f, 1) + " dB"; }

Row knob (const char* id, const char* label, float defaultValue, ValueText text)
{
    return linear (id, label, 0.0f, 1.0f, 0.0001f, defaultValue, text);
}

const Row rows[] = {
    //     id           label          default
    knob ("pitch",     "Pitch",        0.5f,        pitchText),
    knob ("splice",    "Splice",       0.5f,        spliceText),
    knob ("delay",     "Delay",        0.5714f,     spliceText),
    knob ("recycle",   "Recycle",      0.21f,       percentText),
    toggle ("reverse", "Reverse", true),
    toggle ("sync",    "Sync", true),
    knob ("threshold", "Threshold",    0.33333334f, thresholdText),   // -40 dB
    knob ("gateDuck",  "Gate/Duck",    0.5f,        gateDuckText),
    knob ("pitchOfs",  "Pitch Ofs",    0.3113f,     pitchOffsetText),
    knob ("spliceOfs", "Splice Ofs",   0.06f,       offsetText),
    knob ("delayOfs",  "Delay Ofs",    0.02f,       offsetText),
    knob ("smoothing", "Smoothing",    0.0f,        smoothingText),
    knob ("lowCut",    "Low Cut",      0.2703f,     lowCutText),
    knob ("highCut",   "High Cut",     0.8121f,     highCutText),
    choice ("fbMode",   "Feedback Mode", { "Mixed", "Dual", "Ping-Pong" }, 0),
    choice ("duckMode", "Ducking Mode",  { "Output", "Feedback", "Both" }, 0),
    knob ("attack",    "Attack",       0.6384f,     timeText),
    knob ("release",   "Release",      0.7872f,     timeText),
    knob ("input",     "Input",        0.5f,        levelText),
    knob ("output",    "Output",       0.5f,        levelText),
    toggle ("analog",  "Analog", true),
    toggle ("enabled", "On", true),
};
} // namespace

void SplinterEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Splinter", rows);
}
} // namespace lumvar
