#include "effects/character/TwinFilterEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String frequencyText (float v)
{
    const auto hz = 19.75f * std::pow (1000.0f, v);
    if (hz < 1000.0f)
        return whole (hz) + " Hz";
    return decimals (hz / 1000.0f, 2) + " kHz";
}

juce::String percentText (float v) { return whole (v * 100.0f) + " %"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
juce::String octaveText (float v) { return decimals (v, 2) + " oct"; }

const juce::StringArray shapes { "Low Pass", "Band Pass", "High Pass", "Band Reject" };
const juce::StringArray poles { "2", "4", "6", "8" };

const Row rows[] = {
    //       id           label          start    end    step     default
    linear ("freq1",     "Freq",         0.0f,   1.0f, 0.001f,   0.5f, frequencyText),
    linear ("res1",      "Res",          0.0f,   1.0f, 0.001f,   0.0f, percentText),
    choice ("shape1",    "Shape",        shapes, 0),
    choice ("poles1",    "Poles",        poles, 1),
    linear ("input",     "Drive",      -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    choice ("style",     "Style",        { "Clean", "Fat", "Squash", "Dirt", "Crunch", "Shred", "Pump", "Op-Amp" }, 0),
    linear ("gain1",     "Gain",       -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    toggle ("filter2",   "Filter 2", false),
    linear ("freq2",     "Freq 2",       0.0f,   1.0f, 0.001f,   0.6f, frequencyText),
    linear ("res2",      "Res 2",        0.0f,   1.0f, 0.001f,   0.0f, percentText),
    choice ("shape2",    "Shape 2",      shapes, 0),
    choice ("poles2",    "Poles 2",      poles, 1),
    linear ("gain2",     "Gain 2",     -24.0f,  24.0f, 0.01f,    0.0f, decibelText),
    toggle ("link",      "Link", false),
    toggle ("parallel",  "Parallel", false),
    toggle ("enabled",   "On", true),
    choice ("envelope",  "Envelope",     { "ENV A", "ENV B" }, 0),
    linear ("freqMod1",  "Freq Mod",   -10.0f,  10.0f, 0.001f,   0.0f, octaveText),
    linear ("resMod1",   "Res Mod",    -60.0f,  60.0f, 0.001f,   0.0f, decibelText),
    linear ("levelMod1", "Level Mod",  -60.0f,  60.0f, 0.001f,   0.0f, decibelText),
    linear ("freqMod2",  "Freq Mod 2", -10.0f,  10.0f, 0.001f,   0.0f, octaveText),
    linear ("resMod2",   "Res Mod 2",  -60.0f,  60.0f, 0.001f,   0.0f, decibelText),
    linear ("levelMod2", "Level Mod 2", -60.0f, 60.0f, 0.001f,   0.0f, decibelText),
};
} // namespace

void TwinFilterEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Twin Filter", rows);
}
} // namespace lumvar
