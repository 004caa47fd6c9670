#include "graph/NodeProcessor.h"

#include <cmath>

namespace lumvar
{
std::pair<float, float> mixLawGains (int law, float m) noexcept
{
    if (m <= 0.0f)
        return { 1.0f, 0.0f };
    if (m >= 1.0f)
        return { 0.0f, 1.0f };
    constexpr float halfPi = 1.5707964f;
    switch (law)
    {
        case 1: return { std::cos (m * halfPi), std::sin (m * halfPi) };
        case 2: return { std::min (2.0f * (1.0f - m), 1.0f), std::min (2.0f * m, 1.0f) };
        default: return { 1.0f - m, m };
    }
}

float peakDb (const juce::AudioBuffer<float>& buffer, int channels) noexcept
{
    if (buffer.hasBeenCleared())
        return -120.0f;
    float peak = 0.0f;
    for (int ch = 0; ch < juce::jmin (channels, buffer.getNumChannels()); ++ch)
        peak = juce::jmax (peak, buffer.getMagnitude (ch, 0, buffer.getNumSamples()));
    if (peak <= 0.0f)
        return -120.0f;
    return juce::jmax (-120.0f, 20.0f * std::log10 (peak));
}

namespace
{
float moveToward (float value, float target, float step) noexcept
{
    if (value < target)
        return std::min (value + step, target);
    if (value > target)
        return std::max (value - step, target);
    return value;
}
} // namespace

void NodeProcessor::prepare (double rate, int block, int effectLatency)
{
    sampleRate = rate;
    maxBlock = juce::jmax (block, 1);
    latency = juce::jmax (effectLatency, 0);
    rampStep = 1.0f / (float) juce::jmax (1, (int) std::lround (0.005 * sampleRate));

    dryDelay.prepare (sampleRate, maxBlock, juce::jmax (latency, 1));
    dryDelay.setDelay (latency);
    dryDelay.reset();

    dry.setSize (2, maxBlock, false, false, true);
    wetGains.assign ((size_t) maxBlock, 1.0f);
    mixHistory.assign ((size_t) latency, 1.0f);
    historyPosition = 0;

    enable = mix = gain = fade = 1.0f;
    fullWetRun = latency;
    offSamples = silentSamples = 0.0;
    asleep = false;
    running = true;
}

void NodeProcessor::reset (bool active, const MixSettings& settings)
{
    dryDelay.reset();
    enable = active ? 1.0f : 0.0f;
    mix = juce::jlimit (0.0f, 1.0f, settings.mix);
    gain = juce::jmax (settings.gain, 0.0f);
    std::fill (mixHistory.begin(), mixHistory.end(), mix);
    historyPosition = 0;
    asleep = ! active;
    running = active;
    fullWetRun = latency;
    fade = 1.0f;
    offSamples = silentSamples = 0.0;
}

void NodeProcessor::process (juce::AudioBuffer<float>& buffer, Effect& effect, bool active, const MixSettings& settings)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    const int n = juce::jmin (buffer.getNumSamples(), maxBlock);
    if (channels == 0 || n == 0)
        return;

    effect.setBypassed (! active);

    if (asleep)
    {
        mix = settings.mix;
        gain = settings.gain;
        std::fill (mixHistory.begin(), mixHistory.end(), mix);
        if (! active)
        {
            // A sleeping, switched-off slot passes its input, delayed by the effect's latency.
            effect.processDry (buffer, n);
            dryDelay.process (buffer, n);
            return;
        }
        asleep = false;
        fade = 1.0f;
        running = true;
    }

    if (active && mix >= 1.0f && settings.mix >= 1.0f && gain == 1.0f && settings.gain == 1.0f && enable >= 1.0f
        && fullWetRun >= latency && fade >= 1.0f)
    {
        processWet (buffer, effect, channels);
        return;
    }

    const float mixStep = std::min (rampStep, std::abs (settings.mix - mix) / (float) n);
    const float gainStep = std::min (rampStep * std::max ({ 1.0f, gain, settings.gain }),
                                     std::abs (settings.gain - gain) / (float) n);
    const float enableTarget = active ? 1.0f : 0.0f;
    const int law = settings.law;

    for (int i = 0; i < n; ++i)
    {
        enable = moveToward (enable, enableTarget, rampStep);
        mix = moveToward (mix, settings.mix, mixStep);
        gain = moveToward (gain, settings.gain, gainStep);

        fullWetRun = (enable >= 1.0f && mix >= 1.0f) ? fullWetRun + 1 : 0;
        offSamples = enable <= 0.0f ? offSamples + 1.0 : 0.0;

        float old = mix;
        if (latency > 0)
        {
            old = mixHistory[(size_t) historyPosition];
            mixHistory[(size_t) historyPosition] = mix;
            historyPosition = (historyPosition + 1) % latency;
        }

        // The wet gain belongs to the mix of `latency` samples ago: the delayed dry and the effect output
        // both carry that input sample now.
        const float dryGain = mixLawGains (law, mix).first;
        const float wetGain = mixLawGains (law, old).second;
        wetGains[(size_t) i] = wetGain * gain;

        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = buffer.getSample (ch, i);
            dry.setSample (ch, i, x * (1.0f - (1.0f - dryGain) * enable));
            buffer.setSample (ch, i, x * enable);
        }
    }
    fullWetRun = std::min (fullWetRun, latency);

    juce::AudioBuffer<float> dryView (dry.getArrayOfWritePointers(), channels, n);
    effect.processDry (dryView, n);
    dryDelay.process (dryView, n);

    processWet (buffer, effect, channels);

    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
    silentSamples = peak < 1.0e-4f ? silentSamples + n : 0.0;

    float fadeTarget = 1.0f;
    if (effect.isGenerator())
    {
        if (offSamples > latency)
            fadeTarget = 0.0f;
    }
    else
    {
        const double settle = (effect.getTailSeconds() + 0.05) * sampleRate + latency;
        if (offSamples >= settle && (silentSamples >= 0.01 * sampleRate || offSamples >= sampleRate + settle))
            fadeTarget = 0.0f;
    }

    const float fadeStart = fade;
    for (int ch = 0; ch < channels; ++ch)
    {
        float f = fadeStart;
        auto* out = buffer.getWritePointer (ch);
        const auto* d = dry.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
        {
            f = moveToward (f, fadeTarget, rampStep);
            out[i] = f * out[i] * wetGains[(size_t) i] + d[i];
        }
        fade = f;
    }

    if (fade <= 0.0f)
    {
        effect.reset();
        asleep = true;
        running = false;
    }
}

void NodeProcessor::processWet (juce::AudioBuffer<float>& buffer, Effect& effect, int channels)
{
    if (levels != nullptr)
        levels->inputDb.store (peakDb (buffer, channels), std::memory_order_relaxed);
    effect.process (buffer);
    if (levels != nullptr)
        levels->outputDb.store (peakDb (buffer, channels), std::memory_order_relaxed);

    if (scope != nullptr && scope->enabled.load (std::memory_order_relaxed))
    {
        const int k = channels == 0 ? 1 : juce::jmin (buffer.getNumChannels(), channels);
        const auto start = scope->writeIndex.load (std::memory_order_relaxed);
        const int n = buffer.getNumSamples();
        for (int i = 0; i < n; ++i)
        {
            float sum = 0.0f;
            for (int ch = 0; ch < k; ++ch)
                sum += buffer.getSample (ch, i);
            scope->ring[(size_t) ((start + (std::uint32_t) i) & ScopeTap::mask)] = sum / (float) k;
        }
        scope->sampleRate.store ((float) sampleRate, std::memory_order_relaxed);
        scope->writeIndex.store (start + (std::uint32_t) n, std::memory_order_relaxed);
    }
}
} // namespace lumvar
