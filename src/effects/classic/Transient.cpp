/*
 * Shapes onsets and decays by comparing envelope followers and turning their ratios into a gain.
 * The louder channel of each sample drives a fast follower, whose output feeds a slow-rising one
 * and a slow-falling one. One gain is applied to both channels, so the stereo balance holds. The
 * follower values carry over from block to block, and prepare must run first because the
 * coefficients depend on the sample rate.
 */
#include "effects/classic/Transient.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { attack, sustain, speed, output, enabled, count };

const Row rows[] = {
    //      id         label      start   end    step    skew  default
    number ("attack",  "Attack",  -1.0f,  1.0f,  0.001f, 1.0f, 0.0f),
    number ("sustain", "Sustain", -1.0f,  1.0f,  0.001f, 1.0f, 0.0f),
    number ("speed",   "Speed",   0.25f,  4.0f,  0.001f, 0.5f, 1.0f),
    number ("output",  "Output",  -24.0f, 12.0f, 0.01f,  1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void Transient::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Transient", rows);
}

Transient::Transient (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void Transient::Follower::setTimes (double rate, double attackMs, double releaseMs) noexcept
{
    // An attack of 0 would divide by zero, so it maps straight to a coefficient of 0, which makes
    // step land on the input.
    attackCoefficient = attackMs <= 0.0 ? 0.0f : (float) std::exp (-1.0 / (attackMs * 0.001 * rate));
    releaseCoefficient = (float) std::exp (-1.0 / (releaseMs * 0.001 * rate));
}

void Transient::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    outputGain.reset ((int) std::floor (0.02 * newSampleRate));
    reset();
}

void Transient::reset()
{
    fastFollower.value = attackFollower.value = sustainFollower.value = 0.0f;
    // Speed is never below 0.25, so -1 forces the next process call to recompute the coefficients,
    // as a new sample rate requires.
    lastSpeed = -1.0f;
    outputGain.setCurrentAndTargetValue (dbToGainAbove (params.value (P::output), -100.0f));
}

void Transient::process (juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    if (n == 0)
        return;

    const float speed = params.value (P::speed);
    if (std::abs (speed - lastSpeed) > 0.0001f)
    {
        lastSpeed = speed;
        // Speed divides the times: at 2 the 60 ms release becomes 30 ms and the 400 ms one 200 ms.
        const double k = 1.0 / speed;
        fastFollower.setTimes (sampleRate, 0.0, 60.0 * k);
        attackFollower.setTimes (sampleRate, 20.0 * k, 60.0 * k);
        sustainFollower.setTimes (sampleRate, 0.0, 400.0 * k);
    }
    outputGain.setTargetValue (dbToGainAbove (params.value (P::output), -100.0f));
    const float wa = 1.5f * params.value (P::attack);
    const float ws = 1.5f * params.value (P::sustain);
    const auto ratioDb = [] (float num, float den)
    {
        const float ratio = num / std::max (den, 0.00001f);
        return ratio <= 0.0f ? -100.0f : std::max (20.0f * std::log10 (ratio), -100.0f);
    };
    // A weight of 0 needs no ratio, and a gain of 0 dB is exactly 1.
    const auto weighted = [&ratioDb] (float weight, float num, float den) { return weight == 0.0f ? 0.0f : ratioDb (num, den) * weight; };
    constexpr float dbToNatural = 0.11512925f;   // ln (10) / 20

    auto* left = buffer.getWritePointer (0);
    auto* right = n > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int i = 0, numSamples = buffer.getNumSamples(); i < numSamples; ++i)
    {
        // The floor keeps silence at a ratio near 1, so it draws no boost.
        const float x = std::max (std::max (std::abs (left[i]), right != nullptr ? std::abs (right[i]) : 0.0f), 0.00001f);
        const float f = fastFollower.step (x);
        const float s1 = attackFollower.step (f);
        const float s2 = sustainFollower.step (f);
        // With attack at 1, f at twice s1 gives 6 dB times 1.5, a 9 dB lift.
        const float gainDb = juce::jlimit (-24.0f, 24.0f, weighted (ws, s2, f) + weighted (wa, f, s1));
        const float g = outputGain.getNextValue() * (gainDb == 0.0f ? 1.0f : std::exp (gainDb * dbToNatural));
        left[i] *= g;
        if (right != nullptr)
            right[i] *= g;
    }
}
} // namespace lumvar
