/*
 * Runs a four-pole ladder on up to two channels, with a table tanh on the input and feedback, and
 * mixes its taps into low-, high- or band-pass. A block first updates the envelope follower from
 * the unfiltered input, then derives one cutoff per channel from it, then runs the core sample by
 * sample and the two-pole stages after it. prepare must come first, since it sets the sample rate,
 * the cutoff scale and the ramp lengths, and it ends in reset. Core, stage and envelope states
 * carry over from block to block.
 */
#include "effects/core/LadderFilterReference.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
// The Q of a two-pole Butterworth section, which is 3 dB down at its cutoff with no peak.
constexpr float sqrtHalf = 0.70710678f;

void flush (float& x) noexcept
{
    // Negated so that NaN, for which both comparisons are false, becomes zero as well.
    if (! (x < -1.0e-8f || x > 1.0e-8f))
        x = 0.0f;
}

int clampedIndex (float value, int last) noexcept
{
    // Tested before the cast, as converting NaN to int is undefined. The cast truncates, so 1.9
    // gives 1.
    return std::isfinite (value) ? (int) juce::jlimit (0.0f, (float) last, value) : 0;
}
} // namespace

LadderFilterReference::LadderFilterReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix, { "mode", "slope", "cutoff", "resonance", "envAmount", "envAttack", "envRelease" }),
      channelCutoffs (engine.stereoValues (prefix + "cutoff"))
{
    // The points come from the library's tanh at run time, as the filter's do: folded at compile time, some would
    // round differently.
    for (int i = 0; i < 128; ++i)
    {
        volatile float x = -5.0f + 10.0f * (float) i / 127.0f;
        table[(size_t) i] = std::tanh ((float) x);
    }
}

float LadderFilterReference::lookUpTanh (float x) const noexcept
{
    const float clamped = std::isnan (x) ? 0.0f : juce::jlimit (-5.0f, 5.0f, x);
    const float position = (clamped + 5.0f) * (127.0f / 10.0f);
    // At x = 5 the position is 127; holding i at 126 with a fraction of 1 yields the last point
    // without reading past it. At x = 1 the position is 76.2, a fifth of the way from point 76 to
    // 77.
    const int i = std::min ((int) position, 126);
    const float fraction = position - (float) i;
    return table[(size_t) i] + fraction * (table[(size_t) i + 1] - table[(size_t) i]);
}

void LadderFilterReference::setMode (Core& core, int mode) noexcept
{
    // Columns are the core's input and its four pole outputs. With H as one pole, row 1 is (1 -
    // H)^2, row 2 is H(1 - H) and row 5 is H^2(1 - H)^2. Rows 0 to 2 are the two-pole modes, 3 to
    // 5 the four-pole ones.
    static constexpr float weights[6][5] = { { 0, 0, 1, 0, 0 }, { 1, -2, 1, 0, 0 },  { 0, 1, -1, 0, 0 },
                                             { 0, 0, 0, 0, 1 }, { 1, -4, 6, -4, 1 }, { 0, 0, 1, -2, 1 } };
    core.mode = mode;
    for (int i = 0; i < 5; ++i)
    {
        core.weights[i] = weights[mode][i] * 1.2f;
        core.s[i] = 0.0f;
    }
    core.comp = mode == 1 || mode == 4 ? 0.0f : 0.5f;
    core.cutoffTransform.setCurrentAndTargetValue (core.cutoffTransform.getTargetValue());
    core.scaledResonance.setCurrentAndTargetValue (core.scaledResonance.getTargetValue());
}

void LadderFilterReference::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) std::max (maxBlock, 1), 1 };
    const float cutoff = juce::jlimit (20.0f, 0.499f * (float) sampleRate, v ("cutoff"));
    for (auto& channel : stages)
        for (auto& stage : channel)
        {
            stage.prepare (spec);
            stage.setType (Svf::Type::lowpass);
            stage.setResonance (sqrtHalf);
            stage.setCutoffFrequency (cutoff);
        }
    // exp (cutoff x scaler) is a pole's feedback coefficient: 1 kHz at 48 kHz gives about 0.877.
    scaler = (float) (-juce::MathConstants<double>::twoPi / sampleRate);
    for (auto& core : cores)
    {
        core.cutoffTransform.reset (sampleRate, 0.002);
        core.scaledResonance.reset (sampleRate, 0.002);
    }
    const int steps = (int) std::floor (0.002 * sampleRate);
    for (auto* s : { &cutoffSmoother, &resonanceSmoother, &channelSmoothers[0], &channelSmoothers[1] })
        s->reset (steps);
    // Last, because it needs the sample rate and scaler set above.
    reset();
}

void LadderFilterReference::reset()
{
    const float cutoff = juce::jlimit (20.0f, 0.499f * (float) sampleRate, v ("cutoff"));
    for (auto& channel : stages)
        for (auto& stage : channel)
            stage.reset();
    for (auto& core : cores)
    {
        core.cutoffTransform.setCurrentAndTargetValue (std::exp (cutoff * scaler));
        core.scaledResonance.setCurrentAndTargetValue (0.1f + 0.9f * juce::jlimit (0.0f, 0.98f, v ("resonance")));
        setMode (core, 3);
    }
    cutoffSmoother.setCurrentAndTargetValue (v ("cutoff"));
    resonanceSmoother.setCurrentAndTargetValue (v ("resonance"));
    for (int k = 0; k < 2; ++k)
        channelSmoothers[k].setCurrentAndTargetValue (channelCutoffs != nullptr ? (*channelCutoffs)[(size_t) k].load()
                                                                                : v ("cutoff"));
    envelope = 0.0f;
    // No time of zero or more is within 0.01 of -1, so the next block recomputes both coefficients
    // at the current sample rate.
    lastAttackMs = lastReleaseMs = -1.0f;
}

void LadderFilterReference::runStage (int channel, int index, Svf::Type type, float f, float* data, int n)
{
    // Each stage is prepared for one channel, so the channel picks the object and processSample
    // takes index 0.
    auto& stage = stages[channel][index];
    stage.setType (type);
    stage.setResonance (sqrtHalf);
    stage.setCutoffFrequency (juce::jlimit (20.0f, 0.499f * (float) sampleRate, f));
    for (int i = 0; i < n; ++i)
        data[i] = stage.processSample (0, data[i]);
}

void LadderFilterReference::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = std::min (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (channels == 0 || n == 0)
        return;
    juce::ScopedNoDenormals noDenormals;

    if (std::abs (v ("envAttack") - lastAttackMs) > 0.01f)
    {
        lastAttackMs = v ("envAttack");
        attackCoef = (float) std::exp (-1.0 / (sampleRate * lastAttackMs * 0.001));
    }
    if (std::abs (v ("envRelease") - lastReleaseMs) > 0.01f)
    {
        lastReleaseMs = v ("envRelease");
        releaseCoef = (float) std::exp (-1.0 / (sampleRate * lastReleaseMs * 0.001));
    }
    for (int i = 0; i < n; ++i)
    {
        // A mono buffer is averaged with itself, leaving its own level; in stereo, opposite
        // signals cancel to zero.
        const float level = std::abs ((buffer.getSample (0, i) + buffer.getSample (channels - 1, i)) * 0.5f);
        const float c = level > envelope ? attackCoef : releaseCoef;
        envelope = (1.0f - c) * level + c * envelope;
    }

    cutoffSmoother.setTargetValue (v ("cutoff"));
    resonanceSmoother.setTargetValue (v ("resonance"));
    cutoffSmoother.skip (n);
    const float res = resonanceSmoother.skip (n);
    // Five octaves at full amount and level: amount 1 and envelope 0.5 give 2^2.5, about 5.7 times
    // the cutoff.
    const float factor = std::exp2 (5.0f * v ("envAmount") * envelope);
    const int response = clampedIndex (v ("mode"), 2);
    const int slope = clampedIndex (v ("slope"), 3);

    float cutoffs[2];
    for (int k = 0; k < 2; ++k)
    {
        auto& smoother = channelSmoothers[k];
        const float target = channelCutoffs != nullptr ? (*channelCutoffs)[(size_t) k].load() : v ("cutoff");
        if (! juce::approximatelyEqual (target, smoother.getTargetValue()))
            smoother.setTargetValue (target);
        // The second bound matters at low rates: at 32 kHz it is 15968 Hz, below the 20 kHz limit.
        cutoffs[k] = std::min (juce::jlimit (20.0f, 20000.0f, smoother.skip (n) * factor), 0.499f * (float) sampleRate);
    }

    for (int k = 0; k < channels; ++k)
    {
        const float f = cutoffs[k];
        auto& core = cores[k];
        const int mode = response + (slope >= 1 ? 3 : 0);
        if (core.mode != mode)
            setMode (core, mode);
        // Set after setMode, which ends glides at their old targets; the other way round, a mode
        // change would jump to the new cutoff.
        core.cutoffTransform.setTargetValue (std::exp (f * scaler));
        // Full resonance gives 0.982, or 0.73 in band-pass, where it is scaled by 0.7 first.
        core.scaledResonance.setTargetValue (0.1f + 0.9f * juce::jlimit (0.0f, 0.98f, response == 2 ? 0.7f * res : res));

        float* data = buffer.getWritePointer (k);
        auto& s = core.s;
        for (int i = 0; i < n; ++i)
        {
            const float a1 = core.cutoffTransform.getNextValue();
            const float q = core.scaledResonance.getNextValue();
            const float g = 1.0f - a1;
            // b0 + b1 equals 1 - a1, so each pole has unity gain at DC.
            const float b0 = g * 0.76923077f, b1 = g * 0.23076923f;
            const float dx = 1.0006f * lookUpTanh (data[i]);
            // The feedback is the previous sample's fourth pole. Taking comp x dx off it restores
            // level lost to resonance: at q = 0.982 the small-signal DC gain is about 0.6 with
            // comp 0.5, against 0.2 with none.
            const float a = dx - 4.0f * q * (1.0006f * lookUpTanh (s[4]) - core.comp * dx);
            const float b = b1 * s[0] + a1 * s[1] + b0 * a;
            const float c = b1 * s[1] + a1 * s[2] + b0 * b;
            const float d = b1 * s[2] + a1 * s[3] + b0 * c;
            const float e = b1 * s[3] + a1 * s[4] + b0 * d;
            // Stored only now, since each pole above reads the previous sample's input and output.
            s[0] = a, s[1] = b, s[2] = c, s[3] = d, s[4] = e;
            const auto& w = core.weights;
            data[i] = w[0] * a + w[1] * b + w[2] * c + w[3] * d + w[4] * e;
        }

        if (response == 2)
        {
            // Narrows the band around f: at 1 kHz the pair cuts at 650 and 1550 Hz.
            runStage (k, 0, Svf::Type::highpass, 0.65f * f, data, n);
            runStage (k, 1, Svf::Type::lowpass, 1.55f * f, data, n);
        }
        const Svf::Type type = response == 0 ? Svf::Type::lowpass : (response == 1 ? Svf::Type::highpass : Svf::Type::bandpass);
        // Slopes 0 and 1 add nothing, 2 adds one stage and 3 adds two, at indices 2 and 3 past the
        // band-pass pair.
        for (int extra = 0; extra + 1 < slope; ++extra)
            runStage (k, 2 + extra, type, f, data, n);
    }

    for (auto& channel : stages)
        for (auto& stage : channel)
            stage.snapToZero();
    // This also clears a NaN from the feedback loop, which would otherwise keep circulating in
    // later blocks.
    for (auto& core : cores)
        for (auto& x : core.s)
            flush (x);
    flush (envelope);
}
} // namespace lumvar
