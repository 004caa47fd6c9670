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
    return juce::jlimit (0.0f, 1.0f, params.value (P::size)) * 0.09 + 0.01;
}

void ReflectEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    ring.assign ((size_t) std::floor (0.1 * sampleRate) + 8, 0.0f);
    smoothedSize.reset ((int) std::floor (0.05 * sampleRate));
    smoothedWidth.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void ReflectEffect::reset()
{
    std::fill (ring.begin(), ring.end(), 0.0f);
    writePos = 0;
    lowPass = 0.0f;
    smoothedSize.setCurrentAndTargetValue (params.value (P::size));
    smoothedWidth.setCurrentAndTargetValue (params.value (P::width));
}

void ReflectEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (ring.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    smoothedSize.setTargetValue (juce::jlimit (0.0f, 1.0f, params.value (P::size)));
    smoothedWidth.setTargetValue (juce::jlimit (0.0f, 1.0f, params.value (P::width)));
    const float d = juce::jlimit (0.0f, 1.0f, params.value (P::damping));
    const double cutoff = juce::jlimit (20.0, 0.499 * sampleRate, 18000.0 * std::pow (1.0 / 12.0, (double) d));
    const float a = (float) std::exp (-juce::MathConstants<double>::twoPi * cutoff / sampleRate);

    const auto& gains = tapGains();
    const int length = (int) ring.size();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0)
        return;
    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : left;
    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float mono = (left[i] + right[i]) * 0.5f;
        lowPass += (mono - lowPass) * (1.0f - a);
        ring[(size_t) writePos] = lowPass;

        const double roomDelay = (smoothedSize.getNextValue() * 0.09 + 0.01) * sampleRate;
        float sums[2] {};
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < numTaps; ++k)
                sums[j] += ringReadCubic (ring.data(), length, writePos, taps[j][k].position * roomDelay)
                           * taps[j][k].sign * gains[(size_t) k];

        const float w = smoothedWidth.getNextValue();
        const float outLeft = ((1.0f - w) * sums[1] + (1.0f + w) * sums[0]) * 0.5f;
        const float outRight = ((1.0f - w) * sums[0] + (1.0f + w) * sums[1]) * 0.5f;
        left[i] = outLeft;
        if (channels > 1)
            right[i] = outRight;
        writePos = (writePos + 1) % length;
    }
}
} // namespace lumvar
