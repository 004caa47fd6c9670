#include "effects/classic/SimpleCompressor.h"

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
} // namespace

void SimpleCompressor::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Compress", rows);
}

SimpleCompressor::SimpleCompressor (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

float SimpleCompressor::gainReductionDb (float level, float amount) noexcept
{
    const float over = level - (-36.0f * amount);
    if (over <= -3.0f)
        return 0.0f;
    const float k = -(1.0f - 1.0f / (1.0f + 7.0f * amount));
    if (over >= 3.0f)
        return k * over;
    return k * (over + 3.0f) * (over + 3.0f) / 12.0f;
}

float SimpleCompressor::makeupDb (float amount) noexcept { return -0.5f * gainReductionDb (0.0f, amount); }

float SimpleCompressor::levelToDb (float peak) noexcept { return 20.0f * std::log10 (std::max (peak, 0.000001f)); }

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
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    const float a = juce::jlimit (0.0f, 1.0f, params.value (P::amount));
    const float s = juce::jlimit (0.0f, 1.0f, params.value (P::speed));
    const float ca = smoothingCoefficient (sampleRate, 30.0f - 29.5f * s);
    const float cr = smoothingCoefficient (sampleRate, 500.0f - 460.0f * s);
    const float m = makeupDb (a);
    outputGain.setTargetValue (dbToGainAbove (params.value (P::output), -100.0f));

    // Peaks below the knee get no reduction: found without a logarithm.
    const float kneeStart = std::pow (10.0f, (-36.0f * a - 3.0f) / 20.0f);
    constexpr float dbToNatural = 0.11512925f;   // ln (10) / 20
    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0, numSamples = buffer.getNumSamples(); i < numSamples; ++i)
    {
        float peak = 0.0f;
        for (int ch = 0; ch < n; ++ch)
            peak = std::max (peak, std::abs (data[ch][i]));
        const float g = peak < kneeStart ? 0.0f : gainReductionDb (levelToDb (peak), a);
        reductionDb = (reductionDb - g) * (g < reductionDb ? ca : cr) + g;
        const float o = outputGain.getNextValue();
        const float total = reductionDb + m;
        const float factor = (total <= -100.0f ? 0.0f : total == 0.0f ? 1.0f : std::exp (total * dbToNatural)) * o;
        for (int ch = 0; ch < n; ++ch)
            data[ch][i] *= factor;
    }
}
} // namespace lumvar
