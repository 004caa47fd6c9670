#include "effects/character/DoublerEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String mixText (float v) { return whole (v * 100.0f) + " %"; }

// Detune and delay both scale by 2^(2v - 1), shown as a percentage of the middle setting.
juce::String factorText (float v) { return decimals (std::exp2 (2.0f * unit01 (v) - 1.0f) * 100.0f, 1) + " %"; }

juce::String focusText (float v)
{
    const auto hz = 20.0f * std::pow (500.0f, v);
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return decimals (hz, 0) + " Hz";
}

juce::String outputText (float v) { return decimals (9.0f * unit01 (v) - 3.0f, 1) + " dB"; }

const Row rows[] = {
    //       id        label     start  end   step     default
    linear ("mix",    "Mix",    0.0f, 1.0f, 0.0001f, 1.0f,        mixText),
    linear ("detune", "Detune", 0.0f, 1.0f, 0.0001f, 0.5f,        factorText),
    linear ("delay",  "Delay",  0.0f, 1.0f, 0.0001f, 0.5f,        factorText),
    linear ("focus",  "Focus",  0.0f, 1.0f, 0.0001f, 0.0f,        focusText),
    linear ("output", "Output", 0.0f, 1.0f, 0.0001f, 0.33333334f, outputText),   // 0 dB
    choice ("style",  "Style",  { "I", "II", "III" }, 0),
    toggle ("enabled", "On", true),
};
} // namespace

void DoublerEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Doubler", rows);
}
} // namespace lumvar
