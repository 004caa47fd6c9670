/*
 * Scales the buffer by one factor, the product of a linear level and a dB gain. Each block hands
 * the current factor to a linear ramp as its target, so a parameter change glides instead of
 * clicking. prepare sets the ramp length first and then lets reset jump straight to the target.
 */
#include "effects/classic/Gain.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { gain, enabled, level, count };

// The switch sits between the two levels; the order is part of every saved state.
const Row rows[] = {
    //      id         label    start   end    step    skew  default
    number ("gain",    "",      -60.0f, 24.0f, 0.01f,  2.0f, 0.0f),
    toggle ("enabled", "On", true),
    number ("level",   "Level", 0.0f,   1.0f,  0.001f, 1.0f, 1.0f),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void Gain::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Gain", rows);
}

Gain::Gain (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

float Gain::targetGain() const noexcept
{
    const float level = juce::jlimit (0.0f, 1.0f, params.value (P::level));
    const float db = params.value (P::gain);
    // Multiplying by 0.05 divides by 20: -6 dB gives about 0.5, and a level of 0.5 halves that to
    // 0.25.
    return level * (db <= -60.0f ? 0.0f : std::pow (10.0f, db * 0.05f));
}

void Gain::prepare (double sampleRate, int)
{
    smoothedGain.reset ((int) std::floor (0.005 * sampleRate));
    reset();
}

void Gain::reset() { smoothedGain.setCurrentAndTargetValue (targetGain()); }

void Gain::process (juce::AudioBuffer<float>& buffer)
{
    smoothedGain.setTargetValue (targetGain());
    const int numSamples = buffer.getNumSamples();
    // With the ramp at rest one factor serves the whole block. Otherwise the channels share one
    // getNextValue per sample, as a call per channel would run the ramp too fast.
    if (! smoothedGain.isSmoothing())
    {
        buffer.applyGain (0, numSamples, smoothedGain.getCurrentValue());
        return;
    }
    const int channels = buffer.getNumChannels();
    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < numSamples; ++i)
    {
        const float g = smoothedGain.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= g;
    }
}
} // namespace lumvar
