/*
 * Drives the echo chamber's effect panel in a real window and checks what its extras add: cells
 * that depend on mode and sync, style presets, the mark on an edited style, page switching and
 * menu hints. EchoRig owns the processor, the panel and its docked components. Tests write
 * parameters or click, then pump messages so that timers can act before cells are read back.
 * Checks on the undo history wait longer, because it is filled on a timer of its own.
 */
#include "ui/panel/EchoChamberExtras.h"

#include "core/ParameterIds.h"
#include "effects/echo/EchoChamberEffect.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "ui/look/MenuHints.h"
#include "ui/panel/ChoiceDescriptions.h"
#include "ui/panel/EffectPanel.h"
#include "ui/picker/EffectCategories.h"
#include "ui/scope/EchoChamberView.h"
#include "ui/scope/FxScope.h"
#include "ui/tables/ControlTables.h"

#include <map>

using namespace lumvar;
using namespace lumvar::test;
using lumvar::ui::EffectPanel;

namespace
{
// Tests name parameters by their short names; the rig's helpers put this in front to reach slot 0.
const juce::String prefix = effectParamPrefix (0, pid::echochamber);
// fromUTF8 is needed because juce::String's plain char constructor expects ASCII. The leading
// space is part of the suffix, so it can be appended straight to a style's name.
const juce::String mark = juce::String::fromUTF8 (" \xe2\x80\xa2");

/** Fills its window with its one child. */
struct Holder : juce::Component
{
    void resized() override
    {
        for (auto* c : getChildren())
            c->setBounds (getLocalBounds());
    }
};

/** The echo chamber's slot panel of slot 0 on a real processor, docked as the editor docks it. */
struct EchoRig
{
    // Builds the panel first, applies the extras to it, docks the scope and the view, and opens
    // the window last, so the first layout already has everything in place.
    explicit EchoRig (bool wideLayout, int initialPage = 0) : wide (wideLayout)
    {
        panel = std::make_unique<EffectPanel> (processor.effectTree, processor.modulation, "EchoChamber",
                                               ui::controlEntries (0, pid::echochamber, wide));
        panel->setAccent (typeColour (pid::echochamber));
        // The callback captures this, so the rig must stay where it was constructed.
        ui::applyEchoChamberExtras (*panel, processor, 0, wide, initialPage, [this] (int page) { reported.push_back (page); });

        scope = std::make_unique<ui::FxScope> (nullptr, nullptr, typeColour (pid::echochamber), 1, [] (int) {});
        panel->setSideComponent (scope.get(), 236, 188);
        view = std::make_unique<ui::EchoChamberView> (processor.effectTree, processor.tempo, prefix);
        // Page 4 is the one without the echo view, so a rig opened there starts in the state that
        // a click on that page would leave.
        view->setVisible (initialPage != 4);
        if (wide)
        {
            panel->setExtraComponent (view.get(), 46, true);
            panel->minColumnWidth = 54;
        }
        else
        {
            panel->setExtraComponent (view.get(), 122, false);
        }

        // The panel joins the holder before the window exists, since Holder places its children
        // only when it is resized.
        holder.addAndMakeVisible (*panel);
        window = std::make_unique<DesktopHost> (holder, wide ? 1100 : 718, wide ? 330 : 420);
        longPress->listenTo (*window);
        // The trees write parameter values into the undo history on a timer; start with that done.
        pumpMessages (700);
    }

    ~EchoRig()
    {
        panel.reset();   // before the docked components it holds safe pointers to
    }

    juce::RangedAudioParameter& param (const juce::String& name) { return *processor.effectTree.getParameter (prefix + name); }
    // Converts the normalised 0..1 value to the parameter's own units, so tests can compare
    // frequencies, gains and choice indices as they are written in the tables.
    float plain (const juce::String& name) { return param (name).convertFrom0to1 (param (name).getValue()); }
    // Takes a value in the parameter's own units and wraps the write in a gesture, as a control
    // does when the user moves it.
    void setPlain (const juce::String& name, float value)
    {
        auto& p = param (name);
        p.beginChangeGesture();
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        p.endChangeGesture();
    }

    const EffectPanel::Cell& cell (const juce::String& name)
    {
        auto* c = panel->findCell (prefix + name);
        EXPECT_NE (c, nullptr) << name;
        return *c;
    }
    juce::ComboBox& styleBox() { return *cell ("style").comboBox(); }
    juce::TextButton& pageButton (int i) { return *panel->getPageButtons()[i]; }
    void clickPage (int i) { window->click (window->centreOf (pageButton (i))); }
    /** One tick of the panel's timer and a little more. */
    static void tick() { pumpMessages (160); }

    bool wide;
    // Declared before the scope, view, panel and window, so it is destroyed after them; the panel
    // and the view are built on its effect tree.
    LumvarAudioProcessor processor;
    std::shared_ptr<touch::LongPress> longPress = touch::LongPress::shared();
    std::vector<int> reported;
    Holder holder;
    std::unique_ptr<ui::FxScope> scope;
    std::unique_ptr<ui::EchoChamberView> view;
    std::unique_ptr<EffectPanel> panel;
    std::unique_ptr<DesktopHost> window;
};

/** What each parameter told its listeners, in order: "begin", "value", "end". */
struct GestureLog : juce::AudioProcessorParameter::Listener
{
    // Listens from construction to destruction, so the log's scope decides which events are
    // recorded. The watched parameters must outlive it.
    explicit GestureLog (std::vector<juce::RangedAudioParameter*> watched) : parameters (std::move (watched))
    {
        for (auto* p : parameters)
            p->addListener (this);
    }
    ~GestureLog() override
    {
        for (auto* p : parameters)
            p->removeListener (this);
    }
    // Events are kept per parameter index, so the order within one parameter is known but not the
    // order between two of them.
    void parameterValueChanged (int index, float) override { events[index].add ("value"); }
    void parameterGestureChanged (int index, bool starting) override { events[index].add (starting ? "begin" : "end"); }
    // One complete write reads "begin value end"; a second write or a missing gesture would change
    // the string.
    juce::String of (juce::RangedAudioParameter& p) { return events[p.getParameterIndex()].joinIntoString (" "); }

    std::vector<juce::RangedAudioParameter*> parameters;
    std::map<int, juce::StringArray> events;
};

// Each name here that a case does not list as shown is expected to be hidden. A name added here
// must therefore also be added to every case in which its cell appears.
const juce::StringArray conditional { "time",        "division",    "time2",   "division2", "accent",   "prime",
                                      "balance",     "accent2",     "fbMix",   "fbBal",     "rhythmShape",
                                      "shapeAmount", "repeats",     "panShape", "warp",     "rhythmLength",
                                      "lengthBeats" };

// The advanced parameters of three styles, in the order of advancedParameterIds, before snapping.
struct StyleRow
{
    // Counted from 0, while the style box's item ids count from 1: index 31 is item 32.
    int index;
    const char* name;
    std::vector<float> values;
};

const StyleRow styleRows[] = {
    { 5, "Squawk",
      { 0.8f, 0.42f, 0.84f, 0.76f, 0.66f, 0.28f, 0.96f, 0.06f, 0.38f, 0.86f, 0.38f, 0.04f, 1, 0.46f, 0.54f, 0, 0, 0, 0,
        1, 1, 2, 221.1f, -17.3f, 1084.3f, -19.1f, 20, 0, 20000, 0, 1.5f, 0, 0.73f, 0, 0, 0, 0, 0 } },
    { 31, "Blank",
      { 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0.5f, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0.5f, 0.5f, 7,
        1201, -18, 1019.3f, -30.7f, 20, 0, 20000, 0, 0, 0, 0.73f, 0, 0, 0, 0, 0 } },
    { 0, "Master Tape",
      { 0.36f, 0, 0, 0.16f, 0.5f, 0.5f, 0.58f, 0.44f, 0.5f, 0.48f, 0, 0, 0, 0, 0.54f, 0.5f, 0, 0, 0, 0.5f, 0.5f, 7,
        2492.1f, -18, 1188.5f, -44.6f, 20, 0, 20000, 0, 0, 0, 0.73f, 0, 0, 0, 0, 0 } },
};
} // namespace

TEST (EchoChamberExtras, ModeAndSyncDecideWhichCellsAreLaidOut)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Case
    {
        int mode;
        bool synced;
        juce::StringArray shown;   // of the conditional cells
        const char* modeTitle;
    };
    // Sync swaps times for divisions, and in mode 3 also rhythmLength for lengthBeats. Mode 2
    // keeps both times and the balance but drops the accents, prime and the feedback pair that
    // mode 1 shows.
    const Case cases[] = {
        { 0, false, { "time", "accent", "prime" }, "Single" },
        { 0, true, { "division", "accent", "prime" }, "Single" },
        { 1, false, { "time", "time2", "accent", "prime", "balance", "accent2", "fbMix", "fbBal" }, "Dual" },
        { 1, true, { "division", "division2", "accent", "prime", "balance", "accent2", "fbMix", "fbBal" }, "Dual" },
        { 2, false, { "time", "time2", "balance" }, "Ping-Pong" },
        { 2, true, { "division", "division2", "balance" }, "Ping-Pong" },
        { 3, false,
          { "time", "accent", "prime", "balance", "rhythmShape", "shapeAmount", "repeats", "panShape", "warp", "rhythmLength" },
          "Rhythm" },
        { 3, true,
          { "division", "accent", "prime", "balance", "rhythmShape", "shapeAmount", "repeats", "panShape", "warp", "lengthBeats" },
          "Rhythm" },
    };

    for (bool wide : { false, true })
    {
        EchoRig rig (wide);
        for (const auto& c : cases)
        {
            SCOPED_TRACE ((wide ? "wide, mode " : "mode ") + std::to_string (c.mode) + (c.synced ? " synced" : " free"));
            rig.setPlain ("mode", (float) c.mode);
            rig.setPlain ("sync", c.synced ? 1.0f : 0.0f);
            // The panel follows the parameters on its timer, so the cells may be read only after a
            // tick.
            EchoRig::tick();
            EXPECT_EQ (rig.pageButton (1).getButtonText(), c.modeTitle);

            for (int page : { 0, 1 })
            {
                rig.panel->setCurrentPage (page);
                for (const auto& name : conditional)
                {
                    const auto& cell = rig.cell (name);
                    const bool expected = c.shown.contains (name);
                    // The shown flag holds whichever page is open, so it is checked on both.
                    // Actual visibility also needs the cell's page to be the current one, hence
                    // the condition below.
                    EXPECT_EQ (cell.shown, expected) << name;
                    if (cell.page == page)
                    {
                        EXPECT_EQ (cell.control->isVisible(), expected) << name;
                    }
                }
            }
            for (const char* always : { "style", "mode", "sync", "feedback", "groove", "lowFreq", "wobOut" })
                EXPECT_TRUE (rig.cell (always).shown) << always;
        }
    }
}

TEST (EchoChamberExtras, AHiddenCellLeavesNoGapAndTheModeTitleFollowsWithinATick)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Opens on page 1, where time2 and balance are laid out; their positions are compared below.
    EchoRig rig (false, 1);
    rig.setPlain ("mode", 1.0f);
    rig.setPlain ("sync", 0.0f);
    EchoRig::tick();
    ASSERT_EQ (rig.pageButton (1).getButtonText(), "Dual");
    // Copied as a number now, because the same control is moved when the mode changes.
    const int dualBalanceX = rig.cell ("balance").control->getX();

    rig.setPlain ("mode", 2.0f);
    // The limit of 110 ms is shorter than tick(), so a title that needed a second timer period
    // would be likely to fail here.
    EXPECT_TRUE (pumpUntil ([&] { return rig.pageButton (1).getButtonText() == "Ping-Pong"; }, 110));
    EchoRig::tick();
    for (const char* gone : { "accent2", "fbMix", "fbBal", "accent", "prime" })
        EXPECT_FALSE (rig.cell (gone).control->isVisible()) << gone;
    for (const char* stays : { "balance", "time2" })
        EXPECT_TRUE (rig.cell (stays).control->isVisible()) << stays;
    // "balance" closes up on "time2": the hidden cells leave no gap.
    EXPECT_LT (rig.cell ("balance").control->getX(), dualBalanceX);
    EXPECT_GT (rig.cell ("balance").control->getX(), rig.cell ("time2").control->getX());
    rig.window->screenshot ("echo-chamber-mode-page-ping-pong");
}

TEST (EchoChamberExtras, PickingAStyleWritesItsValuesAsOneGestureEachAndOneNamedUndoStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    EchoRig rig (false);
    const auto& ids = advancedParameterIds();
    // Each row holds 38 values that are read by position, so a longer id list would run past the
    // end of a row.
    ASSERT_EQ (ids.size(), 38);

    std::vector<juce::RangedAudioParameter*> watched;
    for (const auto& id : ids)
        watched.push_back (&rig.param (id));
    // Appended last, so the entries before it stay in the order of ids. It is watched as well
    // because the pick has to write the style itself and undo has to restore it.
    watched.push_back (&rig.param ("style"));

    for (const auto& row : styleRows)
    {
        SCOPED_TRACE (row.name);
        std::vector<float> before;
        for (auto* p : watched)
            before.push_back (p->getValue());
        // The history is not cleared between rows, so the new step is found by comparing counts.
        const int stepsBefore = rig.processor.undoManager.getUndoDescriptions().size();

        {
            // A new log for each row, gone before the undo and redo below, so it sees the writes
            // of this pick alone.
            GestureLog log (watched);
            // The synchronous notification runs the box's handler inside this call, so values and
            // gestures can be checked at once without pumping messages.
            rig.styleBox().setSelectedId (row.index + 1, juce::sendNotificationSync);
            for (int k = 0; k < ids.size(); ++k)
            {
                auto& p = rig.param (ids[k]);
                // The table holds values as they were before snapping, so the expectation is put
                // on the parameter's own grid first.
                const float expected = p.getNormalisableRange().snapToLegalValue (row.values[(size_t) k]);
                // The tolerance grows with the value: 0.0001 up to a magnitude of 1, but 2 for
                // 20000, where float conversion through 0..1 loses more.
                EXPECT_NEAR (rig.plain (ids[k]), expected, 1.0e-4f * juce::jmax (1.0f, std::abs (expected))) << ids[k];
                EXPECT_EQ (log.of (p), "begin value end") << ids[k];
            }
            EXPECT_EQ (juce::roundToInt (rig.plain ("style")), row.index);
            EXPECT_EQ (log.of (rig.param ("style")), "begin value end");
        }
        EXPECT_EQ (rig.styleBox().getText(), row.name);

        // The trees flush into the undo history on a timer: the whole pick is one step, named for the box.
        pumpMessages (700);
        const auto steps = rig.processor.undoManager.getUndoDescriptions();
        // Only the Squawk row walks through undo and redo. The redo applies the style again, so
        // the next row starts from a picked style and not from the defaults.
        if (row.index == 5)
        {
            // The pick wrote 39 parameters, yet the history may grow by one entry only.
            EXPECT_EQ (steps.size(), stepsBefore + 1);
            EXPECT_EQ (rig.processor.undoManager.getUndoDescription(), "Choose " + rig.param ("style").getName (64));
            ASSERT_TRUE (rig.processor.undoManager.undo());
            pumpMessages (100);
            for (size_t i = 0; i < watched.size(); ++i)
                EXPECT_FLOAT_EQ (watched[i]->getValue(), before[i]) << watched[i]->getParameterID();
            ASSERT_TRUE (rig.processor.undoManager.redo());
            pumpMessages (100);
            // 221.1 is Squawk's value from the table, so the redo brought back the whole pick and
            // not just the name of the style.
            EXPECT_NEAR (rig.plain ("hcFreq"), 221.1f, 0.05f);
        }
    }
}

TEST (EchoChamberExtras, TheStyleIsMarkedEditedOnceAValueStraysAndAPickClearsTheMark)
{
    LUMVARA_REQUIRE_DISPLAY();
    EchoRig rig (false);
    auto& box = rig.styleBox();
    box.setSelectedId (32, juce::sendNotificationSync);   // "Blank"
    EchoRig::tick();
    EXPECT_EQ (box.getText(), "Blank");
    EXPECT_EQ (box.getSelectedId(), 32);

    // 0.52 is far enough from the style's own value to be marked, while 0.504 below is not.
    rig.setPlain ("lowGain", 0.52f);
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "Blank" + mark; }, 300)) << box.getText();
    // The marked text matches no item, so the box reports id 0. That is also why choosing item 32
    // again further down counts as a change and runs the handler.
    EXPECT_EQ (box.getSelectedId(), 0);
    rig.window->screenshot ("echo-chamber-style-edited");

    // Within the tolerance of the remembered value counts as unchanged again.
    rig.setPlain ("lowGain", 0.504f);
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "Blank"; }, 300)) << box.getText();

    // Picking the same style again makes the current values the reference.
    rig.setPlain ("bandTrim", 6.0f);
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "Blank" + mark; }, 300));
    box.setSelectedId (32, juce::sendNotificationSync);
    EXPECT_EQ (box.getText(), "Blank");
    // The pick writes the style's values afresh, so the 6 set just before goes back to 0.
    EXPECT_FLOAT_EQ (rig.plain ("bandTrim"), 0.0f);

    // The mark belongs to the processor, so a new panel on it shows it too.
    rig.setPlain ("midRes", 0.9f);
    EchoRig::tick();
    // This panel gets no window and no messages are pumped for it, so its text has to be right as
    // soon as the extras are applied.
    EffectPanel another (rig.processor.effectTree, rig.processor.modulation, "EchoChamber",
                         ui::controlEntries (0, pid::echochamber, false));
    ui::applyEchoChamberExtras (another, rig.processor, 0, false);
    EXPECT_EQ (another.findCell (prefix + "style")->comboBox()->getText(), "Blank" + mark);

    // The tooltip names the mark the box really appends.
    EXPECT_TRUE (box.getTooltip().contains (mark.trimStart() + " marks an edited style")) << box.getTooltip();
}

TEST (EchoChamberExtras, PagesMoveTheEchoViewAndInTheWideLayoutTheScope)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Case
    {
        int page;
        bool viewShown, scopeShownWide, bands;
    };
    // Page 4 comes up twice, reached from different pages, so the view and the scope are seen to
    // hide, return and hide again. Neighbouring rows differ in page, which makes each click a real
    // change.
    const Case cases[] = {
        { 4, false, false, false },
        { 3, true, true, true },
        { 1, true, true, false },
        { 4, false, false, false },
        { 0, true, true, false },
    };

    for (bool wide : { false, true })
    {
        // Page 2 is in none of the cases, so the first click leaves the initial page as well.
        EchoRig rig (wide, 2);
        EXPECT_EQ (rig.panel->getActivePage(), 2);
        // Opening on a page is not reported; the callback is for later changes.
        EXPECT_TRUE (rig.reported.empty());
        ASSERT_EQ (rig.panel->getPageButtons().size(), 5);
        const char* names[] = { "Echo", "Mode", "More", "Tone", "Character" };
        // Button 1 is left out because its text follows the mode.
        for (int i : { 0, 2, 3, 4 })
            EXPECT_EQ (rig.pageButton (i).getButtonText(), names[i]);

        for (const auto& c : cases)
        {
            SCOPED_TRACE ((wide ? "wide, page " : "page ") + std::to_string (c.page));
            rig.clickPage (c.page);
            EXPECT_EQ (rig.panel->getActivePage(), c.page);
            ASSERT_FALSE (rig.reported.empty());
            EXPECT_EQ (rig.reported.back(), c.page);
            EXPECT_EQ (rig.view->isVisible(), c.viewShown);
            // In the narrow layout the scope stays on every page; only the wide layout hides it
            // along with the view on page 4.
            EXPECT_EQ (rig.scope->isVisible(), wide ? c.scopeShownWide : true);
            EXPECT_EQ (rig.view->showsBands(), c.bands);
            if (wide && c.page == 4)
            {
                // With the side column empty the grid takes the room.
                const auto* knob = rig.cell ("satType").control.get();
                // 236 is the width given to the side component. A knob whose right edge passes
                // that line stands in the room the scope would have taken.
                EXPECT_GT (knob->getRight(), rig.panel->getWidth() - 236);
            }
        }
        rig.clickPage (0);
        rig.window->screenshot (wide ? "echo-chamber-panel-wide" : "echo-chamber-panel");
    }
}

TEST (EchoChamberExtras, EveryModeHasItsMenuHint)
{
    LUMVARA_REQUIRE_DISPLAY();
    EchoRig rig (false);
    auto& box = *rig.cell ("mode").comboBox();
    ASSERT_EQ (box.getNumItems(), 4);
    const char* starts[] = { "Single: ", "Dual: ", "Ping-Pong: ", "Rhythm: " };
    for (int i = 0; i < 4; ++i)
    {
        // Hints are stored in the box's properties under a key made from the item id, not from the
        // item's position.
        const auto hint = box.getProperties()[ui::menuHintId (box.getItemId (i))].toString();
        EXPECT_TRUE (hint.startsWith (starts[i])) << hint;
        // Asks for more than ten characters after the mode's name, so a bare "Dual: " would not
        // pass as a hint.
        EXPECT_GT (hint.length(), (int) strlen (starts[i]) + 10) << hint;
    }
    EXPECT_EQ (ui::choiceDescriptions (prefix + "mode").size(), 4);
}
