/*
 * Scales each sample by the product of three gains: slow wear, a sine flutter in dB and random
 * dropouts. displayShape turns amount and balance into depths in dB; process works out wear once
 * per block, flutter and dropouts once per sample. One generator feeds every random draw, so the
 * order of the draws shapes the result, and reset restarts it. prepare has to run first, because
 * process leaves the buffer alone until then. The last gains of a block go to the engine's
 * indicator slot, if there is one.
 */
#include "effects/character/MagneticEffect.h"

#include "core/ParameterIds.h"
#include "core/ParameterRows.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { amount, balance, rate, dropouts, stereo, enabled, count };

const Row rows[] = {
    //        id          label            start  end     step   centre  default  unit
    linear  ("amount",   "Amount",         0.0f, 100.0f, 0.1f,          30.0f,  "%"),
    linear  ("balance",  "Wear/Flutter",   0.0f, 100.0f, 0.1f,           0.0f,  "%"),
    centred ("rate",     "Flutter Rate",   6.0f,  30.0f, 0.01f, 15.0f,  15.0f,  "Hz"),
    linear  ("dropouts", "Dropouts",       0.0f, 100.0f, 0.1f,           0.0f,  "%"),
    toggle  ("stereo",   "Stereo", true),
    toggle  ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Depth curves over the amount, linear between the knots: mild at first, steep towards full amount.
constexpr float knots[] = { 0.0f, 0.25f, 0.5f, 1.0f };
constexpr float wearDb[] = { 0.0f, 2.4f, 6.0f, 30.0f };
constexpr float flutterDipDb[] = { 0.0f, 1.1f, 2.8f, 9.5f };
constexpr float flutterPeakDb[] = { 0.0f, 0.6f, 1.2f, 2.2f };

float knotCurve (const float (&values)[4], float a) noexcept
{
    // Amount 0.75 falls in the third segment: t is 0.5 and wearDb gives 6 + 24 * 0.5 = 18 dB.
    // Values above 1 hold the last knot; the caller has to keep a at 0 or more.
    if (a >= 1.0f)
        return values[3];
    const int k = a <= 0.25f ? 1 : a <= 0.5f ? 2 : 3;
    const float t = (a - knots[k - 1]) / (knots[k] - knots[k - 1]);
    return values[k - 1] + (values[k] - values[k - 1]) * t;
}

inline float gainOfDb (float db) noexcept { return juce::Decibels::decibelsToGain (db); }
} // namespace

void MagneticEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Magnetic", rows);
}

MagneticEffect::Shape MagneticEffect::displayShape (float amount, float balance) noexcept
{
    const float a = std::max (0.0f, amount);
    // Both shares are full at balance 0.5 and one of them falls on either side of it: 0.25 gives
    // full wear and half flutter, 0.75 half wear and full flutter.
    const float wearShare = std::min (2.0f * (1.0f - balance), 1.0f);
    const float flutterShare = std::min (2.0f * balance, 1.0f);
    return { knotCurve (wearDb, a) * wearShare, knotCurve (flutterDipDb, a) * flutterShare,
             knotCurve (flutterPeakDb, a) * flutterShare };
}

MagneticEffect::MagneticEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows)
{
    const int slot = slotIndexOf (prefix);
    // The pointers lead into the engine, which must outlive this effect; for a prefix without a
    // slot they stay null.
    if (slot >= 0 && slot < numSlots)
        for (size_t i = 0; i < display.size(); ++i)
            display[i] = &engine.indicators[(size_t) slot].values[i];
}

void MagneticEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    prepared = true;
    reset();
}

// Reseeds too, so that a reset effect repeats a fresh one's wear, flutter depths and dropouts exactly.
void MagneticEffect::reset()
{
    generator = seed;
    depthScale = 1.0f;
    // A countdown of 0 makes the next processed block draw a wear target at once.
    wearLevel = wearTarget = wearCountdown = {};
    dropoutCounter = {};
    dropoutGain = { 1.0f, 1.0f };
    flutterPhase = 0.0;
}

float MagneticEffect::uniform() noexcept
{
    // A xorshift state of 0 would stay 0 for ever, so the seed must not be 0. The top 24 bits fit
    // a float exactly, which keeps the result below 1.
    generator ^= generator << 13;
    generator ^= generator >> 17;
    generator ^= generator << 5;
    return (float) (generator >> 8) * (1.0f / 16777216.0f);
}

void MagneticEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    if (! prepared)
        return;

    const float a = juce::jlimit (0.0f, 1.0f, params.value (P::amount) * 0.01f);
    const float b = juce::jlimit (0.0f, 1.0f, params.value (P::balance) * 0.01f);
    const float d = juce::jlimit (0.0f, 1.0f, params.value (P::dropouts) * 0.01f);
    const bool stereo = params.on (P::stereo);
    if (a <= 0.0f && d <= 0.0f)
        return;

    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const float fs = (float) sampleRate;
    const auto shape = displayShape (a, b);

    // Wear: a new sag target every 2 to 6 s, skewed towards small sags, approached with 0.8 s.
    const float exponent = 2.0f + 2.5f * a;
    const float seconds = (float) n / fs;
    // The step follows the block's duration, so the approach takes the same time at any block
    // size: 10 ms gives 1 - exp (-0.0125), about 0.0124.
    const float wearStep = 1.0f - std::exp (-seconds / 0.8f);
    std::array<float, 2> wearGain {};
    for (size_t k = 0; k < (stereo ? 2u : 1u); ++k)
    {
        wearCountdown[k] -= seconds;
        if (wearCountdown[k] <= 0.0f)
        {
            wearTarget[k] = std::pow (uniform(), exponent);
            wearCountdown[k] = 2.0f + 4.0f * uniform();
        }
        wearLevel[k] += (wearTarget[k] - wearLevel[k]) * wearStep;
        wearGain[k] = gainOfDb (-shape.wear * wearLevel[k]);
    }
    if (! stereo)
        wearGain[1] = wearGain[0];

    // Chance per sample: about 0.2 dropouts a second just above 0 and 5.1 a second at the full
    // setting, counted while none is running.
    const float dropoutChance = d > 0.0f ? (0.2f + 4.9f * std::pow (d, 2.4f)) / fs : 0.0f;
    const float dropoutStep = 1.0f - std::exp (-1.0f / (0.003f * fs));
    const double increment = juce::jlimit (6.0f, 30.0f, params.value (P::rate)) / sampleRate;
    const float medianLength = (35.0f + 85.0f * d * d) * 0.001f;
    float* out[2] = { channels > 0 ? buffer.getWritePointer (0) : nullptr, channels > 1 ? buffer.getWritePointer (1) : nullptr };

    for (int i = 0; i < n; ++i)
    {
        const float s = (float) std::sin (twoPi * flutterPhase);
        flutterPhase += increment;
        if (flutterPhase >= 1.0)
        {
            flutterPhase -= 1.0;
            // The depth changes only at the wrap, where the sine is near 0, so the gain doesn't
            // jump. u = 0.5 gives 0.4375.
            const float u = uniform();
            depthScale = 0.25f + 0.75f * u * u;
        }
        const float flutter = gainOfDb ((s >= 0.0f ? shape.flutterPeak : shape.flutterDip) * s * depthScale);

        for (size_t k = 0; k < (stereo ? 2u : 1u); ++k)
        {
            if (dropoutCounter[k] > 0)
                --dropoutCounter[k];
            else if (dropoutChance > 0.0f && dropoutChance > uniform())
            {
                // Log-normal lengths around the median.
                const float u1 = uniform(), u2 = uniform();
                // uniform can return 0, whose logarithm is infinite, hence the floor. g = 1
                // stretches the median by exp (0.9), about 2.46.
                const float g = std::sqrt (-2.0f * std::log (std::max (u1, 1.0e-6f))) * (float) std::cos (twoPi * u2);
                dropoutCounter[k] = (int) (fs * medianLength * std::exp (0.9f * g));
            }
            dropoutGain[k] += ((dropoutCounter[k] > 0 ? 0.0f : 1.0f) - dropoutGain[k]) * dropoutStep;
        }
        if (! stereo)
        {
            dropoutCounter[1] = dropoutCounter[0];
            dropoutGain[1] = dropoutGain[0];
        }

        for (int c = 0; c < channels; ++c)
            out[c][i] *= flutter * wearGain[(size_t) c] * dropoutGain[(size_t) c];
    }

    // The three pointers are set together, so one test is enough. The third value counts processed
    // blocks and wraps while a float still holds whole numbers exactly.
    if (display[0] != nullptr)
    {
        display[0]->store (dropoutGain[0] * wearGain[0], std::memory_order_relaxed);
        display[1]->store (dropoutGain[1] * wearGain[1], std::memory_order_relaxed);
        display[2]->store (std::fmod (display[2]->load (std::memory_order_relaxed) + 1.0f, 65536.0f),
                           std::memory_order_relaxed);
    }
}
} // namespace lumvar
