#pragma once

#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <utility>

namespace lumvar::test
{
using Settings = std::initializer_list<std::pair<const char*, float>>;

inline double toDb (double gain) { return 20.0 * std::log10 (gain); }

/** One effect of the class on slot 0 of its type, with the settings applied before it is prepared. */
template <typename EffectClass>
struct CharacterFixture
{
    CharacterFixture (EffectType type, Settings settings = {}, double sampleRate = 48000.0, int blockSize = 512)
        : rig (type, 0, sampleRate, blockSize)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        effect = rig.template make<EffectClass>();
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int chunk = 0)
    {
        return rig.render (*effect, input, chunk);
    }

    juce::AudioBuffer<float> silence (double seconds, int channels = 2)
    {
        return render (makeSignal (Signal::silence, (int) (seconds * rig.sampleRate()), rig.sampleRate(), 1000.0, 0.5f,
                                   channels));
    }

    /** One of the slot's four display values. */
    float indicator (int index) { return rig.engine().indicators[0].values[(size_t) index].load(); }

    EffectRig rig;
    std::unique_ptr<EffectClass> effect;
};

/** The fixture of one effect type. */
template <typename EffectClass, EffectType type>
struct FixtureOf : CharacterFixture<EffectClass>
{
    explicit FixtureOf (Settings settings = {}, double sampleRate = 48000.0, int blockSize = 512)
        : CharacterFixture<EffectClass> (type, settings, sampleRate, blockSize) {}
};
} // namespace lumvar::test
