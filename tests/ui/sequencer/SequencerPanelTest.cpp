/*
 * Tests the sequencer page as components on top of a real processor: the panel, its row strips and
 * the scene bar. Changes run both ways. Controls write to the sequencer or to a parameter at once,
 * while changes made directly in the model reach the components at the next poll, which the tests
 * call by hand or wait for. Tests that click with the mouse put the panel into a desktop host, the
 * others only give it bounds. Whether row controls are shown is state shared between panels, so
 * the fixture restores it around each test.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "SequencerFixture.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"
#include "ui/look/Accent.h"
#include "ui/picker/EffectCategories.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
// p has to stay declared before seq, which is a reference into the processor's modulation. Every
// test gets its own fixture and so its own processor.
struct SequencerPage : ::testing::Test
{
    LumvarAudioProcessor p;
    Sequencer& seq = p.modulation.getSequencer();

    // rowControlsShown returns a reference to state outside the fixture. It is set here as well as
    // in TearDown, so a test neither inherits the Bare layout nor leaves it behind.
    void SetUp() override
    {
        seq.clearAll();
        rowControlsShown() = true;
    }
    void TearDown() override { rowControlsShown() = true; }

    std::unique_ptr<SequencerPanel> makePanel (int width = 900, int height = 500)
    {
        auto panel = std::make_unique<SequencerPanel> (p.stateTree, p.effectTree, p.modulation);
        panel->setBounds (0, 0, width, height);
        return panel;
    }

    static std::vector<juce::String> order (SequencerPanel& panel)
    {
        std::vector<juce::String> out;
        for (auto& s : panel.getStrips())
            out.push_back (s->getDestination());
        return out;
    }
    // ADD_FAILURE records the failure without leaving the function, so a reference still has to be
    // returned. The first strip serves for that, which means the panel must have at least one.
    SequencerPanel::RowStrip& strip (SequencerPanel& panel, const juce::String& dest)
    {
        for (auto& s : panel.getStrips())
            if (s->getDestination() == dest)
                return *s;
        ADD_FAILURE() << "no strip for " << dest;
        return *panel.getStrips().front();
    }
};

const juce::String lfoRate = "lfo0.rate";
} // namespace

TEST_F (SequencerPage, RowsAreOrderedBySlotWithTheOnRowFirstAndRebuiltOnlyWhenTheyChange)
{
    const auto chorusRate = effectParamPrefix (2, pid::chorus) + "rate";
    // The rows are added out of display order on purpose, so the expected list can only come from
    // sorting: slot 2 with its On row first, then its mix and effect parameter, and the LFO after
    // the slot.
    p.modulation.addSequencerRow (lfoRate);
    p.modulation.addSequencerRow (slotMixId (2));
    p.modulation.addSequencerRow (slotEnabledId (2));
    p.modulation.addSequencerRow (chorusRate);
    auto panel = makePanel();
    EXPECT_EQ (order (*panel), (std::vector<juce::String> { slotEnabledId (2), slotMixId (2), chorusRate, lfoRate }));

    // A SafePointer turns null when its component is deleted, which tells a strip that was kept
    // from one that was rebuilt with the same content.
    juce::Component::SafePointer<juce::Component> first (panel->getStrips().front().get());
    seq.setStepValue (0, 3, 0.5f);
    seq.setLength (1, 5);
    panel->poll();
    EXPECT_NE (first.getComponent(), nullptr) << "edits of patterns and settings keep the strips";
    seq.removeRow (0);
    panel->poll();
    EXPECT_EQ (first.getComponent(), nullptr);
    EXPECT_EQ (panel->getStrips().size(), 3u);
}

TEST_F (SequencerPage, TitlesNameTheSlotEffectAndParameter)
{
    setParameter (p, slotTypeId (2), (float) pid::chorus);
    auto* chorusParam = p.effectTree.getParameter (effectParamPrefix (2, pid::chorus) + "rate");
    struct Case
    {
        juce::String dest, title;
    };
    // Slots and LFOs count from 0 in the ids and from 1 in the titles, so slot 2 reads as 3 and
    // lfo0 as LFO 1. An id that matches no parameter is its own title, even with a valid slot
    // prefix.
    std::vector<Case> cases = { { slotEnabledId (2), "3 Chorus - ON" },
                                { slotMixId (2), "3 Chorus - Mix" },
                                { lfoRate, "LFO 1 Rate" },
                                { "no.such.parameter", "no.such.parameter" },
                                { "slot.4.nothing", "slot.4.nothing" } };
    // Has to come before the case below, the first to dereference chorusParam.
    ASSERT_NE (chorusParam, nullptr);
    // The effect's own word is dropped only when the display name has it; the chorus shares the word "Mod".
    cases.push_back ({ chorusParam->getParameterID(), "3 Chorus - " + chorusParam->getName (64) });
    setParameter (p, slotTypeId (4), (float) pid::tremolo);
    cases.push_back ({ effectParamPrefix (4, pid::tremolo) + "rate", "5 " + juce::String (effectDisplayName (pid::tremolo)) + " - Rate" });
    for (const auto& c : cases)
        EXPECT_EQ (rowTitle (p.stateTree, p.effectTree, c.dest), c.title) << c.dest;
}

TEST_F (SequencerPage, StripsShowTheControlsOfTheirKind)
{
    LUMVARA_REQUIRE_DISPLAY();
    p.modulation.addSequencerRow (slotEnabledId (1));
    p.modulation.addSequencerRow (slotMixId (1));
    auto panel = makePanel();
    DesktopHost host (*panel, 1100, 500);
    auto& on = strip (*panel, slotEnabledId (1));
    auto& mix = strip (*panel, slotMixId (1));
    ASSERT_TRUE (on.isGateRow());
    ASSERT_FALSE (mix.isGateRow());

    EXPECT_EQ (on.laneButtons[0].getButtonText(), "Trig");
    EXPECT_EQ (on.laneButtons[2].getButtonText(), "Ratchet");
    EXPECT_TRUE (on.gateSlider.isVisible());
    EXPECT_FALSE (on.smoothButton.isVisible());
    EXPECT_FALSE (on.removeButton.isVisible()) << "the On row cannot be removed";
    EXPECT_EQ (on.title.getTooltip(),
               "Every slot with an effect has this row; paint cells off to throw the slot out, or mute it");

    EXPECT_EQ (mix.laneButtons[0].getButtonText(), "Values");
    EXPECT_FALSE (mix.laneButtons[2].isVisible());
    EXPECT_TRUE (mix.smoothButton.isVisible());
    EXPECT_TRUE (mix.amountSlider.isVisible());
    EXPECT_FALSE (mix.gateSlider.isVisible());
    EXPECT_TRUE (mix.removeButton.isVisible());
    EXPECT_EQ (mix.title.getTooltip(), "Destination: " + mix.title.getText());

    // Every grid shares one column and cell size: a gate row's cells come out square.
    EXPECT_EQ (on.grid->getX(), mix.grid->getX());
    EXPECT_EQ (on.grid->getWidth(), mix.grid->getWidth());
    // A cell is a 32nd of the grid's width, and the height has 2 pixels on top of the cell: a grid
    // 640 wide has cells of 20 and should be 22 high. Half a pixel is allowed for rounding.
    EXPECT_NEAR (on.grid->getWidth() / 32.0, on.grid->getHeight() - 2, 0.5);

    // The row leaves the sequencer with the click, but its strip stays until the panel polls. The
    // poll deletes strips, so on and mix must not be used after it.
    host.click (host.centreOf (mix.removeButton));
    EXPECT_EQ (seq.rowCount(), 1);
    EXPECT_TRUE (pumpUntil ([&] { return panel->getStrips().size() == 1; }, 400)) << "the strip goes within a poll";
}

TEST_F (SequencerPage, RowSettingsReachEveryScenePatternsOnlyTheSelectedOne)
{
    const int row = p.modulation.addSequencerRow (slotEnabledId (0));
    seq.setSelectedScene (3);
    auto panel = makePanel();
    auto& s = *panel->getStrips().front();

    ASSERT_EQ (seq.getRow (row, 0).length, 16);
    // The steps box uses the length itself as its id, while the step length and direction boxes
    // have ids one above the stored index, so 3 is stored as 2. Sliders show percent and the row
    // keeps fractions: 50 becomes 0.5. Synchronous notification makes each change arrive before
    // the rows are read.
    s.stepsBox.setSelectedId (8, juce::sendNotificationSync);
    s.stepLengthBox.setSelectedId (3, juce::sendNotificationSync);
    s.gateSlider.setValue (50.0, juce::sendNotificationSync);
    s.swingSlider.setValue (25.0, juce::sendNotificationSync);
    s.directionBox.setSelectedId (3, juce::sendNotificationSync);
    for (int scene = 0; scene < Sequencer::numScenes; ++scene)
    {
        const auto r = seq.getRow (row, scene);
        EXPECT_EQ (r.length, 8) << scene;
        EXPECT_EQ (r.division, 2) << scene;
        EXPECT_FLOAT_EQ (r.gateLength, 0.5f);
        EXPECT_FLOAT_EQ (r.swing, 0.25f);
        EXPECT_EQ (r.direction, 2);
    }

    s.muteButton.setToggleState (true, juce::sendNotificationSync);
    for (int scene = 0; scene < Sequencer::numScenes; ++scene)
        EXPECT_EQ (seq.getRow (row, scene).muted, scene == 3) << scene;

    // The mute button follows the selected scene's mute.
    seq.setSelectedScene (0);
    // The scene was changed in the sequencer and not through the page, so the button only learns
    // of it in this poll.
    panel->poll();
    EXPECT_FALSE (s.muteButton.getToggleState());
}

TEST_F (SequencerPage, ColourAndTitleFollowTheSlotsEffectWithinOneRefresh)
{
    setParameter (p, slotTypeId (2), (float) pid::chorus);
    p.modulation.addSequencerRow (slotEnabledId (2));
    auto panel = makePanel();
    auto& s = *panel->getStrips().front();
    EXPECT_EQ (s.title.getText(), "3 Chorus - ON");
    EXPECT_EQ (accentOf (s.grid.get()), typeColour (pid::chorus));

    const int before = s.getTitleColumnWidth();
    setParameter (p, slotTypeId (2), (float) pid::granular);
    // Changing an effect's type doesn't change the set of rows, so the poll updates the strip in
    // place and s stays valid.
    panel->poll();
    EXPECT_EQ (s.title.getText(), "3 " + juce::String (effectDisplayName (pid::granular)) + " - ON");
    EXPECT_EQ (accentOf (s.grid.get()), typeColour (pid::granular));
    EXPECT_EQ (s.title.findColour (juce::Label::textColourId), typeColour (pid::granular));
    EXPECT_EQ (s.laneButtons[1].findColour (juce::TextButton::textColourOffId), typeColour (pid::granular));
    const juce::Font titleFont (13.0f, juce::Font::bold);
    // The column is the title's width rounded up, at least 60, plus 14. A title 81.3 wide gives 82
    // + 14 = 96, and one 40 wide gives 74.
    EXPECT_EQ (s.getTitleColumnWidth(),
               juce::jmax (60, (int) std::ceil (titleFont.getStringWidthFloat (s.title.getText()))) + 14);
    juce::ignoreUnused (before);
}

TEST_F (SequencerPage, BareShrinksEveryStripAndLastsBeyondThePanel)
{
    LUMVARA_REQUIRE_DISPLAY();
    p.modulation.addSequencerRow (slotEnabledId (0));
    p.modulation.addSequencerRow (slotMixId (0));
    auto panel = makePanel();
    DesktopHost host (*panel, 900, 500);
    auto& gate = *panel->getStrips()[0];
    // triggerClick only posts a message, so the lane changes once the message loop has run.
    gate.laneButtons[1].triggerClick();
    pumpMessages (20);
    ASSERT_EQ (gate.grid->getLane(), StepGrid::Lane::probability);

    auto& bar = panel->getSceneBar();
    host.click (host.centreOf (bar.bareButton));
    EXPECT_FALSE (rowControlsShown());
    // A bare strip is its grid plus 10 pixels, a full one its grid plus 38, so hiding the controls
    // saves 28. The second strip is a value row, whose grid is 60 high.
    EXPECT_EQ (gate.getHeight(), gate.getGateGridHeight() + 10);
    EXPECT_EQ (panel->getStrips()[1]->getHeight(), 60 + 10);
    EXPECT_FALSE (gate.muteButton.isVisible());
    EXPECT_EQ (gate.grid->getLane(), StepGrid::Lane::steps) << "Bare returns the grid to its first lane";

    // A second panel takes the Bare state from the shared flag, with no click of its own.
    auto again = makePanel();
    EXPECT_TRUE (again->getSceneBar().bareButton.getToggleState());
    EXPECT_FALSE (again->getStrips()[0]->controlsShown());

    host.click (host.centreOf (bar.fullButton));
    EXPECT_TRUE (rowControlsShown());
    EXPECT_EQ (gate.getHeight(), gate.getGateGridHeight() + 38);
}

TEST_F (SequencerPage, ANarrowStripShrinksWhatComesLastFirst)
{
    p.modulation.addSequencerRow (slotMixId (0));
    auto panel = makePanel();
    auto& s = *panel->getStrips().front();
    // The columns are set before the size because setSize lays the strip out at once, with the
    // column values it has by then.
    s.setColumns (120, 36);
    // The terms add up to 452 and end with the pattern button's 26 and the randomise button's 20.
    // Nothing is left for the controls that come later in line, so those get a width of 0.
    s.setSize (16 + 120 + 24 + 4 + 52 + 40 + 6 + 38 + 4 + 48 + 54 + 26 + 20, 98);
    EXPECT_EQ (s.stepLengthBox.getWidth(), 52);
    EXPECT_EQ (s.patternButton.getWidth(), 26);
    EXPECT_EQ (s.randomiseButton.getWidth(), 20);
    EXPECT_EQ (s.removeButton.getWidth(), 0);
    EXPECT_EQ (s.smoothButton.getWidth(), 0);
    for (auto* c : { &s.amountSlider, &s.swingSlider, &s.varySlider })
        EXPECT_EQ (c->getWidth(), 0);

    s.setSize (2000, 98);
    for (auto* c : { &s.amountSlider, &s.swingSlider, &s.varySlider })
        EXPECT_EQ (c->getWidth(), 106) << "sliders grow to 106 at most";
    // Space is handed out in order and not shared equally: amount gets its full 50 before swing
    // and vary split the rest.
    s.setSize (740, 98);
    EXPECT_EQ (s.amountSlider.getWidth(), 50) << "and ask for 50 at least";
    EXPECT_EQ (s.swingSlider.getWidth(), 44) << "the pair after it takes what is left";
}

TEST_F (SequencerPage, EmptyPageAndTinyWidthsStillStack)
{
    auto panel = makePanel (6, 300);
    EXPECT_TRUE (panel->getStrips().empty());
    // Nothing in the image is checked; the point is that an empty page of this size can be
    // painted.
    auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    juce::ignoreUnused (image);

    p.modulation.addSequencerRow (slotEnabledId (0));
    p.modulation.addSequencerRow (slotEnabledId (1));
    panel->poll();
    ASSERT_EQ (panel->getStrips().size(), 2u);
    EXPECT_EQ (panel->getContent().getWidth(), 0);
    // The computed height may fall below zero at this width, while the grid component itself must
    // end at exactly 0.
    EXPECT_LE (panel->getStrips()[0]->getGateGridHeight(), 0);
    EXPECT_EQ (panel->getStrips()[0]->grid->getHeight(), 0);
    EXPECT_GT (panel->getStrips()[1]->getY(), panel->getStrips()[0]->getY());
}

TEST_F (SequencerPage, ShowRowScrollsItsStripToTheTop)
{
    for (int slot = 0; slot < numSlots; ++slot)
        p.modulation.addSequencerRow (slotMixId (slot));
    // A height of 200 is too low for all the strips, so there is something to scroll.
    auto panel = makePanel (900, 200);
    panel->showRow (slotMixId (4));
    EXPECT_EQ (panel->getViewport().getViewPositionY(), strip (*panel, slotMixId (4)).getY());
    panel->showRow ("nothing");
    EXPECT_EQ (panel->getViewport().getViewPositionY(), strip (*panel, slotMixId (4)).getY());
}

//==============================================================================
namespace
{
// Counts what a host would see of a parameter. The parameter keeps a plain pointer to its
// listener, so the counter has to be removed before it goes out of scope.
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    int begins = 0, ends = 0, changes = 0;
    void parameterValueChanged (int, float) override { ++changes; }
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begins : ends); }
};
} // namespace

TEST_F (SequencerPage, SceneButtonsTellTheirMidiAndAClickIsOneGestureThatSelects)
{
    LUMVARA_REQUIRE_DISPLAY();
    auto panel = makePanel();
    DesktopHost host (*panel, 900, 300);
    auto& bar = panel->getSceneBar();
    EXPECT_EQ (bar.sceneButtons[0].getTooltip(), "Play and edit scene A (MIDI: note C1 or program change 0)");
    // G1 is seven semitones above C1, so scene H at index 7 fits one semitone for each scene.
    EXPECT_EQ (bar.sceneButtons[7].getTooltip(), "Play and edit scene H (MIDI: note G1 or program change 7)");
    EXPECT_EQ (bar.switchBox.getNumItems(), 3);
    EXPECT_EQ (bar.switchBox.getItemText (2), "Immediately");

    auto* scene = p.stateTree.getParameter ("seq.scene");
    ASSERT_NE (scene, nullptr);
    GestureCount count;
    scene->addListener (&count);
    host.click (host.centreOf (bar.sceneButtons[4]));
    scene->removeListener (&count);
    EXPECT_EQ (count.begins, 1);
    EXPECT_EQ (count.ends, 1);
    // The parameter's value is normalised to 0..1, so it is converted back to a scene index and
    // rounded to absorb float error.
    EXPECT_EQ (juce::roundToInt (scene->convertFrom0to1 (scene->getValue())), 4);
    EXPECT_EQ (seq.getSelectedScene(), 4);
}

TEST_F (SequencerPage, ThePlayingSceneIsLitAndTheSelectedOneBlinks)
{
    auto panel = makePanel();
    auto& bar = panel->getSceneBar();
    juce::uint32 now = 0;
    // The bar reads the time through this function, and the lambda captures now by reference, so
    // the loop can move time on without waiting.
    bar.clock = [&] { return now; };
    seq.setSceneNow (2);
    seq.setSelectedScene (4);
    for (juce::uint32 t : { 0u, 100u, 250u, 499u, 500u, 760u })
    {
        now = t;
        bar.poll();
        // The blink has a half period of 250 ms: on at 0, 100 and 500, off at 250, 499 and 760.
        // The times at 250, 499 and 500 pin down the exact edges.
        const bool blinkOn = (t / 250) % 2 == 0;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ (bar.sceneButtons[i].getToggleState(), i == 2 || (i == 4 && blinkOn)) << "t " << t << " scene " << i;
    }
}

TEST_F (SequencerPage, CopyToCopiesOnlyEachScenesOwnFields)
{
    const int row = p.modulation.addSequencerRow (slotEnabledId (0));
    auto panel = makePanel();
    auto& bar = panel->getSceneBar();

    auto menu = bar.buildCopyMenu (0);
    int items = 0;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        EXPECT_EQ (item.text, juce::String::charToString ((juce::juce_wchar) ('A' + items)));
        // The scene that is copied from appears in its own menu but can't be chosen.
        EXPECT_EQ (item.isEnabled, items != 0);
        EXPECT_FALSE (item.isTicked);
        ++items;
    }
    EXPECT_EQ (items, 8);

    setCells (seq, row, { 1, 5 });
    seq.setTie (row, 1, true);
    seq.setProbability (row, 5, 0.3f);
    seq.setRatchet (row, 1, 2);
    seq.setRowMuted (row, true);
    seq.setSelectedScene (1);
    seq.setLength (row, 7);

    const auto untouched = seq.getRow (row, 1);
    // Results count from 1, so 1 is scene 0 itself, 9 is past the eighth scene and 0 means that
    // nothing was chosen. None of them may write to scene 1.
    bar.applyCopyResult (0, 1);   // onto itself
    bar.applyCopyResult (0, 9);
    bar.applyCopyResult (0, 0);
    EXPECT_EQ (seq.getRow (row, 1).steps, untouched.steps) << "nothing copied yet";
    EXPECT_EQ (seq.getRow (row, 1).muted, untouched.muted);

    // Result 2 is scene 1, the second one. It receives the cells, tie, probability, ratchet and
    // mute that were set while scene 0 was selected.
    bar.applyCopyResult (0, 2);
    const auto b = seq.getRow (row, 1);
    EXPECT_EQ (onSteps (b, 32), (std::vector<int> { 1, 5 }));
    EXPECT_TRUE (b.hasTie (1));
    EXPECT_FLOAT_EQ (b.probability[5], 0.3f);
    EXPECT_EQ (b.ratchets[1], 2);
    EXPECT_TRUE (b.muted);
    EXPECT_EQ (b.length, 7) << "row-level settings stay";
}
