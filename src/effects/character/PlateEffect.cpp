#include "effects/character/PlateEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
    return whole (hz) + " Hz";
}

juce::String decayText (float v)
{
    if (v >= 0.995f)
        return "Infinite";
    const auto seconds = 0.5f * std::pow (128.0f, unit01 (v));
    return decimals (seconds, seconds < 10.0f ? 2 : 1) + " s";
}

juce::String preDelayText (float v) { return whole (250.0f * unit01 (v)) + " ms"; }
juce::String percentText (float v) { return whole (100.0f * v) + " %"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
juce::String lowCutText (float v) { return frequencyText (20.0f * std::pow (50.0f, unit01 (v))); }
juce::String highCutText (float v) { return frequencyText (1000.0f * std::pow (20.0f, unit01 (v))); }
juce::String bandFreqText (float v) { return frequencyText (20.0f * std::pow (1000.0f, unit01 (v))); }
juce::String bandQText (float v) { return decimals (0.1f * std::pow (100.0f, unit01 (v)), 2); }

juce::String panText (float v)
{
    const auto n = juce::roundToInt (45.0f * v);
    if (n == 0)
        return "0";
    return juce::String (n < 0 ? "L " : "R ") + juce::String (std::abs (n)) + juce::String (juce::CharPointer_UTF8 ("\xc2\xb0"));
}

juce::String gateText (float v)
{
    if (v >= 0.999f)
        return "Off";
    return decimals (40.0f * unit01 (v) - 40.0f, 1) + " dB";
}

juce::String gateDepthText (float v)
{
    const auto c = unit01 (v);
    return decimals (-2.4f - (499.0f * c * c + 1.0f) * 0.0148f, 1) + " dB";
}

const juce::StringArray slopes { "6", "12", "24" };

const Row rows[] = {
    //       id             label             start    end    step    default
    choice ("plate",       "Plate",          { "Tin", "Steel", "Deep", "Foil", "Classic" }, 4),
    choice ("electronics", "Electronics",    { "Tube", "Solid", "Clean" }, 0),
    linear ("decay",       "Decay",            0.0f,   1.0f, 0.001f, 0.3f,    decayText),
    linear ("preDelay",    "Pre-Delay",        0.0f,   1.0f, 0.001f, 0.0f,    preDelayText),
    linear ("modulation",  "Modulation",       0.0f,   1.0f, 0.001f, 0.25f,   percentText),
    linear ("drive",       "Drive",          -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("level",       "Level",          -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("lowCut",      "Low Cut",          0.0f,   1.0f, 0.001f, 0.0f,    lowCutText),
    linear ("highCut",     "High Cut",         0.0f,   1.0f, 0.001f, 1.0f,    highCutText),
    choice ("lowSlope",    "Low Cut Slope",  slopes, 1),
    choice ("highSlope",   "High Cut Slope", slopes, 1),
    toggle ("eq",          "EQ", false),
    linear ("eq1Gain",     "EQ 1 Gain",      -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("eq1Freq",     "EQ 1 Freq",        0.0f,   1.0f, 0.001f, 0.392f,  bandFreqText),   // about 300 Hz
    linear ("eq1Q",        "EQ 1 Q",           0.0f,   1.0f, 0.001f, 0.4225f, bandQText),
    linear ("eq2Gain",     "EQ 2 Gain",      -24.0f,  24.0f, 0.01f,  0.0f,    decibelText),
    linear ("eq2Freq",     "EQ 2 Freq",        0.0f,   1.0f, 0.001f, 0.667f,  bandFreqText),   // about 2 kHz
    linear ("eq2Q",        "EQ 2 Q",           0.0f,   1.0f, 0.001f, 0.4225f, bandQText),
    linear ("width",       "Width",            0.0f,   1.0f, 0.001f, 1.0f,    percentText),
    linear ("pan",         "Pan",             -1.0f,   1.0f, 0.001f, 0.0f,    panText),
    linear ("gate",        "Gate",             0.0f,   1.0f, 0.001f, 1.0f,    gateText),
    linear ("gateDepth",   "Gate Depth",       0.0f,   1.0f, 0.001f, 0.5f,    gateDepthText),
    toggle ("enabled",     "On", true),
};
} // namespace

void PlateEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Plate", rows);
}
} // namespace lumvar
