/*
 * Multiplies up to two channels by a periodic carrier blended with a constant, so the effect runs
 * from full ring modulation to a plain pass-through. Shape and spread are read once per block,
 * while frequency and bias glide per sample. One phase per channel, counted in cycles, carries the
 * oscillators from block to block; until prepare has run, process leaves the audio as it is.
 */
#include "effects/classic/RingMod.h"

#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const juce::StringArray& shapeChoices()
{
    static const juce::StringArray names { "Sine", "Triangle", "Square" };
    return names;
}

enum class P { freq, spread, shape, bias, enabled, count };

// Kept in the order of P's enumerators; the assertion below compares only the counts, so a swapped
// pair would still compile.
const Row rows[] = {
    //      id         label     start  end      step    skew  default
    number ("freq",    "Freq",   1.0f,  5000.0f, 0.01f,  0.3f, 220.0f),
    number ("spread",  "Spread", 0.0f,  1.0f,    0.001f, 1.0f, 0.0f),
    choice ("shape",   "Shape",  shapeChoices, 0),
    number ("bias",    "Bias",   0.0f,  1.0f,    0.001f, 1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void RingMod::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Ring", rows);
}

RingMod::RingMod (ModulationEngine& engine, juce::String prefix)
    : indicator (slotDisplayValue (engine, prefix, 0)), params (engine, prefix, rows)
{
}

// Every shape is bent from one sine, so all share their zero crossings and peak at 1: the
// arcsine's pi / 2 is scaled by 2 / pi, and tanh (8 s) is divided by its own peak.
float RingMod::carrierShape (int shape, double phase) noexcept
{
    const double s = std::sin (juce::MathConstants<double>::twoPi * phase);
    switch (shape)
    {
        case 1: return (float) (std::asin (s) * 0.6366197723675814);
        case 2: return (float) (std::tanh (8.0 * s) / std::tanh (8.0));
        default: return (float) s;
    }
}

double RingMod::spreadRatio (float spread) noexcept { return std::pow (1.5, (double) spread); }

void RingMod::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    prepared = true;
    const int ramp = (int) std::floor (0.02 * newSampleRate);
    smoothedFreq.reset (ramp);
    smoothedBias.reset (ramp);
    reset();
}

void RingMod::reset()
{
    phase[0] = phase[1] = 0.0;
    smoothedFreq.setCurrentAndTargetValue (params.value (P::freq));
    smoothedBias.setCurrentAndTargetValue (params.value (P::bias));
}

void RingMod::process (juce::AudioBuffer<float>& buffer)
{
    if (! prepared)
        return;
    advanceBlockCounter (indicator, 4096.0f);

    const int shape = juce::jlimit (0, 2, (int) params.value (P::shape));
    const double ratio = spreadRatio (params.value (P::spread));
    smoothedFreq.setTargetValue (params.value (P::freq));
    smoothedBias.setTargetValue (params.value (P::bias));

    const int channels = juce::jmin (2, buffer.getNumChannels());
    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float f = smoothedFreq.getNextValue();
        const float b = smoothedBias.getNextValue();
        // Cycles per sample: at full spread a 220 Hz left carrier gives 330 Hz on the right.
        const double increment[2] = { f / sampleRate, f / sampleRate * ratio };
        for (int c = 0; c < channels; ++c)
        {
            const float carrier = carrierShape (shape, phase[c]);
            // Bias 0 leaves the bare carrier, from -1 to 1; 0.5 gives a factor between 0 and 1; 1
            // returns the input.
            data[c][i] = ((1.0f - b) * carrier + b) * data[c][i];
            phase[c] += increment[c];
            // Dropping whole cycles but keeping the fraction holds the phase below 1 without a
            // jump in the carrier.
            phase[c] -= std::floor (phase[c]);
        }
    }
}
} // namespace lumvar
