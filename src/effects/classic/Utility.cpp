/*
 * Adjusts the stereo image of a two-channel buffer and measures the result. Each sample passes
 * through polarity, then optional mono bass, then mid and side scaling, and the order matters
 * because inverting one channel changes what sums to mono. The mid and side values that form the
 * output are also accumulated and published once per block. Buffers with fewer than two channels
 * are left untouched.
 */
#include "effects/classic/Utility.h"

#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { width, monoBass, bassFreq, invertL, invertR, enabled, count };

const Row rows[] = {
    //      id          label        start  end     step    skew  default
    number ("width",    "Width",     0.0f,  2.0f,   0.001f, 1.0f, 1.0f),
    toggle ("monoBass", "Mono Bass", false),
    number ("bassFreq", "Bass Freq", 20.0f, 500.0f, 0.1f,   0.5f, 120.0f),
    toggle ("invertL",  "Invert L", false),
    toggle ("invertR",  "Invert R", false),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void Utility::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Stereo", rows);
}

Utility::Utility (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, rows),
      midPowerDisplay (slotDisplayValue (engine, prefix, 0)),
      sidePowerDisplay (slotDisplayValue (engine, prefix, 1)),
      correlationDisplay (slotDisplayValue (engine, prefix, 2)),
      heartbeatDisplay (slotDisplayValue (engine, prefix, 3))
{
}

void Utility::prepare (double sampleRate, int maxBlock)
{
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maxBlock), 2 };
    bassLowPass.prepare (spec);
    bassHighPass.prepare (spec);
    bassLowPass.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    bassHighPass.setType (juce::dsp::LinkwitzRileyFilterType::highpass);
    // Width changes ramp over 20 ms; the ramp length must be set before reset places the current
    // value.
    smoothedWidth.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void Utility::reset()
{
    bassLowPass.reset();
    bassHighPass.reset();
    // Lies outside the parameter's range, so the next block with mono bass on sets both cutoffs.
    lastBassFreq = -1.0f;
    smoothedWidth.setCurrentAndTargetValue (params.value (P::width));
}

void Utility::process (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 2)
        return;

    juce::ScopedNoDenormals noDenormals;
    const float signL = params.on (P::invertL) ? -1.0f : 1.0f;
    const float signR = params.on (P::invertR) ? -1.0f : 1.0f;
    const bool monoBass = params.on (P::monoBass);
    const float bassFreq = params.value (P::bassFreq);
    if (monoBass && std::abs (bassFreq - lastBassFreq) > 0.01f)
    {
        lastBassFreq = bassFreq;
        bassLowPass.setCutoffFrequency (bassFreq);
        bassHighPass.setCutoffFrequency (bassFreq);
    }
    smoothedWidth.setTargetValue (params.value (P::width));

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    const int numSamples = buffer.getNumSamples();
    double midSum = 0.0, sideSum = 0.0, crossSum = 0.0;
    for (int i = 0; i < numSamples; ++i)
    {
        float l = signL * left[i];
        float r = signR * right[i];
        const float w = smoothedWidth.getNextValue();
        if (monoBass)
        {
            // Both channels receive the same averaged low band, so the bass adds nothing to side
            // and width affects only the band above the crossover. Each filter keeps separate
            // state for channels 0 and 1.
            const float low = (bassLowPass.processSample (1, r) + bassLowPass.processSample (0, l)) * 0.5f;
            l = bassHighPass.processSample (0, l) + low;
            r = bassHighPass.processSample (1, r) + low;
        }
        const float mid = (r + l) * 0.5f;
        // For l = 1 and r = 0, mid and side are both 0.5. Width 1 restores 1 and 0, width 0 gives
        // 0.5 on both sides, and width 2 gives 1.5 and -0.5.
        const float side = (l - r) * 0.5f * w;
        left[i] = mid + side;
        right[i] = mid - side;
        midSum += mid * mid;
        sideSum += side * side;
        // At width 1 this equals a quarter of l squared minus r squared, so its sign shows which
        // channel is stronger.
        crossSum += side * mid;
    }

    // One test covers all four pointers, so they must be present or absent together. An empty
    // block would divide by zero.
    if (heartbeatDisplay != nullptr && numSamples > 0)
    {
        const double n = (double) numSamples;
        midPowerDisplay->store ((float) (midSum / n), std::memory_order_relaxed);
        sidePowerDisplay->store ((float) (sideSum / n), std::memory_order_relaxed);
        correlationDisplay->store ((float) (crossSum / n), std::memory_order_relaxed);
        advanceBlockCounter (heartbeatDisplay, 1000000.0f);
    }
}
} // namespace lumvar
