/*
 * Runs the two three-band modes in their plain form, one sample at a time, with the library's
 * logarithm and power instead of the block kernels. Each sample is delayed, split, measured per
 * band, scaled and summed before the next is read. The curves come from
 * CompressorStage::curveParams and curveGain, while band times and split frequencies are held
 * here. It has no loudness voicing, and prepare() must run before process() has an effect.
 */
#include "dsp/CompressorStageReference.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
struct BandTimes
{
    double attackMs, releaseMs;
};
// The same values as in CompressorStage.cpp, held separately, so a change in one file does not
// reach the other.
constexpr BandTimes multibandTimes[3] { { 30.0, 150.0 }, { 0.1, 150.0 }, { 0.1, 150.0 } };
constexpr BandTimes overkillTimes[3] { { 50.0, 1000.0 }, { 0.1, 50.0 }, { 0.1, 50.0 } };
} // namespace

// The capacity is ignored because nothing is buffered per chunk.
void CompressorStageReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lookAhead[0] = (int) std::lround (0.002 * sampleRate);
    lookAhead[1] = 0;
    // At least one entry, so that an empty line means prepare() has not run.
    for (auto& l : line)
        l.assign ((size_t) std::max (lookAhead[0], 1), 0.0f);
    // Forces process() to redesign the crossovers for the new sample rate.
    crossoverMode = -1;
    amountSmoother.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

// Clears the audio history but leaves the amount ramp and the crossover mode as they are.
void CompressorStageReference::reset()
{
    for (auto& l : line)
        std::fill (l.begin(), l.end(), 0.0f);
    lineIndex = 0;
    lowXover.reset(), highXover.reset(), highXoverAllpass.reset();
    for (auto& e : bandEnvelope)
        e = 1.0e-12f;
}

void CompressorStageReference::process (juce::AudioBuffer<float>& buffer, int latencyIndex, int mode, float amount)
{
    const int n = buffer.getNumSamples(), channels = juce::jmin (buffer.getNumChannels(), 2);
    if (n == 0 || channels == 0 || line[0].empty())
        return;
    juce::ScopedNoDenormals noDenormals;
    // Every mode other than "Overkill" runs as "Multiband".
    mode = mode == CompressorStage::overkill ? CompressorStage::overkill : CompressorStage::multiband;
    // The amount moves once per block, to where its ramp stands at the block's end.
    amountSmoother.setTargetValue (amount);
    const float a = amountSmoother.skip (n);

    if (crossoverMode != mode)
    {
        // The split sits lower and higher for "Overkill".
        const float low = mode == CompressorStage::overkill ? 150.0f : 90.0f;
        const float high = mode == CompressorStage::overkill ? 2000.0f : 2600.0f;
        lowXover.setCutoff (sampleRate, low);
        highXover.setCutoff (sampleRate, high);
        highXoverAllpass.setCutoff (sampleRate, high);
        lowXover.reset(), highXover.reset(), highXoverAllpass.reset();
        // The old envelopes measured bands with other limits.
        for (auto& e : bandEnvelope)
            e = 1.0e-12f;
        crossoverMode = mode;
    }
    const auto& times = mode == CompressorStage::multiband ? multibandTimes : overkillTimes;
    CompressorStage::CurveParams params[3];
    float attack[3], release[3];
    for (int b = 0; b < 3; ++b)
    {
        params[b] = CompressorStage::curveParams (mode, b, a);
        attack[b] = onePoleCoefficient (times[b].attackMs, sampleRate);
        release[b] = onePoleCoefficient (times[b].releaseMs, sampleRate);
    }

    const int delay = lookAhead[juce::jlimit (0, 1, latencyIndex)];
    const float inverseChannels = 1.0f / (float) channels;
    for (int i = 0; i < n; ++i)
    {
        // The look-ahead delays the audio; the split hears it as it is delayed.
        float x[2];
        for (int ch = 0; ch < channels; ++ch)
        {
            x[ch] = buffer.getSample (ch, i);
            if (delay > 0)
            {
                auto& l = line[ch];
                // Reading before writing makes the line a ring of delay samples: at 48 kHz a slot
                // gives back what was stored 96 samples earlier.
                const float delayed = l[(size_t) lineIndex];
                l[(size_t) lineIndex] = x[ch];
                x[ch] = delayed;
            }
        }
        // Advanced after the channel loop, because both channels share the index.
        if (delay > 0)
            lineIndex = (lineIndex + 1) % delay;

        // Low band through the high crossover's all-pass too, so that the three bands sum flat.
        float band[3][2] {};
        for (int ch = 0; ch < channels; ++ch)
        {
            float lowPart = 0.0f, rest = 0.0f;
            lowXover.split (ch, x[ch], lowPart, rest);
            band[0][ch] = highXoverAllpass.allpass (ch, lowPart);
            highXover.split (ch, rest, band[1][ch], band[2][ch]);
        }

        float out[2] {};
        for (int b = 0; b < 3; ++b)
        {
            float power = 0.0f;
            for (int ch = 0; ch < channels; ++ch)
                power += juce::square (band[b][ch]);
            power *= inverseChannels;
            bandEnvelope[b] = follow (bandEnvelope[b], power, attack[b], release[b]);
            const float level = 10.0f * std::log10 (bandEnvelope[b] + 1.0e-12f);
            // curveGain returns a level, so subtracting the input level leaves the gain in dB. One
            // gain serves both channels of the band.
            const float gain = dbToGain (CompressorStage::curveGain (level, params[b]) - level);
            for (int ch = 0; ch < channels; ++ch)
                out[ch] += gain * band[b][ch];
        }
        for (int ch = 0; ch < channels; ++ch)
            buffer.setSample (ch, i, out[ch]);
    }
}
} // namespace lumvar
