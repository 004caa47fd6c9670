/*
 * Splits up to two channels into three bands, compresses each by its own threshold and ratio, and
 * sums them again. A block runs in chunks: the crossovers fill the band signals and a peak per
 * band and sample, the peaks become decibels, then smoothed reductions, then factors, and a last
 * pass applies them with the ramped gains. The reductions and filter states carry over between
 * chunks and blocks. prepare stores the sample rate before it calls reset, which computes the
 * crossovers from it. processDry takes over the cutoffs last set for the wet path, so it follows a
 * crossover move only after process has run.
 */
#include "effects/time/MultibandCompressor.h"

#include "dsp/DspMath.h"
#include "dsp/DecibelBlocks.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Each band's three controls stay together, low to high.
enum class P { lowFreq, highFreq, lowThreshold, lowRatio, lowGain, midThreshold, midRatio, midGain, highThreshold,
               highRatio, highGain, attack, release, output, enabled, count };

// Each band's threshold, ratio and gain follow one another.
constexpr int bandRows = 3;
// The cast relies on the nine band entries standing unbroken in P from lowThreshold on. Band 1
// with offset 2 gives 2 + 3 + 2 = 7, which is midGain.
P bandRow (int band, int offset) { return (P) ((int) P::lowThreshold + band * bandRows + offset); }

const Row multibandRows[] = {
    //       id              name              start   end       interval skew/centre default
    centred ("lowFreq",       "Low Crossover",  40.0f,  1000.0f,  0.1f,    200.0f,     200.0f),  // Hz
    centred ("highFreq",      "High Crossover", 500.0f, 12000.0f, 0.1f,    2500.0f,    2500.0f), // Hz
    number  ("lowThreshold",  "Low Threshold",  -60.0f, 0.0f,     0.1f,    1.0f,       -18.0f),  // dB
    centred ("lowRatio",      "Low Ratio",      1.0f,   20.0f,    0.1f,    4.0f,       3.0f),
    number  ("lowGain",       "Low Gain",       -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),    // dB
    number  ("midThreshold",  "Mid Threshold",  -60.0f, 0.0f,     0.1f,    1.0f,       -18.0f),
    centred ("midRatio",      "Mid Ratio",      1.0f,   20.0f,    0.1f,    4.0f,       3.0f),
    number  ("midGain",       "Mid Gain",       -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),
    number  ("highThreshold", "High Threshold", -60.0f, 0.0f,     0.1f,    1.0f,       -18.0f),
    centred ("highRatio",     "High Ratio",     1.0f,   20.0f,    0.1f,    4.0f,       3.0f),
    number  ("highGain",      "High Gain",      -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),
    centred ("attack",        "Attack",         0.1f,   100.0f,   0.1f,    10.0f,      10.0f),   // ms
    centred ("release",       "Release",        10.0f,  1000.0f,  0.1f,    150.0f,     150.0f),  // ms
    number  ("output",        "Output",         -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),    // dB
    toggle  ("enabled",       "On",             true),
};
// This compares only the counts, so a new control has to go into P and the table at the same
// position.
static_assert (std::size (multibandRows) == (size_t) P::count);

float factorOf (float db) noexcept { return dbToGainAbove (db, -100.0f); }

// Each band's level in decibels and its gain back from decibels: three of each per sample dominate the cost, so
// they run over a chunk at a time; the fast forms take four samples to a step.
constexpr float silentLevel = 1.0e-6f;   // -120 dB, the detector's floor

// Both level structs offer the same two in-place passes, so renderWith can take either as its
// template argument and the choice costs nothing inside the loops.
struct ExactLevels
{
    static void toDb (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = 20.0f * std::log10 (std::max (x[i], silentLevel));
    }
    static void toGain (float* x, int n) noexcept
    {
        for (int i = 0; i < n; ++i)
            x[i] = factorOf (x[i]);
    }
};

struct FastLevels
{
    static void toDb (float* x, int n) noexcept { decibelsOfLevels (x, n, silentLevel); }
    static void toGain (float* x, int n) noexcept { gainsOfDecibels (x, n, -100.0f); }
};
} // namespace

void MultibandCompressor::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Multiband", multibandRows);
}

MultibandCompressor::MultibandCompressor (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, multibandRows)
{
    for (int b = 0; b < 3; ++b)
        published[b] = slotDisplayValue (engine, prefix, b);
}

float MultibandCompressor::kneeGainDb (float over, float ratio) noexcept
{
    if (over <= -3.0f)
        return 0.0f;
    const float slope = -(1.0f - 1.0f / ratio);
    if (over >= 3.0f)
        return slope * over;
    // The parabola meets both neighbours without a step. At ratio 4 the slope is -0.75: 3 dB over
    // gives -0.75 * 36 / 12 = -2.25, the same as the straight line's -0.75 * 3, and exactly at the
    // threshold it already gives -0.56 dB.
    return slope * (over + 3.0f) * (over + 3.0f) / 12.0f;
}

// The share of the remaining distance kept per sample. 10 ms at 48 kHz is 480 samples, so the
// result is exp (-1/480), about 0.998, and after those 480 samples some 37 % of the distance is
// left.
float MultibandCompressor::smoothingCoefficient (float ms, double rate) noexcept
{
    return std::exp (-1.0f / (ms * 0.001f * (float) rate));
}

void MultibandCompressor::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    juce::ignoreUnused (maxBlock);
    for (auto* f : { &dryAllpassLow, &dryAllpassHigh })
        f->reset();
    // Zero matches no real cutoff, so the next processDry sets both allpasses for the new sample
    // rate.
    dryLowHz = dryHighHz = 0.0f;
    const int ramp = (int) std::floor (0.02 * newSampleRate);
    for (auto& g : bandGain)
        g.reset (ramp);
    outputGain.reset (ramp);
    // Cleared before reset, or updateCrossovers would return early on unchanged frequencies and
    // keep coefficients made for the old sample rate.
    currentLowHz = currentHighHz = 0.0f;
    reset();
}

void MultibandCompressor::reset()
{
    lowSplit.reset();
    highSplit.reset();
    lowBandAllpass.reset();
    for (int b = 0; b < 3; ++b)
    {
        reductionDb[b] = 0.0f;
        bandGain[b].setCurrentAndTargetValue (factorOf (params.value (bandRow (b, 2))));
    }
    outputGain.setCurrentAndTargetValue (factorOf (params.value (P::output)));
    updateCrossovers (params.value (P::lowFreq), params.value (P::highFreq));
}

void MultibandCompressor::updateCrossovers (float low, float high) noexcept
{
    const float nyquistLimit = (float) (0.499 * sampleRate);
    const float lo = juce::jlimit (20.0f, nyquistLimit, juce::jlimit (40.0f, 1000.0f, low));
    // The high crossover stays at least half an octave above the low one: with low at 1000 Hz and
    // high at 500 Hz it becomes 1414 Hz.
    const float hi = juce::jlimit (20.0f, nyquistLimit, std::min (std::max (high, 1.414f * lo), 12000.0f));
    if (lo == currentLowHz && hi == currentHighHz)
        return;
    currentLowHz = lo;
    currentHighHz = hi;
    lowSplit.setCutoff (sampleRate, lo);
    highSplit.setCutoff (sampleRate, hi);
    // The mid and high bands pass through the split at hi and take on its phase shift. The low
    // band skips that split, so an allpass at the same frequency gives it the same shift, and the
    // three bands add up without a dip.
    lowBandAllpass.setCutoff (sampleRate, hi);
}

void MultibandCompressor::process (juce::AudioBuffer<float>& buffer)
{
    render (buffer, false);
}

void MultibandCompressor::render (juce::AudioBuffer<float>& buffer, bool exactLevels)
{
    if (exactLevels)
        renderWith<ExactLevels> (buffer);
    else
        renderWith<FastLevels> (buffer);
}

template <typename Levels>
void MultibandCompressor::renderWith (juce::AudioBuffer<float>& buffer)
{
    const int ch = juce::jmin (buffer.getNumChannels(), 2);
    if (ch == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    // This has to come before the filters are copied into locals below, since the copies are
    // written back over the members after the loop.
    updateCrossovers (params.value (P::lowFreq), params.value (P::highFreq));
    const float attackCoef = smoothingCoefficient (juce::jlimit (0.1f, 100.0f, params.value (P::attack)), sampleRate);
    const float releaseCoef = smoothingCoefficient (juce::jlimit (10.0f, 1000.0f, params.value (P::release)), sampleRate);
    float threshold[3], ratio[3];
    for (int b = 0; b < 3; ++b)
    {
        threshold[b] = juce::jlimit (-60.0f, 0.0f, params.value (bandRow (b, 0)));
        // A ratio of at least 1 keeps the slope in kneeGainDb between 0 and -0.95.
        ratio[b] = juce::jlimit (1.0f, 20.0f, params.value (bandRow (b, 1)));
        bandGain[b].setTargetValue (factorOf (juce::jlimit (-24.0f, 24.0f, params.value (bandRow (b, 2)))));
    }
    outputGain.setTargetValue (factorOf (juce::jlimit (-24.0f, 24.0f, params.value (P::output))));

    auto* const* data = buffer.getArrayOfWritePointers();
    // Locals keep the filters' state in registers through the loop.
    auto lowXover = lowSplit, highXover = highSplit, lowBandPhase = lowBandAllpass;
    for (int start = 0, n = buffer.getNumSamples(); start < n; start += chunk)
    {
        const int m = std::min (chunk, n - start);
        for (int i = 0; i < m; ++i)
        {
            float peak[3] {};
            for (int c = 0; c < ch; ++c)
            {
                float lowPart = 0.0f, upperPart = 0.0f;
                lowXover.split (c, data[c][start + i], lowPart, upperPart);
                highXover.split (c, upperPart, bands[1][c][i], bands[2][c][i]);
                bands[0][c][i] = lowBandPhase.allpass (c, lowPart);
                // The louder channel sets the band's level and both channels get the same
                // reduction, so compression does not shift the stereo image.
                for (int b = 0; b < 3; ++b)
                    peak[b] = std::max (peak[b], std::abs (bands[b][c][i]));
            }
            for (int b = 0; b < 3; ++b)
                levels[b][i] = peak[b];
        }

        for (int b = 0; b < 3; ++b)
        {
            float* level = levels[b];
            Levels::toDb (level, m);
            float reduction = reductionDb[b];
            for (int i = 0; i < m; ++i)
            {
                const float target = kneeGainDb (std::max (level[i], -120.0f) - threshold[b], ratio[b]);
                // Reductions are zero or negative, so lying above the target means more reduction
                // is needed and the attack applies. A level of -6 dB with threshold -18 and ratio
                // 3 is 12 dB over, for a target of -8; from 0, a coefficient of 0.99 moves the
                // reduction to -0.08 in one sample.
                reduction = target + (reduction - target) * (reduction > target ? attackCoef : releaseCoef);
                level[i] = reduction;
            }
            reductionDb[b] = reduction;
            Levels::toGain (level, m);
        }

        for (int i = 0; i < m; ++i)
        {
            float sums[2] {};
            for (int b = 0; b < 3; ++b)
            {
                // The ramp advances once per sample and band, outside the channel loop; inside it,
                // stereo would ramp twice as fast and differ between channels.
                const float factor = levels[b][i] * bandGain[b].getNextValue();
                for (int c = 0; c < ch; ++c)
                    sums[c] += bands[b][c][i] * factor;
            }
            const float out = outputGain.getNextValue();
            for (int c = 0; c < ch; ++c)
                data[c][start + i] = sums[c] * out;
        }
    }
    lowSplit = lowXover;
    highSplit = highXover;
    lowBandAllpass = lowBandPhase;

    // The display gets the reduction at the block's last sample, in decibels. Relaxed order is
    // enough because no other data depends on it.
    for (int b = 0; b < 3; ++b)
        if (published[b] != nullptr)
            published[b]->store (reductionDb[b], std::memory_order_relaxed);
}

void MultibandCompressor::processDry (juce::AudioBuffer<float>& dry, int numSamples)
{
    if (currentLowHz != dryLowHz)
    {
        dryLowHz = currentLowHz;
        dryAllpassLow.setCutoff (sampleRate, dryLowHz);
    }
    if (currentHighHz != dryHighHz)
    {
        dryHighHz = currentHighHz;
        dryAllpassHigh.setCutoff (sampleRate, dryHighHz);
    }
    for (int c = 0, channels = juce::jmin (dry.getNumChannels(), 2); c < channels; ++c)
    {
        auto* x = dry.getWritePointer (c);
        // The wet bands sum to the input passed through an allpass at each crossover, so the same
        // two in series line the dry signal up with it.
        for (int i = 0; i < numSamples; ++i)
            x[i] = dryAllpassHigh.allpass (c, dryAllpassLow.allpass (c, x[i]));
    }
}
} // namespace lumvar
