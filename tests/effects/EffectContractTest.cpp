#include "effects/EffectDescriptor.h"
#include "effects/EffectFactory.h"
#include "graph/EffectGraph.h"
#include "support/AllocationCounter.h"
#include "support/EffectKinds.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <typeinfo>

// What every effect promises the graph, checked for every descriptor row that builds one: a new type joins by
// its row alone.
namespace lumvar::test
{
namespace
{

// No effect at any setting or input may leave this: far above full scale through the largest gains the effects
// offer (+40 dB of EQ, or 24 dB in and 24 dB out).
constexpr float ceiling = 1024.0f;

std::vector<int> typesWithProcessing()
{
    std::vector<int> types;
    for (int type = 1; type <= pid::numEffectTypes; ++type)
        if (const auto* row = findEffectDescriptor (type); row != nullptr && row->create != nullptr)
            types.push_back (type);
    return types;
}

juce::AudioBuffer<float> noise (int channels, int numSamples, float amplitude, int seed)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

juce::AudioBuffer<float> denormals (int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    const float tiny[] = { 1.0e-41f, -std::numeric_limits<float>::denorm_min(), 0.0f, -3.0e-39f };
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, tiny[(i + ch) % 4]);
    return buffer;
}

/** Noise with NaN in it for a while, as a faulty source upstream would give. */
juce::AudioBuffer<float> nanBurst (int channels, int numSamples)
{
    auto buffer = noise (channels, numSamples, 0.5f, 99);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < juce::jmin (300, numSamples); i += 7)
            buffer.setSample (ch, i, std::nanf (""));
    return buffer;
}

float largest (const juce::AudioBuffer<float>& b)
{
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = std::max (m, b.getMagnitude (ch, 0, b.getNumSamples()));
    return m;
}

/** A whole setting of the type's parameters: each at the bottom or top of its range, or seeded at random. */
struct Setting
{
    const char* name;
    int seed;   // 0: every parameter at its minimum, 1: at its maximum, else random
};

const Setting extremes[] = { { "minimum", 0 }, { "maximum", 1 }, { "random 7", 7 }, { "random 8", 8 },
                             { "random 9", 9 } };

void apply (EffectRig& rig, const Setting& setting)
{
    juce::Random random (setting.seed);
    for (const auto& name : rig.parameterNames())
        rig.setNormalised (name, setting.seed == 0 ? 0.0f : setting.seed == 1 ? 1.0f : random.nextFloat());
    rig.publish();
}

/** Every target of the type, fetched once so that writing them needs no look-up on the audio thread. */
std::vector<ModulationEngine::Target*> targetsOf (EffectRig& rig)
{
    std::vector<ModulationEngine::Target*> targets;
    for (const auto& name : rig.parameterNames())
        if (auto* t = rig.engine().findTarget (rig.prefix + name))
            targets.push_back (t);
    return targets;
}

/** Writes every target as a modulation pass could: anywhere in its range, between a choice's steps too. */
void modulateAll (const std::vector<ModulationEngine::Target*>& targets, juce::Random& random)
{
    for (auto* t : targets)
        t->value.store (t->rangeStart + (t->rangeEnd - t->rangeStart) * random.nextFloat());
}

/** Moves every target off its value by a fraction of its range, less than any step that redesigns a filter. */
void nudgeAll (const std::vector<ModulationEngine::Target*>& targets, float fraction)
{
    for (auto* t : targets)
    {
        const float step = fraction * (t->rangeEnd - t->rangeStart);
        const float v = t->value.load();
        t->value.store (v + step <= t->rangeEnd ? v + step : v - step);
    }
}

class EffectContract : public ::testing::TestWithParam<int>
{
protected:
    int type() const { return GetParam(); }
};

//==============================================================================
TEST_P (EffectContract, FactoryBuildsTheRowsClassWithAFixedLatency)
{
    EffectRig rig ((EffectType) type(), 3);
    const auto* row = findEffectDescriptor (type());
    ASSERT_NE (row, nullptr);

    auto effect = rig.create();
    ASSERT_NE (effect, nullptr);
    const auto direct = row->create ({ rig.engine(), rig.prefix, rig.processor.tempo, nullptr });
    EXPECT_EQ (typeid (*effect), typeid (*direct));
    EXPECT_FALSE (effect->isSuspended());

    const int latency = effect->getLatencySamples();
    EXPECT_GE (latency, 0);
    const double tail = effect->getTailSeconds();
    EXPECT_TRUE (std::isfinite (tail) && tail >= 0.0) << tail;

    // Constant until the next prepare, whatever is played or set.
    apply (rig, extremes[1]);
    rig.render (*effect, noise (2, 4096, 1.0f, 1));
    effect->reset();
    EXPECT_EQ (effect->getLatencySamples(), latency);
    effect->prepare (rig.sampleRate(), rig.blockSize());
    EXPECT_EQ (effect->getLatencySamples(), latency);
}

TEST_P (EffectContract, ResetOrPrepareAfterUseRendersAsAFreshInstance)
{
    // A used instance carries every history it can: loud input at other settings, then either glides stopped
    // midway toward yet other values, or settings a hair off the ones it is brought back at (by less than the step
    // that makes an effect redesign its filters). Then the settings are put back and the instance brought back.
    struct Scenario { const char* name; float nudge; };
    const Scenario scenarios[] = { { "glides stopped midway", 0.0f }, { "settings a hair off", 1.0e-4f },
                                   { "settings a hair's breadth off", 1.0e-6f } };
    struct Restore { const char* name; bool reset, prepare; };
    const Restore restores[] = { { "reset", true, false }, { "prepare", false, true }, { "reset and prepare", true, true } };
    const Setting starts[] = { { "random", 21 }, { "maximum", 1 } };
    const Setting other { "other", 22 };

    EffectRig rig ((EffectType) type());
    const auto targets = targetsOf (rig);
    for (const auto& start : starts)
    for (int channels : { 1, 2 })
        for (const auto& scenario : scenarios)
            for (const auto& restore : restores)
            {
                SCOPED_TRACE (juce::String (start.name) + " start, " + juce::String (channels) + " channels, "
                              + scenario.name + ", " + restore.name);
                apply (rig, start);
                auto used = rig.create();
                apply (rig, other);
                rig.render (*used, noise (channels, 24000, 1.0f, 5));
                if (scenario.nudge > 0.0f)
                {
                    apply (rig, start);
                    nudgeAll (targets, scenario.nudge);
                    rig.render (*used, noise (channels, 24000, 1.0f, 6));
                }
                else
                {
                    juce::Random random (23);
                    modulateAll (targets, random);
                    juce::AudioBuffer<float> shortCall = noise (channels, 40, 1.0f, 6);
                    used->process (shortCall);
                }
                apply (rig, start);

                if (restore.reset)
                    used->reset();
                if (restore.prepare)
                    used->prepare (rig.sampleRate(), rig.blockSize());
                auto fresh = rig.create();

                // In short calls, so that ramps shorter than a block are heard too.
                const auto input = noise (channels, 12000, 0.7f, 7);
                EXPECT_EQ (maxAbsDifference (rig.render (*used, input, 40), rig.render (*fresh, input, 40)), 0.0f);
            }
}

TEST_P (EffectContract, ExtremeSettingsStayFiniteAndBoundedAndResetRecoversFromAnyInput)
{
    EffectRig rig ((EffectType) type());
    for (const auto& setting : extremes)
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (setting.name) + ", " + juce::String (channels) + " channels");
            apply (rig, setting);
            const auto fullScale = noise (channels, 8192, 1.0f, 3);

            auto fresh = rig.create();
            const auto expected = rig.render (*fresh, fullScale);
            ASSERT_EQ (countNonFinite (expected), 0);
            EXPECT_LE (largest (expected), ceiling);

            auto used = rig.create();
            const auto tiny = rig.render (*used, denormals (channels, 4096));
            ASSERT_EQ (countNonFinite (tiny), 0);
            EXPECT_LE (largest (tiny), ceiling);

            // Whatever a NaN leaves behind, reset clears it: silence is silence again, and the instance plays as new.
            rig.render (*used, nanBurst (channels, 2048));
            used->reset();
            if (! used->isGenerator() && ! listed (ownSoundTypes, type()))
            {
                juce::AudioBuffer<float> silence (channels, 4096);
                silence.clear();
                EXPECT_EQ (largest (rig.render (*used, silence)), 0.0f);
                used->reset();
            }
            EXPECT_EQ (maxAbsDifference (rig.render (*used, fullScale), expected), 0.0f);
        }
}

TEST_P (EffectContract, ProcessAndResetAllocateNothing)
{
    EffectRig rig ((EffectType) type());
    const auto targets = targetsOf (rig);
    for (const auto& setting : extremes)
        for (int channels : { 1, 2 })
        {
            SCOPED_TRACE (juce::String (setting.name) + ", " + juce::String (channels) + " channels");
            apply (rig, setting);
            auto effect = rig.create();
            const auto source = noise (channels, rig.blockSize(), 0.9f, 4);
            juce::AudioBuffer<float> buffer (channels, rig.blockSize());
            juce::Random random (setting.seed + 100);

            std::size_t count = 0;
            {
                ScopedAllocationCounter allocations;
                for (int call = 0; call < 6; ++call)
                {
                    if (call % 2 == 1)
                        modulateAll (targets, random);
                    for (int ch = 0; ch < channels; ++ch)
                        buffer.copyFrom (ch, 0, source, ch, 0, rig.blockSize());
                    effect->process (buffer);
                    if (call == 3)
                        effect->reset();
                }
                count = allocations.count();
            }
            EXPECT_EQ (count, 0u);
        }
}

TEST_P (EffectContract, ABlockLongerThanPreparedIsChunkedByTheGraph)
{
    // The effect itself is promised at most its prepared block; the graph cuts longer host blocks into chunks.
    constexpr int prepared = 256;
    EffectRig rig ((EffectType) type());
    apply (rig, { "random", 31 });

    for (int channels : { 1, 2 })
    {
        SCOPED_TRACE (juce::String (channels) + " channels");
        const auto input = noise (channels, 1000, 0.5f, 8);
        auto reference = rig.create (prepared);
        const auto expected = rig.render (*reference, input, prepared);

        EffectGraph graph;
        graph.prepare (rig.sampleRate(), prepared);
        std::vector<EffectGraph::Node> nodes (1);
        nodes[0].effect = rig.create (prepared);   // no mix, gain or switches: fully wet at unity
        std::vector<EffectGraph::SlotRoute> routes ((size_t) numSlots);
        routes[0].nodeIndex = 0;
        graph.publish (std::move (nodes), routes);

        auto output = input;
        graph.process (output);
        EXPECT_EQ (maxAbsDifference (output, expected), 0.0f);
    }
}

TEST_P (EffectContract, ImpulseLeavesAtTheReportedLatency)
{
    if (listed (impulseSpreadTypes, type()))
        GTEST_SKIP() << "the response spreads an impulse over its group delay";
    const bool delayedWet = listed (delayedWetTypes, type());


    // Quiet enough to stay below any default threshold, so what comes out is the effect's own delay.
    EffectRig rig ((EffectType) type());
    auto effect = rig.create();
    // Echoes may come a second or more later, and a reverberant answer can be quiet.
    juce::AudioBuffer<float> impulse (2, delayedWet ? (int) (2 * rig.sampleRate()) : 8192);
    impulse.clear();
    impulse.setSample (0, 0, 0.1f);
    impulse.setSample (1, 0, 0.1f);
    const auto output = rig.render (*effect, impulse);

    for (int ch = 0; ch < 2; ++ch)
    {
        const auto* y = output.getReadPointer (ch);
        const float peak = output.getMagnitude (ch, 0, output.getNumSamples());
        ASSERT_GT (peak, delayedWet ? 1.0e-4f : 0.01f) << "channel " << ch;
        const int first = (int) (std::find_if (y, y + output.getNumSamples(),
                                               [peak] (float v) { return std::abs (v) >= 0.5f * peak; })
                                 - y);
        if (delayedWet)
        {
            for (int i = 0; i < effect->getLatencySamples(); ++i)
                ASSERT_EQ (y[i], 0.0f) << "channel " << ch << " sample " << i;
            EXPECT_GE (first, effect->getLatencySamples()) << "channel " << ch;
        }
        else
        {
            EXPECT_EQ (first, effect->getLatencySamples())
                << "channel " << ch << "; if this type's response has no clear first peak, list it in impulseSpreadTypes";
        }
    }
}

std::string typeKey (const ::testing::TestParamInfo<int>& row) { return effectKey (row.param); }

INSTANTIATE_TEST_SUITE_P (Rows, EffectContract, ::testing::ValuesIn (typesWithProcessing()), typeKey);

TEST (EffectFactory, GivesNoEffectForTheEmptySlotOrANumberOutsideTheTypes)
{
    EffectRig rig (pid::comp);
    for (int type : { 0, pid::numEffectTypes + 1, 1000, -1, std::numeric_limits<int>::min() })
        EXPECT_EQ (createEffect ((EffectType) type, rig.prefix, rig.engine(), rig.processor.tempo, nullptr), nullptr)
            << type;
}
} // namespace
} // namespace lumvar::test
