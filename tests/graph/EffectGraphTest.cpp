/*
 * Checks how a graph of effects turns per-slot routes into serial and split stages, keeps dry, wet
 * and branch paths aligned, mutes faulty output, lets switched-off effects sleep and frees
 * replaced cores. The mix laws, the delay line and the feedback ring are tested on their own. For
 * the graph tests, GraphRig collects effects and routes first, hands them over in publish(), and
 * then sends audio through in blocks with run(). The settings stay in the rig as atomics that
 * nodes and routes point at, so a test can still change them after publishing.
 */
#include "graph/EffectGraph.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"
#include "support/TestEffects.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Builds graphs by hand: per-slot settings as plain atomics, effects supplied by the test. */
struct GraphRig
{
    struct SlotSettings
    {
        // Mix is in percent and gain in dB, so the defaults give a slot that is on, fully wet and
        // at unity gain.
        std::atomic<float> enabled { 1.0f }, mix { 100.0f }, gain { 0.0f }, law { 0.0f };
        std::atomic<float> level[3] { { 0.0f }, { 0.0f }, { 0.0f } };
        std::atomic<float> crossover[2] { { 200.0f }, { 2500.0f } };
    };

    // Nodes and routes hold raw pointers into this array. It is declared before them and before
    // the graph, so it is destroyed after them; keep that order. The atomics also make the rig
    // impossible to copy, which would leave those pointers aimed at the old one.
    std::array<SlotSettings, numSlots> slots;
    std::atomic<float> globalLaw { 0.0f };
    std::vector<EffectGraph::SlotRoute> routes = std::vector<EffectGraph::SlotRoute> ((size_t) numSlots);
    std::vector<EffectGraph::Node> nodes;
    EffectGraph graph;

    // Wires up the routes of slots without an effect as well, because an empty slot can open a
    // split and must then supply its levels and crossovers.
    GraphRig()
    {
        for (int s = 0; s < numSlots; ++s)
        {
            auto& r = routes[(size_t) s];
            for (int j = 0; j < 3; ++j)
                r.level[j] = &slots[(size_t) s].level[j];
            for (int k = 0; k < 2; ++k)
                r.crossover[k] = &slots[(size_t) s].crossover[k];
        }
    }

    // Ownership of the effect goes to the node and later to the graph, while the returned
    // reference lets the test steer or inspect it for as long as the graph keeps it. The slot's
    // mode is left alone, so route() may set it before or after; branch and start are overwritten
    // by whichever of the two runs last.
    template <typename E>
    E& place (int slot, std::unique_ptr<E> effect, int branch = 0, bool start = false)
    {
        auto& raw = *effect;
        EffectGraph::Node node;
        node.effect = std::move (effect);
        node.slot = slot;
        auto& s = slots[(size_t) slot];
        node.slotEnabled = &s.enabled;
        node.mix = &s.mix;
        node.gain = &s.gain;
        node.globalMixLaw = &globalLaw;
        node.slotLaw = &s.law;
        // Taken before the push_back below, so it is the index the new node will get. Effects
        // placed in slots 0, 2 and 3 become nodes 0, 1 and 2.
        routes[(size_t) slot].nodeIndex = (int) nodes.size();
        routes[(size_t) slot].branch = branch;
        routes[(size_t) slot].start = start;
        nodes.push_back (std::move (node));
        return raw;
    }

    // Leaves nodeIndex as it is: an empty slot stays empty and a placed effect stays in its slot.
    void route (int slot, int branch, bool start = false, int mode = 0)
    {
        routes[(size_t) slot].branch = branch;
        routes[(size_t) slot].start = start;
        routes[(size_t) slot].mode = mode;
    }

    // Prepares the graph before handing over the nodes, and returns the core that is then current.
    // The nodes are moved out, so a second call publishes none unless effects are placed again,
    // though the routes still hold the old node indices; the test that publishes twice uses no
    // effects.
    EffectGraph::Core& publish (double rate = 48000.0, int block = 512)
    {
        graph.prepare (rate, block);
        graph.publish (std::move (nodes), routes);
        // A moved-from vector has no guaranteed content, so it is emptied explicitly before
        // place() counts from its size again.
        nodes.clear();
        return *graph.getCurrent();
    }

    // Works on a copy, so the caller can compare the result with its untouched input. The graph's
    // state carries over from one call to the next.
    juce::AudioBuffer<float> run (const juce::AudioBuffer<float>& input, int block = 512)
    {
        auto out = input;
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            // The view refers to the memory of out, so the graph writes its result straight into
            // it. The last piece may be shorter: 2000 samples in blocks of 512 end with one of
            // 464.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start,
                                           juce::jmin (block, out.getNumSamples() - start));
            graph.process (view);
        }
        return out;
    }
};

// Values lie in [-0.5, 0.5) and repeat for a given seed. The second channel continues the random
// sequence, so left and right differ and a split that mixed them up would show.
juce::AudioBuffer<float> stereoNoise (int n, int seed = 3)
{
    juce::AudioBuffer<float> b (2, n);
    juce::Random r (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            b.setSample (ch, i, r.nextFloat() - 0.5f);
    return b;
}
} // namespace

TEST (MixLaws, GainsAtHalfMixAndTheEnds)
{
    struct Case { int law; float mix, dry, wet; };
    // Law 2 holds each side at full level up to the middle: at mix 0.25 the dry would be 2 * 0.75
    // = 1.5, capped to 1, and the wet is 2 * 0.25 = 0.5. Law 7 does not exist and has to act like
    // law 0. A mix of 1.2 has to be clamped to 1, or the cosine of law 1 would make the dry gain
    // negative.
    const Case cases[] = {
        { 0, 0.5f, 0.5f, 0.5f }, { 1, 0.5f, 0.70710677f, 0.70710677f }, { 2, 0.5f, 1.0f, 1.0f },
        { 2, 0.25f, 1.0f, 0.5f }, { 7, 0.5f, 0.5f, 0.5f }, { 1, 0.0f, 1.0f, 0.0f }, { 1, 1.2f, 0.0f, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto [dry, wet] = mixLawGains (mixLawFromIndex (c.law), c.mix);
        EXPECT_NEAR (dry, c.dry, 1e-6f) << c.law << " " << c.mix;
        EXPECT_NEAR (wet, c.wet, 1e-6f) << c.law << " " << c.mix;
    }
}

TEST (LatencyDelay, DelaysByWholeSamplesWithinItsCapacity)
{
    // The values cover no delay, short delays and the full capacity. A delay of 480 is longer than
    // the 256-sample block, so the impulse has to come out in the second block, at 480 - 256 = 224
    // samples into it.
    for (const int d : { 0, 1, 7, 480 })
    {
        LatencyDelay delay;
        delay.prepare (48000.0, 256, 480);
        delay.setDelay (d);
        auto buffer = makeSignal (Signal::impulse, 1024, 48000.0, 0.0, 1.0f);
        for (int start = 0; start < 1024; start += 256)
        {
            juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), 2, start, 256);
            delay.process (view, 256);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (buffer.getSample (ch, d), 1.0f) << d;
            EXPECT_EQ (buffer.getMagnitude (ch, 0, 1024), 1.0f) << d;
        }
    }
    LatencyDelay clamped;
    clamped.prepare (48000.0, 64, 10);
    // Requests outside 0 to the prepared maximum are pulled to the nearest end.
    clamped.setDelay (50);
    EXPECT_EQ (clamped.getDelay(), 10);
    clamped.setDelay (-3);
    EXPECT_EQ (clamped.getDelay(), 0);
}

TEST (EffectGraph, EmptyGraphPassesSignalUnchanged)
{
    GraphRig rig;
    auto& core = rig.publish();
    EXPECT_TRUE (core.stages.empty());
    EXPECT_EQ (rig.graph.getLatencySamples(), 0);
    const auto input = stereoNoise (2000);
    EXPECT_EQ (maxAbsDifference (input, rig.run (input)), 0.0f);
}

TEST (EffectGraph, StagesFollowBranchesAndStartFlags)
{
    {
        GraphRig rig;
        rig.place (0, std::make_unique<DelayingEffect>());
        rig.place (2, std::make_unique<DelayingEffect>(), 1);
        rig.place (3, std::make_unique<DelayingEffect>(), 2);
        rig.place (4, std::make_unique<DelayingEffect>(), 1);
        rig.place (6, std::make_unique<DelayingEffect>());
        auto& core = rig.publish();
        // The slots left out have branch 0 and no effect, so they add no stage. Slots 2 to 4 make
        // one split between the serial slots 0 and 6.
        ASSERT_EQ (core.stages.size(), 3u);
        EXPECT_EQ (core.stages[0].serialNodes, std::vector<int> { 0 });
        ASSERT_EQ (core.stages[1].branches.size(), 2u);
        // These are node indices, not slot numbers: slots 2 and 4 were placed second and fourth,
        // so the first branch runs nodes 1 and 3 in that order.
        EXPECT_EQ (core.stages[1].branches[0].nodes, (std::vector<int> { 1, 3 }));
        EXPECT_EQ (core.stages[1].branches[1].nodes, std::vector<int> { 2 });
        EXPECT_EQ (core.stages[2].serialNodes, std::vector<int> { 4 });
    }
    {
        GraphRig rig;
        rig.place (2, std::make_unique<DelayingEffect>(), 1);
        // Without the start flag this slot would join the split of slot 2 as a second effect on
        // its first branch; the flag opens a new split.
        rig.place (3, std::make_unique<DelayingEffect>(), 1, true);
        auto& core = rig.publish();
        ASSERT_EQ (core.stages.size(), 2u);
        for (auto& stage : core.stages)
        {
            // Only the first branch is asked for, yet each split has a second, empty one that
            // carries the unprocessed copy.
            ASSERT_EQ (stage.branches.size(), 2u);
            EXPECT_EQ (stage.branches[0].nodes.size(), 1u);
            EXPECT_TRUE (stage.branches[1].nodes.empty());
        }
    }
    {
        // An empty first slot still gives the split its mode and settings.
        GraphRig rig;
        // The highest branch number in the split sets the branch count, so this slot alone makes
        // three branches, although the only effect sits on the first.
        rig.route (1, 3, false, 2);
        rig.place (2, std::make_unique<DelayingEffect>(), 1);
        auto& core = rig.publish();
        ASSERT_EQ (core.stages.size(), 1u);
        EXPECT_EQ (core.stages[0].mode, 2);
        EXPECT_EQ (core.stages[0].branches.size(), 3u);
        // Compares addresses, not values: the branch has to read the live setting of slot 1, which
        // opened the split, and not that of slot 2, where the effect is.
        EXPECT_EQ (core.stages[0].branches[0].level, &rig.slots[1].level[0]);
    }
}

TEST (EffectGraph, BranchesArePaddedToTheSlowestBranch)
{
    GraphRig rig;
    rig.place (0, std::make_unique<DelayingEffect> (100), 1);
    rig.place (1, std::make_unique<DelayingEffect> (30), 2);
    rig.place (3, std::make_unique<DelayingEffect> (7));
    auto& core = rig.publish();
    // The split takes as long as its slowest branch, max (100, 30) = 100, and the serial effect
    // after it adds 7. The second branch needs 70 samples of padding to line up with the first.
    EXPECT_EQ (core.latency, 107);
    EXPECT_EQ (rig.graph.getLatencySamples(), 107);

    // Copy mode averages two identical, aligned branches: the input comes back delayed.
    const auto input = stereoNoise (4096);
    const auto out = rig.run (input);
    EXPECT_LT (maxAbsDifference (input, out, 107), 1e-6f);
}

TEST (EffectGraph, DryIsAlignedWithALateWetPath)
{
    GraphRig rig;
    rig.place (0, std::make_unique<DelayingEffect> (1000, -1.0f));
    // With law 0, half mix weighs both sides by 0.5, so the sum is 0.5x - 0.5x = 0 when the dry is
    // delayed by the same 1000 samples. Any offset between them would leave audible noise.
    rig.slots[0].mix = 50.0f;
    rig.publish();
    // Dry and inverted wet at half mix cancel once both carry the same input sample.
    const auto input = stereoNoise (8192);
    const auto out = rig.run (input);
    EXPECT_LT (out.getMagnitude (0, 1000, 7000), 1e-5f);
}

TEST (EffectGraph, SplitsReconstructTheirInput)
{
    struct Case { int mode; int branches; float tolerance; const char* what; };
    const Case cases[] = {
        { 2, 2, 1e-6f, "mid/side" }, { 3, 2, 0.0f, "left/right" }, { 0, 3, 1e-6f, "copy of three" },
    };
    for (const auto& c : cases)
    {
        GraphRig rig;
        // No effects are placed, so the output is just the split followed by the sum. The branch
        // number given to the slot sets how many branches there are.
        rig.route (0, c.branches, false, c.mode);
        rig.publish();
        const auto input = stereoNoise (3000);
        // Less-or-equal is needed because the left/right case allows no error at all; the other
        // two only leave room for rounding.
        EXPECT_LE (maxAbsDifference (input, rig.run (input)), c.tolerance) << c.what;
    }
}

TEST (EffectGraph, FrequencySplitIsFlatInMagnitude)
{
    // With the default crossovers at 200 and 2500, the list puts two tones in each of the three
    // bands.
    for (const double freq : { 60.0, 100.0, 700.0, 1000.0, 3000.0, 10000.0 })
    {
        GraphRig rig;
        rig.route (0, 3, false, 1);
        rig.publish();
        const auto input = makeSignal (Signal::sine, 48000, 48000.0, freq, 0.5f);
        const auto out = rig.run (input);
        // Compares levels rather than samples, because crossover filters shift the phase even when
        // their sum is flat. Only the second half is measured, after the filters have settled, and
        // it holds whole cycles of each tone.
        const float db = 20.0f * std::log10 (rms (out, 0, 24000, 24000) / rms (input, 0, 24000, 24000));
        EXPECT_NEAR (db, 0.0f, 0.01f) << freq;
    }
}

TEST (EffectGraph, BranchLevelsAndSilence)
{
    GraphRig rig;
    rig.route (0, 2);
    rig.slots[0].level[1] = -60.0f;
    auto& core = rig.publish();
    // A level of -60 has to switch the branch off completely; converted as plain dB it would still
    // give 0.001.
    EXPECT_EQ (core.stages[0].branches[1].targetGain (0, 2), 0.0f);
    // In copy mode each branch is weighted by one over the branch count, so that identical
    // branches add up to the input again.
    EXPECT_FLOAT_EQ (core.stages[0].branches[0].targetGain (0, 2), 0.5f);
    EXPECT_FLOAT_EQ (core.stages[0].branches[0].targetGain (0, 3), 1.0f / 3.0f);
    const auto input = stereoNoise (2048);
    const auto out = rig.run (input);
    EXPECT_LT (maxAbsDifference (input, out) , 0.51f);
    // With the second branch off, only the first one's half of the input is left.
    EXPECT_NEAR (out.getSample (0, 100), input.getSample (0, 100) * 0.5f, 1e-6f);
}

TEST (EffectGraph, NonFiniteOutputSilencesTheCallAndResetsTheEffect)
{
    GraphRig rig;
    auto& poison = rig.place (0, std::make_unique<PoisonEffect>());
    rig.publish();
    const auto input = stereoNoise (512);
    poison.poisoned = true;
    auto out = rig.run (input);
    EXPECT_EQ (countNonFinite (out), 0);
    EXPECT_EQ (out.getMagnitude (0, 0, 512), 0.0f);
    EXPECT_GE (poison.resetCount, 1);
    poison.poisoned = false;
    // The silence covers only the call with the fault: once the effect behaves, the same graph has
    // to return its input exactly, with no fade and nothing left over.
    out = rig.run (input);
    EXPECT_EQ (maxAbsDifference (input, out), 0.0f);
}

TEST (EffectGraph, FaultyMixedOutputIsSilencedToo)
{
    // Part-wet: a NaN from the effect, a wet signal that the slot's gain takes past the float range, and finite
    // levels no legal setting reaches (past +120 dBFS), as a loop that runs away gives. Loud but possible levels
    // pass.
    struct Case { float mix, gainDb, value; bool fault; const char* what; };
    // The second case overflows only after the gain: 3.0e38 * 2.0 * 0.9 is about 5.4e38, above the
    // float maximum of 3.4e38. In the fourth, half mix leaves 1.25e6, which is still about +122
    // dBFS.
    const Case cases[] = { { 50.0f, 0.0f, std::nanf (""), true, "NaN at half mix" },
                           { 90.0f, 6.0f, 3.0e38f, true, "overflow by the gain" },
                           { 100.0f, 0.0f, 3.0e6f, true, "+130 dBFS wet" },
                           { 50.0f, 0.0f, -2.5e6f, true, "+122 dBFS at half mix" },
                           { 100.0f, 0.0f, 1.0e4f, false, "+80 dBFS" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GraphRig rig;
        // A gain of 0 removes the input from the effect's output, which leaves its offset as the
        // whole wet signal.
        auto& effect = rig.place (0, std::make_unique<DelayingEffect> (0, 0.0f));
        rig.slots[0].mix = c.mix;
        rig.slots[0].gain = c.gainDb;
        rig.publish();
        effect.offset = c.value;
        // Read after publish(), so that resets made while setting up do not count against the case
        // without a fault.
        const int resetsBefore = effect.resetCount;
        auto out = rig.run (stereoNoise (1024));
        EXPECT_EQ (countNonFinite (out), 0);
        if (c.fault)
        {
            EXPECT_EQ (out.getMagnitude (0, 0, 1024), 0.0f);
            // The 1024 samples run as two calls of 512 and the fault is present in both, so one
            // reset per call already makes two.
            EXPECT_GE (effect.resetCount, 2);
        }
        else
        {
            EXPECT_GT (out.getMagnitude (0, 0, 1024), 0.5f * c.value);
            EXPECT_EQ (effect.resetCount, resetsBefore);
        }
    }
}

TEST (EffectGraph, SwitchedOffEffectsSleepAfterTheirTail)
{
    constexpr double rate = 48000.0;
    GraphRig rig;
    auto& reverb = rig.place (0, std::make_unique<DelayingEffect> (0, 1.0f, 3.0));
    // Because the output never falls silent, this effect can only be put to sleep by the time
    // limit, not by its level.
    reverb.offset = 0.5f; // never decays
    auto& generator = rig.place (1, std::make_unique<DelayingEffect> (64));
    generator.generator = true;
    auto& core = rig.publish (rate, 480);
    // Switched off after publishing, so the graph has to ramp from on to off instead of starting
    // in the off state.
    rig.slots[0].enabled = 0.0f;
    rig.slots[1].enabled = 0.0f;

    const auto silence = makeSignal (Signal::silence, 480, rate);
    int reverbAsleepAt = -1, generatorAsleepAt = -1;
    // 600 blocks of 480 are 6 s, well past the latest allowed time of about 4.1 s. The loop ends
    // when the reverb sleeps, so the generator has to be asleep by then to be recorded at all.
    for (int block = 0; block < 600 && reverbAsleepAt < 0; ++block)
    {
        rig.run (silence, 480);
        if (generatorAsleepAt < 0 && core.nodes[1].processor.isAsleep())
            generatorAsleepAt = block * 480;
        if (core.nodes[0].processor.isAsleep())
            reverbAsleepAt = block * 480;
    }
    // Enable ramps to 0 in 240 samples; the generator fades once off longer than its latency.
    EXPECT_GE (generatorAsleepAt, 0);
    // This adds up to 1024 samples: the enable ramp, the latency, one block because sleep is only
    // looked at between blocks, and the fade.
    EXPECT_LE (generatorAsleepAt, 240 + 64 + 480 + 240);
    // The never-silent reverb fades no earlier than tail + 50 ms and no later than a second after that.
    EXPECT_GE (reverbAsleepAt, (int) (3.05 * rate));
    EXPECT_LE (reverbAsleepAt, (int) (3.05 * rate + rate) + 240 + 2 * 480);
    // A sleeping effect must not count towards the tail, although the reverb has one of 3 s.
    EXPECT_EQ (rig.graph.getTailSeconds(), 0.0);
}

TEST (EffectGraph, ProcessingAllocatesNothing)
{
    GraphRig rig;
    rig.place (0, std::make_unique<DelayingEffect> (10));
    rig.place (1, std::make_unique<DelayingEffect> (3), 1);
    rig.place (2, std::make_unique<DelayingEffect>(), 2);
    rig.slots[0].mix = 40.0f;
    // Turns the split into the frequency mode while keeping the effect in slot 1, so the crossover
    // filters run too. The 40 percent mix above likewise brings in the delayed dry path of slot 0.
    rig.route (1, 1, false, 1);
    rig.publish();
    auto buffer = stereoNoise (512);
    // Starts counting only after the graph and the buffer exist, as setting them up may allocate.
    ScopedAllocationCounter allocations;
    for (int i = 0; i < 20; ++i)
        rig.graph.process (buffer);
    EXPECT_EQ (allocations.count(), 0u);
}

TEST (EffectGraph, ReplacedCoresAreFreedOnTheMessageThreadAfterOneTick)
{
    GraphRig rig;
    rig.publish();
    rig.publish();
    EXPECT_EQ (rig.graph.pendingRetirements(), 2); // the first core and the one published after it
    const auto start = juce::Time::getMillisecondCounterHiRes();
    // The cores are freed from the message thread, so the test has to run its message loop while
    // it waits; sleeping here would never free them.
    EXPECT_TRUE (pumpUntil ([&] { return rig.graph.pendingRetirements() == 0; }, 3000));
    const auto waited = juce::Time::getMillisecondCounterHiRes() - start;
    // The lower bound shows that a core outlives its replacement for a while, since a process call
    // may still be using it. It sits a little under one 500 ms tick to allow for timer jitter.
    EXPECT_GE (waited, 450.0);
    EXPECT_LE (waited, 2500.0); // one to two 500 ms ticks; generous for a loaded machine
}

namespace
{
/** Passes audio and notes the side-chain offset it is handed with each call. */
class SidechainProbe : public Effect
{
public:
    // Keeps references only, so the input and the vector belong to the test and have to be alive
    // whenever the graph processes.
    SidechainProbe (const SidechainInput& input, std::vector<int>& seen) : sidechain (input), offsets (seen) {}
    void prepare (double, int) override {}
    void reset() override {}
    void process (juce::AudioBuffer<float>&) override { offsets.push_back (sidechain.offset); }

private:
    const SidechainInput& sidechain;
    std::vector<int>& offsets;
};
} // namespace

TEST (EffectGraph, EveryEffectCallSeesWhereItsPieceLiesInTheSideChain)
{
    GraphRig rig;
    SidechainInput sidechain;
    // The graph and the probes share this one object: the graph writes the offset before it calls
    // an effect, and the probe reads it during the call.
    rig.graph.setSidechain (&sidechain);
    std::vector<int> serial, branch;
    rig.place (0, std::make_unique<SidechainProbe> (sidechain, serial));
    rig.place (1, std::make_unique<SidechainProbe> (sidechain, branch), 1);
    auto& core = rig.publish (48000.0, 256);

    // Longer than the prepared block: serial nodes and splits both run in pieces of 256.
    auto buffer = stereoNoise (1000);
    core.process (buffer, 100);
    // The call starts at offset 100 and moves on by 256 each time; the fourth piece holds the
    // remaining 232 of the 1000 samples.
    const std::vector<int> pieces { 100, 356, 612, 868 };
    EXPECT_EQ (serial, pieces);
    EXPECT_EQ (branch, pieces);

    // A sub-block of a block lies at its own start.
    serial.clear();
    branch.clear();
    auto* current = rig.graph.beginBlock (0.0f, false);
    rig.graph.processSubBlock (current, buffer, 200, 64);
    EXPECT_EQ (serial, std::vector<int> { 200 });
    EXPECT_EQ (branch, std::vector<int> { 200 });
}

TEST (RecycleRing, FeedsBackThirtyTwoSamplesLaterRampedAndLimited)
{
    struct Case { float in, out; };
    // Up to 1 the limiter changes nothing; above it the excess goes through tanh, so 1.5 gives 1 +
    // tanh (0.5) = 1.4621 and the result stays below 2. Negative values mirror this.
    const Case limits[] = {
        { 0.5f, 0.5f }, { 1.0f, 1.0f }, { -1.0f, -1.0f }, { 1.5f, 1.4621172f }, { -3.0f, -1.9640276f },
    };
    for (const auto& c : limits)
        EXPECT_NEAR (RecycleRing::softLimit (c.in), c.out, 1e-6f) << c.in;

    RecycleRing ring;
    ring.prepare (48000.0);
    EXPECT_FALSE (ring.isActive());
    // Through an identity graph, in sub-blocks of the ring's length.
    const auto run = [&ring] (juce::AudioBuffer<float>& b)
    {
        for (int start = 0; start < b.getNumSamples(); start += RecycleRing::length)
        {
            // Feeding has to come before capturing: the ring then returns what the previous
            // sub-block stored, which makes the delay exactly one ring length. The buffers used
            // here are whole multiples of 32, so no sub-block runs past the end.
            ring.feed (b, start, RecycleRing::length);
            ring.capture (b, start, RecycleRing::length);
        }
    };
    auto click = makeSignal (Signal::impulse, 64, 48000.0, 0.0, 1.0f);
    const auto silence = [] { return makeSignal (Signal::silence, 2400, 48000.0); };

    // The amount ramps linearly over 50 ms (2400 samples): the click captured in the first 32 samples comes
    // back at sample 32, when the ramp has made 33 steps.
    ring.setAmount (0.35f);
    EXPECT_TRUE (ring.isActive());
    run (click);
    EXPECT_NEAR (click.getSample (0, 32), 0.35f * 33.0f / 2400.0f, 1e-7f);
    EXPECT_EQ (click.getSample (1, 31), 0.0f);

    // Whatever is asked, the amount stops at 0.7.
    ring.setAmount (5.0f);
    auto quiet = silence();
    // These 2400 samples finish the ramp and also let the first click's echo die away, as each of
    // the 75 passes scales it by 0.7 at most.
    run (quiet);
    click = makeSignal (Signal::impulse, 64, 48000.0, 0.0, 1.0f);
    run (click);
    EXPECT_NEAR (click.getSample (0, 32), 0.7f, 1e-6f);

    // Turned off, it runs on until the ramp is down, then forgets what it holds.
    ring.setAmount (0.0f);
    EXPECT_TRUE (ring.isActive());
    quiet = silence();
    run (quiet);
    click = makeSignal (Signal::impulse, 32, 48000.0, 0.0, 1.0f);
    // The ramp is already down here, so this click goes into a ring that is off. It must not be
    // heard when the amount is raised again below.
    ring.capture (click, 0, 32);
    ring.setAmount (0.0f);
    EXPECT_FALSE (ring.isActive());
    ring.setAmount (0.7f);
    quiet = silence();
    run (quiet);
    EXPECT_EQ (quiet.getMagnitude (0, 0, 2400), 0.0f);
}
