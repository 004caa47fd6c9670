/*
 * Replaces the input with a cluster of short echoes that differ between left and right. Each chunk
 * is averaged to mono, low-passed and written behind the stored history, then every tap is summed
 * into two side buffers, and the width control blends these into the output. A settled size goes
 * through renderTaps, a moving one through a slower loop that finds the delays anew for each
 * sample. Lastly the newest samples move to the front of the line, where the next chunk expects
 * its history. prepare must run first, as process does nothing while the line is empty.
 */
#include "effects/time/ReflectEffect.h"

#include "dsp/RingRead.h"

#include <array>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { size, damping, width, enabled, count };

const Row reflectRows[] = {
    //       id         name       start end   interval skew  default
    number  ("size",    "Size",    0.0f, 1.0f, 0.001f,  1.0f, 0.4f),
    number  ("damping", "Damping", 0.0f, 1.0f, 0.001f,  1.0f, 0.4f),
    number  ("width",   "Width",   0.0f, 1.0f, 0.001f,  1.0f, 0.8f),
    toggle  ("enabled", "On",      true),
};
static_assert (std::size (reflectRows) == (size_t) P::count);

constexpr int numTaps = 12;

struct Tap
{
    float position;   // fraction of the room delay
    float sign;
};

//                                        left                      right
constexpr Tap taps[2][numTaps] = { { { 0.073f, 1 }, { 0.131f, -1 }, { 0.187f, 1 }, { 0.251f, 1 }, { 0.317f, -1 },
                                     { 0.383f, 1 }, { 0.457f, -1 }, { 0.531f, -1 }, { 0.613f, 1 }, { 0.701f, -1 },
                                     { 0.811f, 1 }, { 0.937f, -1 } },
                                   { { 0.089f, 1 }, { 0.143f, 1 }, { 0.211f, -1 }, { 0.269f, 1 }, { 0.337f, -1 },
                                     { 0.409f, -1 }, { 0.479f, 1 }, { 0.557f, -1 }, { 0.641f, 1 }, { 0.733f, 1 },
                                     { 0.857f, -1 }, { 0.983f, -1 } } };

/** 0.89^k scaled to unit energy over the twelve taps. */
const std::array<float, numTaps>& tapGains()
{
    static const auto gains = []
    {
        std::array<float, numTaps> g {};
        double energy = 0.0;
        // The squares of the gains are summed, so dividing by the root makes the scaled squares
        // add up to 1. The first gain comes to about 0.47.
        for (int k = 0; k < numTaps; ++k)
            energy += std::pow (0.89, 2.0 * k);
        for (int k = 0; k < numTaps; ++k)
            g[(size_t) k] = (float) (std::pow (0.89, k) / std::sqrt (energy));
        return g;
    }();
    return gains;
}
} // namespace

void ReflectEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Reflect", reflectRows);
}

ReflectEffect::ReflectEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, reflectRows)
{
    tapGains();   // built here, so the audio thread never waits on its one-time initialisation
}

double ReflectEffect::getTailSeconds() const
{
    // The same formula as the room delay in process, from 10 to 100 ms. Nothing feeds back, so no
    // tap reaches further than this.
    return juce::jlimit (0.0f, 1.0f, params.value (P::size)) * 0.09 + 0.01;
}

void ReflectEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    // The deepest tap plus the cubic's neighbours stays inside the history.
    history = (int) std::floor (0.1 * sampleRate) + 8;
    // At 48 kHz the history is 4808 samples, and the deepest tap reads about 4719 back. The block
    // part and the sum buffers hold at least one sample, because process advances by that capacity
    // and would never finish with zero.
    line.assign ((size_t) (history + juce::jmax (1, maxBlock)), 0.0f);
    for (auto& sums : sumBuffer)
        sums.assign ((size_t) juce::jmax (1, maxBlock), 0.0f);
    smoothedSize.reset ((int) std::floor (0.05 * sampleRate));
    smoothedWidth.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void ReflectEffect::reset()
{
    std::fill (line.begin(), line.end(), 0.0f);
    lowPass = 0.0f;
    smoothedSize.setCurrentAndTargetValue (params.value (P::size));
    smoothedWidth.setCurrentAndTargetValue (params.value (P::width));
}

void ReflectEffect::renderTaps (float* sums[2], int numSamples, double roomDelay) const noexcept
{
    // A settled room: every tap is one fixed fractional delay, so its cubic weights hold for the whole block.
    const auto& gains = tapGains();
    const float* newest = line.data() + history;
    for (int j = 0; j < 2; ++j)
    {
        std::fill (sums[j], sums[j] + numSamples, 0.0f);
        for (int k = 0; k < numTaps; ++k)
        {
            const double delay = taps[j][k].position * roomDelay;
            const double whole = std::ceil (delay);
            // A delay of 161.18 rounds up to 162 with t = 0.82, so the read point lies 0.82 of the
            // way from y[i] to the newer y[i + 1].
            const float t = (float) (whole - delay);   // x - floor (x) for x = i - delay
            const int offset = (int) whole;
            const float g = taps[j][k].sign * gains[(size_t) k];
            const float t2 = t * t, t3 = t2 * t;
            // Catmull-Rom weights with the tap's sign and gain folded in. They add up to g for any
            // t, and at t = 0 only w0 remains, so a whole-sample delay reads its sample unchanged.
            const float wm1 = g * (-0.5f * t + t2 - 0.5f * t3);
            const float w0 = g * (1.0f - 2.5f * t2 + 1.5f * t3);
            const float w1 = g * (0.5f * t + 2.0f * t2 - 1.5f * t3);
            const float w2 = g * (-0.5f * t2 + 0.5f * t3);
            const float* y = newest - offset;
            float* out = sums[j];
            for (int i = 0; i < numSamples; ++i)
                out[i] += wm1 * y[i - 1] + w0 * y[i] + w1 * y[i + 1] + w2 * y[i + 2];
        }
    }
}

void ReflectEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int capacity = (int) sumBuffer[0].size();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (line.empty() || channels == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    smoothedSize.setTargetValue (juce::jlimit (0.0f, 1.0f, params.value (P::size)));
    smoothedWidth.setTargetValue (juce::jlimit (0.0f, 1.0f, params.value (P::width)));
    const float d = juce::jlimit (0.0f, 1.0f, params.value (P::damping));
    // Damping moves the cutoff in equal ratios, from 18000 Hz at 0 to 1500 Hz at 1, and the limit
    // keeps it below half the sample rate.
    const double cutoff = juce::jlimit (20.0, 0.499 * sampleRate, 18000.0 * std::pow (1.0 / 12.0, (double) d));
    const float a = (float) std::exp (-juce::MathConstants<double>::twoPi * cutoff / sampleRate);
    const auto& gains = tapGains();

    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        const int n = juce::jmin (capacity, buffer.getNumSamples() - start);
        auto* left = buffer.getWritePointer (0, start);
        // For mono both pointers are the same, so the average below is the input itself.
        auto* right = channels > 1 ? buffer.getWritePointer (1, start) : left;
        float* newest = line.data() + history;
        for (int i = 0; i < n; ++i)
        {
            lowPass += ((left[i] + right[i]) * 0.5f - lowPass) * (1.0f - a);
            newest[i] = lowPass;
        }

        float* sums[2] = { sumBuffer[0].data(), sumBuffer[1].data() };
        const double shortestTap = 0.073 * (0.01 * sampleRate);
        // renderTaps reads two samples ahead of its rounded-up delay. With a shortest tap of at
        // least 2 samples, even in the smallest room, that never passes the current sample. The
        // test is made once per chunk, so a ramp that ends midway finishes in the slower loop.
        if (! smoothedSize.isSmoothing() && shortestTap >= 2.0)
        {
            smoothedSize.skip (n);
            renderTaps (sums, n, (smoothedSize.getCurrentValue() * 0.09 + 0.01) * sampleRate);
        }
        else
        {
            const int lineLength = (int) line.size();
            for (int i = 0; i < n; ++i)
            {
                const double roomDelay = (smoothedSize.getNextValue() * 0.09 + 0.01) * sampleRate;
                for (int j = 0; j < 2; ++j)
                {
                    float sum = 0.0f;
                    for (int k = 0; k < numTaps; ++k)
                        sum += ringReadCubic (line.data(), lineLength, history + i, taps[j][k].position * roomDelay)
                               * taps[j][k].sign * gains[(size_t) k];
                    sums[j][i] = sum;
                }
            }
        }

        for (int i = 0; i < n; ++i)
        {
            const float w = smoothedWidth.getNextValue();
            // Width 1 keeps the two sums apart, 0 gives both sides their average, and 0.8 mixes
            // 0.9 of a side's own sum with 0.1 of the other.
            left[i] = ((1.0f - w) * sums[1][i] + (1.0f + w) * sums[0][i]) * 0.5f;
            if (channels > 1)
                right[i] = ((1.0f - w) * sums[0][i] + (1.0f + w) * sums[1][i]) * 0.5f;
        }

        // Keep the newest `history` samples for the next block.
        std::copy (line.begin() + n, line.begin() + n + history, line.begin());
    }
}
} // namespace lumvar
