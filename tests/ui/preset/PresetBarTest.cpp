/*
 * Tests the preset bar: where its parts sit, what its load buttons do, and how it follows outside
 * state. Most tests call the buttons' click handlers directly, so a load has happened by the next
 * line and no window is needed. The polling test puts the bar on a desktop host, because polling
 * runs only while the bar is showing. Each rig counts the loads the bar reports, so reported loads
 * can be compared with the manager's current preset.
 */
#include "support/GuiRig.h"
#include "support/PresetFixture.h"
#include "support/ProcessorRig.h"
#include "ui/preset/PresetBar.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The bar is built on the manager, and the manager on the processor. The member order gives that
// construction order and the reverse on destruction, so keep it.
struct BarRig
{
    explicit BarRig (PresetLibraryFolder& library)
        : manager (library.makeManager (processor)), bar (*manager, processor.stateTree, processor.undoManager)
    {
        bar.onPresetLoaded = [this] { ++loads; };
    }

    LumvarAudioProcessor processor;
    std::unique_ptr<PresetManager> manager;
    ui::PresetBar bar;
    int loads = 0;
};
} // namespace

TEST (PresetBar, LayoutAtTheStandardSize)
{
    PresetLibraryFolder library;
    BarRig rig (library);
    auto& b = rig.bar;
    b.setSize (960, 30);
    struct Case { const char* what; juce::Component& c; juce::Rectangle<int> bounds; };
    // The previous and next buttons lie on top of the name button, at its two ends. The others are
    // 38 wide with 2 px between them, and the last ends at 922 + 38 = 960.
    const Case cases[] {
        { "name", b.getNameButton(), { 0, 0, 360, 30 } },       { "previous", b.getPreviousButton(), { 0, 0, 26, 30 } },
        { "next", b.getNextButton(), { 334, 0, 26, 30 } },      { "random", b.getRandomButton(), { 362, 0, 38, 30 } },
        { "save", b.getSaveButton(), { 402, 0, 38, 30 } },      { "wordmark", b.getWordmark(), { 450, 0, 342, 30 } },
        { "routing", b.pageButton (1), { 802, 0, 38, 30 } },    { "sequence", b.pageButton (2), { 842, 0, 38, 30 } },
        { "LFO", b.pageButton (3), { 882, 0, 38, 30 } },        { "menu", b.getMenuButton(), { 922, 0, 38, 30 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.c.getBounds(), c.bounds) << c.what;
    // The area runs from 442 to 800, and the wordmark sits 8 px inside it on both sides: 442 + 8 =
    // 450, and 358 - 16 = 342.
    EXPECT_EQ (b.getWordmarkArea(), juce::Rectangle<int> (442, 0, 358, 30));
    // Equal to the width of the arrows that cover the name button's ends.
    EXPECT_EQ (b.getNameButton().sideInset, 26);

    // Narrow: the right group keeps its size, the rest shrinks and the wordmark may get nothing.
    b.setSize (300, 30);
    EXPECT_EQ (b.getMenuButton().getBounds(), juce::Rectangle<int> (262, 0, 38, 30));
    // Four buttons of 38 and three gaps of 2 take 158 px, so the group starts at 300 - 158 = 142.
    EXPECT_EQ (b.pageButton (1).getBounds(), juce::Rectangle<int> (142, 0, 38, 30));
    EXPECT_EQ (b.getNameButton().getWidth(), 70);
    EXPECT_GE (b.getWordmark().getWidth(), 0);

    b.setActivePage (2);
    EXPECT_FALSE (b.pageButton (1).getToggleState());
    EXPECT_TRUE (b.pageButton (2).getToggleState());
    // Page 0 has no button checked here; choosing it switches off the one that was on.
    b.setActivePage (0);
    EXPECT_FALSE (b.pageButton (2).getToggleState());
}

TEST (PresetBar, PreviousNextAndRandomLoad)
{
    PresetLibraryFolder library;
    library.setFactory ({ { "A", "X" }, { "B", "X" }, { "C", "X" }, { "D", "X" }, { "E", "X" } });
    BarRig rig (library);
    auto& b = rig.bar;
    auto& m = *rig.manager;

    b.getNextButton().onClick();
    EXPECT_EQ (m.getCurrentIndex(), 0) << "Next with none loaded loads the first";
    b.getPreviousButton().onClick();
    // Previous wraps from the first preset to the last, and Next wraps back again.
    EXPECT_EQ (m.getCurrentIndex(), 4);
    b.getNextButton().onClick();
    EXPECT_EQ (m.getCurrentIndex(), 0);
    EXPECT_EQ (rig.loads, 3);
    EXPECT_EQ (rig.processor.undoManager.getUndoDescription(), "load A");

    int counts[5] {};
    for (int draw = 0; draw < 200; ++draw)
    {
        const int before = m.getCurrentIndex();
        b.getRandomButton().onClick();
        const int after = m.getCurrentIndex();
        // A random draw must never repeat the current preset. ASSERT stops at the first repeat
        // instead of reporting up to 200 of them.
        ASSERT_NE (after, before) << "draw " << draw;
        ++counts[after];
    }
    // If the other four presets are equally likely at each draw, the chance of missing a given one
    // 200 times is about 0.75 to the power 200, so this does not fail by bad luck.
    for (int i = 0; i < 5; ++i)
        EXPECT_GT (counts[i], 0) << "preset " << i;
    // Three loads from the arrows and 200 from the random button.
    EXPECT_EQ (rig.loads, 203);

    // The bar is not on screen and so does not poll; the name has to be updated by hand.
    b.updateName();
    EXPECT_EQ (b.getNameButton().getButtonText(), m.currentPresetName());
}

TEST (PresetBar, AnEmptyLibraryLoadsNothingAndReportsNoLoad)
{
    PresetLibraryFolder library;
    BarRig rig (library);
    for (auto* button : { &rig.bar.getNextButton(), &rig.bar.getPreviousButton(), &rig.bar.getRandomButton() })
        button->onClick();
    EXPECT_EQ (rig.loads, 0);
    EXPECT_FALSE (rig.processor.undoManager.canUndo());
    EXPECT_EQ (rig.bar.getNameButton().getButtonText(), "Init");
}

// On screen the bar polls: bypass, the sequencer pulse and the name show within one tick; hidden, it stops.
TEST (PresetBar, PollingShowsStateWithinOneTickAndStopsWhileHidden)
{
    LUMVARA_REQUIRE_DISPLAY();
    PresetLibraryFolder library;
    library.setFactory ({ { "First", "X" }, { "", "X" } });
    BarRig rig (library);
    auto& b = rig.bar;
    bool sequencing = false;
    b.isSequencerActive = [&] { return sequencing; };
    EXPECT_FALSE (b.isPolling()) << "not on screen yet";
    DesktopHost host (b, 960, 30);
    EXPECT_TRUE (b.isPolling());

    auto& menu = b.getMenuButton();
    // Bypass, sequencer and preset all change before any message is pumped, so a single tick has
    // to pick up all three.
    setParameter (rig.processor, "bypass", 1.0f);
    sequencing = true;
    ASSERT_TRUE (rig.manager->load (0));
    // The menu button's toggle state shows the bypass. Once it has changed, the checks below run
    // without further pumping, so they hold only if the same tick updated everything.
    EXPECT_TRUE (pumpUntil ([&] { return menu.getToggleState(); }, 140));
    EXPECT_EQ (menu.getTooltip(), "Menu (the chain is bypassed)");
    EXPECT_TRUE (b.getSequenceButton().isPulsing());
    EXPECT_EQ (b.getNameButton().getButtonText(), "First");
    host.screenshot ("preset-bar");

    setParameter (rig.processor, "bypass", 0.0f);
    ASSERT_TRUE (rig.manager->load (1));
    EXPECT_TRUE (pumpUntil ([&] { return ! menu.getToggleState(); }, 140));
    EXPECT_EQ (menu.getTooltip(), "Menu");
    EXPECT_EQ (b.getNameButton().getButtonText(), "Init") << "an empty name shows as Init";

    // Visibility alone stops and restarts polling; the host window stays open throughout.
    b.setVisible (false);
    EXPECT_FALSE (b.isPolling());
    b.setVisible (true);
    EXPECT_TRUE (b.isPolling());
}
