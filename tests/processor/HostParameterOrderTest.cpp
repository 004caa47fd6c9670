/*
 * Pins the index, id, name, range and default text of chosen host parameters, then checks that a
 * slot's generic controls mirror the parameters of the effect loaded in it. Both tests work on a
 * newly built processor, so the expected defaults are those of a new instance. The second test
 * sets no slot type: it relies on slot 0 starting as the clean filter, which the table pins at
 * index 23.
 */
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

// The host's parameter order is the order of every saved state: these positions must never move.
TEST (HostParameterOrder, CountAndPinnedPositions)
{
    LumvarAudioProcessor p;
    const auto& params = p.getParameters();
    ASSERT_EQ (params.size(), 797);

    // A null name or defaultText skips that check, and a negative defaultValue skips both range
    // and default, so a row whose real default lies below zero would go unchecked. The indices
    // show the layout: slot types sit 60 apart (23 and 83), and 23 + 9 * 60 = 563 is where the
    // first LFO begins.
    struct Case { int index; const char* id; const char* name; float start, end, defaultValue; const char* defaultText; };
    const Case cases[] = {
        { 0, "input_gain", "Input Gain", -24.0f, 24.0f, 0.0f, "0.00" },
        { 2, "bypass", "Bypass", 0.0f, 1.0f, 0.0f, "0" },
        { 8, "follow.filter.width", "Follow Filter Width", 0.1f, 10.0f, 2.0f, "2.000" },
        { 9, "master.drive.on", nullptr, 0.0f, 1.0f, -1.0f, nullptr },
        { 23, "slot.0.type", "Slot 1 Type", 0.0f, 87.0f, 2.0f, "Clean Filter" },
        { 24, "slot.0.enabled", "Slot 1 Enabled", 0.0f, 1.0f, 1.0f, nullptr },
        { 27, "slot.0.stereo", "Slot 1 Stereo", -100.0f, 100.0f, 0.0f, "0.0" },
        { 30, "slot.0.law", "Slot 1 Mix Law", 0.0f, 3.0f, 0.0f, "Global" },
        { 31, "slot.0.ctl.0", nullptr, 0.0f, 1.0f, -1.0f, nullptr },
        { 54, "slot.0.ctl.23", nullptr, 0.0f, 1.0f, -1.0f, nullptr },
        { 55, "slot.0.env.a.mode", nullptr, 0.0f, 0.0f, -1.0f, nullptr },
        { 83, "slot.1.type", "Slot 2 Type", 0.0f, 87.0f, 0.0f, "Empty" },
        { 563, "lfo0.shape", "LFO 1 Shape", 0.0f, 0.0f, -1.0f, nullptr },
        { 611, "route.0.branch", "Slot 1 Branch", 0.0f, 3.0f, 0.0f, "Main" },
        { 612, "route.0.start", "Slot 1 Starts Split", 0.0f, 1.0f, 0.0f, nullptr },
        { 629, "split.0.level.0", "Split at 1 Branch 1 Level", -60.0f, 12.0f, 0.0f, "0.00" },
        { 632, "split.0.mode", "Split at 1 Mode", 0.0f, 3.0f, 0.0f, "Copy" },
        { 634, "split.0.crossover.1", "Split at 1 Crossover 2", 40.0f, 12000.0f, 2500.0f, "2500.0" },
        { 683, "trigger.filter.on", "Trigger Filter", 0.0f, 1.0f, 0.0f, nullptr },
        { 687, "trigger.holdOff", "Trigger Hold-off", 0.0f, 1000.0f, 0.0f, "0.0" },
        { 688, nullptr, nullptr, 0.0f, 0.0f, -1.0f, nullptr },
        { 796, "master.recycle", "Master Recycle", 0.0f, 70.0f, 0.0f, "0.0 %" },
    };
    for (const auto& c : cases)
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (params[c.index]);
        ASSERT_NE (ranged, nullptr) << c.index;
        if (c.id != nullptr)
        {
            EXPECT_EQ (ranged->getParameterID(), c.id) << c.index;
        }
        else
        {
            // Only the row for 688 has a null id. That index lies far from the slot's own block
            // around 55, yet it must still hold one of the slot.0.env.a parameters.
            EXPECT_TRUE (ranged->getParameterID().startsWith ("slot.0.env.a.")) << c.index << " " << ranged->getParameterID();
        }
        if (c.name != nullptr)
        {
            EXPECT_EQ (ranged->getName (100), c.name) << c.index;
        }
        if (c.defaultValue >= 0.0f)
        {
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().start, c.start) << c.index;
            EXPECT_FLOAT_EQ (ranged->getNormalisableRange().end, c.end) << c.index;
            // getDefaultValue is normalised to 0..1, so it is converted back to real units before
            // it is compared with the table.
            EXPECT_NEAR (ranged->convertFrom0to1 (ranged->getDefaultValue()), c.defaultValue, 1e-4f) << c.index;
        }
        if (c.defaultText != nullptr)
        {
            EXPECT_EQ (ranged->getText (ranged->getDefaultValue(), 100), c.defaultText) << c.index;
        }
    }
}

TEST (HostParameterOrder, SlotControlsFollowTheCurrentType)
{
    LumvarAudioProcessor p;
    // Slot 1 holds the clean filter: its proxies mirror the filter's first parameters.
    auto& filterParams = p.slotControls.parametersOf (0, pid::filterclean);
    ASSERT_GE (filterParams.size(), 3u);
    auto* control = p.slotControls.control (0, 2);
    EXPECT_EQ (control->getBound(), filterParams[2]);
    EXPECT_EQ (control->getName (100), "Slot 1 " + filterParams[2]->getName (100));

    filterParams[2]->setValueNotifyingHost (0.25f);
    // No messages are pumped between write and read, so the mirroring has to happen within the
    // call, in both directions.
    EXPECT_FLOAT_EQ (control->getValue(), 0.25f);
    control->setValueNotifyingHost (0.75f);
    EXPECT_FLOAT_EQ (filterParams[2]->getValue(), 0.75f);
}
