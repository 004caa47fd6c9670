/*
 * Drives the signal into an oversampled soft clipper with smoothed input gain, ceiling and
 * softness. prepare sets the ramp lengths and must precede process, while reset clears the
 * oversampler and puts the ramps at the current settings. For each block, process takes every
 * ramp's start and end values and clips up to two channels in place, with a shorter loop when
 * nothing is moving.
 */
#include "effects/time/ClipperEffect.h"

#include "dsp/DspMath.h"
#include "dsp/SoftClip.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { input, ceiling, softness, enabled, count };

const Row clipperRows[] = {
    //       id          name        start   end    interval skew  default
    number  ("input",    "Input",    0.0f,   24.0f, 0.01f,   1.0f, 0.0f),  // dB
    number  ("ceiling",  "Ceiling",  -24.0f, 0.0f,  0.01f,   1.0f, -0.3f), // dB
    number  ("softness", "Softness", 0.0f,   1.0f,  0.001f,  1.0f, 0.3f),
    toggle  ("enabled",  "On",       true),
};
static_assert (std::size (clipperRows) == (size_t) P::count);
} // namespace

void ClipperEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Clipper", clipperRows);
}

ClipperEffect::ClipperEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, clipperRows) {}

float ClipperEffect::softClip (float x, float ceilingGain, float softnessAmount) noexcept
{
    // The qualifier is needed: the member hides the free function of the same name, so an
    // unqualified call would recurse without end.
    return lumvar::softClip (x, ceilingGain, softnessAmount);
}

void ClipperEffect::prepare (double sampleRate, int maxBlock)
{
    oversampler.prepare (maxBlock);
    latency = oversampler.latencySamples();
    // 20 ms, or 960 samples at 48 kHz, counted at the buffer's rate rather than the oversampled
    // one.
    const int ramp = (int) std::floor (0.02 * sampleRate);
    for (auto* r : { &inputGain, &ceiling, &softness })
        r->reset (ramp);
    reset();
}

void ClipperEffect::reset()
{
    oversampler.reset();
    // The ramps stand at the present values too, so a reset instance plays as a new one.
    inputGain.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::input)));
    ceiling.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::ceiling)));
    softness.setCurrentAndTargetValue (params.value (P::softness));
}

void ClipperEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    const int length = buffer.getNumSamples();
    // Returns before the ramps are touched, so an empty block does not advance them.
    if (n == 0 || length == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    inputGain.setTargetValue (dbToGainOrSilence (params.value (P::input)));
    ceiling.setTargetValue (dbToGainOrSilence (params.value (P::ceiling)));
    softness.setTargetValue (params.value (P::softness));
    // The start value has to be read before skip, which moves the ramp on by the whole block and
    // returns its end value.
    const float g0 = inputGain.getCurrentValue(), g1 = inputGain.skip (length);
    const float c0 = ceiling.getCurrentValue(), c1 = ceiling.skip (length);
    const float s0 = softness.getCurrentValue(), s1 = softness.skip (length);
    // Once the ramps have arrived, start and end are equal and the per-sample interpolation can be
    // left out.
    const bool steady = g0 == g1 && c0 == c1 && s0 == s1;

    oversampler.process (buffer, n, [&] (int, float* x, int count)
    {
        if (steady)
        {
            for (int j = 0; j < count; ++j)
                x[j] = lumvar::softClip (g1 * x[j], c1, s1);
            return;
        }
        // Interpolates over the callback's own count, not length, since the oversampled run has a
        // different number of samples.
        for (int j = 0; j < count; ++j)
            x[j] = lumvar::softClip (rampAt (g0, g1, j, count) * x[j], rampAt (c0, c1, j, count), rampAt (s0, s1, j, count));
    });
}
} // namespace lumvar
