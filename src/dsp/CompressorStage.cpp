/*
 * Applies one-knob dynamics in place to the first two channels of a block. process() ramps the
 * amount, cuts the block into chunks, keeps an undelayed copy of the input as the key, delays the
 * audio by the look-ahead and passes the chunk to one of three routines. The two wide-band
 * routines detect on the key and act on the delayed audio, while the band routine splits and
 * detects the delayed audio itself. Curves come from nine-point tables. Envelopes, filter states
 * and the peak window carry over between chunks and blocks, and prepare() must come first.
 */
#include "dsp/CompressorStage.h"

#include "dsp/DspMath.h"
#include "dsp/FastMath.h"
#include "dsp/Kernels.h"

#include <cmath>

namespace lumvar
{
// The order follows CompressorStage::Mode, so a mode value indexes its own name; reordering one
// without the other mislabels the modes. The list is built on the first call and stays alive, so
// the reference can be kept.
const juce::StringArray& compressorModeNames()
{
    static const juce::StringArray names { "Squash", "Maximizer", "Multiband", "Overkill" };
    return names;
}

namespace
{
// Entry i of each column belongs to the amount i / 8, so the three columns have to be read at the
// same position.
struct CurveTable
{
    CompressorStage::Table9 lift, threshold, slope;
};

// Rows over the amount at 0, 1/8 .. 1.
const CurveTable squashTable {
    { -0.25f, 1.5f, 10.0f, 20.5f, 32.0f, 44.5f, 69.5f, 69.5f, 69.5f },
    { 20.0f, 0.0f, -7.0f, -8.5f, -9.0f, -9.25f, -9.0f, -9.25f, -9.25f },
    { 0.0f, 0.0f, 0.01f, 0.02f, 0.03f, 0.03f, 0.05f, 0.03f, 0.02f },
};

// Indexed by band in the order of bandBuffers: low, mid, high.
const CurveTable multibandTables[3] {
    { { 0.0f, 15.07f, 17.95f, 20.21f, 22.0f, 23.47f, 24.69f, 27.92f, 35.21f },
      { 20.0f, -11.74f, -12.92f, -13.49f, -13.93f, -14.34f, -14.76f, -14.64f, -15.02f },
      { 0.0f, 0.66f, 0.47f, 0.33f, 0.21f, 0.11f, 0.0f, 0.0f, 0.0f } },
    { { 0.0f, 17.8f, 18.92f, 20.52f, 21.88f, 23.0f, 23.93f, 27.5f, 35.88f },
      { 20.0f, -9.31f, -9.94f, -10.43f, -10.88f, -11.34f, -11.83f, -11.96f, -12.11f },
      { 0.0f, 0.7f, 0.52f, 0.38f, 0.26f, 0.14f, 0.02f, 0.0f, 0.0f } },
    { { 0.0f, 34.96f, 30.67f, 31.91f, 33.21f, 34.36f, 35.33f, 38.85f, 46.15f },
      { 20.0f, -9.2f, -8.63f, -8.39f, -8.29f, -8.29f, -8.37f, -8.04f, -8.21f },
      { 0.0f, 0.55f, 0.37f, 0.25f, 0.16f, 0.07f, 0.0f, 0.0f, 0.0f } },
};

constexpr CompressorStage::Table9 overkillLift { 0.0f, 71.55f, 60.16f, 58.45f, 59.74f, 61.14f, 62.5f, 62.88f, 75.0f };
constexpr CompressorStage::Table9 overkillSlope { 0.0f, 0.32f, 0.19f, 0.11f, 0.08f, 0.05f, 0.04f, 0.03f, 0.02f };

// Lift and slope are shared and the thresholds differ by a fixed offset. From the second entry on,
// the mid band sits 7.5 dB below the low band and the high band 3 dB above it, as in -10.18,
// -17.68 and -7.18.
const CurveTable overkillTables[3] {
    { overkillLift, { 20.0f, -10.18f, -9.32f, -8.9f, -8.58f, -8.35f, -8.2f, -8.17f, -8.15f }, overkillSlope },
    { overkillLift, { 20.0f, -17.68f, -16.82f, -16.4f, -16.08f, -15.85f, -15.7f, -15.67f, -15.65f }, overkillSlope },
    { overkillLift, { 20.0f, -7.18f, -6.32f, -5.9f, -5.58f, -5.35f, -5.2f, -5.17f, -5.15f }, overkillSlope },
};

struct BandTimes
{
    double attackMs, releaseMs;
};

// Low, mid, high. The low attack gives way to voicingLowAttackMs while loudnessVoicing is on.
constexpr BandTimes multibandTimes[3] { { 30.0, 150.0 }, { 0.1, 150.0 }, { 0.1, 150.0 } };
constexpr BandTimes overkillTimes[3] { { 50.0, 1000.0 }, { 0.1, 50.0 }, { 0.1, 50.0 } };

// Loudness voicing, at amounts 0, 0.125, 0.25, 0.5 and 1: index 0 "Multiband", 1 "Overkill".
constexpr float voicingKnots[5] { 0.0f, 0.125f, 0.25f, 0.5f, 1.0f };
constexpr float voicingLowBandDb[2][5] { { 0.0f, 3.8f, 4.5f, 4.5f, 4.3f }, { 0.0f, 3.0f, 3.0f, 3.0f, 3.0f } };
// Gain of the range above voicingTiltHz relative to the range below it, so negative values darken
// the sum.
constexpr float voicingTiltDb[2][5] { { 0.0f, -2.7f, -4.3f, -6.2f, -7.4f }, { 0.0f, -6.5f, -6.5f, -6.5f, -6.5f } };
constexpr float voicingTiltHz[2] { 1600.0f, 2000.0f };
constexpr double voicingLowAttackMs = 300.0;

constexpr float maximizerCeiling = 0.9886f; // about -0.1 dBFS

float interpolateKnots (const float (&values)[5], float a) noexcept
{
    if (a <= voicingKnots[0])
        return values[0];
    for (int i = 1; i < 5; ++i)
        if (a <= voicingKnots[i])
            return values[i - 1] + (values[i] - values[i - 1]) * (a - voicingKnots[i - 1])
                                       / (voicingKnots[i] - voicingKnots[i - 1]);
    return values[4];
}

// The factor is 10, not 20, because the input is already a power. The added 1e-12 puts silence at
// -120 dB instead of minus infinity.
float levelDb (float meanSquare) noexcept { return 10.0f * std::log10 (meanSquare + 1.0e-12f); }

/** The linear gain of the curve at a mean square: curveGain's arithmetic with the branch-free logarithm and power,
    within about 1e-5 dB of the library's. */
inline float bandGain (float meanSquare, const CompressorStage::CurveParams& p) noexcept
{
    // 3.0103 is 10 log10 (2), which turns the base-2 logarithm of a power into dB.
    const float level = 3.01029996f * log2Fast (meanSquare + 1.0e-12f);
    const float lifted = level + p.lift * std::min (std::max ((level + 90.0f) / 15.0f, 0.0f), 1.0f);
    const float compressed = p.threshold + (level - p.threshold) * p.slope;
    // 6 ln (1 + e^(-d / 6)) in base 2.
    const float soft = 4.15888308f * log2Fast (1.0f + exp2Fast (-std::abs (lifted - compressed) * 0.240449173f));
    const float knee = std::min (lifted, compressed) - soft;
    const float curve = level + (knee - level) * p.mix;
    // 0.1661 is log2 (10) / 20, so a curve 6.02 dB below the level gives 2^-1 = 0.5.
    return exp2Fast ((curve - level) * 0.166096405f);
}

// The band gains are most of the stage's work: a kernel, one build per instruction set. Contraction is off for this
// file, so every build gives the same bits.
void applyBandGains (float* g, int n, CompressorStage::CurveParams p, float scale) noexcept
{
    // Each entry of g is read as a mean square and overwritten with a linear gain, so a caller
    // that still needs the envelope must save it first.
    runKernel ([&, g, n, p, scale] () {
        for (int i = 0; i < n; ++i)
            g[i] = bandGain (g[i], p) * scale;
    });
}
} // namespace

//==============================================================================
float CompressorStage::interpolate9 (const Table9& t, float amount)
{
    // The index stops at 7 so that amount 1 (x = 8) blends fully to t[8] and does not read past
    // the end. Amount 0.3 gives x = 2.4, hence t[2] + 0.4 * (t[3] - t[2]); for the squash lift
    // that is 10 + 0.4 * 10.5 = 14.2 dB.
    const float x = 8.0f * juce::jlimit (0.0f, 1.0f, amount);
    const int i = juce::jmin ((int) x, 7);
    return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * (x - (float) i);
}

// Looks up the curve for a mode, band and amount. The band matters for the two split modes; other
// modes read squashTable whatever the band.
CompressorStage::CurveParams CompressorStage::curveParams (int mode, int band, float amount)
{
    band = juce::jlimit (0, 2, band);
    const bool split = mode == multiband || mode == overkill;
    const auto& table = mode == multiband ? multibandTables[band]
                      : mode == overkill  ? overkillTables[band]
                                          : squashTable;
    float at = amount;
    float mix = 1.0f;
    if (split && amount < 0.125f)
    {
        // The band curves fade in over the first eighth of the amount.
        at = 0.125f;
        // Holding the lookup at 1/8 and moving the mix keeps the curve's shape while its effect
        // grows from nothing. Amount 0.05 gives mix 0.4, and at 0.125 the mix reaches 1, where the
        // table lookup takes over without a jump.
        mix = 8.0f * juce::jmax (amount, 0.0f);
    }
    return { interpolate9 (table.lift, at), interpolate9 (table.threshold, at), interpolate9 (table.slope, at), mix };
}

// Returns an output level, so callers subtract the input level to get a gain. With squash at
// amount 0.5 (lift 32, threshold -9, slope 0.03), an input of -30 dB is lifted to 2 dB and
// compressed to -9.63 dB; the soft minimum is about -10.44 dB, a gain of about 19.6 dB. bandGain
// repeats this arithmetic, so a change here has to be made there too.
float CompressorStage::curveGain (float level, const CurveParams& p)
{
    // The lift fades in from -90 dB to its full value at -75 dB, which keeps near-silence from
    // being raised by the whole lift.
    const float lifted = level + p.lift * juce::jlimit (0.0f, 1.0f, (level + 90.0f) / 15.0f);
    const float compressed = p.threshold + (level - p.threshold) * p.slope;
    // A smooth minimum: far apart, the lower line wins almost unchanged; where the two meet, the
    // result dips 6 ln 2, about 4.16 dB, below them, which rounds the knee.
    const float knee = juce::jmin (lifted, compressed)
                     - 6.0f * std::log (1.0f + std::exp (-std::abs (lifted - compressed) / 6.0f));
    // Mix 0 returns the input level, a gain of 0 dB.
    return level + (knee - level) * p.mix;
}

//==============================================================================
CompressorStage::CompressorStage() = default;

// Sizes every buffer for the sample rate and chunk length. The look-ahead is 2 ms, 96 samples at
// 48 kHz, and the low-latency entry is 0.
void CompressorStage::prepare (double newSampleRate, int capacity)
{
    sampleRate = newSampleRate;
    blockCapacity = juce::jmax (capacity, 1);
    latency[0] = (int) std::lround (0.002 * sampleRate);
    latency[1] = 0;
    maxLookAhead = juce::jmax (latency[0], 1);

    // Room for the history plus one full chunk, the layout process() relies on when it shifts the
    // line.
    for (auto& line : lookAheadLine)
        line.assign ((size_t) (maxLookAhead + blockCapacity), 0.0f);
    currentLookAhead = juce::jlimit (0, maxLookAhead, currentLookAhead);

    keyBuffer.setSize (2, blockCapacity, false, true, true);
    // Three channels here mean three bands, not audio channels.
    gainBuffer.setSize (3, blockCapacity, false, true, true);
    for (auto& b : bandBuffers)
        b.setSize (2, blockCapacity, false, true, true);

    // compressBands redesigns the crossovers on a change of mode only, so a new sample rate has to
    // be applied here or the old cutoffs would stay in use.
    setCrossovers (multiband);

    // One entry more than the look-ahead, so a peak is still in the window when its delayed sample
    // comes out. A window that is not empty also tells process() that prepare() has run.
    peakWindow.resize ((size_t) latency[0] + 1);
    amountSmoother.reset ((int) std::floor (0.02 * sampleRate));
    // Comes after the resizing, since it fills the peak window with unity gain.
    reset();
}

void CompressorStage::reset()
{
    for (auto& line : lookAheadLine)
        std::fill (line.begin(), line.end(), 0.0f);
    lowXover.reset();
    highXover.reset();
    highXoverAllpass.reset();
    tiltState[0] = tiltState[1] = 0.0f;
    for (auto& e : bandEnvelope)
        e = 1.0e-12f;
    // The window starts at unity gain: a window of zeros would pull the maximizer's gain to nothing and
    // fade the output in over its release after every reset.
    maximizerGain = 1.0f;
    std::fill (peakWindow.begin(), peakWindow.end(), 1.0f);
    windowIndex = 0;
}

// Sets the split frequencies for a mode and restarts filters and envelopes, because the old states
// belong to bands with other limits. The all-pass must keep the same cutoff as highXover, or the
// low band's phase no longer matches the other two.
void CompressorStage::setCrossovers (int mode)
{
    const float low = mode == overkill ? 150.0f : 90.0f;
    const float high = mode == overkill ? 2000.0f : 2600.0f;
    lowXover.setCutoff (sampleRate, low);
    highXover.setCutoff (sampleRate, high);
    highXoverAllpass.setCutoff (sampleRate, high);
    lowXover.reset();
    highXover.reset();
    highXoverAllpass.reset();
    for (auto& e : bandEnvelope)
        e = 1.0e-12f;
    crossoverMode = mode;
}

void CompressorStage::process (juce::AudioBuffer<float>& buffer, int latencyIndex, int mode, float amount)
{
    const int numSamples = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    // Before prepare() blockCapacity is 0 and the chunk loop below would not advance.
    if (numSamples == 0 || channels == 0 || peakWindow.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    const int index = juce::jlimit (0, 1, latencyIndex);
    mode = juce::jlimit (0, numModes - 1, mode);

    currentLookAhead = juce::jlimit (0, maxLookAhead, latency[index]);

    // The ramp moves once per block and all chunks share the value at the block's end. At 48 kHz
    // the ramp is 960 samples, so a 512-sample block going from 0 towards 1 uses 0.533.
    amountSmoother.setTargetValue (amount);
    const float a = amountSmoother.skip (numSamples);
    // Read before the loop, because getWritePointer drops the buffer's cleared flag.
    const bool silent = buffer.hasBeenCleared();

    for (int start = 0; start < numSamples; start += blockCapacity)
    {
        const int length = juce::jmin (blockCapacity, numSamples - start);
        for (int ch = 0; ch < channels; ++ch)
        {
            // The key has to be taken before the delay below overwrites the buffer.
            if (silent)
                keyBuffer.clear (ch, 0, length);
            else
                keyBuffer.copyFrom (ch, 0, buffer, ch, start, length);
        }

        // The line holds the last inputs taken while there was a look-ahead; without one it is left alone.
        if (currentLookAhead != 0)
        {
            for (int ch = 0; ch < channels; ++ch)
            {
                auto* data = buffer.getWritePointer (ch, start);
                float* line = lookAheadLine[ch].data();
                std::copy (data, data + length, line + maxLookAhead);
                // Starting currentLookAhead samples before the new chunk makes output i equal to
                // input i - currentLookAhead.
                const float* delayed = line + maxLookAhead - currentLookAhead;
                std::copy (delayed, delayed + length, data);
                // Moves the newest maxLookAhead inputs to the front as history for the next chunk.
                // The ranges can overlap, which a forward copy to a lower address allows.
                std::copy (line + length, line + length + maxLookAhead, line);
            }
        }

        if (mode == maximizer)
            maximize (buffer, start, length, channels, index, a);
        else if (mode == squash)
            squashChunk (buffer, start, length, channels, a);
        else
            compressBands (buffer, start, length, channels, mode, a);
    }
}

// Look-ahead limiter: each key sample yields the gain it needs, and the smoothed minimum over the
// window is applied to the delayed audio.
void CompressorStage::maximize (juce::AudioBuffer<float>& buffer, int start, int length, int channels,
                                int index, float a)
{
    // No drive up to amount 0.5, then 40 dB per unit: 10 dB at 0.75 and 20 dB at 1.
    const float drive = dbToGain (juce::jmax (0.0f, (a - 0.5f) * 40.0f));
    const int window = juce::jmin (latency[index] + 1, (int) peakWindow.size());
    // The window shrinks to one entry in low latency, so an index left from the longer window may
    // lie outside it.
    if (windowIndex >= window)
        windowIndex = 0;
    const float attack = onePoleCoefficient (0.4, sampleRate);
    const float release = onePoleCoefficient (55.0, sampleRate);

    float* data[2] {};
    const float* key[2] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        data[ch] = buffer.getWritePointer (ch, start);
        key[ch] = keyBuffer.getReadPointer (ch);
    }

    for (int i = 0; i < length; ++i)
    {
        // One peak across the channels gives them the same gain, which keeps the stereo balance.
        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = juce::jmax (peak, std::abs (key[ch][i]));
        peak *= drive;

        // A driven peak of 2 asks for 0.9886 / 2 = 0.4943. Quieter samples ask for 1 at most, and
        // the 1e-9 floor avoids dividing by zero.
        peakWindow[(size_t) windowIndex] = juce::jmin (1.0f, maximizerCeiling / juce::jmax (1.0e-9f, peak));
        windowIndex = (windowIndex + 1) % window;
        float lowest = peakWindow[0];
        for (int k = 1; k < window; ++k)
            lowest = juce::jmin (lowest, peakWindow[(size_t) k]);

        // Attack applies while the gain has to fall, release while it recovers; the coefficient is
        // the share of the distance kept per sample.
        maximizerGain = (maximizerGain - lowest) * (lowest < maximizerGain ? attack : release) + lowest;
        const float gain = maximizerGain * drive;
        // The smoothed gain approaches its target without landing on it at once, so the clamp
        // catches what still exceeds the ceiling.
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] = juce::jlimit (-maximizerCeiling, maximizerCeiling, gain * data[ch][i]);
    }
}

// Wide-band compression with one detector for all channels. It uses bandEnvelope[0], which is also
// the low band's envelope in compressBands.
void CompressorStage::squashChunk (juce::AudioBuffer<float>& buffer, int start, int length, int channels, float a)
{
    const auto params = curveParams (squash, 0, a);
    const float attack = onePoleCoefficient (2.0, sampleRate);
    const float release = onePoleCoefficient (200.0, sampleRate);
    // Averaging over the channels gives a mono signal the same level as that signal on both
    // channels.
    const float inverseChannels = 1.0f / (float) channels;
    float* data[2] {};
    const float* key[2] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        data[ch] = buffer.getWritePointer (ch, start);
        key[ch] = keyBuffer.getReadPointer (ch);
    }

    for (int i = 0; i < length; ++i)
    {
        float power = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            power += juce::square (key[ch][i]);
        power *= inverseChannels;

        bandEnvelope[0] = follow (bandEnvelope[0], power, attack, release);
        // The 3 dB offset shifts where the signal sits on the curve. The same shifted level is
        // subtracted from the result, so the offset does not add to the gain.
        const float level = levelDb (bandEnvelope[0]) - 3.0f;
        const float gain = dbToGain (curveGain (level, params) - level);
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= gain;
    }
}

// Splits the chunk into three bands, follows each band's power, turns it into a gain and writes
// the weighted sum back, with a loudness voicing on request.
void CompressorStage::compressBands (juce::AudioBuffer<float>& buffer, int start, int length, int channels,
                                     int mode, float a)
{
    if (crossoverMode != mode)
        setCrossovers (mode);

    const int v = mode == multiband ? 0 : 1;
    const float lowBandGain = loudnessVoicing ? dbToGain (interpolateKnots (voicingLowBandDb[v], a)) : 1.0f;

    {
        // Local copies keep the filters' state in registers; both channels run in one pass.
        auto lowSplit = lowXover, allpass = highXoverAllpass, highSplit = highXover;
        const float* in[2] {};
        float* low[2] {};
        float* mid[2] {};
        float* high[2] {};
        for (int ch = 0; ch < channels; ++ch)
        {
            in[ch] = buffer.getReadPointer (ch, start);
            low[ch] = bandBuffers[0].getWritePointer (ch);
            mid[ch] = bandBuffers[1].getWritePointer (ch);
            high[ch] = bandBuffers[2].getWritePointer (ch);
        }
        // The low band also passes the high crossover's all-pass, so the bands share one phase and sum flat.
        auto step = [&] (int ch, int i)
        {
            // The first split takes off the low band, and the second divides the remainder into
            // mid and high.
            float lowPart = 0.0f, rest = 0.0f, m = 0.0f, h = 0.0f;
            lowSplit.split (ch, in[ch][i], lowPart, rest);
            low[ch][i] = allpass.allpass (ch, lowPart);
            highSplit.split (ch, rest, m, h);
            mid[ch][i] = m;
            high[ch][i] = h;
        };
        if (channels > 1)
            for (int i = 0; i < length; ++i)
            {
                step (0, i);
                step (1, i);
            }
        else
            for (int i = 0; i < length; ++i)
                step (0, i);
        // Without this write-back the next chunk would start from stale filter states.
        lowXover = lowSplit;
        highXoverAllpass = allpass;
        highXover = highSplit;
    }

    const auto& times = mode == multiband ? multibandTimes : overkillTimes;
    CurveParams params[3];
    float attack[3], release[3];
    for (int b = 0; b < 3; ++b)
    {
        params[b] = curveParams (mode, b, a);
        const double attackMs = (b == 0 && loudnessVoicing) ? voicingLowAttackMs : times[b].attackMs;
        attack[b] = onePoleCoefficient (attackMs, sampleRate);
        release[b] = onePoleCoefficient (times[b].releaseMs, sampleRate);
    }

    const float inverseChannels = 1.0f / (float) channels;
    float* out[2] {};
    const float* bands[3][2] {};
    for (int ch = 0; ch < channels; ++ch)
    {
        out[ch] = buffer.getWritePointer (ch, start);
        for (int b = 0; b < 3; ++b)
            bands[b][ch] = bandBuffers[b].getReadPointer (ch);
    }

    // The followers run sample by sample, the three bands in one pass so that their recurrences overlap; the curve
    // and gain that follow from them run as plain loops over the block with the branch-free logarithm and power,
    // so they vectorise.
    float* gains[3];
    for (int b = 0; b < 3; ++b)
        gains[b] = gainBuffer.getWritePointer (b);
    {
        float envelope[3] = { bandEnvelope[0], bandEnvelope[1], bandEnvelope[2] };
        for (int i = 0; i < length; ++i)
            for (int b = 0; b < 3; ++b)
            {
                float power = 0.0f;
                for (int ch = 0; ch < channels; ++ch)
                    power += juce::square (bands[b][ch][i]);
                power *= inverseChannels;
                envelope[b] = follow (envelope[b], power, attack[b], release[b]);
                gains[b][i] = envelope[b];
            }
        // Saved before applyBandGains overwrites the stored envelopes.
        for (int b = 0; b < 3; ++b)
            bandEnvelope[b] = envelope[b];
    }

    for (int b = 0; b < 3; ++b)
    {
        applyBandGains (gains[b], length, params[b], b == 0 ? lowBandGain : 1.0f);
    }

    // Replaces the input with the bands' sum, so the signal passes through the crossovers even at
    // amount 0, where the curves give unity gain.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < length; ++i)
            out[ch][i] = gains[0][i] * bands[0][ch][i] + gains[1][i] * bands[1][ch][i] + gains[2][i] * bands[2][ch][i];

    if (! loudnessVoicing)
        return;

    // First-order tilt: everything above the corner is scaled by the tilt gain.
    const double t = std::tan (juce::MathConstants<double>::pi * voicingTiltHz[v] / sampleRate);
    // The trapezoidal one-pole coefficient; the tangent places the corner at voicingTiltHz in
    // spite of the bilinear warping.
    const float k = (float) (t / (1.0 + t));
    const float tiltGain = dbToGain (interpolateKnots (voicingTiltDb[v], a));
    // Both channels in one pass, so that their recurrences overlap.
    float* data[2] { out[0], out[channels - 1] };
    float s[2] { tiltState[0], tiltState[1] };
    auto tilt = [&] (int ch, int i)
    {
        const float x = data[ch][i];
        const float step = (x - s[ch]) * k;
        const float lowPass = s[ch] + step;
        s[ch] = lowPass + step;
        // Equals lowPass + tiltGain * (x - lowPass): lows stay at unity and highs approach
        // tiltGain, about 0.49 for "Multiband" at amount 0.5 (-6.2 dB).
        data[ch][i] = x + (tiltGain - 1.0f) * (x - lowPass);
    };
    if (channels > 1)
        for (int i = 0; i < length; ++i)
        {
            tilt (0, i);
            tilt (1, i);
        }
    else
        for (int i = 0; i < length; ++i)
            tilt (0, i);
    for (int ch = 0; ch < channels; ++ch)
        tiltState[ch] = s[ch];
}
} // namespace lumvar
