#include "effects/character/DistortionEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DriveStage.h"

namespace lumvar
{
const juce::StringArray& distortionModeNames()
{
    // Indices 0 to 11 select the drive stage's modes; the own voicings follow.
    static const juce::StringArray names = []
    {
        auto all = driveModeNames();
        all.addArray ({ "Tube Pair", "Iron", "Crunch", "Heavy", "Zap", "Air" });
        return all;
    }();
    return names;
}

namespace
{
using namespace params;

juce::String driveText (float v) { return whole (v) + "%"; }

juce::String frequencyText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return whole (hz) + " Hz";
}

const Row rows[] = {
    //        id           label          start      end      step    skew/centre default
    choice  ("mode",      "Mode",        distortionModeNames(), 0),
    linear  ("drive",     "Drive",        0.0f,     100.0f,  0.01f,              50.0f, driveText),
    linear  ("tone",      "Tone",      -100.0f,     100.0f,  0.01f,               0.0f),
    number  ("lowCut",    "Low Cut",     20.0f,    1000.0f,  0.1f,   0.3f,       20.0f, frequencyText),
    number  ("highCut",   "High Cut",  1000.0f,   20000.0f,  1.0f,   0.3f,    20000.0f, frequencyText),
    toggle  ("enabled",   "On", true),
    centred ("focusLow",  "Focus Low",   20.0f,   20000.0f,  0.1f, 632.0f,       20.0f, "", frequencyText),
    centred ("focusHigh", "Focus High",  20.0f,   20000.0f,  0.1f, 632.0f,    20000.0f, "", frequencyText),
    toggle  ("focusCut",  "Focus Cut", false),
};
} // namespace

void DistortionEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Distortion", rows);
}
} // namespace lumvar
