#include "effects/time/LimiterEffect.h"

#include "dsp/DspMath.h"
#include "dsp/Lanes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { input, ceiling, release, enabled, count };

const Row limiterRows[] = {
    //       id         name       start   end      interval skew  default
    number  ("input",   "Input",   0.0f,   24.0f,   0.01f,   1.0f, 0.0f),  // dB
    number  ("ceiling", "Ceiling", -24.0f, 0.0f,    0.01f,   1.0f, -0.3f), // dB
    number  ("release", "Release", 1.0f,   1000.0f, 0.01f,   0.4f, 60.0f), // ms
    toggle  ("enabled", "On",      true),
};
static_assert (std::size (limiterRows) == (size_t) P::count);
} // namespace

void LimiterEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Limiter", limiterRows);
}

LimiterEffect::LimiterEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, limiterRows) {}

void LimiterEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    lastReleaseMs = std::numeric_limits<float>::quiet_NaN();   // the release step depends on the rate
    lookaheadLength = std::max (2, (int) std::round (0.0015 * newSampleRate));
    const auto withChunk = (size_t) (lookaheadLength - 1 + chunkLength);
    for (auto* v : { &requiredGain, &minimumA, &minimumB, &delayLines[0], &delayLines[1] })
        v->assign (withChunk, 0.0f);
    sums.assign ((size_t) chunkLength, 0.0);
    smoothedHistory.assign ((size_t) lookaheadLength, 1.0f);
    inputGain.reset ((int) std::floor (0.02 * newSampleRate));
    reset();
}

void LimiterEffect::reset()
{
    // A fresh window is full of ones, a fresh delay full of silence.
    for (auto* v : { &requiredGain, &minimumA, &minimumB })
        std::fill (v->begin(), v->end(), 1.0f);
    for (auto& line : delayLines)
        std::fill (line.begin(), line.end(), 0.0f);
    std::fill (smoothedHistory.begin(), smoothedHistory.end(), 1.0f);
    smoothedGain = 1.0f;
    // The input ramp stands too, so a reset instance plays as a new one.
    inputGain.setCurrentAndTargetValue (dbToGainAbove (params.value (P::input), -100.0f));
    historyPosition = 0;
    quietSamples = steadySamples = lookaheadLength;
    historySum = lookaheadLength;
}

void LimiterEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (n == 0 || numSamples == 0 || requiredGain.empty())
        return;

    // The same settings give the same gains: each is made again only when its setting moves.
    const float inputDb = params.value (P::input), ceilingDb = params.value (P::ceiling);
    const float releaseMs = params.value (P::release);
    if (inputDb != lastInputDb)
        inputTarget = dbToGainAbove (lastInputDb = inputDb, -100.0f);
    if (ceilingDb != lastCeilingDb)
        ceilingGain = dbToGainAbove (lastCeilingDb = ceilingDb, -100.0f);
    if (releaseMs != lastReleaseMs)
        releaseStep = 1.0f - std::exp (-1.0f / ((float) sampleRate * (lastReleaseMs = releaseMs) * 0.001f));
    inputGain.setTargetValue (inputTarget);
    auto* left = buffer.getWritePointer (0);
    auto* right = n > 1 ? buffer.getWritePointer (1) : nullptr;
    for (int done = 0; done < numSamples; done += chunkLength)
        processChunk (left + done, right != nullptr ? right + done : nullptr, std::min (chunkLength, numSamples - done),
                      ceilingGain, releaseStep);
}

void LimiterEffect::processChunk (float* left, float* right, int n, float c, float rise) noexcept
{
    // Each stage runs over the whole chunk before the next; only the smoothed gain and the history's sum are
    // recurrences. Every value is the one a sample-by-sample pass gives.
    const int length = lookaheadLength, past = length - 1, total = past + n;
    float* const required = requiredGain.data();
    float* const delayedL = delayLines[0].data();
    float* const delayedR = delayLines[1].data();

    const auto take = [=] (int i, float g) noexcept
    {
        const float l = g * left[i];
        const float r = g * (right != nullptr ? right[i] : left[i]);
        delayedL[past + i] = l;
        delayedR[past + i] = r;
        const float peak = std::max (std::abs (l), std::abs (r));
        required[past + i] = peak > c ? c / peak : 1.0f;
    };
    bool hot = false;
    if (inputGain.isSmoothing())
    {
        for (int i = 0; i < n; ++i)
            take (i, inputGain.getNextValue());
        for (int i = 0; i < n; ++i)
            hot |= required[past + i] < 1.0f;
    }
    else
    {
        // At a fixed input gain the delay and the peaks go four at a time, and a chunk no sample of which is
        // over the ceiling (the usual case) needs no division at all: its required gains are all 1. A peak over
        // the ceiling is exactly a required gain below 1.
        const float g = inputGain.getTargetValue();
        float* const peaks = required + past;
        const auto gains = lanesOf<FloatLanes4> (g), ceiling = lanesOf<FloatLanes4> (c);
        const auto magnitude = [] (FloatLanes4 x) noexcept { return (FloatLanes4) ((IntLanes4) x & 0x7fffffff); };
        IntLanes4 over {};
        int i = 0;
        for (; i + 4 <= n; i += 4)
        {
            const auto x = loadLanes<FloatLanes4> (left + i);
            const FloatLanes4 l = gains * x;
            const FloatLanes4 r = gains * (right != nullptr ? loadLanes<FloatLanes4> (right + i) : x);
            storeLanes (delayedL + past + i, l);
            storeLanes (delayedR + past + i, r);
            const FloatLanes4 al = magnitude (l), ar = magnitude (r);
            const FloatLanes4 peak = al < ar ? ar : al;   // std::max's choice, NaN included
            over |= peak > ceiling;
            storeLanes (peaks + i, peak);
        }
        hot = (over[0] | over[1] | over[2] | over[3]) != 0;
        for (; i < n; ++i)
        {
            const float l = g * left[i];
            const float r = g * (right != nullptr ? right[i] : left[i]);
            delayedL[past + i] = l;
            delayedR[past + i] = r;
            peaks[i] = std::max (std::abs (l), std::abs (r));
            hot |= peaks[i] > c;
        }
        if (hot)
            for (int j = 0; j < n; ++j)
                peaks[j] = peaks[j] > c ? c / peaks[j] : 1.0f;
        else
            std::fill (peaks, peaks + n, 1.0f);
    }

    // A quiet window (every sample in it needs no gain) has the minimum 1 throughout; when the smoothed gain rests
    // there too (at 1, or where its release step no longer moves it) and fills the whole history, no gain or sum
    // changes in the stretch: it is the delay at a fixed gain.
    const bool quiet = ! hot && quietSamples >= past;
    if (hot)
    {
        int last = n - 1;
        while (! (required[past + last] < 1.0f))
            --last;
        quietSamples = n - 1 - last;
    }
    else
        quietSamples = std::min (quietSamples + n, 1 << 30);

    if (quiet && steadySamples >= length && (smoothedGain == 1.0f || smoothedGain + (1.0f - smoothedGain) * rise == smoothedGain))
    {
        historyPosition = (historyPosition + n) % length;
        steadySamples = std::min (steadySamples + n, 1 << 30);
        const float a = (float) std::min (1.0, historySum / length);
        if (right != nullptr)
            for (int i = 0; i < n; ++i)
            {
                left[i] = a * delayedL[i];
                right[i] = delayedR[i] * a;
            }
        else
            for (int i = 0; i < n; ++i)
                left[i] = a * delayedL[i];
        for (float* v : { required, delayedL, delayedR })
            std::copy (v + n, v + total, v);
        return;
    }

    // The window's minimum by doubling spans: after the pass of span s each entry is the minimum of the 2s ending
    // at it; the window is then two overlapping spans of the largest power of two within it.
    const float* from = required;
    int span = 1;
    while (2 * span <= length)
    {
        float* const to = from == minimumA.data() ? minimumB.data() : minimumA.data();
        for (int i = span; i < total; ++i)
            to[i] = std::min (from[i], from[i - span]);
        from = to;
        span *= 2;
    }
    float* const minimum = from == minimumA.data() ? minimumB.data() : minimumA.data();
    const int offset = length - span;
    for (int i = 0; i < n; ++i)
        minimum[i] = std::min (from[past + i], from[past + i - offset]);

    // A step of zero leaves the gain and the sum exactly as they are: skipping it keeps a steady stretch off the
    // recurrences' latency.
    float smoothed = smoothedGain;
    double sum = historySum;
    int p = historyPosition;
    float* const history = smoothedHistory.data();
    double* const sumAt = sums.data();
    int steady = steadySamples;
    for (int i = 0; i < n; ++i)
    {
        const float m = minimum[i];
        const float before = smoothed;
        if (smoothed > m)
            smoothed = m;
        else if (m != smoothed)
            smoothed += (m - smoothed) * rise;
        steady = smoothed == before ? steady + 1 : 1;
        const double change = (double) smoothed - (double) history[p];
        if (change != 0.0)
            sum += change;
        history[p] = smoothed;
        p = p + 1 < length ? p + 1 : 0;
        sumAt[i] = sum;
    }
    smoothedGain = smoothed;
    steadySamples = std::min (steady, 1 << 30);
    historySum = sum;
    historyPosition = p;

    // Out of the delay, the look-ahead's length less one behind.
    if (right != nullptr)
        for (int i = 0; i < n; ++i)
        {
            const float a = (float) std::min (1.0, sumAt[i] / length);
            left[i] = a * delayedL[i];
            right[i] = delayedR[i] * a;
        }
    else
        for (int i = 0; i < n; ++i)
            left[i] = (float) std::min (1.0, sumAt[i] / length) * delayedL[i];

    // The look-ahead's past for the next chunk.
    for (float* v : { required, delayedL, delayedR })
        std::copy (v + n, v + total, v);
}
} // namespace lumvar
