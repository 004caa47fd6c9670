/*
 * Drives a step grid of 32 cells over one sequencer row and checks edits by reading that row back
 * from the sequencer. The fixture adds an on/off row and a value row. Mouse tests put the grid on
 * a desktop host and aim at cell centres, while the others call the grid directly or compare
 * pixels of a snapshot. Row data is handed out as a copy, so a test has to fetch it again after an
 * edit.
 */
#include "ui/sequencer/StepGrid.h"

#include "SequencerFixture.h"
#include "support/GuiRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
/** One grid alone in a window, 10 px a cell. */
struct StepGridTest : ::testing::Test
{
    // Declared before the row numbers, whose initialisers add rows to it: members are initialised
    // in declaration order.
    Sequencer seq;
    int gate = addTestRow (seq, "slot.0.enabled", true, 16);
    int values = addTestRow (seq, "slot.0.mix", false, 16);

    Sequencer::Row row (int r) { return seq.getRow (r); }

    struct Window
    {
        Window (Sequencer& s, int r, int height = 40) : grid (s, r), host (grid, 320, height) {}
        // Declared before the host, which is built around it and is destroyed first.
        StepGrid grid;
        DesktopHost host;
        // Aims at the middle of a cell, so cell 3 at y 20 is the grid's point (35, 20), clear of
        // its neighbours.
        juce::Point<float> cell (int i, float y) { return host.at (grid, { (float) i * 10.0f + 5.0f, y }); }
    };
};
} // namespace

TEST_F (StepGridTest, AStrokePaintsWithWhatItsFirstCellWasNot)
{
    LUMVARA_REQUIRE_DISPLAY();
    Window w (seq, gate);
    setCells (seq, gate, { 6 });
    seq.setTie (gate, 5, true);
    seq.setTie (gate, 6, true);

    // Cell 2 is off, so the whole stroke paints on; cell 6 was on already and completes the run.
    w.host.dragFromTo (w.cell (2, 20), w.cell (5, 20), 3);
    EXPECT_EQ (onSteps (row (gate), 32), (std::vector<int> { 2, 3, 4, 5, 6 }));

    // Cell 6 is on, so this stroke paints off over 6, 5 and 4. That clears the ties set on 5 and 6
    // above, the only ones in the row.
    w.host.dragFromTo (w.cell (6, 20), w.cell (4, 20), 2);
    const auto r = row (gate);
    EXPECT_EQ (onSteps (r, 32), (std::vector<int> { 2, 3 }));
    EXPECT_EQ (r.ties, 0u) << "cells painted off lose their ties";
}

TEST_F (StepGridTest, AltClickTiesOnCellsOnly)
{
    LUMVARA_REQUIRE_DISPLAY();
    Window w (seq, gate);
    setCells (seq, gate, { 3 });
    const auto alt = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier);
    // The peer takes the keyboard's modifiers from the system's state, not from the mouse event.
    const auto keys = juce::ModifierKeys::currentModifiers;
    // This state belongs to the whole process, hence the saved copy. Only the keyboard part is
    // set; the click brings its own button.
    juce::ModifierKeys::currentModifiers = alt.withoutMouseButtons();
    w.host.click (w.cell (3, 20), alt);
    EXPECT_TRUE (row (gate).hasTie (3));
    EXPECT_EQ (onSteps (row (gate), 32), (std::vector<int> { 3 })) << "a tie is no paint stroke";
    w.host.click (w.cell (3, 20), alt);
    EXPECT_FALSE (row (gate).hasTie (3));
    // Cell 4 is off: the click may neither tie it nor switch it on.
    w.host.click (w.cell (4, 20), alt);
    // Put back before the last checks, or later tests would run with Alt held.
    juce::ModifierKeys::currentModifiers = keys;
    EXPECT_EQ (row (gate).ties, 0u);
    EXPECT_EQ (onSteps (row (gate), 32), (std::vector<int> { 3 }));
}

TEST_F (StepGridTest, LanesQuantiseChancesToFivePercentAndRatchetsToQuarters)
{
    LUMVARA_REQUIRE_DISPLAY();
    Window w (seq, gate, 44);   // t = 1 - (y - 2) / 40
    struct Case
    {
        StepGrid::Lane lane;
        float y;
        float expected;
    };
    // Chances go to the nearest 0.05: at y 9.2, t is 1 - 7.2 / 40 = 0.82, or 16.4 steps, which
    // gives 16 steps = 0.8. Ratchets count the quarter t falls in: at y 15, t is 0.675, in the
    // third quarter, so 3. The first two rows lie outside the range (t 1.05 and -0.025) and must
    // be clamped.
    const Case cases[] = {
        { StepGrid::Lane::probability, 0.0f, 1.0f },   // the very top
        { StepGrid::Lane::probability, 43.0f, 0.0f },  // the bottom
        { StepGrid::Lane::probability, 8.0f, 0.85f },  // t 0.85
        { StepGrid::Lane::probability, 9.2f, 0.8f },   // t 0.82 rounds down
        { StepGrid::Lane::probability, 24.0f, 0.45f }, // t 0.45
        { StepGrid::Lane::ratchet, 41.0f, 1.0f },      // lowest quarter
        { StepGrid::Lane::ratchet, 25.0f, 2.0f },      // t 0.425
        { StepGrid::Lane::ratchet, 15.0f, 3.0f },      // t 0.675
        { StepGrid::Lane::ratchet, 4.0f, 4.0f },       // top quarter
    };
    // Each case edits a cell of its own, so no result can be left over from the case before.
    int step = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String ((int) c.lane) + " at y " + juce::String (c.y));
        w.grid.setLane (c.lane);
        w.host.click (w.cell (step, c.y));
        const auto r = row (gate);
        if (c.lane == StepGrid::Lane::probability)
            EXPECT_NEAR (r.probability[(size_t) step], c.expected, 1e-6f);
        else
            EXPECT_EQ ((int) r.ratchets[(size_t) step], (int) c.expected);
        EXPECT_TRUE (onSteps (r, 32).empty()) << "a lane edit paints no cell";
        ++step;
    }
}

TEST_F (StepGridTest, AValueRowTakesThePointersHeightAndItsMiddleIsZero)
{
    LUMVARA_REQUIRE_DISPLAY();
    Window w (seq, values, 60);
    // Starts away from zero, so that the zero below must come from the click.
    seq.setStepValue (values, 4, 0.7f);
    w.host.click (w.cell (4, 30));
    EXPECT_EQ (row (values).steps[4], 0.0f);
    // At this height full scale lies 26 px from the middle, as the drag below shows (13 px for
    // 0.5). Clicks at 28 px therefore have to be clamped to exactly 1 and -1.
    w.host.click (w.cell (5, 2));
    EXPECT_EQ (row (values).steps[5], 1.0f);
    w.host.click (w.cell (6, 58));
    EXPECT_EQ (row (values).steps[6], -1.0f);

    // A drag writes the value under the pointer into the cell under it.
    w.host.dragFromTo (w.cell (8, 30 - 13), w.cell (10, 30 + 13), 2);
    const auto r = row (values);
    EXPECT_NEAR (r.steps[8], 0.5f, 1e-6f);
    EXPECT_NEAR (r.steps[9], 0.0f, 1e-6f);
    EXPECT_NEAR (r.steps[10], -0.5f, 1e-6f);
}

// Grids get their height from the window's width, so a narrow window makes them tiny.
TEST_F (StepGridTest, TinyGridsNeverWriteNaN)
{
    // At very small heights the distance from the middle to full scale can shrink to nothing, and
    // dividing by it would give NaN or infinity.
    for (int height : { 0, 1, 4, 6, 7, 8, 9 })
    {
        SCOPED_TRACE (height);
        StepGrid grid (seq, values);
        grid.setBounds (0, 0, 320, height);
        // Runs from 3 px above the grid to 3 px below it, since a drag can leave the grid; x 15 is
        // in cell 1.
        for (float y = -3.0f; y <= (float) height + 3.0f; y += 0.5f)
        {
            grid.setValueAt ({ 15.0f, y });
            const float v = row (values).steps[1];
            ASSERT_TRUE (std::isfinite (v)) << "y " << y;
            EXPECT_LE (std::abs (v), 1.0f);
        }
        grid.setValueAt ({ 15.0f, (float) height / 2.0f });
        EXPECT_EQ (row (values).steps[1], 0.0f) << "the middle is zero at every height";
    }
}

TEST_F (StepGridTest, ARightClickOpensThePatternMenu)
{
    LUMVARA_REQUIRE_DISPLAY();
    Window w (seq, gate);
    // Menus close at once while no window of the process has the focus.
    w.host.setWantsKeyboardFocus (true);
    w.host.grabKeyboardFocus();
    w.host.rightClick (w.cell (3, 20));
    // The menu opens asynchronously, so the test waits up to 600 ms for it to become modal.
    EXPECT_TRUE (pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }, 600));
    juce::PopupMenu::dismissAllActiveMenus();
    // Lets the dismissed menu finish closing while the grid and its window still exist.
    pumpMessages (20);
    EXPECT_TRUE (onSteps (row (gate), 32).empty()) << "a right click edits nothing";
}

TEST_F (StepGridTest, CellsBeyondTheLengthStayEditableAndCellAtCoversTheWidth)
{
    StepGrid grid (seq, gate);
    grid.setBounds (0, 0, 320, 30);
    // The range is half open: x 0 belongs to the first cell, and the width itself is already
    // outside.
    EXPECT_EQ (grid.cellAt (-0.1f), -1);
    EXPECT_EQ (grid.cellAt (0.0f), 0);
    EXPECT_EQ (grid.cellAt (319.9f), 31);
    EXPECT_EQ (grid.cellAt (320.0f), -1);
    // The row was added with 16 as its last argument; cell 31 is far past that and still takes the
    // edit.
    grid.paintCell (31);
    EXPECT_EQ (onSteps (row (gate), 32), (std::vector<int> { 31 }));
}

namespace
{
/** The grid drawn alone at 20 px a cell, 40 high, without a window. */
juce::Image drawGrid (StepGrid& grid)
{
    // 640 px over 32 cells gives 20 px each; at scale 1, image pixels equal grid coordinates.
    grid.setBounds (0, 0, 640, 40);
    return grid.createComponentSnapshot (grid.getLocalBounds(), true, 1.0f);
}

int brightness (const juce::Image& image, int x, int y)
{
    const auto c = image.getPixelAt (x, y);
    return c.getRed() + c.getGreen() + c.getBlue();
}
} // namespace

TEST_F (StepGridTest, GatesDrawTheirLengthTiesAndTheMutedLook)
{
    StepGrid grid (seq, gate);
    auto r = row (gate);
    r.gateLength = 0.5f;
    // This copy was read while every cell was off, so it is written back before the cells are set,
    // not after.
    seq.setRow (gate, r, -1);
    setCells (seq, gate, { 3, 4, 6 });
    seq.setProbability (gate, 0, 1.0f);
    // Cell 3 spans x 60..80; its bar starts at 62 and, at half length, ends near 70.
    const int barX = 64, tailX = 76, bridgeX = 79, y = 20;

    auto plain = drawGrid (grid);
    // Cell 5 stays off throughout, so its middle (x 110) gives the background that the bars are
    // measured against.
    const int empty = brightness (plain, 5 * 20 + 10, y);
    EXPECT_GT (brightness (plain, barX, y), empty + 100);
    EXPECT_LT (brightness (plain, tailX, y), empty + 30) << "half a step long";

    seq.setTie (gate, 3, true);
    auto tied = drawGrid (grid);
    EXPECT_GT (brightness (tied, tailX, y), empty + 100) << "a tied cell's last part reaches the cell's end";
    EXPECT_GT (brightness (tied, bridgeX, y), empty + 100) << "and bridges to the next cell, which is on";

    seq.setRowMuted (gate, true);
    auto muted = drawGrid (grid);
    // The tie is still set here, so the tied image is the one to compare with: only the mute
    // differs.
    EXPECT_LT (brightness (muted, barX, y), brightness (tied, barX, y) - 60);
    EXPECT_EQ (brightness (muted, 5 * 20 + 10, y), empty) << "cell backgrounds keep their look";

    // Ratchet 3 splits the cell into three short bars.
    seq.setRowMuted (gate, false);
    seq.setTie (gate, 3, false);
    seq.setRatchet (gate, 6, 3);
    auto ratchet = drawGrid (grid);
    int parts = 0;
    bool inside = false;
    // Cell 6 spans x 120 to 139. Each change from dark to lit counts as one bar, so bars that ran
    // together would count as fewer than three.
    for (int x = 120; x < 140; ++x)
    {
        const bool lit = brightness (ratchet, x, y) > empty + 60;
        parts += lit && ! inside ? 1 : 0;
        inside = lit;
    }
    EXPECT_EQ (parts, 3);
}
