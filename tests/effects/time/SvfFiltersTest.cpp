/*
 * Measures the notch, dual and formant filters mostly as a steady gain at chosen frequencies, and
 * compares it with values worked out from the settings. Where a setting should make the filter do
 * nothing, noise has to come back bit for bit. The formant filter's static functions are also
 * checked on their own, so a wrong table value or morph shows up apart from the filtering. Its
 * style numbers choose the table and the unit of the shift, which is why several tests set the
 * style first.
 */
#include "effects/time/DualFilter.h"
#include "effects/time/FormantFilter.h"
#include "effects/time/NotchFilter.h"
#include "support/SteadyGain.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

/** Moves one channel's frequency apart, as the slot's stereo spread does. */
void spreadChannel (EffectRig& rig, const juce::String& name, int channel, float value)
{
    // Does nothing if the engine returns no stereo pair for the name, which leaves both channels
    // on the shared value.
    if (auto* pair = rig.engine().stereoValues (rig.prefix + name))
        (*pair)[(size_t) channel].store (value);
}
} // namespace

//==============================================================================
TEST (Notch, NullsItsCentreAndLeavesADecadeAwayFlat)
{
    struct Case { float frequency, width; };
    for (const auto& c : { Case { 1000.0f, 1.0f }, Case { 300.0f, 0.05f }, Case { 2000.0f, 4.0f } })
    {
        SCOPED_TRACE (juce::String (c.frequency) + " Hz, width " + juce::String (c.width));
        EffectRig rig (pid::notch, 0, rate);
        rig.set ("freq", c.frequency);
        rig.set ("width", c.width);
        EXPECT_LT (toDb (steadyGain<NotchFilter> (rig, c.frequency)), -60.0);
        // The widest notch, width 4, is left out because it may still attenuate a decade away from
        // its centre.
        if (c.width <= 1.0f)
        {
            for (double away : { c.frequency / 10.0, c.frequency * 10.0 })
                EXPECT_NEAR (toDb (steadyGain<NotchFilter> (rig, away)), 0.0, 0.05) << away;
        }
    }

    // Half depth takes each stage halfway: the centre falls by 12 dB, not to silence.
    EffectRig rig (pid::notch, 0, rate);
    rig.set ("depth", 0.5f);
    // Two stages at a gain of 0.5 each give 0.25, which is -12.04 dB.
    EXPECT_NEAR (toDb (steadyGain<NotchFilter> (rig, 1000.0)), -12.04, 0.1);
}

TEST (Notch, DepthZeroIsTheInputAndEachChannelFollowsItsOwnFrequency)
{
    {
        EffectRig rig (pid::notch, 0, rate);
        rig.set ("depth", 0.0f);
        auto notch = rig.make<NotchFilter>();
        const auto in = makeSignal (Signal::noise, 4096, rate);
        EXPECT_EQ (maxAbsDifference (rig.render (*notch, in), in), 0.0f);
    }

    EffectRig rig (pid::notch, 0, rate);
    auto notch = rig.make<NotchFilter>();
    // Channel 0 stays at the default 1 kHz, so a 2 kHz tone must vanish on the right and keep more
    // than half its level on the left.
    spreadChannel (rig, "freq", 1, 2000.0f);
    notch->reset();
    const auto out = rig.render (*notch, makeSignal (Signal::sine, 48000, rate, 2000.0, 0.25f));
    // Reading from sample 24000 skips the first half second, while the filter settles. The limit
    // is a thousandth of the input amplitude, or -60 dB.
    EXPECT_LT (amplitudeAt (out, 1, 2000.0, rate, 24000), 0.25 * 1e-3);
    EXPECT_GT (amplitudeAt (out, 0, 2000.0, rate, 24000), 0.25 * 0.5);

    // A mono buffer runs channel 0 alone.
    auto mono = rig.make<NotchFilter>();
    // Channel 1 is still set to 2 kHz here, so a null at 1 kHz shows that the mono path uses
    // channel 0's frequency.
    const auto one = rig.render (*mono, makeSignal (Signal::sine, 48000, rate, 1000.0, 0.25f, 1));
    EXPECT_LT (amplitudeAt (one, 0, 1000.0, rate, 24000), 0.25 * 1e-3);
}

//==============================================================================
TEST (DualFilter, TwoPeaksSitHalfTheSpacingEitherSideAtUnityGain)
{
    {
        // Both on the frequency: the gain keeps the sum at unity.
        EffectRig rig (pid::dualfilter, 0, rate);
        rig.set ("spacing", 0.0f);
        EXPECT_NEAR (steadyGain<DualFilter> (rig, 1000.0), 1.0, 1e-3);
    }

    EffectRig rig (pid::dualfilter, 0, rate);
    // Two octaves of spacing put the peaks one octave below and one above 1 kHz, at 500 and 2000
    // Hz.
    rig.set ("spacing", 2.0f);
    rig.set ("resonance", 0.5f);
    for (double peak : { 500.0, 2000.0 })
        EXPECT_NEAR (steadyGain<DualFilter> (rig, peak), 1.0, 0.08) << peak;
    EXPECT_LT (steadyGain<DualFilter> (rig, 1000.0), 0.25);
    EXPECT_LT (steadyGain<DualFilter> (rig, 8000.0), 0.1);
}

TEST (DualFilter, BandPassesBetweenItsEdgesAndResonatesAtThem)
{
    // At 1 kHz and 1.5 octaves the band's edges lie where 1 kHz divides 20 Hz to 20 kHz: about 406 and 3247 Hz.
    const double upper = 20.0 * std::pow (1000.0 / 20.0, 1.0 + 3.0 / 9.965784), lower = upper / 8.0;
    // The edges are three octaves apart, a factor of 8, but not centred on 1 kHz: about 1.3
    // octaves lie below it and 1.7 above. The edge gain is linear: 0.707 is 3 dB down, the steeper
    // slope squares that to 0.5, and full resonance lifts the edge to 16, about 24 dB.
    struct Case { float resonance, slope; double edgeGain; };
    for (const auto& c : { Case { 0.0f, 0.0f, 0.707 }, Case { 0.0f, 1.0f, 0.5 }, Case { 1.0f, 0.0f, 16.0 } })
    {
        SCOPED_TRACE (juce::String ("resonance ") + juce::String (c.resonance) + ", slope " + juce::String (c.slope));
        EffectRig rig (pid::dualfilter, 0, rate);
        rig.set ("style", 1.0f);
        rig.set ("resonance", c.resonance);
        rig.set ("slope", c.slope);
        if (c.resonance == 0.0f)
        {
            // The middle of the band is the geometric mean of the edges, about 1148 Hz. It is
            // checked without resonance only, since resonance changes the level inside the band
            // too.
            EXPECT_NEAR (toDb (steadyGain<DualFilter> (rig, std::sqrt (upper * lower))), 0.0, 0.6);
        }
        // Dividing by the expected gain makes the tolerance a relative 6%, the same for a gain of
        // 0.5 as for 16.
        for (double edge : { lower, upper })
            EXPECT_NEAR (steadyGain<DualFilter> (rig, edge) / c.edgeGain, 1.0, 0.06) << edge;
        // This is three octaves below the lower edge, where 12 dB per octave gives -36 dB and 24
        // dB per octave gives -72 dB.
        const double below = toDb (steadyGain<DualFilter> (rig, lower / 8.0));
        EXPECT_NEAR (below, c.slope > 0.5f ? -72.0 : -36.0, 3.0);
    }
}

//==============================================================================
TEST (Formant, TablesMorphBetweenTheirRows)
{
    // A row holds three formant frequencies in Hz, then their three gains converted from dB to
    // linear, then three more values.
    const auto a = FormantFilter::vowelAt (0.0f);
    const float rowA[] = { 800, 1150, 2900, 1.0f, std::pow (10.0f, -6.0f / 20), std::pow (10.0f, -32.0f / 20), 80, 90, 120 };
    for (size_t i = 0; i < 9; ++i)
        EXPECT_FLOAT_EQ (a[i], rowA[i]) << i;
    const auto u = FormantFilter::vowelAt (4.0f);
    EXPECT_FLOAT_EQ (u[0], 350.0f);
    EXPECT_FLOAT_EQ (u[5], std::pow (10.0f, -32.0f / 20));
    // A position past the last vowel, 4, is held at that vowel.
    EXPECT_EQ (FormantFilter::vowelAt (9.0f), u);
    const auto half = FormantFilter::vowelAt (0.5f);   // halfway from "a" to "e"
    // Frequencies morph geometrically, to about 565.7 Hz here; a linear morph would give 600 Hz.
    EXPECT_NEAR (half[0], std::sqrt (800.0f * 400.0f), 0.05f);
    EXPECT_NEAR (half[4], std::pow (10.0f, -15.0f / 20), 1e-6f);
    EXPECT_FLOAT_EQ (half[6], 70.0f);

    const auto first = FormantFilter::fourFormantsAt (0.0f);
    const auto last = FormantFilter::fourFormantsAt (4.0f);
    EXPECT_EQ (first, (std::array<float, 4> { 281, 1799, 2921, 3583 }));
    EXPECT_EQ (last, (std::array<float, 4> { 360, 1541, 2341, 3401 }));
    // Its rows lie at half steps: 0.5 is row 1, 0.25 halfway between rows 0 and 1.
    EXPECT_EQ (FormantFilter::fourFormantsAt (0.5f), (std::array<float, 4> { 360, 2238, 2883, 3463 }));
    // Geometric again: about 2006.5 Hz, where a linear morph would give 2018.5 Hz, far outside the
    // tolerance.
    EXPECT_NEAR (FormantFilter::fourFormantsAt (0.25f)[1], std::sqrt (1799.0f * 2238.0f), 0.1f);
}

TEST (Formant, QAndGainFollowTheResonance)
{
    // These are the Q values at resonance 0.5, for style 1 and style 2. Resonance 0 scales them by
    // 0.22 and resonance 1 by 2.5, so the first formant of style 1 falls from 5 to 1.1 and the
    // last of style 2 rises from 20 to 50.
    const float fourA[] = { 5, 16, 45, 80 }, other[] = { 3.7f, 7.9f, 12, 20 };
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR (FormantFilter::formantQ (1, i, 0.5f), fourA[i], 1e-5f);
        EXPECT_NEAR (FormantFilter::formantQ (2, i, 0.5f), other[i], 1e-5f);
        EXPECT_NEAR (FormantFilter::formantQ (1, i, 0.0f), 0.22f * fourA[i], 1e-4f);
        EXPECT_NEAR (FormantFilter::formantQ (2, i, 1.0f), 2.5f * other[i], 1e-4f);
    }
    // A formant index beyond the last, 3, uses the last one.
    EXPECT_EQ (FormantFilter::formantQ (1, 7, 0.5f), FormantFilter::formantQ (1, 3, 0.5f));

    EXPECT_NEAR (FormantFilter::resonanceGain (1, 0.5f), std::pow (10.0f, 6.0f / 20), 1e-5f);
    EXPECT_NEAR (FormantFilter::resonanceGain (1, 0.0f), std::pow (10.0f, 1.0f / 20), 1e-5f);
    // Has to be exactly zero, not merely small: the style 2 test below expects its input back bit
    // for bit at this resonance.
    EXPECT_EQ (FormantFilter::resonanceGain (2, 0.0f), 0.0f);
    // In style 2 the gain is the difference of two levels, here 11.22 - 0.63, about 10.59.
    EXPECT_NEAR (FormantFilter::resonanceGain (2, 1.0f), std::pow (10.0f, 21.0f / 20) - std::pow (10.0f, -0.2f), 1e-4f);
    EXPECT_NEAR (FormantFilter::resonanceGain (2, 0.5f), std::pow (10.0f, 12.5f / 20) - std::pow (10.0f, -0.05f), 1e-4f);
}

TEST (Formant, FourBAtResonanceZeroIsTheInput)
{
    EffectRig rig (pid::formant, 0, rate);
    rig.set ("style", 2.0f);
    rig.set ("resonance", 0.0f);
    // A position between two vowels, so the pass-through must also hold while the formants are
    // being morphed.
    rig.set ("vowel", 2.3f);
    auto formant = rig.make<FormantFilter>();
    const auto in = makeSignal (Signal::noise, 8192, rate);
    EXPECT_EQ (maxAbsDifference (rig.render (*formant, in), in), 0.0f);
}

TEST (Formant, SungVowelsPutTheirFirstFormantAtTwiceItsLevel)
{
    struct Case { float vowel; double f1, off; };
    // Each vowel is also measured at the other's first formant, so a fixed peak that ignored the
    // vowel would fail.
    for (const auto& c : { Case { 0.0f, 800.0, 250.0 }, Case { 2.0f, 250.0, 800.0 } })
    {
        EffectRig rig (pid::formant, 0, rate);
        rig.set ("vowel", c.vowel);
        EXPECT_NEAR (steadyGain<FormantFilter> (rig, c.f1), 2.0, 0.15) << c.vowel;
        EXPECT_LT (steadyGain<FormantFilter> (rig, c.off), 0.5) << c.vowel;
    }
    // An octave up moves the formants with it.
    EffectRig rig (pid::formant, 0, rate);
    // Twelve semitones double the frequency, taking the first formant from 800 to 1600 Hz.
    rig.set ("shift", 12.0f);
    EXPECT_NEAR (steadyGain<FormantFilter> (rig, 1600.0), 2.0, 0.15);
}

TEST (Formant, AStyleSwitchStartsTheShiftInTheNewUnit)
{
    // 500 Hz of shift read as semitones would put every formant at the top of the range for the whole glide.
    EffectRig rig (pid::formant, 0, rate);
    rig.set ("style", 1.0f);
    rig.set ("shiftHz", 500.0f);
    auto formant = rig.make<FormantFilter>();
    // Renders 100 ms in the Hz style first, so the effect really holds a 500 Hz shift when the
    // style changes.
    rig.render (*formant, makeSignal (Signal::noise, 4800, rate));
    rig.set ("style", 0.0f);

    const auto sine = makeSignal (Signal::sine, 1440, rate, 800.0, 0.25f);   // the 30 ms of the glide
    const auto switched = rig.render (*formant, sine, 128);
    // Created after the switch, this instance has never run with the shift in Hz and serves as the
    // reference.
    auto fresh = rig.make<FormantFilter>();
    const auto expected = rig.render (*fresh, sine, 128);
    // Measured from 10 ms on, which is still inside the glide; a check after it would miss a wrong
    // start. The remaining 960 samples hold 16 whole cycles of 800 Hz.
    EXPECT_NEAR (amplitudeAt (switched, 0, 800.0, rate, 480), amplitudeAt (expected, 0, 800.0, rate, 480), 0.05);
    // Two silent outputs would also agree, so the tone must come out above its input amplitude of
    // 0.25.
    EXPECT_GT (amplitudeAt (switched, 0, 800.0, rate, 480), 0.3);
}

TEST (Formant, AFormantShiftedTo30HzOrBelowFallsSilent)
{
    // "Four A" at vowel 0 has its first formant at 281 Hz: 250 Hz down it still sounds at 31 Hz, 260 Hz down it is off.
    struct Case { float shiftHz; bool sounds; };
    for (const auto& c : { Case { -250.0f, true }, Case { -260.0f, false } })
    {
        EffectRig rig (pid::formant, 0, rate);
        rig.set ("style", 1.0f);
        rig.set ("shiftHz", c.shiftHz);
        // The gain is measured where the shift puts the first formant, at 31 Hz and at 21 Hz, on
        // either side of the 30 Hz limit.
        const double gain = steadyGain<FormantFilter> (rig, 281.0 + c.shiftHz, 0, 2, 0.25f, 2.0);
        if (c.sounds)
            EXPECT_GT (gain, 1.0) << c.shiftHz;
        else
            EXPECT_LT (gain, 0.05) << c.shiftHz;
    }
}
