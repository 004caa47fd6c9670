/*
 * Bends pitch by writing the input into a short ring per channel and reading it back at a delay
 * swept by a cosine; the output is the delayed signal alone. process uses one formula in two
 * loops: a steady rate turns a rotor, a ramping rate calls cos for each sample. Both advance phase
 * and writePos alike, so the next block can take either path.
 */
#include "effects/time/FMEffect.h"

#include "dsp/RingRead.h"
#include "dsp/Rotor.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The entries name the rows of fmRows in order. The assert below catches a difference in count,
// not two rows swapped.
enum class P { rate, depth, spread, enabled, count };

const Row fmRows[] = {
    //       id         name     start end      interval skew/centre default
    centred ("rate",    "Rate",   0.1f, 5000.0f, 0.001f,  110.0f,     110.0f), // Hz
    number  ("depth",   "Depth",  0.0f, 1.0f,    0.001f,  1.0f,       0.3f),
    number  ("spread",  "Spread", 0.0f, 1.0f,    0.001f,  1.0f,       0.0f),
    toggle  ("enabled", "On",     true),
};
static_assert (std::size (fmRows) == (size_t) P::count);
} // namespace

void FMEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "FM", fmRows);
}

FMEffect::FMEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, fmRows), indicator (slotDisplayValue (engine, prefix, 0))
{
}

void FMEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The longest delay is twice the 0.01 s cap on the sweep, 960 samples at 48 kHz; the 8 extra
    // leave room for the cubic's neighbours.
    ringLength = (int) (0.02 * sampleRate) + 8;
    for (auto& ring : rings)
        ring.assign ((size_t) ringLength, 0.0f);
    const int ramp = (int) std::floor (0.02 * sampleRate);
    smoothedRate.reset (ramp);
    smoothedDepth.reset (ramp);
    reset();
}

void FMEffect::reset()
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    phase = 0.0;
    smoothedRate.setCurrentAndTargetValue (juce::jlimit (0.1f, 5000.0f, params.value (P::rate)));
    smoothedDepth.setCurrentAndTargetValue (params.value (P::depth));
}

void FMEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (rings[0].empty())
        return;

    advanceBlockCounter (indicator, 4096.0f);
    smoothedRate.setTargetValue (juce::jlimit (0.1f, 5000.0f, params.value (P::rate)));
    smoothedDepth.setTargetValue (juce::jlimit (0.0f, 1.0f, params.value (P::depth)));
    // Offsets are in cycles, so full spread puts the right channel half a cycle from the left.
    const double offsets[2] = { 0.0, juce::jlimit (0.0f, 1.0f, params.value (P::spread)) * 0.5 };

    const int channels = juce::jmin (2, buffer.getNumChannels());
    auto* const* data = buffer.getArrayOfWritePointers();
    const int n = buffer.getNumSamples();
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    // Tested once per block: a ramp that ends midway stays in the lower loop until the next block.
    if (! smoothedRate.isSmoothing())
    {
        // A steady rate turns the oscillator evenly, so it can rotate instead of calling cos every sample.
        const float f = smoothedRate.getCurrentValue();
        const double step = twoPi * f / sampleRate;
        Rotor rotors[2] = { { twoPi * (phase + offsets[0]), step }, { twoPi * (phase + offsets[1]), step } };
        for (int i = 0; i < n; ++i)
        {
            const float h = smoothedDepth.getNextValue();
            // Dividing by the angular rate makes the delay change by at most 4 * h samples per
            // sample at any rate, until the cap. With f = 110 and h = 0.3 the sweep is about 1.74
            // ms, or 83 samples at 48 kHz; at that depth the cap takes over below about 19 Hz. The
            // rate's lower limit of 0.1 keeps the divisor above zero.
            const double sweep = std::min (4.0 * h / (twoPi * f), 0.01) * sampleRate;
            for (int j = 0; j < channels; ++j)
            {
                rings[j][(size_t) writePos] = data[j][i];
                data[j][i] = ringReadCubic (rings[j].data(), ringLength, writePos, (1.0 - rotors[j].nextCos()) * sweep);
            }
            // The rotors last for this block only, so phase is advanced alongside them to start
            // the next one.
            phase += f / sampleRate;
            phase -= std::floor (phase);
            writePos = writePos + 1 < ringLength ? writePos + 1 : 0;
        }
        return;
    }

    for (int i = 0; i < n; ++i)
    {
        const float f = smoothedRate.getNextValue();
        const float h = smoothedDepth.getNextValue();
        const double sweep = std::min (4.0 * h / (twoPi * f), 0.01) * sampleRate;
        for (int j = 0; j < channels; ++j)
        {
            // The write comes first because the delay falls to zero at the top of the cosine,
            // where the read needs the current sample.
            rings[j][(size_t) writePos] = data[j][i];
            const double delay = (1.0 - std::cos (twoPi * (phase + offsets[j]))) * sweep;
            data[j][i] = ringReadCubic (rings[j].data(), ringLength, writePos, delay);
        }
        phase += f / sampleRate;
        // Keeping only the fraction of a cycle stops phase from growing and losing precision over
        // a long run.
        phase -= std::floor (phase);
        writePos = writePos + 1 < ringLength ? writePos + 1 : 0;
    }
}
} // namespace lumvar
