/*
 * Runs each channel through parallel band-pass stages whose weighted sum replaces the signal, or
 * in "Four B" joins part of it. Once per block, process picks the path by style, the vowel and
 * shift smoothers advance by the block's length, and the table functions turn the vowel position
 * into settings for the stages, which then hold for that block. One shift smoother serves both
 * paths, in Hz or semitones as shiftInHz says. prepare must run first, since it sets the sample
 * rate and ramp lengths before calling reset.
 */
#include "effects/time/FormantFilter.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The entries follow the order of formantRows; the static_assert below catches a missing row but
// not two swapped ones.
enum class P { vowel, shift, resonance, style, shiftHz, enabled, count };

const Row formantRows[] = {
    //       id           name         start    end     interval skew  default
    number  ("vowel",     "Vowel",     0.0f,    4.0f,   0.001f,  1.0f, 0.0f),
    number  ("shift",     "Shift",     -12.0f,  12.0f,  0.01f,   1.0f, 0.0f),   // semitones
    number  ("resonance", "Resonance", 0.0f,    1.0f,   0.001f,  1.0f, 0.5f),
    choice  ("style",     "Style",     FormantFilter::styleChoices, 0),
    number  ("shiftHz",   "Shift Hz",  -500.0f, 500.0f, 0.1f,    1.0f, 0.0f),
    toggle  ("enabled",   "On",        true),
};
static_assert (std::size (formantRows) == (size_t) P::count);

// Compared directly with the value of the style choice, so the order must match the names in
// styleChoices.
enum Style { sung, fourA, fourB };

// Sung vowels a, e, i, o, u: formant frequencies (Hz), levels (dB) and bandwidths (Hz).
struct VowelRow
{
    float f[3], level[3], bandwidth[3];
};
constexpr VowelRow vowels[5] = {
    { { 800.0f, 1150.0f, 2900.0f }, { 0.0f, -6.0f, -32.0f }, { 80.0f, 90.0f, 120.0f } },
    { { 400.0f, 1600.0f, 2700.0f }, { 0.0f, -24.0f, -30.0f }, { 60.0f, 80.0f, 120.0f } },
    { { 250.0f, 1750.0f, 2600.0f }, { 0.0f, -30.0f, -16.0f }, { 60.0f, 90.0f, 100.0f } },
    { { 400.0f, 750.0f, 2400.0f }, { 0.0f, -11.0f, -21.0f }, { 40.0f, 80.0f, 100.0f } },
    { { 350.0f, 600.0f, 2400.0f }, { 0.0f, -20.0f, -32.0f }, { 40.0f, 80.0f, 100.0f } },
};

// Four formants (Hz) at half steps of the vowel position.
constexpr float fourFormants[9][4] = {
    { 281.0f, 1799.0f, 2921.0f, 3583.0f }, { 360.0f, 2238.0f, 2883.0f, 3463.0f },
    { 680.0f, 1465.0f, 2443.0f, 3422.0f }, { 598.0f, 1005.0f, 2522.0f, 3343.0f },
    { 398.0f, 703.0f, 2420.0f, 2962.0f },  { 290.0f, 683.0f, 2320.0f, 3152.0f },
    { 299.0f, 1682.0f, 2341.0f, 3164.0f }, { 281.0f, 1860.0f, 2722.0f, 3164.0f },
    { 360.0f, 1541.0f, 2341.0f, 3401.0f },
};

// Q per formant at resonance 0.5, where the factor in formantQ is 1.
constexpr float fourAQ[4] = { 5.0f, 16.0f, 45.0f, 80.0f };
constexpr float otherQ[4] = { 3.7f, 7.9f, 12.0f, 20.0f };
// "Four B" level of the formants (dB) at resonance 0, 0.25, 0.5, 0.75 and 1.
constexpr float fourBLevel[5] = { 0.0f, 6.5f, 12.5f, 16.5f, 21.0f };

// At or below this a shifted formant is switched off rather than designed at the 20 Hz floor.
constexpr float lowestFormantHz = 30.0f;

// Interpolates by ratio, so equal steps of t are equal musical intervals: 400 to 1600 Hz at t =
// 0.5 gives 800, not 1000. Both ends must be above zero.
float geometric (float from, float to, float t) { return from * std::pow (to / from, t); }
} // namespace

const juce::StringArray& FormantFilter::styleChoices()
{
    static const juce::StringArray names { "Sung", "Four A", "Four B" };
    return names;
}

void FormantFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Formant", formantRows);
}

std::array<float, 9> FormantFilter::vowelAt (float position) noexcept
{
    const float p = juce::jlimit (0.0f, 4.0f, position);
    // The cap keeps r + 1 inside the table: position 4 becomes row 3 with t = 1. Position 1.5
    // gives row 1 and t = 0.5, so F1 is about 316 Hz, between 400 and 250.
    const int r = std::min ((int) p, 3);
    const float t = p - (float) r;
    const auto& lo = vowels[r];
    const auto& hi = vowels[r + 1];
    std::array<float, 9> v {};
    for (int i = 0; i < 3; ++i)
    {
        v[(size_t) i] = geometric (lo.f[i], hi.f[i], t);
        v[(size_t) i + 3] = dbToGainOrSilence (lo.level[i] + (hi.level[i] - lo.level[i]) * t);
        v[(size_t) i + 6] = lo.bandwidth[i] + (hi.bandwidth[i] - lo.bandwidth[i]) * t;
    }
    return v;
}

std::array<float, 4> FormantFilter::fourFormantsAt (float position) noexcept
{
    // Rows lie half a vowel apart, hence the doubling: position 1.25 becomes 2.5, halfway between
    // rows 2 and 3, and F1 is about 638 Hz.
    const float a = 2.0f * juce::jlimit (0.0f, 4.0f, position);
    const int r = std::min ((int) a, 7);
    const float t = a - (float) r;
    std::array<float, 4> f {};
    for (size_t i = 0; i < 4; ++i)
        f[i] = geometric (fourFormants[r][i], fourFormants[r + 1][i], t);
    return f;
}

float FormantFilter::formantQ (int style, int formant, float resonance) noexcept
{
    const float r = juce::jlimit (0.0f, 1.0f, resonance);
    // Two curves that meet at factor 1: resonance 0, 0.5 and 1 give 0.22, 1 and 2.5. The first
    // "Four A" formant thus runs from Q 1.1 through 5 to 12.5.
    const float factor = r < 0.5f ? std::pow (0.22f, 1.0f - 2.0f * r) : std::pow (2.5f, 2.0f * r - 1.0f);
    const float* base = style == fourA ? fourAQ : otherQ;
    return std::max (factor * base[juce::jlimit (0, 3, formant)], 0.3f);
}

float FormantFilter::resonanceGain (int style, float resonance) noexcept
{
    const float r = juce::jlimit (0.0f, 1.0f, resonance);
    if (style == fourB)
    {
        // The cap lets resonance 1 read the end of the last segment. At 0.5 the segment is 2 and
        // the level 12.5 dB.
        const int i = std::min ((int) (4.0f * r), 3);
        const float db = fourBLevel[i] + (fourBLevel[i + 1] - fourBLevel[i]) * (4.0f * r - (float) i);
        // Less the dry share that "Four B" keeps, so that resonance 0 is the input alone.
        return std::max (dbToGainOrSilence (db) - dbToGainOrSilence (-4.0f * r * r), 0.0f);
    }
    return dbToGainOrSilence (12.0f * r * r + 4.0f * r + 1.0f);
}

FormantFilter::FormantFilter (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, formantRows, { P::vowel })
{
}

bool FormantFilter::fourFormantStyle() const noexcept { return params.choice (P::style) != sung; }

float FormantFilter::shiftTarget (bool inHz) const noexcept
{
    return inHz ? juce::jlimit (-500.0f, 500.0f, params.value (P::shiftHz))
                : juce::jlimit (-12.0f, 12.0f, params.value (P::shift));
}

void FormantFilter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int ramp = (int) std::floor (0.03 * sampleRate);
    for (auto& v : vowel)
        v.reset (ramp);
    shift.reset (ramp);
    reset();
}

void FormantFilter::reset()
{
    for (auto& channel : formants)
        for (auto& stage : channel)
            stage.clear();
    for (int c = 0; c < 2; ++c)
        vowel[c].setCurrentAndTargetValue (params.channelValue (P::vowel, c));
    shiftInHz = fourFormantStyle();
    shift.setCurrentAndTargetValue (shiftTarget (shiftInHz));
}

float FormantFilter::vowelPosition (int channel, int numSamples) noexcept
{
    // Moves this channel's smoother on by a whole block and returns where it ends, so call it once
    // per channel and block; a second call would hurry the glide.
    vowel[channel].setTargetValue (juce::jlimit (0.0f, 4.0f, params.channelValue (P::vowel, channel)));
    return vowel[channel].skip (numSamples);
}

void FormantFilter::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int style = params.choice (P::style);

    // The smoother holds Hz in one path and semitones in the other: a glide between them would sweep the formants
    // across the range, so a change of unit starts it at the new unit's value.
    if (const bool inHz = style != sung; inHz != shiftInHz)
    {
        shiftInHz = inHz;
        shift.setCurrentAndTargetValue (shiftTarget (inHz));
    }

    if (style == sung)
        processSung (buffer, channels);
    else
        processFour (buffer, channels, style);
}

void FormantFilter::processFour (juce::AudioBuffer<float>& buffer, int channels, int style)
{
    const int n = buffer.getNumSamples();
    const float r = juce::jlimit (0.0f, 1.0f, params.value (P::resonance));
    const float dry = style == fourB ? dbToGainOrSilence (-4.0f * r * r) : 0.0f;
    const float wet = resonanceGain (style, r);
    shift.setTargetValue (shiftTarget (true));
    const float h = shift.skip (n);
    const float top = (float) (0.45 * sampleRate);

    for (int c = 0; c < channels; ++c)
    {
        const auto f = fourFormantsAt (vowelPosition (c, n));
        SvfStage* active[4];
        int count = 0;
        for (int i = 0; i < 4; ++i)
        {
            // The shift adds the same Hz to each formant: at vowel 0 and -500 Hz the first goes
            // from 281 to -219 and is off, the second from 1799 to 1299.
            const float fi = f[(size_t) i] + h;
            if (fi <= lowestFormantHz)
                continue;   // off: neither designed nor run, so it keeps its state
            SvfCoefficients (formants[c][i], std::min (top, fi), formantQ (style, i, r), sampleRate);
            active[count++] = &formants[c][i];
        }

        auto* x = buffer.getWritePointer (c);
        for (int s = 0; s < n; ++s)
        {
            float sum = 0.0f;
            for (int i = 0; i < count; ++i)
                sum += active[i]->normalisedBand (x[s], c);
            // The bands were fed the same input sample that the dry term still reads here. In
            // "Four A" the dry gain is 0.
            x[s] = dry * x[s] + wet * sum;
        }
    }
}

void FormantFilter::processSung (juce::AudioBuffer<float>& buffer, int channels)
{
    const int n = buffer.getNumSamples();
    shift.setTargetValue (shiftTarget (false));
    // Semitones to a frequency ratio: 12 gives 2, -12 gives 0.5. The table's formants then stay
    // between 125 and 5800 Hz, so this path has no cut-off test.
    const float ratio = std::exp2 (shift.skip (n) / 12.0f);
    const float r = juce::jlimit (0.0f, 1.0f, params.value (P::resonance));
    // Scales the bandwidths: about 2.99 at resonance 0, 1.22 at 0.5 and 0.5 at 1, so more
    // resonance narrows the bands.
    const float qScale = std::pow (6.0f, 0.5f - r) * 1.22f;

    for (int c = 0; c < channels; ++c)
    {
        const auto v = vowelAt (vowelPosition (c, n));
        float gain[3];
        for (int i = 0; i < 3; ++i)
        {
            const float f = v[(size_t) i] * ratio;
            // The ratio multiplies both frequency and bandwidth and cancels, so a shift leaves Q
            // alone. Vowel 0 at resonance 0.5 gives 800 / (80 * 1.22), about 8.2.
            SvfCoefficients (formants[c][i], f, f / (v[(size_t) i + 6] * ratio * qScale), sampleRate);
            gain[i] = 2.0f * v[(size_t) i + 3];
        }

        auto* x = buffer.getWritePointer (c);
        for (int s = 0; s < n; ++s)
        {
            const float in = x[s];
            x[s] = gain[0] * formants[c][0].normalisedBand (in, c) + gain[1] * formants[c][1].normalisedBand (in, c)
                   + gain[2] * formants[c][2].normalisedBand (in, c);
        }
    }
}
} // namespace lumvar
