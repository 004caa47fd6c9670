/*
 * Pins the exact spelling of parameter IDs, the parsing of a slot number back out of an ID, and
 * the on/off parameter that stores only 0 or 1.
 */
#include "core/ParameterIds.h"
#include "core/RoutingIds.h"

#include <gtest/gtest.h>

using namespace lumvar;

// The builders only format: slot 12 gets a prefix although slotIndexOf below accepts no slot above
// 8, so callers must pass valid indices. An unknown effect type falls back to "none".
TEST (ParameterIds, BuildersFormatIndicesWithoutRangeChecks)
{
    EXPECT_EQ (slotPrefix (0), "slot.0.");
    EXPECT_EQ (slotPrefix (8), "slot.8.");
    EXPECT_EQ (slotControlId (8, 23), "slot.8.ctl.23");
    EXPECT_EQ (effectParamPrefix (4, pid::delay), "slot.4.delay.");
    EXPECT_EQ (effectParamPrefix (4, pid::none), "slot.4.none.");
    EXPECT_EQ (effectParamPrefix (4, (EffectType) 99), "slot.4.none.");
    EXPECT_EQ (slotEnvelopePrefix (2, false), "slot.2.env.a.");
    EXPECT_EQ (slotEnvelopePrefix (2, true), "slot.2.env.b.");
    EXPECT_EQ (slotMixId (3), "slot.3.mix");
    EXPECT_EQ (slotGainId (3), "slot.3.gain");
    EXPECT_EQ (slotStereoId (3), "slot.3.stereo");
    EXPECT_EQ (slotLawId (3), "slot.3.law");
    EXPECT_EQ (slotGlideId (3), "slot.3.glide");
    EXPECT_EQ (slotPrefix (12), "slot.12.");
    EXPECT_EQ (routeStartId (5), "route.5.start");
    EXPECT_EQ (routeBranchId (5), "route.5.branch");
    EXPECT_EQ (splitModeId (4), "split.4.mode");
    EXPECT_EQ (splitLevelId (4, 2), "split.4.level.2");
    EXPECT_EQ (splitCrossoverId (4, 1), "split.4.crossover.1");
    EXPECT_EQ (slotTypeId (3), "slot.3.type");
    EXPECT_EQ (slotEnabledId (3), "slot.3.enabled");
    EXPECT_EQ (slotDriftId (3), "slot.3.drift");
    EXPECT_EQ (lfoPrefix (7), "lfo7.");
}

// A match needs lower-case "slot.", one digit from 0 to 8 and the dot after it. "slot.8."
// therefore gives 8, while "slot.3" lacks its last dot and gives -1, as do "slot.10.mix" and
// "slot.03.mix".
TEST (ParameterIds, SlotIndexOfNeedsTheWholePrefix)
{
    struct Case { const char* id; int slot; };
    const Case cases[] = {
        { "slot.3.delay.feedback", 3 }, { "slot.8.", 8 }, { "slot.0.mix", 0 },
        { "slot.9.mix", -1 },  { "slot.10.mix", -1 }, { "slot.03.mix", -1 }, { "slot.3", -1 },
        { "Slot.3.mix", -1 },  { "route.3.branch", -1 }, { "", -1 }, { "slot.-1.mix", -1 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (slotIndexOf (c.id), c.slot) << c.id;
}

TEST (SnappedBool, HoldsOnlyZeroOrOne)
{
    SnappedBool on ({ "test.on", 1 }, "Test", true);
    EXPECT_EQ (on.get(), 1.0f);
    EXPECT_EQ (static_cast<juce::AudioProcessorParameter&> (on).getDefaultValue(), 1.0f);

    struct Case { float normalised; float stored; };
    // Values between the ends snap instead of being kept: 0.3 is stored as 0 and 0.7 as 1.
    for (const auto& c : { Case { 0.3f, 0.0f }, Case { 0.7f, 1.0f }, Case { 0.0f, 0.0f }, Case { 1.0f, 1.0f } })
    {
        on.setValueNotifyingHost (c.normalised);
        EXPECT_EQ (on.get(), c.stored) << c.normalised;
    }

    // The helper takes a bare ID, so the version hint of 1 comes from the helper itself.
    auto off = makeBoolParameter ("test.off", "Off", false);
    EXPECT_EQ (off->get(), 0.0f);
    EXPECT_EQ (off->getParameterID(), "test.off");
    EXPECT_EQ (off->getVersionHint(), 1);
    EXPECT_TRUE (off->isAutomatable());
    EXPECT_TRUE (off->getLabel().isEmpty());
}
