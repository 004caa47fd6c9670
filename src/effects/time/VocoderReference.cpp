/*
 * Imposes the band envelopes of the mono input on a carrier of saw voices and noise, one sample at
 * a time. process reads its settings once per block, redesigns the bands if a filter setting
 * moved, then builds the carrier for each sample and sums the weighted bands into the output.
 * prepare has to come first, since it sets the rate and the glide length before it calls reset.
 * Filter memories, envelopes, oscillator phases and the noise generator carry over from block to
 * block; a redesign replaces coefficients, kinds and gains but leaves those memories alone.
 */
#include "effects/time/VocoderReference.h"

#include "dsp/DspMath.h"
#include "dsp/Svf.h"

#include <cmath>

namespace lumvar
{
namespace
{
enum Kind { bandPass, lowPass, highPass };
constexpr int bandCounts[] = { 8, 12, 16, 24, 32 };
constexpr float edgeQ = 0.70710677f;

struct Chord
{
    int voices;
    float offsets[4];   // semitones from the pitch
};
constexpr Chord chords[] = {
    { 1, { 0, 0, 0, 0 } },   { 3, { -12, 0, 12, 0 } }, { 3, { 0, 7, 12, 0 } }, { 3, { 0, 4, 7, 0 } },
    { 3, { 0, 3, 7, 0 } },   { 3, { 0, 5, 7, 0 } },    { 4, { 0, 4, 7, 11 } }, { 4, { 0, 3, 7, 10 } },
};

/** A sawtooth whose step is smoothed over one increment on each side. */
float polyBlepSaw (double phase, double increment) noexcept
{
    // The plain saw jumps from 1 to -1 at the wrap. The corrections below bring both sides of the
    // jump to 0: at phase 0 the value is -1 - (-1) = 0, and one increment later the correction has
    // faded to 0.
    double s = 2.0 * phase - 1.0;
    if (phase < increment)
    {
        const double t = phase / increment;
        s -= 2.0 * t - t * t - 1.0;
    }
    else if (phase > 1.0 - increment)
    {
        const double t = (phase - 1.0) / increment;
        s -= t * t + 2.0 * t + 1.0;
    }
    return (float) s;
}

// The finite check comes before the cast because converting NaN to int is undefined. Fractions are
// cut off, so 3.9 picks entry 3.
int choiceOf (float value, int last) noexcept { return std::isfinite (value) ? (int) juce::jlimit (0.0f, (float) last, value) : 0; }
} // namespace

// Each stage solves its band and low outputs from the two integrator memories, then moves the
// memories on by 2 x output - memory. With closed edges each band is a band-pass, so the low and
// input terms are zero and are skipped.
float VocoderReference::Band::process (float x, bool openEdges) noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        const float d = x - s2[s];
        const float band = a1 * s1[s] + a2 * d;
        const float low = s2[s] + a2 * s1[s] + a3 * d;
        s1[s] = 2.0f * band - s1[s];
        s2[s] = 2.0f * low - s2[s];
        // The right-hand side still reads the stage's own input; only afterwards does x become the
        // input of the second stage.
        x = openEdges ? bandMix * band + lowMix * low + inputMix * x : bandMix * band;
    }
    return x;
}

VocoderReference::VocoderReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix,
         { "pitch", "chord", "bands", "speed", "noise", "shift", "lowHz", "highHz", "shape", "flatten", "makeup", "formant",
           "resonance", "openEdges", "breath" })
{
}

void VocoderReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    glide.reset ((int) std::floor (0.01 * sampleRate));
    reset();
}

void VocoderReference::reset()
{
    for (auto* bank : { modulator, carrier, breathBand })
        for (int j = 0; j < maxBands; ++j)
            for (int s = 0; s < 2; ++s)
                bank[j].s1[s] = bank[j].s2[s] = 0.0f;
    std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    std::fill (std::begin (carrierPower), std::end (carrierPower), 0.0f);
    std::fill (std::begin (voicePhase), std::end (voicePhase), 0.0);
    breathNoise = 0.0f;
    random = 0x9E3779B9u;
    // No band choice gives 0, so this forces the next process call to design the filters.
    designedCount = 0;
    const float note = juce::jlimit (0.0f, 96.0f, std::round (v ("pitch")));
    // Jumps straight to the pitch instead of gliding from the old one. Note 69 gives 440 Hz and
    // note 60 gives 261.6 Hz; the result is above zero for every note, which a multiplicative ramp
    // needs.
    glide.setCurrentAndTargetValue (440.0f * std::exp2 ((note - 69.0f) / 12.0f));
}

void VocoderReference::design (int count, float shift, float lowHz, float highHz, float formant, float resonance, bool openEdges)
{
    designedCount = count, designedShift = shift, designedLow = lowHz, designedHigh = highHz;
    designedFormant = formant, designedResonance = resonance, designedOpenEdges = openEdges;

    // Bands spaced evenly in pitch from the low edge; the carrier's moved by the shift and the formant.
    const float top = std::min (0.42f * (float) sampleRate, std::max (2.0f * lowHz, highHz));
    // The ratio between neighbours puts the first band on lowHz and the last on top. With 8 bands
    // from 100 to 12800 Hz, h is 128^(1/7) = 2, so the centres lie an octave apart.
    const float h = std::pow (top / lowHz, 1.0f / (float) (count - 1));
    // A wider spacing gives a lower Q, so that neighbouring bands keep meeting. For h = 2 and
    // resonance 0, q0 is 1.1 x 1.414 / 1 = 1.56; resonance scales it by 0.4 to 2.5.
    const float q0 = std::pow (2.5f, resonance) * 1.1f * std::sqrt (h) / (h - 1.0f);
    const float pitchFactor = std::exp2 (shift / 12.0f);
    const float formantExponent = std::exp2 (formant);
    const float carrierTop = 0.45f * (float) sampleRate;
    const auto take = [] (Band& b, const SvfStage& stage, int k)
    {
        b.a1 = stage.a1, b.a2 = stage.a2, b.a3 = stage.a3;
        b.bandMix = k == bandPass ? stage.k : k == highPass ? -stage.k : 0.0f;
        b.lowMix = k == lowPass ? 1.0f : k == highPass ? -1.0f : 0.0f;
        b.inputMix = k == highPass ? 1.0f : 0.0f;
    };
    for (int u = 0; u < count; ++u)
    {
        const float a = lowHz * std::pow (h, (float) u);
        // The formant stretches the bands in pitch around 150 Hz, which stays put. At formant 1
        // the exponent is 2, so a 300 Hz band moves to 600 Hz before the shift is applied.
        const float c = 150.0f * std::pow (a / 150.0f, formantExponent) * pitchFactor;
        // Bands whose centre would pass the top are clamped onto it further down, so they are
        // turned down here lest they pile up. A centre at four times the limit gets a gain of 0.5.
        bandGain[u] = std::sqrt (std::min (1.0f, carrierTop / std::max (c, 1.0f)));
        kind[u] = ! openEdges ? bandPass : u == 0 ? lowPass : u == count - 1 ? highPass : bandPass;
        float q = kind[u] == bandPass ? q0 : edgeQ;
        SvfStage stage;
        SvfCoefficients (stage, a, q, sampleRate);
        take (modulator[u], stage, kind[u]);
        // The modulator stage was designed above with the unchanged Q. Only the carrier side is
        // widened or narrowed, as the formant changes its spacing.
        if (kind[u] == bandPass)
            q /= std::pow (formantExponent, 1.5f);
        // With open edges the lowest band keeps the modulator's corner, so neither shift nor
        // formant moves the bottom of the carrier.
        SvfCoefficients (stage, juce::jlimit (20.0f, carrierTop, openEdges && u == 0 ? a : c), q, sampleRate);
        take (carrier[u], stage, kind[u]);
        take (breathBand[u], stage, kind[u]);
    }
}

float VocoderReference::nextWhite() noexcept
{
    random = random * 1664525u + 1013904223u;
    // The upper 24 bits fit a float exactly, and the scaling maps them to -1 up to just below 1.
    // The unsigned multiplication above wraps by definition.
    return (float) (random >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

void VocoderReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0)
        return;

    const int count = bandCounts[choiceOf (v ("bands"), 4)];
    const float shift = juce::jlimit (-12.0f, 12.0f, v ("shift"));
    const float formant = juce::jlimit (-1.0f, 1.0f, v ("formant"));
    const float resonance = juce::jlimit (-1.0f, 1.0f, v ("resonance"));
    const bool openEdges = v.on ("openEdges");
    const float lowHz = v ("lowHz"), highHz = v ("highHz");
    // Redesigned only when a setting moved past its tolerance.
    if (count != designedCount || std::abs (shift - designedShift) > 0.001f || std::abs (formant - designedFormant) > 0.001f
        || std::abs (resonance - designedResonance) > 0.001f || openEdges != designedOpenEdges || lowHz != designedLow
        || highHz != designedHigh)
        design (count, shift, lowHz, highHz, formant, resonance, openEdges);
    const float note = juce::jlimit (0.0f, 96.0f, std::round (v ("pitch")));
    glide.setTargetValue (440.0f * std::exp2 ((note - 69.0f) / 12.0f));

    const auto sr = (float) sampleRate;
    // One-pole coefficients: the envelope rises with a 2 ms time constant and falls with the speed
    // setting in milliseconds.
    const float up = 1.0f - std::exp (-1.0f / (0.002f * sr));
    const float down = 1.0f - std::exp (-1.0f / (juce::jlimit (5.0f, 500.0f, v ("speed")) * 0.001f * sr));
    const float follow = 1.0f - std::exp (-1.0f / (0.02f * sr));
    const float breathCoefficient = std::exp (-6283.1855f / sr);
    const float flatten = juce::jlimit (0.0f, 1.0f, v ("flatten"));
    const float breath = juce::jlimit (0.0f, 1.0f, v ("breath"));
    const float outputGain = dbToGain (5.6f * resonance) * dbToGainOrSilence (v ("makeup"));
    const float highEdgeGain = dbToGain (-4.0f - 8.0f * std::max (-formant, 0.0f));
    const float breathScale = breath * 18.0f * outputGain;

    const auto& chord = chords[choiceOf (v ("chord"), 7)];
    const float noise = juce::jlimit (0.0f, 1.0f, v ("noise"));
    const float shape = juce::jlimit (0.0f, 1.0f, v ("shape"));
    // Shape moves a second, subtracted saw against the first: 0.5 gives a square, 1 a pulse of 10 % width.
    const float width = std::min (2.0f * shape, 1.0f);
    // The distance between the two saws shrinks from half a cycle at shape 0.5 to 0.1 of a cycle
    // at shape 1.
    const double offset = shape <= 0.5f ? 0.5 : 0.5 - (shape - 0.5f) * 0.8;
    // Dividing by the square root of the voice count keeps the chord's power about level: four
    // voices are scaled by 0.5.
    const float voiceScale = 1.0f / std::sqrt ((float) chord.voices);

    auto* left = buffer.getWritePointer (0);
    // In mono, right aliases left, so the average taken per sample is simply the input.
    auto* right = channels > 1 ? buffer.getWritePointer (1) : left;
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        const float x = (left[i] + right[i]) * 0.5f;
        const double frequency = glide.getNextValue();
        float sum = 0.0f;
        for (int k = 0; k < chord.voices; ++k)
        {
            // The cap keeps the step below one cycle, so a single subtraction wraps the phase, and
            // keeps the two corrected zones of the saw from overlapping.
            const double increment = std::min (std::exp2 (chord.offsets[k] / 12.0) * frequency / sampleRate, 0.45);
            double& phase = voicePhase[k];
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
            float s = polyBlepSaw (phase, increment);
            if (shape > 0.0f)
            {
                double second = phase + offset;
                if (second >= 1.0)
                    second -= 1.0;
                s = (s - width * polyBlepSaw (second, increment)) / (0.5f * width + 1.0f);
            }
            sum += s;
        }
        const float white = nextWhite();
        const float carrierIn = (1.0f - noise) * sum * voiceScale + noise * white;
        float breathIn = 0.0f;
        // White noise through a one-pole low-pass. It draws from the same generator as the carrier
        // noise, so turning breath on changes the sequence both receive.
        if (breath > 0.0f)
            breathIn = breathNoise += (nextWhite() - breathNoise) * (1.0f - breathCoefficient);

        float out = 0.0f;
        for (int j = 0; j < count; ++j)
        {
            const float m = modulator[j].process (x, openEdges), c = carrier[j].process (carrierIn, openEdges);
            const float level = std::abs (m);
            envelope[j] += (level - envelope[j]) * (level > envelope[j] ? up : down);
            carrierPower[j] += (c * c - carrierPower[j]) * follow;
            // The small constant keeps the divisor above zero when the carrier band is silent.
            const float r = 0.9f * std::sqrt (carrierPower[j]) + 0.0001f;
            const float edge = kind[j] == highPass ? highEdgeGain : 1.0f;
            // Flattening divides out the carrier band's own level, so each band follows the voice alone.
            const float weight = flatten >= 1.0f ? std::min (envelope[j] / r, 50.0f) * outputGain
                                                 : std::min (std::pow (r, -flatten) * envelope[j] * 4.0f * outputGain, 200.0f);
            float share = weight * c * (edge * bandGain[j]);
            // Breath follows the envelope directly, without flattening or the band gain. At breath
            // 0 these filters are not run and keep their last state.
            if (breath > 0.0f)
                share += breathBand[j].process (breathIn, openEdges) * envelope[j] * breathScale * edge;
            out += share;
        }
        left[i] = out;
        if (channels > 1)
            right[i] = out;
    }
}
} // namespace lumvar
