#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"
#include "ui/envelope/CurveEditor.h"

#include <gtest/gtest.h>

#include <functional>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
using Node = SlotEnvelope::CurveNode;

struct FakeClipboard : EnvelopeClipboard
{
    void copyText (const juce::String& t) override { text = t; }
    juce::String getText() override { return text; }
    juce::String text;
};

CurveNodes triangle() { return { { 0.0f, 0.0f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } }; }

/** One curve editor on the desktop, its plot 394 x 200 px, grid snap off unless a test turns it on. */
struct CurveRig
{
    LumvarAudioProcessor p;
    CurveEditor editor { p.modulation.envelope (0), p.stateTree, "slot.0.env.a." };
    DesktopHost host { editor, 406, 212 };
    FakeClipboard clipboard;

    CurveRig()
    {
        editor.setClipboard (clipboard);
        set ("gridSnap", 0.0f);
        settle();
    }

    void set (const char* id, float v) { setParameter (p, juce::String ("slot.0.env.a.") + id, v); }
    void setNodes (const CurveNodes& list) { p.modulation.envelope (0).setNodes (list); }
    juce::Point<float> at (float x, float y) { return host.at (editor, { editor.pixelFromX (x), editor.pixelFromY (y) }); }
    juce::Point<float> at (juce::Point<float> local) { return host.at (editor, local); }

    /** Lets the trees' timers hand pending parameter changes to the history, then starts it empty. */
    void settle()
    {
        pumpMessages (700);
        p.undoManager.clearUndoHistory();
    }

    /** The names of the undo steps, newest first, joined by "|". */
    juce::String steps()
    {
        pumpMessages (700);
        return p.undoManager.getUndoDescriptions().joinIntoString ("|");
    }
};

/** Whether a right press opens a popup menu within the time; the menu is closed before the release, which
    would otherwise pick the item that a menu opened at the pointer has under it. */
bool rightPressOpensMenu (DesktopHost& host, juce::Point<float> p, int milliseconds)
{
    // Menus close themselves while the process has no window in front.
    host.toFront (true);
    pumpMessages (50);
    host.move (p);
    host.press (p, juce::ModifierKeys::rightButtonModifier);
    const bool opened = pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; },
                                   milliseconds);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (30);
    host.release (p);
    pumpMessages (10);
    return opened;
}

struct ItemState
{
    juce::String text;
    bool enabled, ticked;
};

std::vector<ItemState> itemsOf (const juce::PopupMenu& menu)
{
    std::vector<ItemState> items;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (! item.isSeparator && ! item.isSectionHeader)
            items.push_back ({ item.text, item.isEnabled, item.isTicked });
    }
    return items;
}
} // namespace

// Every gesture through the peer is one named step, and undo gives back the list of the press exactly.
TEST (CurveEditorGestures, EachEditIsOneNamedStepThatUndoesExactly)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;

    struct Case
    {
        const char* step;
        std::function<void()> prepare, act;
    };
    const Case cases[] = {
        { "Move envelope point", [&] { rig.setNodes (triangle()); },
          [&] { rig.host.dragFromTo (rig.at (0.5f, 1.0f), rig.at (0.3f, 0.6f)); } },
        { "Bend envelope", [&] { rig.setNodes (triangle()); },
          [&] {
              const auto h = rig.editor.handlePoint (rig.editor.nodes(), 0);
              rig.host.dragFromTo (rig.at (h), rig.at (h.translated (0.0f, -40.0f)));
          } },
        { "Paint envelope", [&] { rig.setNodes (triangle()); rig.editor.setPencilMode (true); },
          [&] {
              rig.host.dragFromTo (rig.at (0.1f, 0.25f), rig.at (0.4f, 0.25f), 12);
              rig.editor.setPencilMode (false);
          } },
        { "Add envelope point", [&] { rig.setNodes (triangle()); }, [&] { rig.host.doubleClick (rig.at (0.75f, 0.9f)); } },
        { "Delete envelope point", [&] { rig.setNodes ({ { 0, 0 }, { 0.5f, 1 }, { 0.75f, 0.9f }, { 1, 0 } }); },
          [&] { rig.host.doubleClick (rig.at (0.75f, 0.9f)); } },
        { "Straighten envelope segment", [&] { rig.setNodes ({ { 0, 0, 0.5f, 1 }, { 0.5f, 1 }, { 1, 0 } }); },
          [&] { rig.host.doubleClick (rig.at (rig.editor.handlePoint (rig.editor.nodes(), 0))); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.step);
        c.prepare();
        rig.settle();
        const auto before = rig.editor.nodes();

        c.act();
        EXPECT_EQ (rig.steps(), juce::String (c.step));
        EXPECT_FALSE (sameNodes (rig.editor.nodes(), before));

        rig.p.undoManager.undo();
        EXPECT_TRUE (sameNodes (rig.editor.nodes(), before));
    }

    // The straightened S-curve keeps its shape; the added node sits where the double click was.
    rig.setNodes ({ { 0, 0, 0.5f, 1 }, { 0.5f, 1 }, { 1, 0 } });
    rig.host.doubleClick (rig.at (rig.editor.handlePoint (rig.editor.nodes(), 0)));
    EXPECT_EQ (rig.editor.nodes()[0].type, 1);
    EXPECT_EQ (rig.editor.nodes()[0].curve, 0.0f);

    // Still clicks on a node, on the curve and on empty ground leave nothing.
    rig.setNodes (triangle());
    rig.settle();
    for (auto p : { rig.at (0.5f, 1.0f), rig.at (0.25f, 0.5f), rig.at (0.9f, 0.9f) })
        rig.host.click (p);
    EXPECT_TRUE (rig.steps().isEmpty());
    EXPECT_TRUE (sameNodes (rig.editor.nodes(), triangle()));
}

TEST (CurveEditorGestures, NodeDragsKeepTheOrderEvenBetweenCloseNeighbours)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;

    // Neighbours 0.0008 apart: the old margin of 0.001 would have put the node past one of them.
    rig.setNodes ({ { 0, 0 }, { 0.5f, 0 }, { 0.5004f, 1 }, { 0.5008f, 0 }, { 1, 0 } });
    rig.host.move (rig.at (0.5004f, 1.0f));
    rig.host.press (rig.at (0.5004f, 1.0f));
    for (float x : { 0.9f, 0.1f, 0.5f, 0.95f })
    {
        SCOPED_TRACE (x);
        rig.host.drag (rig.at (x, 0.7f));
        const auto list = rig.editor.nodes();
        EXPECT_GE (list[2].x, list[1].x);
        EXPECT_LE (list[2].x, list[3].x);
        EXPECT_NEAR (list[2].x, 0.5004f, 1.0e-6f);
        EXPECT_NEAR (list[2].y, 0.7f, 0.01f);
    }
    rig.host.release (rig.at (0.95f, 0.7f));

    // Far neighbours keep the usual 0.001; the first node keeps its x.
    struct Case
    {
        int node;
        juce::Point<float> from, to;
        float wantX;
    };
    for (const auto& c : { Case { 1, { 0.5f, 1.0f }, { 1.0f, 0.5f }, 0.999f }, Case { 1, { 0.5f, 1.0f }, { 0.0f, 0.5f }, 0.001f },
                           Case { 0, { 0.0f, 0.0f }, { 0.3f, 0.5f }, 0.0f } })
    {
        rig.setNodes (triangle());
        rig.host.dragFromTo (rig.at (c.from.x, c.from.y), rig.at (c.to.x, c.to.y));
        const auto list = rig.editor.nodes();
        EXPECT_NEAR (list[(size_t) c.node].x, c.wantX, 1.0e-5f);
        EXPECT_NEAR (list[(size_t) c.node].y, 0.5f, 0.01f);
    }
}

// With snap on, a Pitch curve lands on the scale's notes and the grid's lines; a Bipolar one only on the lines.
TEST (CurveEditorGestures, SnappedDragsLandOnScaleNotesOnlyForPitch)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;
    rig.set ("gridSnap", 1.0f);
    rig.set ("scale", 1.0f);   // Major: a semitone above the knob's note is not in it
    struct Case
    {
        float polarity, dragY, wantY;
    };
    for (const auto& c : { Case { 2, 0.5f + 1.0f / 24.0f, 0.5f }, Case { 2, 0.5f + 2.2f / 24.0f, 0.5f + 2.0f / 24.0f },
                           Case { 1, 0.5f + 1.0f / 24.0f, 0.5f + 1.0f / 24.0f } })
    {
        SCOPED_TRACE (c.polarity);
        rig.set ("polarity", c.polarity);
        pumpMessages (50);
        rig.setNodes (triangle());
        rig.host.dragFromTo (rig.at (0.5f, 1.0f), rig.at (0.3f, c.dragY));
        const auto list = rig.editor.nodes();
        EXPECT_NEAR (list[1].y, c.wantY, c.polarity == 2 ? 1.0e-6f : 0.006f);
        EXPECT_FLOAT_EQ (list[1].x, 0.3125f);   // the nearest of 16 grid lines
    }
}

TEST (CurveEditorGestures, NeverMoreThan256Nodes)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;
    CurveNodes full;
    for (int i = 0; i < 255; ++i)
        full.push_back ({ (float) i / 510.0f, 0.5f });
    full.push_back ({ 1.0f, 0.5f });
    rig.setNodes (full);
    rig.settle();

    rig.host.doubleClick (rig.at (0.8f, 0.9f));   // add
    rig.editor.setPencilMode (true);
    rig.host.dragFromTo (rig.at (0.8f, 0.9f), rig.at (0.85f, 0.9f));   // a step that would need five more
    rig.editor.setPencilMode (false);
    EXPECT_EQ (rig.editor.nodes().size(), 256u);
    EXPECT_TRUE (sameNodes (rig.editor.nodes(), full));
    EXPECT_TRUE (rig.steps().isEmpty());
}

// Follow, Random and ADSR show the trace and take no edits; Draw clears the trace on its first tick.
TEST (CurveEditorGestures, TracedModesTakeNoEditsAndScrollTheTrace)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;
    rig.setNodes (triangle());
    for (float mode : { 1.0f, 3.0f, 4.0f })
    {
        SCOPED_TRACE (mode);
        rig.set ("mode", mode);
        rig.settle();
        rig.host.dragFromTo (rig.at (0.5f, 1.0f), rig.at (0.3f, 0.3f));
        rig.host.doubleClick (rig.at (0.75f, 0.9f));
        EXPECT_FALSE (rightPressOpensMenu (rig.host, rig.at (0.75f, 0.9f), 200));
        rig.editor.applyPresetShape (2);
        rig.editor.randomise();
        EXPECT_TRUE (sameNodes (rig.editor.nodes(), triangle()));
        EXPECT_TRUE (rig.steps().isEmpty());
        EXPECT_GE (rig.editor.getHistoryCount(), 10);
    }
    rig.set ("mode", 0.0f);
    pumpMessages (100);
    EXPECT_EQ (rig.editor.getHistoryCount(), 0);

    // The 33 ms timer runs only while the editor is on screen.
    EXPECT_TRUE (rig.editor.isTimerRunningForTest());
    rig.host.setVisible (false);
    EXPECT_FALSE (rig.editor.isTimerRunningForTest());
    rig.host.setVisible (true);
    EXPECT_TRUE (rig.editor.isTimerRunningForTest());
}

TEST (CurveEditorMenus, RightPressOpensTheMenusAndTheirItemsEdit)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;
    rig.setNodes (triangle());
    rig.settle();

    EXPECT_TRUE (rightPressOpensMenu (rig.host, rig.at (0.9f, 0.9f), 3000));

    // Paste is offered only for a valid text; Invert only for a bipolar curve.
    auto enabled = [&] (const CurveNodes& pasted) {
        std::vector<bool> e;
        for (const auto& item : itemsOf (rig.editor.buildMenu (pasted)))
            e.push_back (item.enabled);
        return e;
    };
    rig.clipboard.text = "LumvarEnvelope:0,0,0;1,1,0;";
    EXPECT_EQ (enabled (rig.editor.pasteFromClipboard()), (std::vector<bool> { true, false, false, true }));
    rig.set ("polarity", 1.0f);
    rig.clipboard.text = "LumvarEnvelope:0,0,0;1,1,0";
    EXPECT_EQ (enabled (rig.editor.pasteFromClipboard()), (std::vector<bool> { true, true, true, true }));
    rig.set ("polarity", 2.0f);
    EXPECT_FALSE (enabled ({})[2]);
    rig.settle();

    // Copy on one envelope, paste on the other: the curve to five decimals with its segment shapes.
    const CurveNodes drawn { { 0, 0.123456f, 0.3f, 1 }, { 0.4f, 0.9f, 0, 2 }, { 1, 0.2f } };
    rig.setNodes (drawn);
    rig.editor.handleMenuResult (CurveEditor::copyItem, {});
    CurveEditor other (rig.p.modulation.envelope (1), rig.p.stateTree, "slot.0.env.b.");
    other.setClipboard (rig.clipboard);
    other.handleMenuResult (CurveEditor::pasteItem, other.pasteFromClipboard());
    const auto pasted = other.nodes();
    ASSERT_EQ (pasted.size(), drawn.size());
    for (size_t i = 0; i < drawn.size(); ++i)
    {
        EXPECT_NEAR (pasted[i].y, drawn[i].y, 0.000006f);
        EXPECT_EQ (pasted[i].type, drawn[i].type);
    }
    EXPECT_EQ (rig.steps(), juce::String ("Paste envelope"));

    rig.settle();
    rig.set ("polarity", 1.0f);
    rig.settle();
    rig.editor.handleMenuResult (CurveEditor::invertItem, {});
    EXPECT_NEAR (rig.editor.nodes()[0].y, 1.0f - 0.123456f, 1.0e-6f);
    rig.editor.handleMenuResult (CurveEditor::mirrorItem, {});
    EXPECT_EQ (rig.steps(), "Mirror envelope|Invert envelope");
}

TEST (CurveEditorMenus, SegmentMenuSetsShapesAndStraightens)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;
    rig.setNodes (triangle());
    rig.settle();

    // A right press on a handle opens the segment's menu, headed "Segment".
    EXPECT_TRUE (rightPressOpensMenu (rig.host, rig.at (rig.editor.handlePoint (rig.editor.nodes(), 0)), 1000));

    auto items = itemsOf (rig.editor.buildSegmentMenu (0));
    ASSERT_EQ (items.size(), 4u);
    EXPECT_TRUE (items[0].ticked);
    EXPECT_FALSE (items[3].enabled) << "a straight power segment has nothing to straighten";

    rig.editor.handleSegmentMenuResult (0, CurveEditor::sCurveItem);
    EXPECT_EQ (rig.editor.nodes()[0].type, 1);
    EXPECT_EQ (rig.editor.nodes()[0].curve, -0.5f);
    rig.editor.handleSegmentMenuResult (0, CurveEditor::sCurveItem);   // already an S-curve
    EXPECT_EQ (rig.steps(), juce::String ("Envelope segment shape"));

    rig.editor.handleSegmentMenuResult (1, CurveEditor::sineItem);
    EXPECT_TRUE (itemsOf (rig.editor.buildSegmentMenu (1))[3].enabled) << "a sine segment can always be straightened";
    rig.editor.handleSegmentMenuResult (1, CurveEditor::straightenItem);
    EXPECT_EQ (rig.editor.nodes()[1].type, 0);
    rig.editor.handleSegmentMenuResult (5, CurveEditor::straightenItem);   // no such segment
    EXPECT_EQ (rig.steps(), "Straighten envelope segment|Envelope segment shape|Envelope segment shape");
}

TEST (CurveEditorShapes, ShapesFollowTheGridAndRandomiseStaysInBounds)
{
    LUMVARA_REQUIRE_DISPLAY();
    CurveRig rig;
    struct Case
    {
        float gridIndex, shuffle;
        size_t nodes;
        float secondStart;
    };
    for (const auto& c : { Case { 7, 0.5f, 32, 1.0f / 16.0f * 1.25f }, Case { 8, 0.5f, 16, 0.125f }, Case { 0, 0.5f, 16, 0.125f } })
    {
        SCOPED_TRACE (c.gridIndex);
        rig.set ("grid", c.gridIndex);
        rig.set ("shuffle", c.shuffle);
        rig.settle();
        rig.editor.applyPresetShape (8);
        ASSERT_EQ (rig.editor.nodes().size(), c.nodes);
        EXPECT_NEAR (rig.editor.nodes()[2].x, c.secondStart, 1.0e-6f);
        EXPECT_EQ (rig.steps(), juce::String ("Random Steps envelope"));
    }

    rig.settle();
    rig.editor.applyPresetShape (0);
    rig.editor.applyPresetShape (9);
    EXPECT_EQ (rig.steps(), juce::String ("Sine envelope"));

    for (int i = 0; i < 30; ++i)
    {
        rig.editor.randomise();
        const auto list = rig.editor.nodes();
        ASSERT_GE (list.size(), 3u);
        ASSERT_LE (list.size(), 6u);
        EXPECT_EQ (list.front().x, 0.0f);
        EXPECT_EQ (list.back().x, 1.0f);
        for (size_t k = 1; k + 1 < list.size(); ++k)
        {
            EXPECT_GE (list[k].x, 0.02f);
            EXPECT_LE (list[k].x, 0.98f);
            EXPECT_GE (list[k].x, list[k - 1].x);
        }
    }
}
