/*
 * Checks the parameters of a freshly built processor: order, defaults, the mapping between
 * normalised and real values, the texts shown and the version hints. Each test builds its own
 * processor, so nothing carries over. Parameters hold values from 0 to 1, so the tests go through
 * convertFrom0to1 or convertTo0to1 where real units matter.
 */
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Parameters without an identifier are left out, so positions match the host's only if every one
// has it.
juce::StringArray hostParameterIds (LumvarAudioProcessor& p)
{
    juce::StringArray ids;
    for (auto* param : p.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param))
            ids.add (withId->getParameterID());
    return ids;
}
} // namespace

TEST (ParameterLayout, HostListStartsAndEndsInItsFixedOrder)
{
    LumvarAudioProcessor p;
    const auto ids = hostParameterIds (p);
    const char* first[] = { "input_gain", "output_gain", "bypass", "seq.scene", "seq.scene_switch",
                            "mix_law", "follow.filter.on", "follow.filter.hz", "follow.filter.width" };
    // Nine names at the front and one at the end need at least 10 entries.
    ASSERT_GE (ids.size(), 10);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (ids[i], first[i]) << i;
    EXPECT_EQ (ids[ids.size() - 1], "master.recycle");
}

TEST (ParameterLayout, SlotDefaults)
{
    LumvarAudioProcessor p;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        EXPECT_EQ (findParameter (p, slotPrefix (slot) + "type")->convertFrom0to1 (findParameter (p, slotPrefix (slot) + "type")->getValue()),
                   slot == 0 ? 2.0f : 0.0f) << slot;
        // Compared without conversion, as a switch that is on has the normalised value 1.
        EXPECT_EQ (findParameter (p, slotPrefix (slot) + "enabled")->getValue(), 1.0f);
        EXPECT_EQ (findParameter (p, slotMixId (slot))->convertFrom0to1 (findParameter (p, slotMixId (slot))->getValue()), 100.0f);
    }
    auto* type = dynamic_cast<juce::AudioParameterChoice*> (findParameter (p, "slot.4.type"));
    ASSERT_NE (type, nullptr);
    // The 88 choices run from index 0 to 87. Identifiers count slots from 0 and shown names from
    // 1, so slot.4 reads as Slot 5.
    EXPECT_EQ (type->choices.size(), 88);
    EXPECT_EQ (type->choices[0], "Empty");
    EXPECT_EQ (type->choices[87], "Valve");
    EXPECT_EQ (type->getName (100), "Slot 5 Type");
}

TEST (ParameterLayout, SkewedRangesAndTexts)
{
    LumvarAudioProcessor p;
    struct Case { const char* id; float normalised; float value; };
    // The position 0.5 need not be the arithmetic middle of a range: for the first crossover it
    // has to give 1000, while 0 gives the low end, 40 for the second.
    const Case cases[] = {
        { "slot.0.gain", 0.5f, 0.0f },           { "slot.8.glide", 0.5f, 100.0f },
        { "split.3.crossover.0", 0.5f, 1000.0f }, { "split.3.crossover.1", 0.0f, 40.0f },
        { "input_gain", 0.5f, 0.0f },            { "slot.2.stereo", 0.0f, -100.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (findParameter (p, c.id)->convertFrom0to1 (c.normalised), c.value, 1e-2f) << c.id;

    auto* recycle = findParameter (p, "master.recycle");
    EXPECT_EQ (recycle->getText (recycle->convertTo0to1 (12.34f), 32), "12.3 %");
    EXPECT_EQ (recycle->getLabel(), "%");
    // The default is held normalised, so 2500 is sent through the same range before comparing.
    EXPECT_EQ (findParameter (p, "split.0.crossover.1")->getDefaultValue(),
               findParameter (p, "split.0.crossover.1")->convertTo0to1 (2500.0f));
    EXPECT_EQ (findParameter (p, "split.8.level.2")->getName (100), "Split at 9 Branch 3 Level");
    EXPECT_EQ (findParameter (p, "route.0.start")->getName (100), "Slot 1 Starts Split");
    EXPECT_EQ (findParameter (p, "trigger.holdOff")->getName (100), "Trigger Hold-off");
}

TEST (ParameterLayout, EveryIdentifierCarriesVersionHintOne)
{
    LumvarAudioProcessor p;
    for (auto* param : p.getParameters())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (param);
        // Stops at the first parameter without an identifier, since the next line dereferences the
        // cast.
        ASSERT_NE (withId, nullptr);
        EXPECT_EQ (withId->getVersionHint(), 1) << withId->getParameterID();
    }
}
