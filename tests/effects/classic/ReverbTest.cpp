/*
 * Checks a reverb against numbers worked out beforehand: reported tail, first arrival, decay time,
 * output filtering and level. Settings go into a rig first and the effect is then built from them,
 * so a test changes its input or settings by building anew. Impulses expose delays and decay,
 * noise followed by silence exposes the fall of the tail, and a steady tone exposes the gain of
 * the wet path.
 */
#include "effects/classic/Reverb.h"
#include "support/EffectRig.h"
#include "TailMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 44100.0;

struct ReverbRig
{
    explicit ReverbRig (std::initializer_list<std::pair<const char*, float>> settings) : rig (pid::reverb, 0, rate)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
    }
    // Builds a new Reverb from the rig's present settings. Since render() calls this for its own
    // instance, no ringing carries over from one render to the next.
    std::unique_ptr<Reverb> make() { return rig.make<Reverb>(); }
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& in) { auto r = make(); return rig.render (*r, in); }

    EffectRig rig;
};
} // namespace

TEST (Reverb, TailIsTheLongestLineFallingBy60dBPlusThePreDelay)
{
    struct Case { float size, decay, preDelay, rt60; double tail; };
    // With rt60 at 0 the tail follows size and decay; a positive rt60 takes over and only the
    // pre-delay is added, as in 2.5 s + 50 ms = 2.55 s.
    const Case cases[] = { { 0.55f, 0.55f, 12.0f, 0.0f, 3.04 }, { 1.0f, 1.0f, 200.0f, 0.0f, 44.44 },
                           { 0.3f, 0.2f, 50.0f, 2.5f, 2.55 }, { 1.0f, 1.0f, 0.0f, 30.0f, 30.0 } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (Reverb::tailFor (c.size, c.decay, c.preDelay, c.rt60), c.tail, 0.01) << c.size << ", " << c.decay;
        ReverbRig r ({ { "size", c.size }, { "decay", c.decay }, { "preDelay", c.preDelay }, { "rt60", c.rt60 } });
        EXPECT_NEAR (r.make()->getTailSeconds(), c.tail, 0.01);
    }
}

TEST (Reverb, PreDelayIsExactSilenceUntilTheFirstLineAnswers)
{
    // 50 ms is 2205 samples; then the shortest even line (1384 samples at size 0.55) answers on the left and the
    // shortest odd one (1840) on the right, from a left-only impulse on both sides.
    for (int channels : { 2, 1 })
    {
        ReverbRig r ({ { "preDelay", 50.0f } });
        const auto out = r.render (unitImpulse (8000, channels, false));
        EXPECT_EQ (firstNonZero (out, 0), 2205 + 1384) << channels;
        if (channels == 2)
        {
            EXPECT_EQ (firstNonZero (out, 1), 2205 + 1840);
        }
    }
    // With no pre-delay and size 0, the first arrival is the shortest line alone, with its length
    // of 522.585 samples cut to 522.
    ReverbRig none ({ { "preDelay", 0.0f }, { "size", 0.0f } });
    EXPECT_EQ (firstNonZero (none.render (unitImpulse (4000)), 0), 522);   // 0.5 x 1045.17
}

TEST (Reverb, MeasuredRt60MatchesTheSetting)
{
    // Measured in the 500 Hz and 1 kHz octaves, where the damping low-pass (here at its top) takes nothing off.
    for (float rt60 : { 0.5f, 1.5f, 4.0f })
        for (float size : { 0.2f, 0.55f, 1.0f })
        {
            ReverbRig r ({ { "rt60", rt60 }, { "size", size }, { "damping", 18000.0f }, { "preDelay", 0.0f } });
            // The render is shorter than the longer decays: 2.9 s for an rt60 of 4 s. The decay
            // time therefore has to be extrapolated from the early slope, and 0.6 of the rt60
            // already covers about 36 dB of fall.
            const auto out = r.render (unitImpulse ((int) (rate * (0.6 * rt60 + 0.5))));
            for (double band : { 500.0, 1000.0 })
                EXPECT_NEAR (schroederRt60 (out, rate, band), rt60, 0.15 * rt60) << rt60 << " s at size " << size
                                                                                 << " in " << band << " Hz";
        }
}

TEST (Reverb, DecayModeRingsNoLongerThanItsTailAndFallsEverySecond)
{
    for (float decay : { 0.3f, 0.55f, 1.0f })
    {
        ReverbRig r ({ { "decay", decay }, { "size", 1.0f } });
        const double tail = r.make()->getTailSeconds();
        // Long settings report tails of tens of seconds, so the impulse response is capped at 8 s
        // to bound the render.
        const auto response = r.render (unitImpulse ((int) (rate * std::min (tail, 8.0))));
        EXPECT_LT (schroederRt60 (response, rate), tail) << decay;

        const auto out = r.render (noiseThenSilence ((int) rate / 2, (int) (rate * 4.5)));
        // Counting starts at sample 22050, where the noise stops, so no level includes the driven
        // part.
        const auto levels = rmsPerSecond (out, (int) rate / 2, rate);
        // The loop below would pass without comparing anything if the list were empty, so a wrong
        // count ends the test here.
        ASSERT_EQ (levels.size(), 4u);
        for (size_t k = 1; k < levels.size(); ++k)
            EXPECT_LT (levels[k], levels[k - 1]) << decay << " second " << k;
        EXPECT_EQ (countNonFinite (out), 0);
    }
}

TEST (Reverb, OutputFiltersAndLevelShapeTheWetSignal)
{
    // A steady 200 Hz tone: the 2 kHz high-pass takes about 40 dB off it, a +6 dB level doubles it, the default
    // tone low-pass does nothing to it.
    const auto tone = [] (int channels)
    {
        juce::AudioBuffer<float> b (channels, (int) rate * 2);
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, 0.1f * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * i / rate));
        return b;
    };
    const auto level = [&] (std::initializer_list<std::pair<const char*, float>> s)
    {
        ReverbRig r (s);
        // Measuring starts one second in. With an rt60 of 1 s the build-up has by then settled to
        // within about 60 dB of its steady state.
        return amplitudeAt (r.render (tone (2)), 0, 200.0, rate, (int) rate);
    };
    // The reverb has its own gain at 200 Hz. Dividing by this reference cancels it and leaves just
    // the effect of the one changed setting.
    const double plain = level ({ { "rt60", 1.0f } });
    EXPECT_NEAR (20.0 * std::log10 (level ({ { "rt60", 1.0f }, { "hpf", 2000.0f } }) / plain), -40.0, 1.0);
    EXPECT_NEAR (20.0 * std::log10 (level ({ { "rt60", 1.0f }, { "level", 6.0f } }) / plain), 6.0, 0.01);
    // Here the tone low-pass has its cutoff on the test frequency, where the expected loss is 3
    // dB.
    EXPECT_NEAR (20.0 * std::log10 (level ({ { "rt60", 1.0f }, { "tone", 200.0f } }) / plain), -3.0, 0.1);
    EXPECT_EQ (level ({ { "rt60", 1.0f }, { "level", -30.0f } }) > 0.0, true);
}
