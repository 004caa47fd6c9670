/*
 * Checks the tone equaliser in two ways: as coefficient sets evaluated on the unit circle, and as
 * audio rendered through the effect and measured after the first half second. sectionDb turns one
 * section into decibels and toneDb adds the three tone sections, so a design can be tested without
 * rendering; renderedDb then ties the real signal path to the same numbers. The cuts are measured
 * through rendered tones alone. Bit-exact comparisons cover what must stay untouched, such as
 * neutral settings and a third channel.
 */
#include "effects/character/ToneEqEffect.h"
#include "CharacterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using ToneEqFixture = FixtureOf<ToneEqEffect, pid::toneeq>;
constexpr double fs = 48000.0;

/** The rendered gain in dB of a steady tone through the effect at the settings. */
double renderedDb (Settings settings, double hz)
{
    ToneEqFixture f (settings);
    const auto input = makeSignal (Signal::sine, 48000, fs, hz, 0.25f);
    const auto out = f.render (input);
    return toDb (amplitudeAt (out, 0, hz, fs, 24000) / amplitudeAt (input, 0, hz, fs, 24000));
}

// The coefficients are three numerator terms, then two denominator terms after an implied 1. Here
// z stands for one sample of delay, so 0 Hz gives z = 1 and a gain of (c0 + c1 + c2) / (1 + c3 +
// c4).
double sectionDb (const ToneEqEffect::SectionCoefficients& c, double hz)
{
    const auto z = std::polar (1.0, -juce::MathConstants<double>::twoPi * hz / fs);
    const auto h = ((double) c[0] + (double) c[1] * z + (double) c[2] * z * z) / (1.0 + (double) c[3] * z + (double) c[4] * z * z);
    return toDb (std::abs (h));
}

double toneDb (const ToneEqEffect::Design& d, double hz)
{
    return sectionDb (d.lowShelf, hz) + sectionDb (d.highShelf, hz) + sectionDb (d.bell, hz);
}
} // namespace

TEST (ToneEqEffect, NeutralSettingsAreBitExact)
{
    const auto input = makeSignal (Signal::noise, 8192, fs, 0.0, 0.9f);
    // Besides the defaults, some values sit just off neutral: cuts at 20.4 Hz and 19999 Hz and a
    // tone of 0.1. They must still leave the samples alone, and even a nearly flat filter would
    // change the last bits.
    for (Settings s : { Settings {}, Settings { { "mode", 1.0f }, { "lowCut", 20.4f }, { "highCut", 19999.0f }, { "tone", 0.1f } },
                        Settings { { "lowHard", 1.0f }, { "highHard", 1.0f }, { "tone", -0.1f } } })
    {
        ToneEqFixture f (s);
        const auto out = f.render (input);
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < input.getNumSamples(); ++i)
                worst = std::max (worst, std::abs (out.getSample (ch, i) - input.getSample (ch, i)));
        EXPECT_EQ (worst, 0.0f);
    }
}

TEST (ToneEqEffect, TiltAndMidReachTheirGainsWithASquareLawTaper)
{
    struct Case { float tone; bool mid; double hz; double db; double tolerance; };
    // The taper keeps the sign and squares the size, so 6 gives 6 * 6 / 12 = 3 dB. At 811 Hz the
    // Mid shelves still take about 0.9 dB off the bell's 12.4 dB.
    const Case cases[] = {
        { 12.0f, false, 20.0, -12.0, 0.3 },    { 12.0f, false, 20000.0, 12.0, 0.3 },
        { -12.0f, false, 20.0, 12.0, 0.3 },    { 6.0f, false, 20000.0, 3.0, 0.1 },
        { 12.0f, true, 811.0, 12.4 - 0.9, 0.6 }, { 12.0f, true, 10.0, -12.0, 0.4 }, { 12.0f, true, 22000.0, -12.0, 0.8 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.tone) + (c.mid ? " mid " : " tilt ") + juce::String (c.hz));
        const auto d = ToneEqEffect::design (fs, c.tone, c.mid, 20.0f, false, 20000.0f, false);
        EXPECT_TRUE (d.toneOn);
        EXPECT_NEAR (toneDb (d, c.hz), c.db, c.tolerance);
    }

    // The bell alone carries 12.4 dB in Mid; Tilt leaves it flat.
    EXPECT_NEAR (sectionDb (ToneEqEffect::design (fs, 12.0f, true, 20.0f, false, 20000.0f, false).bell, 811.0), 12.4, 1.0e-3);
    EXPECT_NEAR (sectionDb (ToneEqEffect::design (fs, 12.0f, false, 20.0f, false, 20000.0f, false).bell, 811.0), 0.0, 1.0e-6);
    // By the square law a tone of 0.1 would ask for less than 0.001 dB, so the sections stay off.
    EXPECT_FALSE (ToneEqEffect::design (fs, 0.1f, false, 20.0f, false, 20000.0f, false).toneOn);

    // The rendered effect follows its design.
    EXPECT_NEAR (renderedDb ({ { "tone", 12.0f } }, 5000.0),
                 toneDb (ToneEqEffect::design (fs, 12.0f, false, 20.0f, false, 20000.0f, false), 5000.0), 0.02);
    EXPECT_NEAR (renderedDb ({ { "tone", 12.0f }, { "mode", 1.0f } }, 811.0),
                 toneDb (ToneEqEffect::design (fs, 12.0f, true, 20.0f, false, 20000.0f, false), 811.0), 0.02);
}

TEST (ToneEqEffect, CutsFallAtTheirSlopesAndTheHardLowCutResonates)
{
    // Gentle cuts: 6 dB per octave well past the corner; the hard low cut peaks by Q 2.28 at its corner and falls
    // at 12 dB per octave; the hard high cut is two Butterworth sections, -6 dB at the corner and 24 dB per octave.
    const double lowGentle = renderedDb ({ { "lowCut", 1000.0f } }, 62.5) - renderedDb ({ { "lowCut", 1000.0f } }, 125.0);
    // A first-order cut gives -24.1 dB at 1/16 of its corner and -18.1 dB at 1/8, a step of 5.97
    // dB. Closer to the corner the slope would still be shallower.
    EXPECT_NEAR (lowGentle, -6.0, 0.3);
    EXPECT_NEAR (renderedDb ({ { "lowCut", 1000.0f }, { "lowHard", 1.0f } }, 1000.0), 20.0 * std::log10 (2.28), 0.15);
    const double lowHard = renderedDb ({ { "lowCut", 1000.0f }, { "lowHard", 1.0f } }, 125.0)
                           - renderedDb ({ { "lowCut", 1000.0f }, { "lowHard", 1.0f } }, 250.0);
    EXPECT_NEAR (lowHard, -12.0, 0.5);
    EXPECT_NEAR (renderedDb ({ { "highCut", 2000.0f }, { "highHard", 1.0f } }, 2000.0), -6.0, 0.2);
    const double highHard = renderedDb ({ { "highCut", 1000.0f }, { "highHard", 1.0f } }, 4000.0)
                            - renderedDb ({ { "highCut", 1000.0f }, { "highHard", 1.0f } }, 2000.0);
    EXPECT_NEAR (highHard, -24.0, 2.0);
    const double highGentle = renderedDb ({ { "highCut", 500.0f } }, 4000.0) - renderedDb ({ { "highCut", 500.0f } }, 2000.0);
    EXPECT_NEAR (highGentle, -6.0, 0.8);
}

TEST (ToneEqEffect, OnlyTheFirstTwoChannelsAreFiltered)
{
    ToneEqFixture f ({ { "tone", 9.0f }, { "lowCut", 300.0f }, { "highCut", 3000.0f }, { "highHard", 1.0f } });
    juce::AudioBuffer<float> three (3, 512), mono (1, 512);
    for (int ch = 0; ch < 3; ++ch)
        for (int i = 0; i < 512; ++i)
            three.setSample (ch, i, 0.3f * std::sin (0.07f * (float) i));
    mono.copyFrom (0, 0, three, 0, 0, 512);
    // process works in place, so the comparison needs a copy taken beforehand.
    const auto before = three;
    f.effect->process (three);
    // A second instance starts with its own filter state; reusing the first would carry the
    // history of the three-channel run into the mono one.
    auto other = f.rig.make<ToneEqEffect>();
    other->process (mono);
    for (int i = 0; i < 512; ++i)
    {
        ASSERT_EQ (three.getSample (2, i), before.getSample (2, i));
        ASSERT_EQ (three.getSample (0, i), mono.getSample (0, i));
    }
}
