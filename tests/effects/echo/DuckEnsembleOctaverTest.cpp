#include "effects/echo/DuckEffect.h"
#include "effects/echo/EnsembleEffect.h"
#include "effects/echo/OctaverEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> constant (float value, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

juce::AudioBuffer<float> sine (double frequency, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

std::unique_ptr<DuckEffect> makeDuck (EffectRig& rig, SidechainInput* sidechain = nullptr)
{
    return rig.make<DuckEffect> (rig.processor.tempo, sidechain);
}
} // namespace

TEST (Duck, BeatModeDucksOnEveryDivisionAndHoldsForTheHoldTime)
{
    EffectRig rig (pid::duck, 2, rate);
    rig.set ("attack", 0.1f);
    rig.set ("release", 10.0f);
    auto& t = rig.processor.tempo;
    t.bpm = 120.0;
    t.playing = false;
    auto duck = makeDuck (rig);
    const auto out = rig.render (*duck, constant (1.0f, 72000));
    // A dip at 0, 24,000 and 48,000: down by the amount (-18 dB) within the 1,441-sample hold.
    for (int beat : { 0, 24000, 48000 })
    {
        EXPECT_NEAR (20.0f * std::log10 (out.getSample (0, beat + 1400)), -18.0f, 0.5f) << beat;
        EXPECT_GT (out.getSample (0, beat + 1441 + 2000), 0.9f) << beat;
    }
    EXPECT_GT (out.getSample (0, 12000), 0.99f);

    rig.set ("amount", 0.0f);
    auto none = makeDuck (rig);
    const auto in = constant (0.5f, 48000);
    EXPECT_EQ (maxAbsDifference (rig.render (*none, in), in), 0.0f);
}

TEST (Duck, TheSideChainDucksWithHysteresisAndWithoutOneNothingHappens)
{
    EffectRig rig (pid::duck, 0, rate);
    rig.set ("source", 1.0f);
    rig.set ("attack", 0.1f);
    const auto in = constant (1.0f, 4800);
    {
        auto duck = makeDuck (rig, nullptr);
        EXPECT_EQ (maxAbsDifference (rig.render (*duck, in), in), 0.0f);
    }
    // -24 dB threshold: a key at -20 dBFS opens the gate; one at -26 dBFS, between the levels, opens nothing.
    for (auto [keyDb, ducks] : { std::pair { -20.0f, true }, { -26.0f, false } })
    {
        std::vector<float> key (4800, std::pow (10.0f, keyDb / 20.0f));
        SidechainInput side;
        side.left = key.data();
        side.right = key.data();
        side.numSamples = 4800;
        auto duck = makeDuck (rig, &side);
        juce::AudioBuffer<float> out (in);
        duck->process (out);
        EXPECT_EQ (out.getSample (0, 4000) < 0.5f, ducks) << keyDb;
    }
}

TEST (Ensemble, ThreeTapsTenMillisecondsLateWithTheirPans)
{
    EffectRig rig (pid::ensemble, 0, rate);
    rig.set ("depth", 0.0f);
    rig.set ("shimmer", 0.0f);
    auto ensemble = rig.make<EnsembleEffect>();
    juce::AudioBuffer<float> click (2, 1024);
    click.clear();
    click.setSample (0, 0, 1.0f);
    click.setSample (1, 0, 1.0f);
    const auto out = rig.render (*ensemble, click);
    const float g = std::pow (3.0f, -0.75f) * juce::MathConstants<float>::sqrt2;
    EXPECT_NEAR (out.getSample (0, 480), g * (1.0f + 0.70710678f), 1e-5f);
    EXPECT_NEAR (out.getSample (1, 480), g * (1.0f + 0.70710678f), 1e-5f);
    EXPECT_EQ (out.getSample (0, 479), 0.0f);
    EXPECT_NEAR (ensemble->getTailSeconds(), 0.0144, 1e-9);

    rig.set ("width", 0.0f);
    auto narrow = rig.make<EnsembleEffect>();
    const auto mono = rig.render (*narrow, sine (300.0, 4800));
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (mono.getSample (0, i), mono.getSample (1, i)) << i;
}

TEST (Octaver, TheSubVoiceHalvesASinesPitchOverTheDrySignal)
{
    EffectRig rig (pid::octaver, 0, rate);
    rig.set ("dry", 0.0f);
    auto octaver = rig.make<OctaverEffect>();
    const auto out = rig.render (*octaver, sine (440.0, 48000));
    const double sub = amplitudeAt (out, 0, 220.0, rate, 9600);
    EXPECT_GT (sub, 0.1);
    EXPECT_GT (sub, 4.0 * amplitudeAt (out, 0, 440.0, rate, 9600));
}

TEST (Octaver, UnisonIntervalIsAFixedDelayAfterReset)
{
    EffectRig rig (pid::octaver, 0, rate);
    for (const char* name : { "sub", "sub2", "up", "dry" })
        rig.set (name, 0.0f);
    rig.set ("voice", 1.0f);
    rig.set ("interval", 0.0f);
    rig.set ("tone", 12000.0f);
    auto octaver = rig.make<OctaverEffect>();
    juce::AudioBuffer<float> click (1, 4096);
    click.clear();
    click.setSample (0, 0, 1.0f);
    const auto out = rig.render (*octaver, click);
    const auto* y = out.getReadPointer (0);
    const int at = (int) (std::max_element (y, y + 4096, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - y);
    EXPECT_NEAR (at, (int) (0.02 * rate) + 2, 2);
}
