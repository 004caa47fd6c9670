#include "ui/picker/EffectCategories.h"
#include "ui/picker/PickerLoops.h"
#include "support/MessagePump.h"
#include "support/ThreadCpu.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>


using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::Point<float> tileCentre (DesktopHost& host, ui::EffectPicker& picker, int type, int variant = -1)
{
    for (const auto& t : picker.getTiles())
        if (t.type == type && t.variant == variant)
            return host.at (picker, t.bounds.getCentre());
    ADD_FAILURE() << "no tile for " << type;
    return {};
}

} // namespace

// The whole way through the real editor: an empty chain tile opens the picker, a tile press fills the slot in one
// named undo step, and the slot panel shows the new effect.
TEST (EditorPicker, AnEmptyTileOpensThePickerAndATilePressFillsTheSlot)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    for (int slot = 0; slot < 9; ++slot)
        setParameter (p, slotTypeId (slot), slot == 0 ? (float) pid::comp : 0.0f);
    auto editor = openEditor (p);
    for (const auto size : { juce::Point<int> (960, 668), juce::Point<int> (1200, 668) })
    {
        SCOPED_TRACE (size.toString());
        DesktopHost host (*editor, size.x, size.y);
        EditorInspector in { *editor };
        auto& chain = in.chainView();
        auto& picker = in.effectPicker();
        const int slot = size.x == 960 ? 2 : 3;
        p.undoManager.clearUndoHistory();

        EXPECT_FALSE (picker.isVisible());
        if (! editor->isWideLayout())
            host.click (host.at (chain, chain.slotBounds (slot).toFloat().getCentre()));
        else
            chain.onOpenPicker (slot); // the wide layout's chain strip asks the same way
        ASSERT_TRUE (picker.isVisible()) << "a click on an empty tile asks for an effect";
        EXPECT_TRUE (picker.isOpen());
        EXPECT_EQ (picker.getBounds(), editor->getContent().getLocalBounds());
        EXPECT_FALSE (picker.getClearButton().isVisible());
        pumpMessages (100);
        host.screenshot ("editor_picker_" + juce::String (size.x) + "x" + juce::String (size.y));

        // The wide editor's content is narrower than 900 px: the picker shows one category per tab.
        const int type = size.x == 960 ? (int) pid::delay : 3;
        const int variant = size.x == 960 ? -1 : 1;
        EXPECT_EQ (picker.isWide(), size.x == 960);
        if (! picker.isWide())
        {
            host.click (host.at (picker, picker.getTabs()[1].bounds.getCentre()));
            host.screenshot ("editor_picker_filter_tab_" + juce::String (size.x) + "x" + juce::String (size.y));
        }
        const auto at = tileCentre (host, picker, type, variant);
        host.move (at);
        host.press (at);
        host.release (at);
        EXPECT_FALSE (picker.isVisible());
        EXPECT_FALSE (picker.isOpen());
        EXPECT_EQ ((int) parameterValue (p, slotTypeId (slot)), type);
        pumpMessages (700); // the trees' timers may add to the step
        EXPECT_EQ (p.undoManager.getUndoDescription(), "Choose " + juce::String (effectDisplayName (type)));

        // The slot panel shows the chosen effect once that slot is selected.
        chain.setSelectedSlot (slot);
        pumpMessages (50);
        ASSERT_NE (in.effectPanel(), nullptr);
        EXPECT_FALSE (in.effectPanel()->getCells().empty());
        EXPECT_EQ (in.effectPanel()->getAccent(), typeColour (type));
        host.screenshot ("editor_after_choice_" + juce::String (size.x) + "x" + juce::String (size.y));

        // One undo takes the whole choice back.
        p.undoManager.undo();
        pumpMessages (50);
        EXPECT_EQ ((int) parameterValue (p, slotTypeId (slot)), 0);
    }
}

// The picker as the editor shows it, with whatever strips the program embeds: while they decode every tile shows
// its still or pictogram and nothing repaints; once decoded, the tiles animate exactly when there are loops.
// The figures go to the test's output.
TEST (EditorPicker, OpenPickerInTheEditorAnimatesOnlyWhatItHasLoopsFor)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    auto editor = openEditor (p);
    DesktopHost host (*editor, 960, 668);
    EditorInspector in { *editor };
    auto& picker = in.effectPicker();
    pumpMessages (500);
    const double closed = messageThreadLoad (2000);
    picker.open (0, pid::none, -1);
    auto store = ui::PickerLoops::instance();
    ASSERT_TRUE (pumpUntil ([&] { return store->isDecoded(); }, 20000));
    pumpMessages (500);
    const int ticks0 = picker.repaintingTicks();
    const double open = messageThreadLoad (2000);
    if (store->loopCount() == 0)
        EXPECT_EQ (picker.repaintingTicks(), ticks0) << "no loops, nothing to animate";
    else
        EXPECT_GT (picker.repaintingTicks(), ticks0) << "the loops play";
    std::printf ("picker open in the editor with %d loops: %.2f %% of one core on the message thread (%.2f %% with it closed)\n",
                 (int) store->loopCount(), open * 100.0, closed * 100.0);
    picker.close();
}
