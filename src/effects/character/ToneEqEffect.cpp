#include "effects/character/ToneEqEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

juce::String cutText (float hz)
{
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return whole (hz) + " Hz";
}

// 632 Hz at mid-travel.
constexpr float cutSkew = 0.19885f;

const Row rows[] = {
    //       id          label        start    end       step   skew     default
    linear ("tone",     "Tone",      -12.0f,  12.0f,    0.01f,           0.0f, "dB"),
    choice ("mode",     "Mode",      { "Tilt", "Mid" }, 0),
    number ("lowCut",   "Low Cut",    20.0f, 20000.0f, 0.1f,  cutSkew,  20.0f, cutText),
    toggle ("lowHard",  "Low Hard", false),
    number ("highCut",  "High Cut",   20.0f, 20000.0f, 0.1f,  cutSkew,  20000.0f, cutText),
    toggle ("highHard", "High Hard", false),
    toggle ("enabled",  "On", true),
};
} // namespace

void ToneEqEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Tone EQ", rows);
}
} // namespace lumvar
