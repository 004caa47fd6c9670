/*
 * Runs the squashing chain sample by sample in scalar code, taking its level, crush, clipping and
 * tone curves from PummelEffect. prepare() derives the coefficients and buffers and must come
 * first; until then process() returns with the buffer untouched. Each sample passes the input
 * filters and crush gain, then feeds two detectors whose levels drive a single gain reduction
 * shared by both channels. The reduced signal is saturated, high-passed and written to a
 * per-channel ring that the linear-phase FIR reads.
 */
#include "effects/character/PummelReference.h"

#include "dsp/DspMath.h"
#include "dsp/FastMath.h"
#include "effects/character/PummelEffect.h"

#include <cmath>

namespace lumvar
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// One-pole step size: after the given time the remaining distance to a constant input has shrunk
// to 1/e. For example, 0.00058 s at 48 kHz gives about 0.035 per sample.
float timeCoefficient (double seconds, double fs) { return (float) (1.0 - std::exp (-1.0 / (seconds * fs))); }

// Sums the power series, getting each term from the last by a factor (x / 2k)^2, until a term no
// longer matters or 63 have been added.
double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-12 * sum; ++k)
    {
        const double h = x / (2.0 * k);
        term *= h * h;
        sum += term;
    }
    return sum;
}

float crunchTarget (float crunch) { return dbToGain (31.0f * juce::jlimit (0.0f, 1.0f, crunch)); }

// The effect's logarithm, power and tanh: the shared fast forms, each held to the library's by its own test.
float decibels (float level) { return 6.02059991f * log2Fast (std::max (level, 1.0e-6f)); }
// The factor is log2(10) / 20, so this is 10^(-db / 20): 20 dB of reduction gives about 0.1.
float gainOfReduction (float db) { return exp2Fast (-0.166096405f * db); }
} // namespace

PummelReference::PummelReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix, { "crush", "crunch", "darkness", "fast" })
{
}

// The block size is ignored because no buffer here depends on it. reset() has to come last, since
// it designs tapsA from the window, cosines and transform size set above it.
void PummelReference::prepare (double sampleRate, int)
{
    fs = sampleRate;
    attack = timeCoefficient (0.00058, fs);
    release = timeCoefficient (0.0145, fs);
    rise = timeCoefficient (0.0133, fs);
    fall = timeCoefficient (0.0122, fs);
    floorRise = timeCoefficient (0.0052, fs);
    // Unlike the exponential steps, this is a straight fall of 80.2 dB per second.
    floorFall = (float) (80.2 / fs);
    smoothing = (float) (1.0 - std::exp (-twoPi * std::min (0.45 * fs, 1613.0) / fs));
    tick = (float) (1.0 / fs);

    // Input high-pass at 25.87 Hz, Q 0.468.
    const double w = 162.54600916979484 / fs, cw = std::cos (w), alpha = std::sin (w) / 0.936, n = 1.0 + alpha;
    b0 = b2 = (float) ((1.0 + cw) / 2.0 / n);
    b1 = (float) (-(1.0 + cw) / n);
    a1 = (float) (-2.0 * cw / n);
    a2 = (float) ((1.0 - alpha) / n);
    dcR = (float) std::exp (-234.17433 / fs);
    k8 = (float) (1.0 - std::exp (-50.265484 / fs));

    // Scales with the rate so the FIR spans the same time: 64 samples at 48 kHz, 128 at 96 kHz.
    // The odd length 2 x latency + 1 gives a centre tap, so the delay is a whole number of
    // samples.
    latency = juce::jmax (8, (int) std::lround (64.0 * fs / 48000.0));
    const int length = 2 * latency + 1;
    // Must be a power of two, because design() wraps its cosine index with a mask. A latency of 64
    // gives 1024.
    transformSize = 1;
    while (transformSize <= 8 * latency)
        transformSize *= 2;
    window.assign ((size_t) length, 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const double t = 2.0 * i / (length - 1) - 1.0;
        // Kaiser window with beta 6: 1 at the centre, about 0.015 at the ends. The max keeps
        // rounding from putting a negative number under the root.
        window[(size_t) i] = (float) (besselI0 (6.0 * std::sqrt (std::max (0.0, 1.0 - t * t))) / besselI0 (6.0));
    }
    cosines.resize ((size_t) transformSize);
    for (int i = 0; i < transformSize; ++i)
        cosines[(size_t) i] = (float) std::cos (twoPi * i / transformSize);
    magnitude.assign ((size_t) transformSize / 2 + 1, 0.0f);
    tapsA.assign ((size_t) length, 0.0f);
    tapsB.assign ((size_t) length, 0.0f);
    for (auto& l : line)
        l.assign ((size_t) length, 0.0f);

    const int ramp = (int) std::floor (0.02 * fs);
    crushGain.reset (ramp);
    crunchGain.reset (ramp);
    lastDarkness = -1.0f;
    reset();
}

void PummelReference::design (std::vector<float>& taps, float darkness)
{
    // Zero-phase about tap L from the response sampled at the bins, then windowed.
    const int half = transformSize / 2, mask = transformSize - 1;
    for (int k = 0; k <= half; ++k)
        magnitude[(size_t) k] = dbToGainOrSilence (PummelEffect::toneDb (darkness, (float) ((double) k * fs / transformSize)));
    for (int j = 0; j < (int) taps.size(); ++j)
    {
        const int u = j - latency;
        // The first and middle bins occur once in the spectrum, the others twice as mirrored
        // pairs, hence the factor 2 below. The middle bin's cosine is just +1 or -1 by the parity
        // of u.
        double s = magnitude[0] + magnitude[(size_t) half] * ((u & 1) != 0 ? -1.0 : 1.0);
        for (int k = 1; k < half; ++k)
            s += 2.0 * magnitude[(size_t) k] * cosines[(size_t) ((k * u) & mask)];
        // The mask above also wraps negative products: with 1024 points, k = 3 and u = -1 give
        // index 1021, whose cosine equals that of 3.
        taps[(size_t) j] = (float) (s / transformSize) * window[(size_t) j];
    }
}

// Jumps the gains and tone straight to the current parameters, so the next block starts without a
// ramp or fade unless they change again.
void PummelReference::reset()
{
    env1 = env2 = env3 = gr = pump = hold = 0.0f;
    polarity = latchedPolarity = false;
    floorDb = -37.7f;
    for (int ch = 0; ch < 2; ++ch)
    {
        smoothed[ch] = s1[ch] = s2[ch] = dcX1[ch] = dcY1[ch] = outHp[ch] = 0.0f;
        std::fill (line[ch].begin(), line[ch].end(), 0.0f);
    }
    lineIndex = 0;
    crushGain.setCurrentAndTargetValue (dbToGain (PummelEffect::crushDb (v ("crush"))));
    crunchGain.setCurrentAndTargetValue (crunchTarget (v ("crunch")));
    lastDarkness = juce::jlimit (0.0f, 1.0f, v ("darkness"));
    if (! window.empty())
        design (tapsA, lastDarkness);
}

void PummelReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (n == 0 || channels == 0 || window.empty())
        return;

    const float crushValue = v ("crush");
    const bool fast = v.on ("fast");
    // Rises from 0 at a crush of 0.719 to 1 at 0.772.
    const float extra = juce::jlimit (0.0f, 1.0f, (crushValue * 10.0f - 7.19f) / 0.52999973f);
    crushGain.setTargetValue (dbToGain (PummelEffect::crushDb (crushValue)));
    crunchGain.setTargetValue (crunchTarget (v ("crunch")));
    // Release time in ms: 100 to 116 over the crush range, or 30 to 46 when fast.
    const float grRelease = timeCoefficient ((16.0f * juce::jlimit (0.0f, 1.0f, crushValue) + (fast ? 30.0f : 100.0f)) * 0.001f, fs);
    const float pumpDecay = (float) ((fast ? 1.0 : 0.52) / fs);
    const float darkness = juce::jlimit (0.0f, 1.0f, v ("darkness"));
    // lastDarkness moves only when a fade starts, so slow drifts below the threshold add up until
    // they trigger one.
    const bool fading = std::abs (darkness - lastDarkness) > 0.0001f;
    if (fading)
    {
        design (tapsB, darkness);
        lastDarkness = darkness;
    }
    const int length = (int) tapsA.size();

    for (int i = 0; i < n; ++i)
    {
        // Advanced once per sample, outside the channel loop, so stereo does not run the ramps at
        // double speed.
        const float crush = crushGain.getNextValue(), crunch = crunchGain.getNextValue();

        // High-pass, DC blocker and the crush gain; a mono input is its own second channel for the detectors.
        float s[2];
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = buffer.getSample (ch, i);
            const float y = b0 * x + s1[ch];
            s1[ch] = b1 * x - a1 * y + s2[ch];
            s2[ch] = b2 * x - a2 * y;
            const float dc = (y + dcY1[ch] - dcX1[ch]) * dcR;
            dcX1[ch] = y;
            dcY1[ch] = dc;
            s[ch] = crush * dc;
        }
        if (channels < 2)
            s[1] = s[0];

        // Two stereo-linked detectors: the larger of mid and side, raw and smoothed; the second keeps the polarity
        // of whichever was larger when it last rose.
        const float a = s[0], b = s[1];
        // Equals the mean of the two magnitudes: 0.8 and -0.4 give side 0.6, mid 0.2, so 0.6.
        const float m = std::max (std::abs ((a - b) * 0.5f), std::abs ((a + b) * 0.5f));
        env1 += (m - env1) * (m > env1 ? attack : release);
        smoothed[0] += (a - smoothed[0]) * smoothing;
        smoothed[1] += (b - smoothed[1]) * smoothing;
        const float side = std::abs ((smoothed[0] - smoothed[1]) * 0.5f), mid = std::abs ((smoothed[0] + smoothed[1]) * 0.5f);
        const float m2 = std::max (side, mid);
        if (env2 < m2)
            polarity = (side > mid ? smoothed[0] - smoothed[1] : smoothed[0] + smoothed[1]) * 0.5f < 0.0f;
        env2 += (m2 - env2) * (m2 > env2 ? attack : release);

        const float level = decibels (env1), second = decibels (env2);
        const float fastCompression = std::max (level - PummelEffect::gainCurve (level), 0.0f);
        const float target = std::max (second - PummelEffect::gainCurve (second), 0.0f);

        // The gain computer: the fast compressor, a floor that follows the programme and a pump on transients.
        env3 += (target - env3) * (target > env3 ? rise : fall);
        // Compression in excess of its own slow average: large at an onset, shrinking towards zero
        // as the level holds.
        const float x = target - env3;
        // Zero until the level is 30.2 dB above the floor, full at 52.7 dB. With the floor at
        // -37.7 dB that is -7.5 dB to 15 dB.
        const float h = std::min (std::max ((level - floorDb - 30.2f) / 22.5f, 0.0f), 1.0f);
        // The floor may always rise, but it falls only while the pump is at or below 39.9 dB.
        if (level > floorDb)
            floorDb += (level - floorDb) * floorRise;
        else if (pump <= 39.9f)
            floorDb = std::max (floorDb - floorFall, level);
        floorDb = std::max (floorDb, -37.7f);

        const float compressor = std::max (x - 16.1f, 0.0f) * 7.64f * h + fastCompression;
        // Only ever lifts the pump, capped at 52 dB. The polarity is latched on crossing 39.9 dB,
        // so later polarity changes don't alter the decay rate while the pump stays above it.
        const auto raise = [&] (float to)
        {
            if (pump >= to)
                return;
            const float raised = std::min (to, 52.0f);
            if (pump <= 39.9f && raised > 39.9f)
                latchedPolarity = polarity;
            pump = raised;
        };
        raise (compressor);
        // With extra at 1, a fast compression of 45 dB asks for 2.9 x 2.93 + 45 = 53.5 dB, which
        // raise() caps at 52.
        if (extra > 0.0f && x > 12.3f)
            raise (std::max (fastCompression - 42.1f, 0.0f) * 2.93f * extra + fastCompression);

        // Hold is in seconds and fills ten times faster than it drains: 40 ms above 48.1 dB buys
        // the full 0.4 s.
        if (fastCompression > 48.1f)
            hold = std::min (hold + 10.0f * tick, 0.4f);
        else if (hold > 0.0f)
            hold -= tick;
        // The fall quickens as the pump drops: when fast, 33.6 dB per second from 50 dB up, 49.6
        // near zero. A latched negative polarity slows it to 0.49 of that.
        if (hold <= 0.0f && pump > 0.0f)
            pump = std::max (pump - (latchedPolarity ? 0.49f * pumpDecay : pumpDecay) * (std::max (50.0f - pump, 0.0f) * 0.32f + 33.6f), 0.0f);

        // Below 39.9 dB the pump stops counting and the compressor alone decides; the smoothed
        // release of gr softens that step. Increases in reduction apply at once.
        const float k = std::max (pump > 39.9f ? pump : 0.0f, compressor);
        gr = k <= gr ? gr + (k - gr) * grRelease : k;
        const float reduction = std::min (gr, 50.0f);

        for (int ch = 0; ch < channels; ++ch)
        {
            // The reduction, an even-order term from a tanh, the crunch gain and the soft clipper.
            const float u = gainOfReduction (reduction) * s[ch];
            // t stays within 0.3, so the squared term adds at most 0.045, always positive; the
            // high-pass below removes the offset this brings.
            const float t = 0.3f * tanhBranchFree (u / 0.3f);
            const float shaped = PummelEffect::softClip ((0.5f * t * t + u) * crunch);

            // The lowest frequencies out, then the linear-phase FIR.
            auto& l = line[ch];
            l[(size_t) lineIndex] = shaped - outHp[ch];
            outHp[ch] += (shaped - outHp[ch]) * k8;
            const auto fir = [&] (const std::vector<float>& taps)
            {
                float acc = 0.0f;
                // q = 0 is the newest sample. Adding length keeps the index from going negative:
                // with 129 taps, index 0 and q = 1 read slot 128.
                for (int q = 0; q < length; ++q)
                    acc += taps[(size_t) q] * l[(size_t) ((lineIndex - q + length) % length)];
                return acc;
            };
            float out = fir (tapsA);
            // The weight reaches exactly 1 on the block's last sample, so the swap after the loop
            // continues with the new taps without a jump.
            if (fading)
                out += ((float) (i + 1) / (float) n) * (fir (tapsB) - out);
            buffer.setSample (ch, i, out);
        }
        // Moves on only after both channels have written, as they share the index.
        lineIndex = (lineIndex + 1) % length;
    }
    if (fading)
        std::swap (tapsA, tapsB);
}
} // namespace lumvar
