#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "support/EffectRig.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <functional>
#include <initializer_list>
#include <memory>
#include <utility>

namespace lumvar::test
{
/** A host transport playing at a steady tempo, each sub-block stamped with the position of its first sample. */
struct HostTransport
{
    TempoProvider tempo;
    double sampleRate = 48000.0;
    double bpm = 120.0;
    double startBeat = 0.0;

    HostTransport (double rate, double beatsPerMinute, bool playing = true)
        : sampleRate (rate), bpm (beatsPerMinute)
    {
        tempo.bpm = bpm;
        tempo.playing = playing;
        tempo.ppqValid = playing;
    }

    /** The input processed in pieces of nextSize() samples (at most the prepared block) from startBeat on. */
    juce::AudioBuffer<float> render (Effect& effect, const juce::AudioBuffer<float>& input,
                                     const std::function<int()>& nextSize)
    {
        juce::AudioBuffer<float> out (input);
        for (int start = 0; start < out.getNumSamples();)
        {
            const int n = juce::jmin (nextSize(), out.getNumSamples() - start);
            tempo.ppq = startBeat + start * bpm / (60.0 * sampleRate);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
            effect.process (view);
            start += n;
        }
        return out;
    }

    juce::AudioBuffer<float> render (Effect& effect, const juce::AudioBuffer<float>& input, int block = 512)
    {
        return render (effect, input, [block] { return block; });
    }

    /** Pieces of 1 to 512 samples at random, as a host's sub-blocks around automation points can be. */
    juce::AudioBuffer<float> renderInRandomPieces (Effect& effect, const juce::AudioBuffer<float>& input, int seed)
    {
        juce::Random random (seed);
        return render (effect, input, [&random] { return 1 + random.nextInt (512); });
    }

    int samplesPerBeat() const { return (int) std::lround (60.0 * sampleRate / bpm); }
};

/** One tempo-synced effect on its slot's targets, set up as listed and driven by a playing host. */
template <typename E>
struct TempoEffectRig
{
    TempoEffectRig (EffectType type, std::initializer_list<std::pair<const char*, float>> settings, double bpm,
                    double rate = 48000.0)
        : rig (type, 1, rate), host (rate, bpm)
    {
        for (const auto& [name, value] : settings)
            found = rig.set (name, value) && found;
        effect = rig.make<E> (host.tempo);
    }

    EffectRig rig;
    HostTransport host;
    std::unique_ptr<E> effect;
    bool found = true;   // every setting named a parameter
};

inline juce::AudioBuffer<float> noiseSignal (int numSamples, int seed, int channels = 2, float amplitude = 0.5f)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

inline juce::AudioBuffer<float> sineSignal (double frequency, int numSamples, double sampleRate, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / sampleRate));
    return b;
}
} // namespace lumvar::test
