/*
 * Checks the pattern menu of a sequencer row without opening it: buildPatternMenu is read item by
 * item, and applyPatternResult gets item ids as if a user had chosen them. Ids 1 to 8 are fixed
 * commands, while 100 + k fills the row with k onsets. The tests set up cells and ties, apply an
 * id and read the row back. The copied pattern is shared by rows and scenes and lives outside the
 * fixture, so the test that expects none resets that state first.
 */
#include "ui/sequencer/PatternMenu.h"

#include "SequencerFixture.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
// seq has to stay declared before gate and values, because members are initialised in declaration
// order and both add their row to it.
struct PatternMenu : ::testing::Test
{
    Sequencer seq;
    int gate = addTestRow (seq, "slot.0.enabled", true, 16);
    int values = addTestRow (seq, "slot.0.mix", false, 12);

    Sequencer::Row row (int r, int scene = -1) { return seq.getRow (r, scene < 0 ? seq.getSelectedScene() : scene); }

    struct Item
    {
        int id;
        juce::String text;
        bool enabled;
    };
    static std::vector<Item> items (const juce::PopupMenu& menu)
    {
        std::vector<Item> out;
        for (juce::PopupMenu::MenuItemIterator it (menu, true); it.next();)
        {
            const auto& item = it.getItem();
            EXPECT_FALSE (item.isTicked) << item.text;
            if (! item.isSeparator && item.subMenu == nullptr)
                out.push_back ({ item.itemID, item.text, item.isEnabled });
        }
        return out;
    }
};
} // namespace

TEST_F (PatternMenu, ItemsFollowTheRowKindAndLengthAndPasteWaitsForACopy)
{
    patternClipboardFilled() = false;
    const auto gateItems = items (buildPatternMenu (seq, gate));
    // Eight commands plus one fill for each onset count from 1 to 16. The fills sit between Rotate
    // and Mutate, so the fill with k onsets is at index 6 + k.
    ASSERT_EQ (gateItems.size(), 8u + 16u);
    const char* const expected[] = { "Copy pattern", "Paste pattern", "Clear (all off)", "Fill (all on)", "Invert" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (gateItems[(size_t) i].text, expected[i]);
    EXPECT_FALSE (gateItems[1].enabled) << "nothing copied yet";
    EXPECT_EQ (gateItems[5].text, juce::String::fromUTF8 ("Rotate \xe2\x86\x90"));
    EXPECT_EQ (gateItems[7].id, 101);
    EXPECT_EQ (gateItems[7].text, "1 of 16");
    EXPECT_EQ (gateItems[22].text, "16 of 16");
    EXPECT_EQ (gateItems.back().text, "Mutate");
    EXPECT_EQ (gateItems.back().id, 8);

    const auto valueItems = items (buildPatternMenu (seq, values));
    EXPECT_EQ (valueItems[2].text, "Clear");
    EXPECT_EQ (valueItems[3].text, "Fill (all +1)");
    EXPECT_EQ (valueItems.size(), 8u + 12u);

    applyPatternResult (seq, values, 1);
    EXPECT_TRUE (items (buildPatternMenu (seq, gate))[1].enabled);
}

TEST_F (PatternMenu, EuclideanFillsSpreadOnsetsAndClearTies)
{
    struct Case
    {
        int k, n;
        std::vector<int> onsets;
    };
    // Onset i lands on i * n / k rounded up: for 5 of 8, the values 0, 1.6, 3.2, 4.8 and 6.4 give
    // steps 0, 2, 4, 5 and 7.
    for (const auto& c : { Case { 5, 8, { 0, 2, 4, 5, 7 } }, Case { 3, 8, { 0, 3, 6 } }, Case { 8, 8, { 0, 1, 2, 3, 4, 5, 6, 7 } } })
    {
        SCOPED_TRACE (juce::String (c.k) + " of " + juce::String (c.n));
        seq.setLength (gate, c.n);
        setCells (seq, gate, { 12, 20 });
        // In the 8 of 8 case step 1 is still on afterwards, so the fill itself has to clear the
        // tie, not just a cell going off.
        seq.setTie (gate, 1, true);
        applyPatternResult (seq, gate, 100 + c.k);
        const auto r = row (gate);
        EXPECT_EQ (onSteps (r, c.n), c.onsets);
        EXPECT_EQ (r.ties, 0u);
        EXPECT_EQ (onSteps (r, 32).size(), c.onsets.size() + 2) << "steps beyond the length keep their cells";
    }
}

TEST_F (PatternMenu, RotationMovesCellsAndTiesWithinTheLength)
{
    seq.setLength (gate, 4);
    setCells (seq, gate, { 0, 1, 9 });
    seq.setTie (gate, 1, true);
    seq.setTie (gate, 9, true);

    applyPatternResult (seq, gate, 7);   // Rotate right
    auto r = row (gate);
    EXPECT_EQ (onSteps (r, 32), (std::vector<int> { 1, 2, 9 }));
    EXPECT_EQ (r.ties, (1u << 2) | (1u << 9));

    // Cells 1 and 2 go to 0 and 1, then to 3 and 0. The tie travels with its cell from 2 to 0,
    // while step 9 is outside the length and stays.
    applyPatternResult (seq, gate, 6);   // and left twice: wraps within the four steps
    applyPatternResult (seq, gate, 6);
    r = row (gate);
    EXPECT_EQ (onSteps (r, 32), (std::vector<int> { 0, 3, 9 }));
    EXPECT_EQ (r.ties, (1u << 0) | (1u << 9));
}

TEST_F (PatternMenu, AValueRowPastedOnAGateRowInAnotherSceneTakesItsLengthEverywhereAndItsPatternThere)
{
    for (int i = 0; i < 12; ++i)
        seq.setStepValue (values, i, i % 3 == 0 ? 0.75f : 0.4f);
    seq.setProbability (values, 2, 0.25f);
    seq.setRatchet (values, 3, 3);
    applyPatternResult (seq, values, 1);

    seq.setSelectedScene (1);
    setCells (seq, gate, { 1, 2 });
    seq.setTie (gate, 1, true);
    applyPatternResult (seq, gate, 2);

    const auto b = row (gate, 1);
    EXPECT_EQ (onSteps (b, 32), (std::vector<int> { 0, 3, 6, 9 }));
    EXPECT_EQ (b.ties, 0u);
    EXPECT_FLOAT_EQ (b.probability[2], 0.25f);
    EXPECT_EQ (b.ratchets[3], 3);
    EXPECT_TRUE (b.gate) << "the row keeps its kind";
    EXPECT_EQ (b.dest, "slot.0.enabled");
    for (int s = 0; s < Sequencer::numScenes; ++s)
        EXPECT_EQ (row (gate, s).length, 12) << "scene " << s;
    EXPECT_TRUE (onSteps (row (gate, 0), 32).empty()) << "scene A keeps its own pattern";
}

TEST_F (PatternMenu, FillAndInvertStayWithinTheLength)
{
    seq.setLength (gate, 8);
    setCells (seq, gate, { 20 });
    applyPatternResult (seq, gate, 4);
    EXPECT_EQ (onSteps (row (gate), 32), (std::vector<int> { 0, 1, 2, 3, 4, 5, 6, 7, 20 }));

    // With 0 and 1 on, inverting eight steps leaves 2 to 7 on. Step 0 goes off and drops its tie;
    // step 2 comes on and keeps its own.
    setCells (seq, gate, { 0, 1, 20 });
    seq.setTie (gate, 0, true);
    seq.setTie (gate, 2, true);
    applyPatternResult (seq, gate, 5);
    auto r = row (gate);
    EXPECT_EQ (onSteps (r, 32), (std::vector<int> { 2, 3, 4, 5, 6, 7, 20 }));
    EXPECT_EQ (r.ties, 1u << 2) << "cells turned off lose their ties";

    seq.setStepValue (values, 0, 0.5f);
    seq.setStepValue (values, 11, -0.25f);
    seq.setStepValue (values, 12, 0.5f);
    applyPatternResult (seq, values, 5);
    r = row (values);
    EXPECT_FLOAT_EQ (r.steps[0], -0.5f);
    EXPECT_FLOAT_EQ (r.steps[11], 0.25f);
    EXPECT_FLOAT_EQ (r.steps[12], 0.5f) << "beyond the length";

    // The whole array is compared, so Clear has to reset step 12 too, which Invert left alone.
    applyPatternResult (seq, values, 3);
    EXPECT_EQ (row (values).steps, Sequencer::Row().steps);
}

TEST_F (PatternMenu, MutateChangesAtMostThreeOfSixteenSteps)
{
    for (int round = 0; round < 50; ++round)
    {
        const auto before = row (gate);
        applyPatternResult (seq, gate, 8);
        const auto after = row (gate);
        int changed = 0;
        for (size_t i = 0; i < 32; ++i)
            changed += before.steps[i] != after.steps[i] ? 1 : 0;
        EXPECT_LE (changed, 3);
        for (size_t i = 16; i < 32; ++i)
            EXPECT_EQ (before.steps[i], after.steps[i]);
    }
}

TEST_F (PatternMenu, UnknownResultsAndMissingRowsChangeNothing)
{
    setCells (seq, gate, { 3 });
    // Ids around the valid ones: 9 follows Mutate, 100 would be a fill without onsets and 133 one
    // with 33, more than the 32 cells of a row. A dismissed JUCE menu gives 0.
    for (int r : { 0, -1, 9, 100, 133, 200 })
        applyPatternResult (seq, gate, r);
    EXPECT_EQ (onSteps (row (gate), 32), (std::vector<int> { 3 }));
    for (int r : { 3, 4, 5, 105 })
        applyPatternResult (seq, 7, r);
    EXPECT_EQ (seq.rowCount(), 2);
}
