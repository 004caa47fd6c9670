/*
 * Compresses up to two channels with one shared gain, worked out in decibels and applied in
 * chunks. Each chunk goes from peaks to levels, through the static curve and the attack or release
 * smoothing, then back to linear gains that multiply the samples. The same loop serves two sets of
 * level conversions, exact and fast, chosen by a template argument; process takes the fast one.
 * The smoothed reduction and the output gain's ramp are what carry over between chunks and blocks.
 */
#include "effects/classic/SimpleCompressor.h"

#include "dsp/DecibelBlocks.h"
#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { amount, speed, output, enabled, count };

const Row rows[] = {
    //      id         label     start    end    step    skew  default
    number ("amount",  "Amount", 0.0f,    1.0f,  0.001f, 1.0f, 0.5f),
    number ("speed",   "Speed",  0.0f,    1.0f,  0.001f, 1.0f, 0.5f),
    number ("output",  "Output", -12.0f,  12.0f, 0.01f,  1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr float dbToNatural = 0.11512925f;   // ln (10) / 20

// Each peak's level in decibels and the gain back from decibels, over a chunk at a time; the fast forms take four
// samples to a step.
struct ExactLevels
{
    static void toDb (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = SimpleCompressor::levelToDb (x[i]);
    }
    static void toGain (float* x, int n) noexcept
    {
        // Two cases skip the exponential: -100 dB and below is full silence, and 0 dB is exactly
        // 1, so an idle compressor leaves samples unaltered.
        for (int i = 0; i < n; ++i)
            x[i] = x[i] <= -100.0f ? 0.0f : x[i] == 0.0f ? 1.0f : std::exp (x[i] * dbToNatural);
    }
};

struct FastLevels
{
    static void toDb (float* x, int n) noexcept { decibelsOfLevels (x, n, 0.000001f); }
    static void toGain (float* x, int n) noexcept { gainsOfDecibels (x, n, -100.0f); }
};
} // namespace

void SimpleCompressor::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Compress", rows);
}

SimpleCompressor::SimpleCompressor (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

// Threshold is -36 dB times the amount and the ratio 1 + 7 times the amount. At 0.5 that is -18 dB
// and 4.5:1, so a 0 dB level lies 18 dB over and gets -14 dB, from which makeupDb returns 7 dB.
float SimpleCompressor::gainReductionDb (float level, float amount) noexcept
{
    const float over = level - (-36.0f * amount);
    if (over <= -3.0f)
        return 0.0f;
    const float k = -(1.0f - 1.0f / (1.0f + 7.0f * amount));
    if (over >= 3.0f)
        return k * over;
    // Quadratic knee, 3 dB to either side of the threshold. It meets both neighbours without a
    // step: 0 at -3 dB, and k * 36 / 12 = 3 k at +3 dB.
    return k * (over + 3.0f) * (over + 3.0f) / 12.0f;
}

float SimpleCompressor::makeupDb (float amount) noexcept { return -0.5f * gainReductionDb (0.0f, amount); }

float SimpleCompressor::levelToDb (float peak) noexcept { return 20.0f * std::log10 (std::max (peak, 0.000001f)); }

// One-pole factor per sample for a time constant in milliseconds; the 0.01 ms floor keeps the
// divisor above zero.
float SimpleCompressor::smoothingCoefficient (double rate, float ms) noexcept
{
    return std::exp (-1.0f / (std::max (ms, 0.01f) * 0.001f * (float) rate));
}

void SimpleCompressor::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    outputGain.reset ((int) std::floor (0.02 * newSampleRate));
    reset();
}

void SimpleCompressor::reset()
{
    reductionDb = 0.0f;
    outputGain.setCurrentAndTargetValue (dbToGainAbove (params.value (P::output), -100.0f));
}

void SimpleCompressor::process (juce::AudioBuffer<float>& buffer)
{
    render (buffer, false);
}

void SimpleCompressor::render (juce::AudioBuffer<float>& buffer, bool exactLevels)
{
    if (exactLevels)
        renderWith<ExactLevels> (buffer);
    else
        renderWith<FastLevels> (buffer);
}

template <typename Levels>
void SimpleCompressor::renderWith (juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    const float a = juce::jlimit (0.0f, 1.0f, params.value (P::amount));
    const float s = juce::jlimit (0.0f, 1.0f, params.value (P::speed));
    // Attack runs from 30 ms down to 0.5 ms and release from 500 ms down to 40 ms as speed rises.
    const float ca = smoothingCoefficient (sampleRate, 30.0f - 29.5f * s);
    const float cr = smoothingCoefficient (sampleRate, 500.0f - 460.0f * s);
    const float m = makeupDb (a);
    outputGain.setTargetValue (dbToGainAbove (params.value (P::output), -100.0f));

    // Peaks below the knee get no reduction, whatever their level reads.
    const float kneeStart = std::pow (10.0f, (-36.0f * a - 3.0f) / 20.0f);
    auto* const* data = buffer.getArrayOfWritePointers();
    for (int start = 0, numSamples = buffer.getNumSamples(); start < numSamples; start += chunk)
    {
        const int count = std::min (chunk, numSamples - start);
        for (int i = 0; i < count; ++i)
        {
            float peak = 0.0f;
            // The louder channel sets the level for both, so the stereo balance does not shift
            // under compression.
            for (int ch = 0; ch < n; ++ch)
                peak = std::max (peak, std::abs (data[ch][start + i]));
            peaks[i] = levels[i] = peak;
        }
        Levels::toDb (levels, count);
        for (int i = 0; i < count; ++i)
        {
            const float g = peaks[i] < kneeStart ? 0.0f : gainReductionDb (levels[i], a);
            // A target below the current reduction means more compression and takes the attack
            // factor; otherwise release applies. Make-up is added afterwards, so the stored state
            // stays pure reduction, never above 0.
            reductionDb = (reductionDb - g) * (g < reductionDb ? ca : cr) + g;
            levels[i] = reductionDb + m;
        }
        Levels::toGain (levels, count);
        for (int i = 0; i < count; ++i)
        {
            const float factor = levels[i] * outputGain.getNextValue();
            for (int ch = 0; ch < n; ++ch)
                data[ch][start + i] *= factor;
        }
    }
}
} // namespace lumvar
