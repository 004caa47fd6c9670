#include "effects/classic/Shimmer.h"

#include "core/ParameterRows.h"
#include "dsp/FastMath.h"
#include "dsp/FeedbackTail.h"
#include "dsp/Hadamard.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { size, decay, damping, shimmer, pitch, enabled, count };

const Row rows[] = {
    //      id         label      start    end       step    skew  default
    number ("size",    "Size",    0.0f,    1.0f,     0.001f, 1.0f, 0.7f),
    number ("decay",   "Decay",   0.0f,    1.0f,     0.001f, 1.0f, 0.75f),
    number ("damping", "Damping", 500.0f,  18000.0f, 0.01f,  0.3f, 9000.0f),
    number ("shimmer", "Amount",  0.0f,    1.0f,     0.001f, 1.0f, 0.5f),
    number ("pitch",   "Pitch",   -12.0f,  24.0f,    0.01f,  1.0f, 12.0f),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// Line lengths (ms) at a size factor of 1, spread so that their echoes rarely coincide.
constexpr float baseDelayMs[Shimmer::numLines] = { 37.1f, 45.3f, 56.9f, 67.3f, 79.1f, 91.7f, 103.9f, 117.3f };
constexpr float longestDelayMs = 117.3f;
constexpr double shifterWindowSeconds = 0.08;

/** Where a cubic read that many samples behind a ring's write index falls: the same four points and fraction as
    `DelayRing::readCubic`, worked out once for rings that move together. */
struct TapPlace
{
    TapPlace (const DelayRing& ring, double delay) noexcept
    {
        const double x = (double) ring.writeIndex - delay;
        const auto i = (std::int32_t) std::floor (x);
        t = (float) (x - (double) i);
        for (int k = 0; k < 4; ++k)
            index[k] = (i - 1 + k) & ring.mask;
    }

    float read (const float* ring) const noexcept
    {
        return catmullRom (ring[index[0]], ring[index[1]], ring[index[2]], ring[index[3]], t);
    }

    std::int32_t index[4];
    float t;
};

inline float sizeFactor (float size) noexcept { return 1.5f * size + 0.5f; }
inline float loopFeedback (float decay) noexcept { return 0.385f * decay + 0.6f; }

} // namespace

void Shimmer::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Shimmer", rows);
}

double Shimmer::tailSeconds (float size, float decay, float amount, float pitch, float damping) noexcept
{
    // Every line falls by the same feedback per pass, so the slowest of the mixed loop's modes falls no slower than
    // once per longest line; some do fall much slower than once per mean line.
    const double loop = (double) (sizeFactor (size) * longestDelayMs * 0.001f) + amount * 80.0 * 0.0005;
    // Each pass mixes the shifted and the unshifted signal. The two stay alike (their levels add) only while the
    // shift is a few hundredths of a semitone; beyond that they add as unrelated signals, losing level at every
    // pass, and the shifter's own crossfade of two unrelated taps loses some more. Both figures are measured
    // lower bounds on the loss, for low tones, noise and any size, so the tail still covers the slowest input.
    const double shift = std::abs ((double) pitch);
    const double alike = std::max (0.0, 1.0 - shift / 0.07);
    const double shifterGain = 1.0 - 0.08 * std::sqrt (std::min (1.0, shift / 0.1));
    const double a = amount;
    const double perPass = std::sqrt ((1.0 - a) * (1.0 - a) + a * a * shifterGain * shifterGain
                                      + 2.0 * a * (1.0 - a) * alike * shifterGain);
    const double tail = feedbackTailSeconds (loop, loopFeedback (decay) * perPass);
    if (amount < 0.999f || pitch > -0.1f)
        return tail;

    // Fully shifted down, every pass moves all of the loop's sound lower, through the damping's pass band and into the
    // DC blocker. (Shifted up it may fold back from the top of the band, so no such bound holds.)
    // Follow a tone from each of a few starting places; the longest-lived sets the tail. A downward shift's
    // crossfade loses more than an upward one's (measured), and the one-pole damping is taken as losing less than
    // its analogue form does near the top of the band.
    const double downLoss = 1.0 - 0.1 * std::min (1.0, shift / 2.0);
    const double passLossDb = -20.0 * std::log10 (loopFeedback (decay) * shifterGain * downLoss);
    const double step = std::pow (2.0, (double) pitch / 12.0);
    const double cap = std::ceil (tail / loop);
    double longest = 0.0;
    for (const double start : { 20.0, 50.0, 100.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0, 24000.0, 96000.0 })
    {
        double level = 0.0, f = start, passes = 0.0;
        while (level > -60.0 && passes < cap)
        {
            const double over = f / damping;
            const double under = 5.0 / f;   // the loop's DC blocker
            // A tail is an estimate: the fast logarithm keeps this block-rate loop cheap on the audio thread.
            level -= passLossDb + 3.0103 * (double) log2Fast ((float) ((1.0 + 0.4 * over * over) * (1.0 + under * under)));
            f *= step;
            passes += 1.0;
        }
        longest = std::max (longest, passes);
    }
    return std::min (tail, (longest + 1.0) * loop);
}

Shimmer::Shimmer (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows)
{
    for (auto& line : lines)
        line.ring.window = line.ring.largestWindow = 2048.0;
}

Shimmer::~Shimmer() = default;

double Shimmer::getTailSeconds() const
{
    return tailSeconds (params.value (P::size), params.value (P::decay), params.value (P::shimmer),
                        params.value (P::pitch), params.value (P::damping));
}

void Shimmer::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (int k = 0; k < numLines; ++k)
    {
        auto& line = lines[k];
        line.delay.assign ((size_t) std::ceil (baseDelayMs[k] * 2.0 * 0.001 * sampleRate) + 2, 0.0f);
        line.ring.prepare (shifterWindowSeconds * sampleRate);
        line.ring.setWindow (shifterWindowSeconds * sampleRate);
    }
    voices.assign ((size_t) (lines[0].ring.mask + 1) * numLines, 0.0f);
    smoothedSize.reset ((int) std::floor (0.1 * sampleRate));
    smoothedAmount.reset ((int) std::floor (0.05 * sampleRate));
    reset();
}

void Shimmer::reset()
{
    for (auto& line : lines)
    {
        std::fill (line.delay.begin(), line.delay.end(), 0.0f);
        line.writeIndex = 0;
        line.damped = 0.0f;
        line.ring.clear();
    }
    std::fill (voices.begin(), voices.end(), 0.0f);
    for (auto& blocker : loopBlockers)
        blocker.reset();
    smoothedSize.setCurrentAndTargetValue (sizeFactor (params.value (P::size)));
    smoothedAmount.setCurrentAndTargetValue (params.value (P::shimmer));
}

void Shimmer::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    // Before the first prepare the memories are empty: nothing to read.
    if (channels == 0 || numSamples == 0 || lines[0].delay.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    const float b = std::exp (params.value (P::damping) * -6.2831855f / (float) sampleRate);
    const float feedback = loopFeedback (params.value (P::decay));
    const double ratio = std::pow (2.0, params.value (P::pitch) / 12.0);
    smoothedSize.setTargetValue (sizeFactor (params.value (P::size)));
    smoothedAmount.setTargetValue (params.value (P::shimmer));

    float lengthSamples[numLines];
    for (int k = 0; k < numLines; ++k)
        lengthSamples[k] = baseDelayMs[k] * 0.001f * (float) sampleRate;

    // Local pointers and states: stores into the memories could otherwise alias every member the loop touches.
    float* delays[numLines];
    int sizes[numLines], writes[numLines];
    float damped[numLines];
    for (int k = 0; k < numLines; ++k)
    {
        delays[k] = lines[k].delay.data();
        sizes[k] = (int) lines[k].delay.size();
        writes[k] = lines[k].writeIndex;
        damped[k] = lines[k].damped;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    const float blockerPole = DcBlocker::poleFor (5.0, sampleRate);
    DcBlocker blockers[numLines];
    std::copy (std::begin (loopBlockers), std::end (loopBlockers), blockers);

    for (int i = 0; i < numSamples; ++i)
    {
        const float s = smoothedSize.getNextValue();
        const float a = smoothedAmount.getNextValue();
        const float x = right != nullptr ? (right[i] + left[i]) * 0.5f : left[i];

        float raw[numLines], v[numLines];
        for (int k = 0; k < numLines; ++k)
        {
            const int d = juce::jlimit (1, sizes[k] - 1, (int) (s * lengthSamples[k]));
            const int at = writes[k] - d;
            raw[k] = delays[k][at < 0 ? at + sizes[k] : at];
            damped[k] = b * damped[k] + (1.0f - b) * raw[k];
            v[k] = damped[k];
        }

        left[i] = 0.5f * (raw[0] + raw[2] + raw[4] + raw[6]);
        if (right != nullptr)
            right[i] = 0.5f * (raw[1] + raw[3] + raw[5] + raw[7]);

        hadamard8 (v);

        // Every shifter starts at phase 0 and moves by the same step through the same window and ring position, so
        // all eight share one crossfade weight and the places of their two taps.
        auto& lead = lines[0].ring;
        const auto s0 = (float) std::sin (juce::MathConstants<double>::pi * lead.phase);
        const float weight = s0 * s0;
        const double p = lead.phase, q = p < 0.5 ? p + 0.5 : p - 0.5;
        const TapPlace first (lead, lead.window * q + 2.0), second (lead, lead.window * p + 2.0);

        float* const at = voices.data();
        float* const row = at + (size_t) lead.writeIndex * numLines;
        float m[numLines], next[numLines];
        for (int j = 0; j < numLines; ++j)
            row[j] = m[j] = v[j] * 0.35355338f;
        const float* f0 = at + (size_t) first.index[0] * numLines;
        const float* f1 = at + (size_t) first.index[1] * numLines;
        const float* f2 = at + (size_t) first.index[2] * numLines;
        const float* f3 = at + (size_t) first.index[3] * numLines;
        const float* g0 = at + (size_t) second.index[0] * numLines;
        const float* g1 = at + (size_t) second.index[1] * numLines;
        const float* g2 = at + (size_t) second.index[2] * numLines;
        const float* g3 = at + (size_t) second.index[3] * numLines;
        for (int j = 0; j < numLines; ++j)
        {
            const float shifted = catmullRom (f0[j], f1[j], f2[j], f3[j], first.t) * (1.0f - weight)
                                  + catmullRom (g0[j], g1[j], g2[j], g3[j], second.t) * weight;
            next[j] = blockers[j].process (((shifted - m[j]) * a + m[j]) * feedback, blockerPole) + x;
        }
        for (int j = 0; j < numLines; ++j)
        {
            delays[j][writes[j]] = next[j];
            if (++writes[j] == sizes[j])
                writes[j] = 0;
        }
        // The others follow the lead at the block's end: they would take the very same steps.
        lead.advance (ratio);
    }

    for (int k = 0; k < numLines; ++k)
    {
        lines[k].ring.writeIndex = lines[0].ring.writeIndex;
        lines[k].ring.phase = lines[0].ring.phase;
        lines[k].writeIndex = writes[k];
        lines[k].damped = damped[k];
    }
    std::copy (std::begin (blockers), std::end (blockers), loopBlockers);
}
} // namespace lumvar
