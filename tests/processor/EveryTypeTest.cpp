#include "core/EffectTypes.h"
#include "core/ParameterIds.h"
#include "support/AllocationCounter.h"
#include "support/EffectKinds.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>

// Every effect type through the whole processor, as a host drives it: in every slot, at the common rates, in
// blocks of any size, switched while audio runs.
namespace lumvar::test
{
namespace
{
constexpr float ceiling = 1024.0f;

/** Slot s of round `type` holds the type s places further on, so over all rounds every type sits in every slot. */
int typeInSlot (int round, int slot) { return (round - 1 + slot) % pid::numEffectTypes + 1; }

void fill (ProcessorRig& rig, const int (&types)[numSlots])
{
    for (int s = 0; s < numSlots; ++s)
    {
        rig.set (slotPrefix (s) + "type", (float) types[s]);
        rig.set (slotEnabledId (s), types[s] > 0 ? 1.0f : 0.0f);
    }
    rig.processor().rebuild();
}

/** Feeds the input through processBlock in sub-blocks of 1 to 512 samples, counting what no block may do. */
struct ChoppedRun
{
    int allocations = 0;
    int nonFinite = 0;
    float largest = 0.0f;

    void run (LumvarAudioProcessor& p, const juce::AudioBuffer<float>& input, juce::Random& random)
    {
        juce::AudioBuffer<float> work (2, 512);
        juce::MidiBuffer midi;
        for (int start = 0; start < input.getNumSamples();)
        {
            const int n = juce::jmin (1 + random.nextInt (512), input.getNumSamples() - start);
            juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 2, n);
            for (int ch = 0; ch < 2; ++ch)
                view.copyFrom (ch, 0, input, ch, start, n);
            midi.clear();
            {
                ScopedAllocationCounter counter;
                p.processBlock (view, midi);
                allocations += (int) counter.count();
            }
            nonFinite += countNonFinite (view);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < n; ++i)
                    if (std::isfinite (view.getSample (ch, i)))
                        largest = std::max (largest, std::abs (view.getSample (ch, i)));
            start += n;
        }
    }
};

class EveryType : public ::testing::TestWithParam<int>
{
protected:
    int type() const { return GetParam(); }
};

TEST_P (EveryType, NineSlotChainAtEveryRateInRandomSubBlocks)
{
    int types[numSlots];
    for (int s = 0; s < numSlots; ++s)
        types[s] = typeInSlot (type(), s);

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate).toStdString() + " Hz");
        ProcessorRig rig (rate, 512);
        fill (rig, types);
        juce::Random random (type() * 7 + (int) rate);

        ChoppedRun noise;
        noise.run (rig.processor(), makeSignal (Signal::noise, (int) (10.0 * rate), rate, 0.0, 0.5f), random);
        EXPECT_EQ (noise.allocations, 0);
        EXPECT_EQ (noise.nonFinite, 0);
        EXPECT_LE (noise.largest, ceiling);

        // The tail after the noise stops stays finite and bounded, and the reported tail is capped.
        ChoppedRun tail;
        tail.run (rig.processor(), makeSignal (Signal::silence, (int) (2.0 * rate), rate), random);
        EXPECT_EQ (tail.allocations, 0);
        EXPECT_EQ (tail.nonFinite, 0);
        EXPECT_LE (tail.largest, ceiling);
        const double reportedTail = rig.processor().getTailLengthSeconds();
        EXPECT_TRUE (std::isfinite (reportedTail));
        EXPECT_GE (reportedTail, 0.0);
        EXPECT_LE (reportedTail, 30.0);
    }
}

TEST_P (EveryType, ProcessorReportsTheLatencyAnImpulseShows)
{
    if (listed (impulseSpreadTypes, type()))
        GTEST_SKIP() << "the response spreads an impulse over its group delay";
    if (listed (ownSoundTypes, type()))
        GTEST_SKIP() << "its own noise hides where an impulse comes out";
    // Where a lone sample falls in a bit crusher's sample-and-hold or in the slow loop decides whether and when
    // it is heard; the effect's own tests place it on their grid.
    if (type() == pid::crush || type() == pid::slow)
        GTEST_SKIP() << "its answer to a lone sample depends on where the sample falls in its hold or loop";
    const bool delayedWet = listed (delayedWetTypes, type());

    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (juce::String (rate).toStdString() + " Hz");
        ProcessorRig rig (rate, 512);
        int types[numSlots] {};
        types[(type() - 1) % numSlots] = type();
        fill (rig, types);
        const int latency = rig.processor().getLatencySamples();

        // The impulse comes once the slot's switch-on ramp has settled.
        const int at = (int) (0.1 * rate);
        auto impulse = makeSignal (Signal::silence, at + (int) (delayedWet ? 2.0 * rate : latency + 8192), rate);
        impulse.setSample (0, at, 0.1f);
        impulse.setSample (1, at, 0.1f);
        const auto whole = rig.render (impulse);
        juce::AudioBuffer<float> out (2, whole.getNumSamples() - at);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, 0, whole, ch, at, out.getNumSamples());
        for (int ch = 0; ch < 2; ++ch)
        {
            const auto* y = out.getReadPointer (ch);
            const float top = out.getMagnitude (ch, 0, out.getNumSamples());
            ASSERT_GT (top, delayedWet ? 1.0e-4f : 0.01f) << "channel " << ch;
            const int first = (int) (std::find_if (y, y + out.getNumSamples(),
                                                   [top] (float v) { return std::abs (v) >= 0.5f * top; })
                                     - y);
            if (delayedWet)
                EXPECT_GE (first, latency) << "channel " << ch;
            else
                EXPECT_EQ (first, latency) << "channel " << ch;
        }
    }
}

/** The largest step between neighbouring samples of channel 0 in [start, end). */
float largestStep (const juce::AudioBuffer<float>& b, int start, int end)
{
    float step = 0.0f;
    for (int i = juce::jmax (1, start); i < end; ++i)
        step = std::max (step, std::abs (b.getSample (0, i) - b.getSample (0, i - 1)));
    return step;
}

TEST_P (EveryType, SwitchingTypesWhileAudioRunsIsClickFree)
{
    // A low sine through slot 0: the gain stage, then this type, then back. The graph's ramps must join old and
    // new output smoothly: no step around a switch may exceed what either sound makes on its own.
    const double rate = 48000.0;
    ProcessorRig rig (rate, 256);
    const int neutral = pid::gain;
    int types[numSlots] {};
    types[0] = neutral;
    fill (rig, types);

    const int second = (int) rate / 2;
    const auto sine = makeSignal (Signal::sine, 4 * second, rate, 110.0, 0.25f);
    juce::AudioBuffer<float> out (2, sine.getNumSamples());
    juce::AudioBuffer<float> work (2, 256);
    juce::MidiBuffer midi;
    for (int start = 0; start < sine.getNumSamples(); start += 256)
    {
        if (start == second || start == 3 * second)
        {
            rig.set (slotPrefix (0) + "type", (float) (start == second ? type() : neutral));
            rig.processor().rebuild();
        }
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, sine, ch, start, 256);
        rig.processor().processBlock (work, midi);
        for (int ch = 0; ch < 2; ++ch)
            out.copyFrom (ch, start, work, ch, 0, 256);
    }

    const int window = (int) (0.05 * rate);
    const float before = largestStep (out, second - window, second);
    const float during = largestStep (out, 2 * second - window, 3 * second);   // this type settled
    const float after = largestStep (out, 4 * second - window, 4 * second);
    const float bound = 2.0f * std::max ({ before, during, after }) + 0.01f;
    EXPECT_LE (largestStep (out, second, second + window), bound) << "switching in";
    EXPECT_LE (largestStep (out, 3 * second, 3 * second + window), bound) << "switching out";
    EXPECT_EQ (countNonFinite (out), 0);
}

std::vector<int> allTypes()
{
    std::vector<int> types;
    for (int t = 1; t <= pid::numEffectTypes; ++t)
        types.push_back (t);
    return types;
}

std::string typeKey (const ::testing::TestParamInfo<int>& row) { return effectKey (row.param); }
} // namespace

INSTANTIATE_TEST_SUITE_P (AllTypes, EveryType, ::testing::ValuesIn (allTypes()), typeKey);
} // namespace lumvar::test
