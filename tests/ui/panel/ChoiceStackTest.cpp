/*
 * Checks three parts of the choice controls: the stack of clickable cells, the filter curves drawn
 * as glyphs, and the table of choice descriptions. The stack's layout is compared with rectangles
 * worked out by hand, and its mouse handling is driven through a window against a processor's
 * parameter and undo history. The curve and description checks call functions directly and need no
 * window.
 */
#include "ui/panel/ChoiceDescriptions.h"
#include "ui/panel/ChoiceStack.h"
#include "ui/panel/FilterGlyphs.h"

#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
// Labels count from 1, so numbered (2) gives "Choice 1" and "Choice 2". The same list serves as
// the parameter's choices and the stack's names, which keeps the two equally long.
juce::StringArray numbered (int n)
{
    juce::StringArray names;
    for (int i = 0; i < n; ++i)
        names.add ("Choice " + juce::String (i + 1));
    return names;
}
} // namespace

TEST (ChoiceStack, CellsAreCentredRowByRow)
{
    using R = juce::Rectangle<float>;
    struct Case
    {
        int count, width, height;
        std::vector<R> cells;
        int preferredHeight;
    };
    // Cells are 32 x 20 with 4 px between them. Three fill 104 px exactly (3 x 32 + 2 x 4); in 100
    // px the four cells stand in pairs of 68, which leaves 16 on each side. A short last row is
    // centred by itself: two cells in 104 px start at (104 - 68) / 2 = 18. Spare height is split
    // too, so one row in 30 px starts at y = 5.
    const Case cases[] = {
        { 4, 100, 44, { R (16, 0, 32, 20), R (52, 0, 32, 20), R (16, 24, 32, 20), R (52, 24, 32, 20) }, 44 },
        { 3, 104, 20, { R (0, 0, 32, 20), R (36, 0, 32, 20), R (72, 0, 32, 20) }, 20 },
        { 5, 104, 44, { R (0, 0, 32, 20), R (36, 0, 32, 20), R (72, 0, 32, 20), R (18, 24, 32, 20), R (54, 24, 32, 20) }, 44 },
        { 2, 100, 30, { R (16, 5, 32, 20), R (52, 5, 32, 20) }, 20 },
        { 7, 104, 68, { R (0, 0, 32, 20), R (36, 0, 32, 20), R (72, 0, 32, 20), R (0, 24, 32, 20), R (36, 24, 32, 20),
                        R (72, 24, 32, 20), R (36, 48, 32, 20) }, 68 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.count);
        juce::AudioParameterChoice p (juce::ParameterID { "p", 1 }, "P", numbered (c.count), 0);
        ChoiceStack stack (p, nullptr, {}, numbered (c.count), nullptr);
        stack.setSize (c.width, c.height);
        ASSERT_EQ (stack.getCount(), c.count);
        // The preferred height follows from the count alone: seven cells make three rows, 3 x 20 +
        // 2 x 4 = 68.
        EXPECT_EQ (ChoiceStack::preferredHeight (c.count), c.preferredHeight);
        for (int i = 0; i < c.count; ++i)
        {
            EXPECT_EQ (stack.cellBounds (i), c.cells[(size_t) i]) << i;
            EXPECT_EQ (stack.cellAt (c.cells[(size_t) i].getCentre()), i);
        }
        // The hit area reaches 2 px beyond each cell.
        EXPECT_EQ (stack.cellAt (c.cells[0].getTopLeft() - juce::Point<float> (1.5f, 1.5f)), 0);
        EXPECT_EQ (stack.cellAt (c.cells[0].getTopLeft() - juce::Point<float> (2.5f, 2.5f)), -1);
    }
}

TEST (ChoiceStack, OnlyAReleaseOnAnotherCellPicksAndIsOneUndoStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor processor;
    const auto id = effectParamPrefix (0, (EffectType) 2) + "mode";
    auto& p = *processor.effectTree.getParameter (id);
    auto& undo = processor.undoManager;

    ChoiceStack stack (p, &undo, {}, { "Low Pass", "High Pass", "Band Pass" }, nullptr);
    DesktopHost window (stack, 104, 20);
    pumpMessages (700);   // the trees' first write of every value lands in the history
    // Starting from an empty history lets canUndo() tell whether the mouse actions below recorded
    // anything.
    undo.clearUndoHistory();
    auto cell = [&] (int i) { return window.at (stack, stack.cellBounds (i).getCentre()); };
    auto index = [&] { return juce::roundToInt (p.convertFrom0to1 (p.getValue())); };

    window.click (cell (0));        // already chosen
    window.rightClick (cell (2));
    window.dragFromTo (cell (0), cell (1));
    // Values reach the history on a timer. Without this wait canUndo() could be false only because
    // a write had not arrived yet.
    pumpMessages (650);
    EXPECT_EQ (index(), 0);
    EXPECT_FALSE (undo.canUndo());

    window.click (cell (2));
    EXPECT_EQ (index(), 2);
    EXPECT_EQ (stack.getCurrent(), 2);
    // The first pick has to land in the history before the second click, so that a step made by
    // that click would stand apart and show up after the undo.
    pumpMessages (650);
    window.click (cell (2));        // the same cell again: no step of its own
    pumpMessages (650);

    EXPECT_EQ (undo.getUndoDescription(), "Choose Filter Mode");
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (index(), 0);
    EXPECT_FALSE (undo.canUndo());
    // Gives the stack time to hear of the value that the undo restored.
    pumpMessages (50);
    EXPECT_EQ (stack.getCurrent(), 0);
    EXPECT_EQ (stack.getTooltip(), juce::String()) << "no cell under the pointer";
}

TEST (FilterGlyph, ResponseLevelsAndWhereTheyAreDrawn)
{
    using namespace filterGlyph;
    const juce::Rectangle<float> area (10.0f, 20.0f, 96.0f, 40.0f);
    // The area spans y from 20 to 60, so 0 dB is drawn at 20 + 4 = 24 and the floor at 60.
    const float top = 20.0f + 40.0f * 0.1f, bottom = 60.0f;

    // Low-pass of order 4: flat on the left, -3 dB at the cutoff, -36 dB about 1.5 octaves above.
    EXPECT_NEAR (responsePoint (area, lowPass, 4, 0).y, top, 1.0e-3f);
    // The figures fit -10 log10 (1 + 2^(2 x 4 x u)) with u in octaves from the cutoff: u = 0 gives
    // -3.01 dB, 1.4 about -33.7 dB and 1.5 about -36.1 dB.
    EXPECT_NEAR (responseDb (lowPass, 4, 0.0f), -3.0103f, 1.0e-3f);
    EXPECT_GT (responseDb (lowPass, 4, 1.4f), -36.0f);
    EXPECT_LT (responseDb (lowPass, 4, 1.5f), -36.0f);
    EXPECT_FLOAT_EQ (responsePoint (area, lowPass, 4, 48).y, bottom);
    // Point 48 lies on the right edge, 10 + 96 = 106; point 24, used below, is the centre of the
    // curve.
    EXPECT_FLOAT_EQ (responsePoint (area, lowPass, 4, 48).x, 106.0f);

    // The high-pass mirrors it.
    EXPECT_NEAR (responseDb (highPass, 4, -0.7f), responseDb (lowPass, 4, 0.7f), 1.0e-4f);

    // Band-pass peaks at 0 dB at the centre, drawn at a tenth of the height.
    EXPECT_NEAR (responseDb (bandPass, 2, 0.0f), 0.0f, 1.0e-4f);
    EXPECT_NEAR (responsePoint (area, bandPass, 2, 24).y, top, 1.0e-3f);
    EXPECT_LT (responseDb (bandPass, 2, 1.0f), -1.0f);

    // Band-reject: -60 dB at the centre, drawn at the bottom edge like every level below -36 dB.
    EXPECT_FLOAT_EQ (responseDb (bandReject, 2, 0.0f), -60.0f);
    EXPECT_FLOAT_EQ (responsePoint (area, bandReject, 2, 24).y, bottom);

    // Two peaks 1.2 octaves either side of the cutoff; a wide band flat around it.
    EXPECT_NEAR (responseDb (twoPeaks, 1, 1.2f), 0.0f, 0.05f);
    EXPECT_NEAR (responseDb (twoPeaks, 1, -1.2f), 0.0f, 0.05f);
    EXPECT_LT (responseDb (twoPeaks, 1, 0.0f), -3.0f);
    EXPECT_NEAR (responseDb (wideBand, 2, 0.0f), 0.0f, 0.2f);
    EXPECT_NEAR (responseDb (wideBand, 2, 1.5f), -3.0103f, 0.05f);
}

TEST (ChoiceDescriptions, KeyedByEffectPrefixAndName)
{
    struct Case
    {
        const char* id;
        int count;
        const char* first;
    };
    const Case cases[] = {
        { "slot.4.delay.mode", 8, "Ping-pong: the repeats cross from one side to the other" },
        { "slot.0.distortion.mode", 12, "Overdrive: a soft, rounded clip that thickens as Drive rises" },
        { "slot.8.loudness.mode", 4, "Squash: pulls quiet material up to a steady level, about -9 dB RMS" },
        { "slot.2.autopan.shape", 5, "Sine: a smooth rise and fall" },
        { "slot.2.duck.source", 2, "Beat: pumps on every Division of the beat grid, no routing needed" },
        { "delay.mode", 0, "" },
        { "slot.4.type", 0, "" },
        { "slot.4.delay.time", 0, "" },
    };
    for (const auto& c : cases)
    {
        const auto d = choiceDescriptions (c.id);
        EXPECT_EQ (d.size(), c.count) << c.id;
        // juce::StringArray returns an empty string for an index out of range, so rows with a
        // count of 0 can be read in the same way.
        EXPECT_EQ (d[0], juce::String (c.first)) << c.id;
    }
    EXPECT_EQ (choiceDescriptions ("slot.0.distortion.mode"), driveModeHints());
    EXPECT_EQ (choiceDescriptions ("slot.0.loudness.mode"), compressModeHints());
}
