/*
 * Mutes or lowers a signal while its short-term RMS level stays under a threshold. process feeds
 * the mean power of up to two channels to one detector, whose level drives an open/closed state
 * with hysteresis and a hold counter. That state picks a target of 1 or the floor gain, and a
 * smoothed gain shared by the channels follows it. Detector, state and gain carry over between
 * blocks until reset.
 */
#include "effects/classic/Gate.h"

#include "dsp/DspMath.h"


#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Two linear halves: the lower half of the travel covers -96..-24 dB, the upper half -24..+6 dB,
// so the useful top of the scale is not squeezed. Values land on hundredths of a dB.
juce::NormalisableRange<float> thresholdRange()
{
    // For example, position 0.25 gives -60 dB and 0.75 gives -9 dB; both halves meet at -24 dB.
    // The second function must stay the exact inverse of the first.
    return { -96.0f, 6.0f,
             [] (float, float, float p) { return p <= 0.5f ? 144.0f * p - 96.0f : 60.0f * (p - 0.5f) - 24.0f; },
             [] (float, float, float v) { return v <= -24.0f ? (v + 96.0f) / 144.0f : (v + 24.0f) / 60.0f + 0.5f; },
             [] (float, float, float v) { return std::round (v * 100.0f) / 100.0f; } };
}

enum class P { threshold, attack, hold, release, range, enabled, count };

const Row rows[] = {
    //      id           label        start   end      step   skew  default
    custom ("threshold", "Threshold", thresholdRange, -40.0f),
    number ("attack",    "Attack",    0.1f,   50.0f,   0.01f, 0.4f, 1.0f),
    number ("hold",      "Hold",      0.0f,   500.0f,  0.1f,  0.5f, 20.0f),
    number ("release",   "Release",   5.0f,   2000.0f, 0.1f,  0.4f, 150.0f),
    number ("range",     "Range",     -80.0f, 0.0f,    0.01f, 1.0f, -80.0f),
    toggle ("enabled",   "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// The bottom of the range mutes completely.
float floorGain (float rangeDb) noexcept { return rangeDb <= -79.99f ? 0.0f : std::pow (10.0f, rangeDb / 20.0f); }
} // namespace

void Gate::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Gate", rows);
}

Gate::Gate (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

float Gate::openThresholdDb (float t) noexcept
{
    // Both branches give -19.5 dB at -24, so the mapping has no jump. The default of -40 opens at
    // about -29.8 dB, and -96 at -65.75 dB.
    return t >= -24.0f ? t + 4.5f : ((t + 96.0f) / 144.0f - 0.5f) * 92.5f - 19.5f;
}

void Gate::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Gate::reset()
{
    meanSquare = 0.0f;
    open = false;
    holdCounter = 0;
    // Starts closed at the floor, so a signal that opens the gate fades in over the attack.
    gain = floorGain (params.value (P::range));
}

void Gate::process (juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    // The detector divides by n, so zero channels must leave here.
    if (n == 0)
        return;

    const float openDb = openThresholdDb (params.value (P::threshold));
    const float openLevel = dbToGainAbove (openDb, -100.0f);
    // Closing 4 dB below the opening level stops a signal hovering at the threshold from
    // chattering.
    const float closeLevel = dbToGainAbove (openDb - 4.0f, -100.0f);
    const float floor = floorGain (params.value (P::range));
    const float fs = (float) sampleRate;
    const float d = std::exp (-1.0f / (0.002f * fs));
    // One-pole coefficient: after the attack time the gain has covered about 63% of the way. The
    // lower limit keeps the divisor above zero.
    const float a = std::exp (-1.0f / (std::max (params.value (P::attack), 0.01f) * 0.001f * fs));
    const float r = std::exp (-1.0f / (std::max (params.value (P::release), 0.01f) * 0.001f * fs));
    const int h = (int) (params.value (P::hold) * 0.001f * fs);

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0, numSamples = buffer.getNumSamples(); i < numSamples; ++i)
    {
        float m = 0.0f;
        for (int ch = 0; ch < n; ++ch)
            m += data[ch][i] * data[ch][i];
        m /= (float) n;
        meanSquare = (meanSquare - m) * d + m;
        const float level = std::sqrt (meanSquare);

        float target = floor;
        if (level >= openLevel)
        {
            open = true;
            holdCounter = h;
            target = 1.0f;
        }
        else if (open)
        {
            target = 1.0f;
            // The count runs only below the closing level; between the two levels it pauses, and
            // reaching the opening level reloads it. A hold of 0 closes on the first sample below.
            if (level < closeLevel && --holdCounter <= 0)
            {
                open = false;
                target = floor;
            }
        }
        gain = (gain - target) * (target > gain ? a : r) + target;
        for (int ch = 0; ch < n; ++ch)
            data[ch][i] *= gain;
    }
}
} // namespace lumvar
