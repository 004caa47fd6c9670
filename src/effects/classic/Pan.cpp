/*
 * Turns the smoothed pan position into an angle between 0 and a quarter circle, then scales left
 * by its cosine and right by its sine. prepare sets the ramp length, reset lands the smoother on
 * the current parameter, and process gives it a new target once per block. A mono buffer passes
 * unchanged.
 */
#include "effects/classic/Pan.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Values are looked up through P, so rows must keep this order; the assertion compares only the
// count.
enum class P { pan, enabled, count };

const Row rows[] = {
    //      id         label  start  end   step    skew  default
    number ("pan",     "",    -1.0f, 1.0f, 0.001f, 1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void Pan::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Pan", rows);
}

Pan::Pan (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void Pan::prepare (double sampleRate, int)
{
    // About 960 steps at 48 kHz; reset() then places the value without a ramp.
    smoothedPan.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void Pan::reset() { smoothedPan.setCurrentAndTargetValue (params.value (P::pan)); }

void Pan::process (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 2)
        return;

    smoothedPan.setTargetValue (params.value (P::pan));
    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();
    // Pan 0 gives pi/4, where both gains are 0.7071 x 1.4142 = 1; pan -1 gives 0, so left gains
    // 1.4142 and right is silent.
    const auto angleOf = [] (float pan) { return (juce::jlimit (-1.0f, 1.0f, pan) + 1.0f) * 3.1415927f * 0.25f; };
    if (! smoothedPan.isSmoothing())
    {
        // A settled pan gives the same gains every sample; the two products keep the per-sample rounding.
        const float angle = angleOf (smoothedPan.getCurrentValue());
        juce::FloatVectorOperations::multiply (left, std::cos (angle), numSamples);
        juce::FloatVectorOperations::multiply (left, 1.4142135f, numSamples);
        juce::FloatVectorOperations::multiply (right, std::sin (angle), numSamples);
        juce::FloatVectorOperations::multiply (right, 1.4142135f, numSamples);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
    {
        const float angle = angleOf (smoothedPan.getNextValue());
        left[i] = left[i] * std::cos (angle) * 1.4142135f;
        right[i] = right[i] * std::sin (angle) * 1.4142135f;
    }
}
} // namespace lumvar
