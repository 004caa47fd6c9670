#include "effects/time/ShuffleEffect.h"
#include "ReplayRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;
constexpr int fade = 150;   // 3 ms of fade at each end of a replaced slice, and a little more

struct ShuffleRig : TempoEffectRig<ShuffleEffect>
{
    explicit ShuffleRig (std::initializer_list<std::pair<const char*, float>> settings, double bpm = 120.0)
        : TempoEffectRig (pid::shuffle, settings, bpm)
    {
        EXPECT_TRUE (found);
    }
};

/** How many slices back the slice starting at `start` took its middle from (0: from none within maxBack), read
    forwards or backwards. */
int sourceOf (const juce::AudioBuffer<float>& out, const juce::AudioBuffer<float>& in, int start, double sliceSamples,
              int maxBack, bool backwards)
{
    const int length = (int) sliceSamples;
    for (int k = 1; k <= maxBack; ++k)
    {
        const int source = start - (int) std::lround (k * sliceSamples);
        if (source < 0)
            break;
        bool same = true;
        for (int ch = 0; ch < 2 && same; ++ch)
            for (int j = fade; j < length - fade && same; ++j)
            {
                const int from = backwards ? source + length - 1 - j : source + j;
                same = std::abs (out.getSample (ch, start + j) - in.getSample (ch, from)) < 1.0e-4f;
            }
        if (same)
            return k;
    }
    return 0;
}
} // namespace

TEST (Shuffle, ChanceZeroIsTheInputSampleForSampleWithNoTail)
{
    ShuffleRig s ({ { "chance", 0.0f }, { "reverse", 1.0f } });
    const auto in = noiseSignal (60000, 3);
    EXPECT_EQ (maxAbsDifference (s.host.render (*s.effect, in), in), 0.0f);
    EXPECT_EQ (s.effect->getTailSeconds(), 0.0);
}

TEST (Shuffle, ReplacedSlicesAreEarlierSlicesOfTheLoopOutsideTheirFades)
{
    struct Case { const char* name; float reverse; bool backwards; };
    const Case cases[] = { { "forwards", 0.0f, false }, { "backwards", 1.0f, true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // "1/16" at 120 BPM: 6000-sample slices, sixteen to the bar.
        ShuffleRig s ({ { "chance", 1.0f }, { "reverse", c.reverse }, { "division", 2.0f }, { "length", 1.0f } });
        const auto in = noiseSignal (20 * 6000, 4);
        const auto out = s.host.render (*s.effect, in);

        // Nothing recorded yet: the first slice plays through.
        for (int i = 0; i < 6000; ++i)
            ASSERT_EQ (out.getSample (0, i), in.getSample (0, i)) << i;
        for (int slice = 1; slice < 20; ++slice)
        {
            const int k = sourceOf (out, in, slice * 6000, 6000.0, std::min (slice, 16), c.backwards);
            EXPECT_GE (k, 1) << "slice " << slice;
        }
        EXPECT_DOUBLE_EQ (s.effect->getTailSeconds(), 2.0);   // one bar at 120 BPM
    }
}

TEST (Shuffle, ReversedSlicesAtSlowTempiReadNoFurtherBackThanTheRecordHolds)
{
    // "1/4D" at 20 BPM: 4.5-second slices, two of which fit into 12 seconds. A slice taken two back and played
    // backwards ends 13.5 seconds behind the input.
    ShuffleRig s ({ { "chance", 1.0f }, { "reverse", 1.0f }, { "division", 9.0f }, { "length", 2.0f } }, 20.0);
    const double slice = 4.5 * rate;
    const auto in = noiseSignal ((int) (9 * slice), 5);
    const auto out = s.host.render (*s.effect, in);

    int deepest = 0;
    for (int i = 1; i < 9; ++i)
    {
        const int k = sourceOf (out, in, (int) std::lround (i * slice), slice, std::min (i, 2), true);
        EXPECT_GE (k, 1) << "slice " << i;
        deepest = std::max (deepest, k);
    }
    EXPECT_EQ (deepest, 2);
    EXPECT_DOUBLE_EQ (s.effect->getTailSeconds(), 12.0);   // two bars at 20 BPM, limited to 12 s
}

TEST (Shuffle, TheSameSeedAndPositionsGiveTheSameOutputBitForBit)
{
    ShuffleRig s ({ { "chance", 0.6f }, { "reverse", 0.5f }, { "seed", 17.0f }, { "division", 5.0f } });
    s.host.startBeat = 37.0;
    const auto in = noiseSignal (200000, 6);
    const auto first = s.host.render (*s.effect, in);
    EXPECT_GT (maxAbsDifference (first, in), 0.1f);   // some slices were replaced

    s.effect->reset();
    EXPECT_EQ (maxAbsDifference (s.host.render (*s.effect, in), first), 0.0f);
    auto fresh = s.rig.make<ShuffleEffect> (s.host.tempo);
    EXPECT_EQ (maxAbsDifference (s.host.render (*fresh, in), first), 0.0f);

    s.rig.set ("seed", 18.0f);
    auto reseeded = s.rig.make<ShuffleEffect> (s.host.tempo);
    EXPECT_GT (maxAbsDifference (s.host.render (*reseeded, in), first), 0.1f);
}

TEST (Shuffle, OneSliceALoopCanOnlyTakeTheSliceJustBefore)
{
    // "1/1" slices with a "1/2 bar" loop: round (0.5) slices to the loop, at least one.
    ShuffleRig s ({ { "chance", 1.0f }, { "reverse", 0.0f }, { "division", 13.0f }, { "length", 0.0f } }, 240.0);
    const int slice = 48000;   // four beats at 240 BPM
    const auto in = noiseSignal (5 * slice, 7);
    const auto out = s.host.render (*s.effect, in);
    for (int i = 1; i < 5; ++i)
        EXPECT_EQ (sourceOf (out, in, i * slice, slice, i, false), 1) << i;
}

TEST (Shuffle, AMonoBufferIsProcessedAsTheLeftChannelOfAStereoOne)
{
    ShuffleRig s ({ { "chance", 0.8f }, { "reverse", 0.5f }, { "division", 5.0f } });
    const auto stereo = noiseSignal (100000, 8);
    juce::AudioBuffer<float> mono (1, stereo.getNumSamples());
    mono.copyFrom (0, 0, stereo, 0, 0, stereo.getNumSamples());
    juce::AudioBuffer<float> doubled (2, stereo.getNumSamples());
    doubled.copyFrom (0, 0, mono, 0, 0, mono.getNumSamples());
    doubled.copyFrom (1, 0, mono, 0, 0, mono.getNumSamples());

    const auto stereoOut = s.host.render (*s.effect, doubled);
    s.effect->reset();
    const auto monoOut = s.host.render (*s.effect, mono);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (monoOut.getSample (0, i), stereoOut.getSample (0, i)) << i;
}
