#include "effects/time/VarispeedEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { speed, inertia, enabled, count };

const Row varispeedRows[] = {
    //       id         name       start  end      interval skew/centre default
    number  ("speed",   "Speed",   -2.0f, 2.0f,    0.001f,  1.0f,       1.0f),
    centred ("inertia", "Inertia", 0.0f,  4000.0f, 0.1f,    400.0f,     300.0f), // milliseconds
    toggle  ("enabled", "On",      true),
};
static_assert (std::size (varispeedRows) == (size_t) P::count);
} // namespace

void VarispeedEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Varispeed", varispeedRows);
}

VarispeedEffect::VarispeedEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, varispeedRows)
{
}

void VarispeedEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    history.resize ((int) (10.0 * sampleRate + 16.0));
    fadeLength = std::max ((int) (0.02 * sampleRate), 1);
    reset();
}

void VarispeedEffect::reset()
{
    history.clear();
    readPos = -1.0;
    currentSpeed = juce::jlimit (-2.0, 2.0, (double) params.value (P::speed));
    fadeSource = 0.0;
    fadeRemaining = 0;
    level = 1.0f;
    tailSeconds.store (0.0f, std::memory_order_relaxed);
}

void VarispeedEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const auto [left, right, stereo, numSamples] = stereoChannels (buffer);
    if (left == nullptr)
        return;

    const double target = juce::jlimit (-2.0, 2.0, (double) params.value (P::speed));
    const double inertiaMs = juce::jlimit (0.0, 4000.0, (double) params.value (P::inertia));
    const double a = inertiaMs < 0.5 ? 1.0 : 1.0 - std::exp (-1.0 / (inertiaMs * 0.001 * sampleRate));
    const double maxLag = 10.0 * sampleRate;

    for (int n = 0; n < numSamples; ++n)
    {
        const float inL = left[n], inR = right[n];
        const auto now = (double) history.getWritten();
        history.push (inL, inR);

        currentSpeed += (target - currentSpeed) * a;
        readPos = std::min (readPos + currentSpeed, now);
        if (now - readPos > maxLag)
        {
            fadeSource = readPos;
            fadeRemaining = fadeLength;
            readPos = now;
        }
        level += (std::min (std::abs ((float) currentSpeed) * 20.0f, 1.0f) - level) * 0.002f;

        // Caught up, the playback is the live input itself: transparent at speed 1, without latency.
        float wetL = inL, wetR = inR;
        if (readPos < now)
            history.read (readPos, wetL, wetR);

        if (fadeRemaining > 0)
        {
            const float x = 1.0f - (float) fadeRemaining / (float) fadeLength;
            float oldL, oldR;
            history.read (fadeSource, oldL, oldR);
            wetL = oldL * fadeOutGain (x) + wetL * fadeInGain (x);
            wetR = oldR * fadeOutGain (x) + wetR * fadeInGain (x);
            fadeSource += currentSpeed;
            --fadeRemaining;
        }

        left[n] = wetL * level;
        if (stereo)
            right[n] = wetR * level;
    }

    // Once the input stops, what is behind the playback plays out until the playback reaches the stop, or until
    // it falls 10 seconds behind and jumps to the live silence. The glide may still be on its way: the slower of
    // the two speeds bounds the catching up, the faster the falling behind.
    const double lag = std::max (0.0, (double) history.getWritten() - 1.0 - readPos);
    const double slowest = std::min (currentSpeed, target), fastest = std::max (currentSpeed, target);
    double samples = slowest > 0.0 ? lag / slowest : 1.0e9;
    if (fastest < 1.0)
        samples = std::min (samples, std::max (0.0, maxLag - lag) / (1.0 - fastest));
    // A glide through a standstill bounds neither; no more than 10 seconds of material can be behind it.
    samples = std::min (samples, 3.0 * maxLag);
    tailSeconds.store ((float) (lag <= 0.0 ? 0.0 : samples / sampleRate + 0.02), std::memory_order_relaxed);
}
} // namespace lumvar
