/*
 * Runs up to two channels in place through state-variable stages set a number of octaves apart.
 * process moves the smoothed spacing and frequencies on by a whole block, then hands over to
 * processPeaks or processBand, which set the stages from these values before filtering sample by
 * sample. Both styles share stages a and b and their states; c and d join only for the steep band.
 * prepare sets the ramp lengths and ends in reset, which clears the stages and puts the ramps at
 * the settings.
 */
#include "effects/time/DualFilter.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Same order as the rows below; the assertion after them checks only their number, so a swapped
// pair would go unnoticed.
enum class P { freq, spacing, resonance, enabled, style, slope, count };

const Row dualFilterRows[] = {
    //       id           name         start  end       interval skew/centre default
    centred ("freq",      "Frequency", 20.0f, 20000.0f, 0.01f,   1000.0f,    1000.0f), // Hz
    number  ("spacing",   "Spacing",   0.0f,  5.0f,     0.001f,  1.0f,       1.5f),    // octaves
    number  ("resonance", "Resonance", 0.0f,  1.0f,     0.001f,  1.0f,       0.5f),
    toggle  ("enabled",   "On",        true),
    choice  ("style",     "Style",     DualFilter::styleChoices, 0),
    choice  ("slope",     "Slope",     DualFilter::slopeChoices, 0),
};
static_assert (std::size (dualFilterRows) == (size_t) P::count);

// Q of the "Band" style at resonance 0, 0.25, 0.5, 0.75 and 1: about 6 dB more per step from Butterworth up.
constexpr float bandQ[] = { 0.707f, 1.93f, 3.96f, 7.94f, 15.8f };
constexpr float butterworthQ = 0.707f;
} // namespace

const juce::StringArray& DualFilter::styleChoices()
{
    static const juce::StringArray names { "Two Peaks", "Band" };
    return names;
}

const juce::StringArray& DualFilter::slopeChoices()
{
    static const juce::StringArray names { "12 dB/oct", "24 dB/oct" };
    return names;
}

void DualFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Dual Filter", dualFilterRows);
}

DualFilter::DualFilter (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, dualFilterRows, { P::freq })
{
}

float DualFilter::channelFrequency (int channel) const noexcept
{
    // The lower limit also keeps zero out of the multiplicative ramp, which cannot hold it.
    return juce::jlimit (20.0f, 20000.0f, params.channelValue (P::freq, channel));
}

void DualFilter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int ramp = (int) std::floor (0.03 * sampleRate);
    for (auto& f : frequency)
        f.reset (ramp);
    spacing.reset (ramp);
    reset();
}

void DualFilter::reset()
{
    for (auto* pair : { a, b, c, d })
        for (int ch = 0; ch < 2; ++ch)
            pair[ch].clear();
    for (int ch = 0; ch < 2; ++ch)
        frequency[ch].setCurrentAndTargetValue (channelFrequency (ch));
    spacing.setCurrentAndTargetValue (params.value (P::spacing));
}

void DualFilter::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());

    spacing.setTargetValue (juce::jlimit (0.0f, 5.0f, params.value (P::spacing)));
    // skip returns the ramp's value at the block's end, so the filters keep one setting per block;
    // at 48 kHz the ramp takes 1440 samples, three blocks of 480.
    const float s = spacing.skip (n);
    for (int ch = 0; ch < channels; ++ch)
    {
        frequency[ch].setTargetValue (channelFrequency (ch));
        smoothedFrequency[ch] = frequency[ch].skip (n);
    }

    if (params.value (P::style) > 0.5f)
        processBand (buffer, channels, s);
    else
        processPeaks (buffer, channels, s);
}

// The weight w is 0.5 at spacing 0, where both peaks coincide, and nears 1 as q times s grows: at
// 3 it is 1 / 1.1, about 0.91.
void DualFilter::processPeaks (juce::AudioBuffer<float>& buffer, int channels, float s)
{
    const float q = std::pow (25.0f, juce::jlimit (0.0f, 1.0f, params.value (P::resonance)));
    // Two peaks on one frequency add up to twice its gain; apart, each stands nearly alone.
    const float w = 1.0f / (1.0f + 1.0f / (1.0f + (q * s) * (q * s)));
    const int n = buffer.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        const float f = smoothedFrequency[ch];
        SvfCoefficients (a[ch], std::exp2 (-0.5f * s) * f, q, sampleRate);
        SvfCoefficients (b[ch], std::exp2 (0.5f * s) * f, q, sampleRate);
        auto* x = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            x[i] = (a[ch].normalisedBand (x[i], ch) + b[ch].normalisedBand (x[i], ch)) * w;
    }
}

float DualFilter::bandQuality (float resonance, bool steep) noexcept
{
    // Resonance 0.6 gives r4 = 2.4, so q lies 0.4 of the way, geometrically, from 3.96 to 7.94:
    // about 5.2. The cap at 3 keeps i0 + 1 inside the table at resonance 1.
    const float r4 = 4.0f * juce::jlimit (0.0f, 1.0f, resonance);
    const int i0 = std::min ((int) r4, 3);
    const float q = bandQ[i0] * std::pow (bandQ[i0 + 1] / bandQ[i0], r4 - (float) i0);
    // Each steep edge passes two stages of equal Q, so each gets less: 15.8 becomes about 4.15,
    // while Butterworth stays as it is.
    return steep ? butterworthQ * std::pow (q / butterworthQ, 0.57f) : q;
}

void DualFilter::processBand (juce::AudioBuffer<float>& buffer, int channels, float s)
{
    const bool steep = params.value (P::slope) > 0.5f;
    const float q0 = bandQuality (params.value (P::resonance), steep);

    const float sr = (float) sampleRate;
    const float top = 0.45f * sr;
    const float centre = juce::jlimit (20.0f, 20000.0f, params.value (P::freq));
    const int n = buffer.getNumSamples();

    for (int ch = 0; ch < channels; ++ch)
    {
        // The channel's spread as a ratio to the centre setting, so the band's placement follows the centre.
        const float ratio = channelFrequency (ch) / centre;
        const float u = juce::jlimit (20.0f, 20000.0f, smoothedFrequency[ch] / ratio);
        // 9.965784 is log2 (20000 / 20). The band stays 2 s octaves wide before limiting, its
        // upper edge at 20 Hz for u = 20 and its lower edge at 20 kHz for u = 20000. With s = 1.5,
        // u = 1000 and ratio 1, the edges are about 3247 and 406 Hz.
        const float h = 1.0f + 2.0f * s / 9.965784f;
        const float upper = 20.0f * std::pow (u / 20.0f, h) * ratio;
        const float lower = std::exp2 (-2.0f * s) * upper;
        const float e = juce::jlimit (10.0f, top, upper);
        const float j = juce::jlimit (10.0f, top, lower);

        // Resonance near the ends of the range would boom or whistle, so it fades towards Butterworth there.
        const float tLow = juce::jlimit (0.0f, 1.0f, std::max ((24.0f / e) * (24.0f / e), (upper / sr - 0.25f) / 0.16f));
        // At 48 Hz the fade is 0.25, at 24 Hz or below it is complete. The low-pass also fades as
        // its unlimited edge rises from 0.25 to 0.41 of the sample rate.
        const float tHigh = juce::jlimit (0.0f, 1.0f, (24.0f / j) * (24.0f / j));
        const float qLow = q0 * std::pow (butterworthQ / q0, tLow);
        const float qHigh = q0 * std::pow (butterworthQ / q0, tHigh);

        SvfCoefficients (b[ch], j, qHigh, sampleRate);
        SvfCoefficients (a[ch], e, qLow, sampleRate);
        auto* x = buffer.getWritePointer (ch);
        if (steep)
        {
            SvfCoefficients (d[ch], j, qHigh, sampleRate);
            SvfCoefficients (c[ch], e, qLow, sampleRate);
            for (int i = 0; i < n; ++i)
            {
                const float y = a[ch].lowpass (b[ch].highpass (x[i], ch), ch);
                x[i] = c[ch].lowpass (d[ch].highpass (y, ch), ch);
            }
        }
        else
        {
            for (int i = 0; i < n; ++i)
                x[i] = a[ch].lowpass (b[ch].highpass (x[i], ch), ch);
        }
    }
}
} // namespace lumvar
