/*
 * Feeds seeded noise or sine tones through a stutter effect and compares the output with samples
 * taken from the input or from an earlier stretch of the output. A rig sets up a playing host
 * clock, applies parameters and builds the effect; its render method then processes a copy of the
 * input in sub-blocks, moving the host position forward as it goes. That position carries over
 * from one render to the next, so a test that renders twice continues the same song. Parameters or
 * bypass are changed between renders to test the transitions.
 */
#include "effects/classic/Stutter.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Values run from -0.5 up to just under 0.5. One generator fills channel 0 and then channel 1, so
// the channels differ and a swap would show, while the same seed and size give the same buffer
// again.
juce::AudioBuffer<float> noise (int numSamples, int seed, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

/** A stutter on a host that plays from beat 0; each sub-block is stamped with its first sample's position. */
struct StutterRig
{
    // The clock is set to playing with a valid position and the parameters are applied before the
    // effect is built, so it sees them from its first block. A name that the rig refuses fails the
    // test and is printed.
    StutterRig (std::initializer_list<std::pair<const char*, float>> settings, double bpm = 120.0, double rate = 48000.0)
        : rig (pid::stutter, 3, rate)
    {
        tempo.bpm = bpm;
        tempo.playing = true;
        tempo.ppqValid = true;
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        stutter = rig.make<Stutter> (tempo);
    }

    // Works on a copy, so the input stays available for comparison. The size callback must return
    // at least 1: at 0 the start would not move and the loop would not end.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, const std::function<int()>& nextSize)
    {
        juce::AudioBuffer<float> out (input);
        for (int start = 0; start < out.getNumSamples();)
        {
            // The last sub-block is cut to what is left, so a fixed size of 512 also works for
            // lengths that are no multiple of it.
            const int n = juce::jmin (nextSize(), out.getNumSamples() - start);
            // Samples are turned into beats counted from the rig's first render. At 120 BPM and 48
            // kHz a beat is 24000 samples, so a sub-block starting at sample 6000 is stamped 0.25.
            tempo.ppq = (played + start) * tempo.bpm.load() / (60.0 * rig.sampleRate());
            // The view points into the output's own memory from the start offset, so processing it
            // in place writes the result straight into the returned buffer.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
            stutter->process (view);
            start += n;
        }
        // Added once the loop is done, because the positions inside it already include the start
        // offset.
        played += out.getNumSamples();
        return out;
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input) { return render (input, [] { return 512; }); }

    EffectRig rig;
    // Declared before the effect, and therefore destroyed after it.
    TempoProvider tempo;
    std::unique_ptr<Stutter> stutter;
    int played = 0;
};
} // namespace

// Four slices are rendered: one is captured while it passes through, then three repeats follow.
// The first repeat is checked against the input, and the later ones against the first, including
// its fades.
TEST (Stutter, RepeatsAreIdenticalCopiesOfTheCapturedSliceAtTheSlicePeriod)
{
    // Slice and fade are in samples. A quarter beat at 120 BPM is 0.125 s, or 6000 samples at 48
    // kHz, with a 2.5 ms fade of 120. A 1/256 note at 44.1 kHz is 344.5 samples, rounded to 345;
    // its fade is 86, a quarter of the slice, where 2.5 ms would give 110. Four beats at 20 BPM
    // would take 576000 samples, but the slice ends at 192000, which is 4 s.
    struct Case { const char* name; double rate, bpm; float division; int slice, fade; };
    const Case cases[] = {
        { "1/16 at 120 BPM", 48000.0, 120.0, 2.0f, 6000, 120 },
        { "1/256 at 120 BPM", 44100.0, 120.0, 18.0f, 345, 86 },
        { "1/1 at 20 BPM, cut to the record", 48000.0, 20.0, 13.0f, 192000, 120 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        StutterRig s ({ { "repeat", 1.0f }, { "division", c.division } }, c.bpm, c.rate);
        const auto in = noise (4 * c.slice, 20);
        const auto out = s.render (in);
        EXPECT_NEAR (s.stutter->getTailSeconds(), 1000000.0, 1.0);   // no fade: endless while repeating
        for (int ch = 0; ch < 2; ++ch)
        {
            // The capture passes the input, fading out over the slice's last fade length.
            for (int i = 0; i < c.slice - c.fade; ++i)
                ASSERT_EQ (out.getSample (ch, i), in.getSample (ch, i)) << i;
            for (int p = 0; p < c.slice; ++p)
            {
                const float first = out.getSample (ch, c.slice + p);
                // Both ends are included because the gain is still 1 there. Outside this range the
                // repeat is scaled by its fades, so an exact match with the input is not expected.
                if (p >= c.fade && p <= c.slice - c.fade)
                {
                    ASSERT_EQ (first, in.getSample (ch, p)) << p;
                }
                ASSERT_EQ (out.getSample (ch, 2 * c.slice + p), first) << p;
                ASSERT_EQ (out.getSample (ch, 3 * c.slice + p), first) << p;
            }
            // The repeat's own fades are linear over the fade length.
            EXPECT_FLOAT_EQ (out.getSample (ch, c.slice + c.fade / 2),
                             in.getSample (ch, c.fade / 2) * (float) (c.fade / 2) / (float) c.fade);
        }
    }
}

// Five slices of input give the captured slice and four repeats. The comparisons leave out 120
// samples at each end of a repeat, where the fades act, and some step by 13 to keep the number of
// checks down.
TEST (Stutter, PitchFadeAndGateShapeEachRepeat)
{
    constexpr int slice = 6000;
    const auto in = noise (5 * slice, 21);
    {
        SCOPED_TRACE ("pitch 12: speeds 2, 4, then 8 at most");
        StutterRig s ({ { "repeat", 1.0f }, { "pitch", 12.0f } });
        const auto out = s.render (in);
        const int speeds[] = { 2, 4, 8, 8 };
        // The read position wraps inside the slice when a faster repeat runs past its end. In
        // repeat 2, at speed 4, output sample 1600 reads position 6400, which wraps to 400.
        for (int k = 1; k <= 4; ++k)
            for (int p = 120; p < slice - 120; p += 13)
                ASSERT_EQ (out.getSample (0, k * slice + p), in.getSample (0, (p * speeds[k - 1]) % slice)) << k << " " << p;
    }
    {
        SCOPED_TRACE ("fade 0.5: repeat k at 0.5^k, the tail 10.97 slices");
        StutterRig s ({ { "repeat", 1.0f }, { "fade", 0.5f } });
        const auto out = s.render (in);
        for (int k = 1; k <= 4; ++k)
            for (int p = 120; p < slice - 120; p += 13)
                ASSERT_FLOAT_EQ (out.getSample (1, k * slice + p), in.getSample (1, p) * std::pow (0.5f, (float) k)) << k;
        // The tail counts the captured slice plus the repeats needed to fall to 0.001, or -60 dB:
        // log(0.001) / log(0.5) is 9.97, plus 1, times 0.125 s gives about 1.37 s. Four repeats
        // have already sounded here, and the figure is still the full length.
        EXPECT_NEAR (s.stutter->getTailSeconds(), 0.125 * (std::log (0.001) / std::log (0.5) + 1.0), 1.0e-6);
    }
    {
        SCOPED_TRACE ("gate 0.05: 300 sounding samples of each repeat");
        StutterRig s ({ { "repeat", 1.0f }, { "gate", 0.05f } });
        const auto out = s.render (in);
        for (int k = 1; k <= 4; ++k)
        {
            // The gate keeps 0.05 of 6000 samples, which is 300. The window from 120 to 180 lies
            // past the fade-in and ends 120 samples before the gate closes; from sample 300 on,
            // the repeat must be exactly zero.
            EXPECT_GT (out.getMagnitude (0, k * slice + 120, 60), 0.05f);
            EXPECT_EQ (out.getMagnitude (0, k * slice + 300, slice - 300), 0.0f);
        }
    }
    {
        SCOPED_TRACE ("reverse: the slice backwards");
        StutterRig s ({ { "repeat", 1.0f }, { "reverse", 1.0f } });
        const auto out = s.render (in);
        for (int p = 120; p < slice - 120; ++p)
            ASSERT_EQ (out.getSample (0, slice + p), in.getSample (0, slice - 1 - p)) << p;
    }
}

// Both ways of ending the effect must give the same short crossfade, after which the output equals
// the input bit for bit and no tail is left.
TEST (Stutter, TriggerOffOrBypassFadesBackToTheInputWithinTheFadeLength)
{
    constexpr int slice = 6000, fade = 120;
    for (bool bypass : { false, true })
    {
        SCOPED_TRACE (bypass ? "bypassed" : "trigger off");
        StutterRig s ({ { "repeat", 1.0f } });
        // 13000 samples stop the render 1000 samples into the second repeat, far from that
        // repeat's own fades, so the crossfade under test is the one gain change in play.
        const auto repeating = s.render (noise (2 * slice + 1000, 22));
        EXPECT_GT (s.stutter->getTailSeconds(), 0.0);
        if (bypass)
            s.stutter->setBypassed (true);
        else
            s.rig.set ("repeat", 0.0f);
        // A different seed from the repeating part, so leftover loop sound cannot pass for the new
        // input.
        const auto in = noise (slice, 23);
        const auto out = s.render (in);
        // A linear fade from the repeat (what sounded a slice earlier) to the input.
        for (int i = 0; i < fade; ++i)
        {
            // Had the repeat gone on, sample i would have played slice position 1000 + i, which
            // last sounded in the first repeat at output sample 7000 + i. The weight of this sound
            // is 1 at i = 0, one half at 60 and 1/120 at 119.
            const float wet = repeating.getSample (0, slice + 1000 + i), dry = in.getSample (0, i);
            ASSERT_NEAR (out.getSample (0, i), dry + (wet - dry) * (1.0f - (float) i / fade), 1.0e-6f) << i;
        }
        for (int i = fade; i < slice; ++i)
            ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;
        EXPECT_EQ (s.stutter->getTailSeconds(), 0.0);
    }
}

TEST (Stutter, EveryBarLineCapturesAFreshSlice)
{
    // "every" "1/1" (row 13, choice 14) with four beats to the bar: a new capture every 96000 samples at 120 BPM.
    constexpr int slice = 6000, bar = 96000;
    StutterRig s ({ { "repeat", 1.0f }, { "every", 14.0f } });
    // Two bars and three slices, 210000 samples, is just enough for the third bar's capture and
    // its two checked repeats.
    const auto in = noise (2 * bar + 3 * slice, 24);
    const auto out = s.render (in);
    // Two repeats are compared in each of three bars. If an old slice were kept past a bar line,
    // the second and third bars would fail, as the noise there differs.
    for (int b = 0; b < 3; ++b)
        for (int p = 120; p < slice - 120; ++p)
        {
            ASSERT_EQ (out.getSample (0, b * bar + slice + p), in.getSample (0, b * bar + p)) << b << " " << p;
            ASSERT_EQ (out.getSample (0, b * bar + 2 * slice + p), in.getSample (0, b * bar + p)) << b << " " << p;
        }
}

TEST (Stutter, FreeModeLoopsOnePeriodOfItsFrequency)
{
    // 90 Hz at 44.1 kHz: 490 samples, taken half a period after the start. The parameter holds 90 Hz to within
    // its float mapping, so the period drifts by a hair from cycle to cycle.
    StutterRig s ({ { "repeat", 1.0f }, { "free", 1.0f }, { "freq", 90.0f } }, 120.0, 44100.0);
    const auto in = noise (20000, 25);
    const auto out = s.render (in);
    EXPECT_NEAR (s.stutter->getTailSeconds(), 1000000.0, 1.0);
    for (int ch = 0; ch < 2; ++ch)
    {
        // From 735 on, the output must repeat itself one period later. The tolerance takes up the
        // small drift of the period, which rules out an exact comparison.
        for (int t = 735; t < 20000 - 490; ++t)
            ASSERT_NEAR (out.getSample (ch, t + 490), out.getSample (ch, t), 1.0e-3f) << t;
        for (int t = 0; t < 490; ++t)   // the period recorded from 245 samples on, again from 735
            ASSERT_NEAR (out.getSample (ch, 735 + t), out.getSample (ch, 245 + t), 1.0e-3f) << t;
    }

    // Trigger off: back to the dry input over the 2.5 ms fade (110 samples).
    s.rig.set ("repeat", 0.0f);
    const auto dry = noise (2000, 26);
    const auto after = s.render (dry);
    for (int i = 0; i < 110; ++i)
    {
        // The render stopped at sample 20000, so the sample the loop would have played next is the
        // one a period of 490 before it.
        const float wet = out.getSample (0, 20000 - 490 + i);   // the loop a period earlier
        ASSERT_NEAR (after.getSample (0, i), dry.getSample (0, i) + (wet - dry.getSample (0, i)) * (1.0f - i / 110.0f),
                     2.0e-3f) << i;
    }
    for (int i = 110; i < 2000; ++i)
        ASSERT_EQ (after.getSample (0, i), dry.getSample (0, i)) << i;
    EXPECT_EQ (s.stutter->getTailSeconds(), 0.0);
}

TEST (Stutter, FreeModeRecordsTheInputHighPassedAtItsFrequency)
{
    // Until the loop first wraps at 1.5 periods (720 samples at 100 Hz) the output is what is recorded: a tone far
    // above the corner passes, one far below it is stopped.
    struct Case { double frequency; float lowest, highest; };
    const Case cases[] = { { 4000.0, 0.9f, 1.1f }, { 5.0, 0.0f, 0.01f } };
    for (const auto& c : cases)
    {
        StutterRig s ({ { "repeat", 0.0f }, { "free", 1.0f }, { "freq", 100.0f } });
        // One second holds a whole number of cycles of both tones, so the second render joins the
        // first without a jump that would disturb the settled filter.
        juce::AudioBuffer<float> in (2, 48000);
        for (int i = 0; i < in.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
                in.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * c.frequency * i / 48000.0));
        // The filter runs while idle, so it has settled when the loop starts.
        s.render (in);
        s.rig.set ("repeat", 1.0f);
        const auto out = s.render (in);
        // The peaks are taken over the first 700 samples, inside the 720 before the loop wraps, so
        // the ratio measures the filter and not the loop.
        const float gain = out.getMagnitude (0, 0, 700) / in.getMagnitude (0, 0, 700);
        EXPECT_GE (gain, c.lowest) << c.frequency;
        EXPECT_LE (gain, c.highest) << c.frequency;
    }
}

// Both rigs get the same input and settings, one in blocks of 512 and the other in random sizes.
// Captures and repeats therefore have to start at the exact sample, wherever the block edges fall.
TEST (Stutter, RandomSubBlocksGiveTheOutputOfWholeBlocksWhileTheHostPlays)
{
    const std::vector<std::pair<const char*, float>> settings[] = {
        { { "repeat", 1.0f }, { "every", 9.0f }, { "pitch", 3.0f }, { "reverse", 1.0f }, { "fade", 0.2f }, { "gate", 0.6f } },
        { { "repeat", 1.0f }, { "every", 6.0f }, { "free", 1.0f }, { "freq", 230.0f } },
    };
    const auto in = noise (96000, 27);
    for (const auto& setting : settings)
    {
        StutterRig whole ({}), pieces ({});
        for (const auto& [name, value] : setting)
            whole.rig.set (name, value), pieces.rig.set (name, value);
        const auto expected = whole.render (in);
        // Guards against an empty pass: if the effect left the input alone, the two renders would
        // match trivially.
        EXPECT_GT (maxAbsDifference (expected, in), 0.1f);
        juce::Random random (5);
        // Sizes run from 1 to 512, never 0. The allowed difference is zero, so state carried
        // across a block edge must not alter even the last bit.
        EXPECT_EQ (maxAbsDifference (pieces.render (in, [&random] { return 1 + random.nextInt (512); }), expected), 0.0f);
    }
}
