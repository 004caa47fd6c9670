/*
 * Drives an effect panel inside a desktop window with synthetic mouse and touch input, then checks
 * its layout, parameter values, gestures and undo steps. PanelRig joins a real processor, the
 * panel under test, a holder component and the window; a test builds it from control entries, acts
 * through the window or the parameters, and reads back the panel's cells. Some effects of a change
 * come through timers, so tests pump the message loop before they look. Expected rectangles are
 * fixed pixel numbers in the panel's own coordinates, so a change to a margin or size constant
 * breaks several tests together.
 */
#include "ui/panel/EffectPanel.h"
#include "ui/panel/ChoiceStack.h"

#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"

using namespace lumvar;
using namespace lumvar::test;
using lumvar::ui::EffectPanel;
using Entry = EffectPanel::ControlEntry;

namespace
{
// The tweak runs last, so it can add options and can also replace the id or label set before it.
// An empty function is skipped, as calling one would throw.
Entry entry (const juce::String& id, const juce::String& label, const std::function<void (Entry&)>& tweak = {})
{
    Entry e;
    e.paramId = id;
    e.label = label;
    if (tweak)
        tweak (e);
    return e;
}

/** Fills its window with its one child, so a panel can be destroyed while the window stays. */
struct Holder : juce::Component
{
    void resized() override
    {
        // Children are placed in the holder's local coordinates, so a panel at 718 x 318 starts at
        // 0, 0 and the expected rectangles need no window offset.
        for (auto* c : getChildren())
            c->setBounds (getLocalBounds());
    }
};

/** A real processor, a panel on its effect parameters and a window around it. */
struct PanelRig
{
    // Both helpers name the same effect type, in slot 0 and slot 1. That gives two distinct
    // parameters for one name, which lets a panel show, say, two independent "enabled" switches.
    static juce::String filter (const char* name) { return effectParamPrefix (0, (EffectType) 2) + name; }
    static juce::String slot1 (const char* name) { return effectParamPrefix (1, (EffectType) 2) + name; }

    juce::RangedAudioParameter& param (const juce::String& id) { return *processor.effectTree.getParameter (id); }
    float value (const juce::String& id) { return param (id).getValue(); }
    // The value change is bracketed by a gesture, as a user's edit would be. Any GestureCount
    // already listening to the parameter therefore counts one begin and one end for each call.
    void setValue (const juce::String& id, float normalised)
    {
        auto& p = param (id);
        p.beginChangeGesture();
        p.setValueNotifyingHost (normalised);
        p.endChangeGesture();
    }

    // The order matters. The panel joins the holder before the window is made around it, so it
    // receives its bounds through Holder::resized, and the long-press listener needs the finished
    // window. Settling comes last, so the test starts after the start-up timers have run. The
    // returned reference is valid until the panel member is reset or built again.
    EffectPanel& build (std::vector<Entry> entries, int width = 718, int height = 318, juce::String title = "Clean Filter")
    {
        panel = std::make_unique<EffectPanel> (processor.effectTree, processor.modulation, title, std::move (entries));
        holder.addAndMakeVisible (*panel);
        window = std::make_unique<DesktopHost> (holder, width, height);
        longPress->listenTo (*window);
        settle();
        return *panel;
    }

    /** The trees write parameter values into the undo history on a timer; starts a test with an empty one. */
    void settle()
    {
        pumpMessages (700);
    }

    // The id must belong to a cell the panel really built, since entries with unknown ids get
    // none. Google Test's ASSERT macros need a void function, so a missing cell is reported here
    // by EXPECT with its id.
    juce::Component& control (const juce::String& id)
    {
        auto* c = panel->findCell (id);
        EXPECT_NE (c, nullptr) << id;
        return *c->control;
    }

    // Members are destroyed from the bottom up: window, panel, holder, long-press handle, then
    // processor. The panel is built on the processor's trees and modulation, so the processor has
    // to stay declared above it.
    LumvarAudioProcessor processor;
    // Held as the editor holds it: it clears the long-press flag at every press.
    std::shared_ptr<touch::LongPress> longPress = touch::LongPress::shared();
    Holder holder;
    std::unique_ptr<EffectPanel> panel;
    std::unique_ptr<DesktopHost> window;
};

// Six knobs come from slot 0 and the seventh from slot 1, which keeps every id unique, because
// cells are looked up by id. Seven is one short of two full rows of four, so the last row is
// partly filled.
std::vector<Entry> sevenKnobs()
{
    std::vector<Entry> e;
    for (auto* name : { "cutoff", "resonance", "drive", "envAmount", "envAttack", "envRelease" })
        e.push_back (entry (PanelRig::filter (name), name));
    e.push_back (entry (PanelRig::slot1 ("cutoff"), "Cutoff 2"));
    return e;
}

/** A popup menu is open (menus run modally). */
bool menuOpen() { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; }

/** Counts a parameter's gestures as a host sees them. */
struct GestureCount : juce::AudioProcessorParameter::Listener
{
    // Registers in the constructor and unregisters in the destructor, so the parameter must
    // outlive the counter. Tests declare it after the rig for that reason.
    explicit GestureCount (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCount() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { ++(starting ? begun : ended); }
    juce::AudioProcessorParameter& parameter;
    int begun = 0, ended = 0;
};
} // namespace

// The horizontal numbers follow from the column width. 690 / 4 gives 172 in whole pixels; the
// first knob starts at 14 + 172 / 2 + 9 - 30 = 79, where 9 is a shift to the right and 30 is half
// the knob. Its caption starts at 14 + 9 + 2 = 25 and is 172 - 4 = 168 wide. With the scope
// docked, 438 / 4 gives 109, hence 47 and 105.
TEST (EffectPanel, SevenKnobsFormTwoRowsAtTheSlotPanelSize)
{
    LUMVARA_REQUIRE_DISPLAY();
    // 718 x 318: 28 header, 8 gap, 10 bottom margin leave 272 for two rows of 136; four columns.
    struct Case
    {
        int sideWidth;
        int colW;
        int knobX0;     // slider x of the first cell of a row
        int captionX0;
        int captionW;
    };
    const Case cases[] = {
        { 0, 172, 79, 25, 168 },    // grid 690 wide
        { 236, 109, 47, 25, 105 },  // the scope docked right leaves 690 - 236 - 16 = 438
    };
    for (const auto& c : cases)
    {
        PanelRig rig;
        juce::Component scope;
        auto& panel = rig.build (sevenKnobs());
        if (c.sideWidth > 0)
        {
            panel.setSideComponent (&scope, c.sideWidth, 188);
            // The scope ends at the right margin, 14 + 690 - 236 = 468, and is centred in the
            // 272-pixel area below the header: 36 + (272 - 188) / 2 = 78.
            EXPECT_EQ (scope.getBounds(), juce::Rectangle<int> (468, 78, 236, 188));
        }
        const auto& cells = panel.getCells();
        ASSERT_EQ (cells.size(), 7u);
        for (int i = 0; i < 7; ++i)
        {
            const int row = i / 4, col = i % 4;
            // Knob, one-pixel gap and caption form a block 75 high, centred in its row: 36 + 136 /
            // 2 - 75 / 2 = 67 in whole pixels. The second row is 136 lower, at 203.
            const int knobTop = row == 0 ? 67 : 203;
            SCOPED_TRACE (testing::Message() << "side " << c.sideWidth << " cell " << i);
            EXPECT_EQ (cells[(size_t) i].control->getBounds(), juce::Rectangle<int> (c.knobX0 + col * c.colW, knobTop, 60, 60));
            EXPECT_EQ (cells[(size_t) i].ring->getBounds(), cells[(size_t) i].control->getBounds());
            EXPECT_EQ (cells[(size_t) i].caption->getBounds(),
                       juce::Rectangle<int> (c.captionX0 + col * c.colW, knobTop + 61, c.captionW, 14));
        }
    }
}

// Six entries give five cells: the id found in no tree is dropped without a placeholder, so the
// indices after it move up by one. A switch parameter becomes a plain toggle, or a segmented
// control when the entry supplies names; a choice parameter becomes a combo box, or a choice stack
// when the entry supplies a picture.
TEST (EffectPanel, ControlsFollowTheParameterClassAndCarryTheirIds)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    auto& panel = rig.build ({
        entry (PanelRig::filter ("cutoff"), "Cutoff"),
        entry ("slot.0.nothing.here", "Gone"),
        entry (PanelRig::filter ("enabled"), "On"),
        entry (PanelRig::slot1 ("enabled"), "Mode", [] (Entry& e) { e.names = { "Off", "On" }; }),
        entry (PanelRig::filter ("mode"), "Type", [] (Entry& e) { e.picture = [] (auto&, auto, int, auto, float) {}; }),
        entry (PanelRig::filter ("slope"), "Slope", [] (Entry& e) { e.tooltip = "Steepness"; }),
    });

    const auto& cells = panel.getCells();
    ASSERT_EQ (cells.size(), 5u);
    for (const auto& c : cells)
    {
        EXPECT_EQ (c.control->getComponentID(), c.id);
        EXPECT_EQ (panel.findChildWithID (c.id), c.control.get());
    }
    EXPECT_TRUE (cells[0].isKnob && cells[0].ring != nullptr && cells[0].badges != nullptr);
    // The entry gave no tooltip, so the slider shows the parameter's full name rather than the
    // shorter label "Cutoff".
    EXPECT_EQ (static_cast<juce::Slider&> (*cells[0].control).getTooltip(), "Filter Cutoff");

    EXPECT_TRUE (cells[1].isPlainToggle);
    EXPECT_EQ (static_cast<juce::Button&> (*cells[1].control).getButtonText(), "On");
    // A plain toggle carries its label as button text, so the cell keeps neither a label nor a
    // caption that would show it twice.
    EXPECT_TRUE (cells[1].label.isEmpty() && cells[1].caption == nullptr);

    EXPECT_TRUE (cells[2].isSegmented);
    ASSERT_NE (cells[2].caption, nullptr);
    EXPECT_EQ (cells[2].caption->getText(), "Mode");

    EXPECT_TRUE (cells[3].isChoiceStack);
    EXPECT_EQ (static_cast<ui::ChoiceStack&> (*cells[3].control).getCount(), 3);

    auto* box = dynamic_cast<juce::ComboBox*> (cells[4].control.get());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getNumItems(), 4);
    // Item ids are the choice index plus one, because JUCE reserves id 0 for "nothing selected".
    EXPECT_EQ (box->getItemId (0), 1);
    EXPECT_EQ (box->getTooltip(), "Steepness");
    EXPECT_EQ (cells[4].caption, nullptr) << "a combo box is captioned only when labelled";
    EXPECT_EQ (box->getProperties()["justify"].toString(), "centred");
}

TEST (EffectPanel, AKnobDragIsOneNamedUndoStep)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto cutoff = PanelRig::filter ("cutoff");
    const auto enabled = PanelRig::filter ("enabled");
    rig.build ({ entry (cutoff, "Cutoff"), entry (enabled, "On") });
    // The starting value is set and settled before the drag. It then has its own place in the
    // history, and undoing the drag returns to 0.2 instead of going further back.
    rig.setValue (cutoff, 0.2f);
    rig.settle();

    auto& knob = rig.control (cutoff);
    const auto from = rig.window->centreOf (knob);
    // Dragging up raises the value, and 250 pixels cover the whole range: 75 / 250 = 0.3, which
    // takes the knob from 0.2 to 0.5.
    rig.window->dragFromTo (from, from - juce::Point<float> (0.0f, 75.0f));
    EXPECT_NEAR (rig.value (cutoff), 0.5f, 0.02f);

    pumpMessages (650);
    // A later, unrelated click opens its own step instead of joining the drag's.
    const float enabledBefore = rig.value (enabled);
    rig.window->click (rig.window->centreOf (rig.control (enabled)));
    EXPECT_NE (rig.value (enabled), enabledBefore);
    pumpMessages (650);

    auto& undo = rig.processor.undoManager;
    // Steps come off newest first, and the verb in the name depends on the control: "Switch" for a
    // toggle, "Change" for a knob. Undoing the switch must leave the dragged cutoff at 0.5, which
    // shows that the two actions were not merged.
    EXPECT_EQ (undo.getUndoDescription(), "Switch Filter On");
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (rig.value (enabled), enabledBefore);
    EXPECT_NEAR (rig.value (cutoff), 0.5f, 0.02f);

    EXPECT_EQ (undo.getUndoDescription(), "Change Filter Cutoff");
    ASSERT_TRUE (undo.undo());
    EXPECT_NEAR (rig.value (cutoff), 0.2f, 1.0e-4f);
}

TEST (EffectPanel, LinkedKnobsMoveTogetherOnlyWhileDraggedWithTheLinkOn)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto a = PanelRig::filter ("resonance");
    const auto b = PanelRig::filter ("envAmount");
    const auto linkOn = PanelRig::filter ("enabled");
    auto& panel = rig.build ({ entry (a, "A"), entry (b, "B") });
    panel.setLinked (a, b, linkOn);

    auto dragA = [&] (float pixelsUp) {
        const auto from = rig.window->centreOf (rig.control (a));
        rig.window->dragFromTo (from, from - juce::Point<float> (0.0f, pixelsUp));
    };

    // B starts at 0.6 in each case. 75 pixels move A by 0.3, so B reaches 0.9; 150 pixels move A
    // by 0.6, so B would reach 1.2 and stops at 1.0. With the link off B stays at 0.6.
    struct Case
    {
        bool link;
        float pixelsUp;
        float expectedB;
    };
    // Each drag moves A by pixels / 250 of its range; B follows by the same distance, clamped.
    const Case cases[] = { { true, 75.0f, 0.9f }, { true, 150.0f, 1.0f }, { false, 75.0f, 0.6f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "link " << c.link << " pixels " << c.pixelsUp);
        rig.setValue (linkOn, c.link ? 1.0f : 0.0f);
        rig.setValue (a, 0.2f);
        rig.setValue (b, 0.6f);
        pumpMessages (30);
        // The counter is created after the set-up because setValue makes a gesture of its own on
        // B, which would otherwise be counted with the drag's.
        GestureCount gestures (rig.param (b));
        dragA (c.pixelsUp);
        const float movedA = rig.value (a) - 0.2f;
        EXPECT_NEAR (movedA, c.pixelsUp / 250.0f, 0.01f);
        // A clamped B must be exactly 1.0, so the tolerance drops to zero there. The unclamped
        // cases leave room for rounding the drag to pixels.
        EXPECT_NEAR (rig.value (b), c.expectedB, c.expectedB < 1.0f ? 0.01f : 0.0f);
        if (c.link && c.expectedB < 1.0f)
        {
            // Compares B's distance with A's measured one instead of the pixel estimate, which
            // allows a tighter tolerance. A clamped B travels less than A, so that case is left
            // out.
            EXPECT_NEAR (rig.value (b) - 0.6f, movedA, 1.0e-3f);
        }
        // The whole drag must form one gesture on B, not one for each mouse move, and none with
        // the link off.
        EXPECT_EQ (gestures.begun, c.link ? 1 : 0);
        EXPECT_EQ (gestures.ended, gestures.begun);
    }

    // Automation of A, link on, never moves B.
    rig.setValue (linkOn, 1.0f);
    rig.setValue (b, 0.6f);
    // setValue wraps this change in a gesture, so a gesture on A alone must not be mistaken for a
    // drag of its knob.
    rig.setValue (a, 0.9f);
    pumpMessages (100);
    EXPECT_NEAR (rig.value (b), 0.6f, 1.0e-6f);
}

// A gesture left open would keep the host believing that the user still holds the control. The
// link makes one drag open gestures on both parameters, so both have to be closed when the drag is
// cut short.
TEST (EffectPanel, DragGesturesEndWhenTheKnobGoesAwayOrIsDisabledMidDrag)
{
    LUMVARA_REQUIRE_DISPLAY();
    const auto a = PanelRig::filter ("resonance");
    const auto b = PanelRig::filter ("envAmount");
    const auto linkOn = PanelRig::filter ("enabled");
    for (const bool destroy : { true, false })
    {
        SCOPED_TRACE (destroy ? "destroyed mid-drag" : "disabled mid-drag");
        PanelRig rig;
        auto& panel = rig.build ({ entry (a, "A"), entry (b, "B") });
        panel.setLinked (a, b, linkOn);
        rig.setValue (linkOn, 1.0f);
        GestureCount gestures (rig.param (b));
        // Both counters listen to the processor's parameters, not to the panel, so they go on
        // counting after the panel has been destroyed.
        GestureCount own (rig.param (a));

        auto& knob = rig.control (a);
        const auto from = rig.window->centreOf (knob);
        rig.window->move (from);
        rig.window->press (from);
        // The button stays down after this move, which leaves the drag open while the knob is
        // destroyed or disabled.
        rig.window->drag (from - juce::Point<float> (0.0f, 20.0f));
        pumpMessages (20);
        // Asserted before the interruption, since the check for one ended gesture means nothing
        // unless one had begun.
        ASSERT_EQ (gestures.begun, 1);
        if (destroy)
            rig.panel.reset();
        else
            knob.setEnabled (false);
        // The release still goes to the window, which outlives the panel. It must not end a
        // gesture a second time, so the counts below have to be exactly one.
        rig.window->release (from - juce::Point<float> (0.0f, 20.0f));
        pumpMessages (150);
        EXPECT_EQ (gestures.ended, 1);
        EXPECT_EQ (own.begun, 1);
        EXPECT_EQ (own.ended, 1) << "the knob's own gesture ends too";
    }
}

TEST (EffectPanel, EnabledWhenDimsHidesTheRingAndSwapsTheTooltip)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto cutoff = PanelRig::filter ("cutoff");
    const auto on = PanelRig::filter ("enabled");
    // The switch is off before the condition is attached, and the first check runs without pumping
    // messages, so setEnabledWhen has to apply the current state itself.
    rig.setValue (on, 0.0f);
    auto& panel = rig.build ({ entry (cutoff, "Cutoff", [] (Entry& e) { e.tooltip = "Where it cuts"; }) });
    panel.setEnabledWhen (cutoff, on, [] (float v) { return v > 0.5f; }, "Switch the filter on first");

    const auto& cell = *panel.findCell (cutoff);
    auto& slider = static_cast<juce::Slider&> (*cell.control);
    auto check = [&] (bool enabled, const char* tooltip) {
        EXPECT_EQ (slider.isEnabled(), enabled);
        // JUCE stores a component's alpha in eight bits, in steps of about 0.004, so it is
        // compared with a small tolerance.
        EXPECT_NEAR (slider.getAlpha(), enabled ? 1.0f : EffectPanel::disabledAlpha, 0.005f);
        EXPECT_NEAR (cell.caption->getAlpha(), enabled ? 1.0f : EffectPanel::disabledAlpha, 0.005f);
        EXPECT_EQ (cell.ring->isVisible(), enabled);
        EXPECT_EQ (slider.getTooltip(), tooltip);
    };
    check (false, "Switch the filter on first");
    rig.setValue (on, 1.0f);
    // Later changes of the controlling parameter are picked up by the panel's timer, so the test
    // waits before checking again.
    pumpMessages (250);
    check (true, "Where it cuts");
    rig.setValue (on, 0.0f);
    pumpMessages (250);
    check (false, "Switch the filter on first");
}

TEST (EffectPanel, ShownWhenHidesACellAndClosesTheGap)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto cutoff = PanelRig::filter ("cutoff");
    const auto resonance = PanelRig::filter ("resonance");
    const auto drive = PanelRig::filter ("drive");
    auto& panel = rig.build ({ entry (cutoff, "Cutoff"),
                               entry (resonance, "Res"),
                               entry (drive, "Drive") });
    const auto thirdAtThree = rig.control (drive).getBounds();
    bool showResonance = true;
    // The condition reads a local variable by reference. Changing the variable notifies nobody;
    // the panel sees it when it next evaluates the condition.
    panel.setShownWhen (resonance, [&] { return showResonance; });
    EXPECT_TRUE (rig.control (resonance).isVisible());

    const auto secondAtThree = rig.control (resonance).getBounds();
    showResonance = false;
    pumpMessages (250);
    EXPECT_FALSE (rig.control (resonance).isVisible());
    EXPECT_FALSE (panel.findCell (resonance)->caption->isVisible());
    // Two cells share the grid now: the third sits in the second's place of a two-column grid.
    EXPECT_EQ (rig.control (drive).getY(), thirdAtThree.getY());
    // In three columns of 230 the knobs start at 108, 338 and 568. With two columns of 345 the
    // second one starts at 14 + 345 + 172 + 9 - 30 = 510, between the old second and third places.
    EXPECT_LT (rig.control (drive).getX(), thirdAtThree.getX());
    EXPECT_GT (rig.control (drive).getX(), secondAtThree.getX());

    // Hidden, the panel stops polling; shown again, it catches up at once.
    EXPECT_TRUE (panel.isTimerRunning());
    panel.setVisible (false);
    EXPECT_FALSE (panel.isTimerRunning());
    showResonance = true;
    panel.setVisible (true);
    EXPECT_TRUE (panel.isTimerRunning());
    // No messages are pumped after the panel is shown again, so the condition and the layout must
    // both be refreshed inside setVisible, not at the next timer tick.
    EXPECT_EQ (rig.control (drive).getBounds(), thirdAtThree);
}

/** A tree of two choice lists with gaps: names left empty get no item, yet keep their index. */
struct GappyChoices
{
    GappyChoices()
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "pick", 1 }, "Pick",
                                                                  juce::StringArray { "First", "", "Third", "Fourth" }, 0));
        layout.add (std::make_unique<juce::AudioParameterChoice> (juce::ParameterID { "gappy", 1 }, "Gappy",
                                                                  juce::StringArray { "A", "", "", "D", "E" }, 0));
        // The tree belongs to its own host but records into the processor's undo manager, so the
        // tests can read and undo its steps there.
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (host, &processor.undoManager, "T", std::move (layout));
        panel = std::make_unique<EffectPanel> (*tree, processor.modulation, "Pick",
                                               std::vector<Entry> { entry ("pick", "Pick"), entry ("gappy", "Gappy") });
        holder.addAndMakeVisible (*panel);
        window = std::make_unique<DesktopHost> (holder, 400, 200);
    }
    juce::ComboBox& box (const juce::String& id) { return static_cast<juce::ComboBox&> (*panel->findCell (id)->control); }
    // Turns the normalised value back into a choice index. With five choices, index 3 is stored as
    // 3 / 4 = 0.75 and comes back as 3; rounding removes float error.
    int index (const juce::String& id)
    {
        auto* p = tree->getParameter (id);
        return juce::roundToInt (p->convertFrom0to1 (p->getValue()));
    }

    // The tree refers to the host and to the processor's undo manager, and the panel refers to the
    // tree, so this order lets each be destroyed before what it uses.
    EffectParameterHost host;
    LumvarAudioProcessor processor;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
    Holder holder;
    std::unique_ptr<EffectPanel> panel;
    std::unique_ptr<DesktopHost> window;
};

TEST (EffectPanel, AComboBoxKeepsChoiceIndicesAcrossEmptyNames)
{
    LUMVARA_REQUIRE_DISPLAY();
    GappyChoices f;
    auto& box = f.box ("gappy");
    // The names A, D and E become items with ids 1, 4 and 5. Index 3 must therefore show "D",
    // although D is the second item in the list.
    EXPECT_EQ (box.getNumItems(), 3);
    auto* p = f.tree->getParameter ("gappy");
    p->setValueNotifyingHost (p->convertTo0to1 (3.0f));
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "D"; }, 1000)) << box.getText();

    // The change to index 3 is first given time to reach the history and is then cleared from it.
    // The undo below can so take back just the user's choice and return to 3, not to the initial
    // 0.
    pumpMessages (700);
    f.processor.undoManager.clearUndoHistory();
    box.setSelectedId (5, juce::sendNotificationSync);
    EXPECT_EQ (f.index ("gappy"), 4);
    pumpMessages (700);
    EXPECT_EQ (f.processor.undoManager.getUndoDescription(), "Choose Gappy");
    ASSERT_TRUE (f.processor.undoManager.undo());
    EXPECT_EQ (f.index ("gappy"), 3);
    EXPECT_TRUE (pumpUntil ([&] { return box.getText() == "D"; }, 1000)) << box.getText();
}

TEST (EffectPanel, ChoicePickerPassesTheChoiceIndexPastEmptyNames)
{
    LUMVARA_REQUIRE_DISPLAY();
    GappyChoices f;
    auto& panel = *f.panel;
    auto* tree = f.tree.get();
    std::vector<int> picks;
    juce::String shown = "Third";
    // From here the box reports picks to the first callback and takes its text from the second.
    // The last list adds extra items after the choices; as with choice names, an empty one still
    // uses up an index.
    panel.setChoicePicker ("pick", [&] (int i) { picks.push_back (i); }, [&] { return shown; },
                           { "Save as", "", "Reset" });
    auto& box = f.box ("pick");
    EXPECT_EQ (box.getText(), "Third");
    EXPECT_EQ (box.getSelectedId(), 3) << "a text naming an item shows it selected";

    const auto before = tree->getParameter ("pick")->getValue();
    // This text names no item. After each pick the box must return to it, leaving no item
    // selected, whatever the user chose.
    shown = "Picked";
    for (int id : { 4, 1, 3 })
        box.setSelectedId (id, juce::sendNotificationSync);
    const int n = 3; // items before the extras
    box.setSelectedId (n + 2 + 10000, juce::sendNotificationSync);
    // Ids 4, 1 and 3 are reported as indices 3, 0 and 2. The extra at position 2, "Reset", comes
    // back as 4 + 2 = 6: extras are numbered after all four choice names, counting the empty one,
    // not after the three visible items.
    EXPECT_EQ (picks, (std::vector<int> { 3, 0, 2, 4 + 2 }));
    EXPECT_EQ (tree->getParameter ("pick")->getValue(), before) << "a picker no longer sets its parameter";
    EXPECT_EQ (box.getText(), "Picked");
    EXPECT_EQ (box.getSelectedId(), 0);
}

TEST (EffectPanel, ExplicitRowsCompactTogglesGroupCaptionsAndTheHeader)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto slope = PanelRig::filter ("slope");
    auto& panel = rig.build ({
        entry (PanelRig::filter ("cutoff"), "Cutoff", [] (Entry& e) { e.group = "Tone"; }),
        entry (PanelRig::filter ("resonance"), "Res", [] (Entry& e) { e.group = "Tone"; }),
        entry (PanelRig::filter ("drive"), "Drive", [] (Entry& e) { e.group = "Heat"; }),
        entry (PanelRig::filter ("enabled"), "On", [] (Entry& e) { e.newRow = true; }),
        entry (PanelRig::slot1 ("enabled"), "Other"),
        entry (slope, "Slope", [] (Entry& e) { e.inHeader = true; }),
    });
    // Three columns of 230; the captioned knob row takes what the 22-pixel toggle row leaves.
    using R = juce::Rectangle<int>;
    const auto& cells = panel.getCells();
    // The toggle row takes the bottom 22 pixels, 286 to 308, and the group captions take 36 to 50.
    // The 75-pixel knob block is centred in the 236 left between them: 50 + 118 - 37 = 131.
    EXPECT_EQ (cells[0].control->getBounds(), R (108, 131, 60, 60));
    EXPECT_EQ (cells[1].control->getBounds(), R (338, 131, 60, 60));
    EXPECT_EQ (cells[2].control->getBounds(), R (568, 131, 60, 60));
    EXPECT_EQ (cells[3].control->getBounds(), R (105, 286, 139, 22));
    EXPECT_EQ (cells[4].control->getBounds(), R (335, 286, 139, 22));
    EXPECT_TRUE ((bool) cells[3].control->getProperties()["small"]);

    const auto& captions = panel.getGroupCaptions();
    ASSERT_EQ (captions.size(), 2u);
    EXPECT_EQ (captions[0].text, "Tone");
    // Neighbours with the same group share one caption across their columns: two columns of 230
    // give 460 for "Tone", and "Heat" starts at 14 + 460 = 474.
    EXPECT_EQ (captions[0].area, R (14, 36, 460, 14));
    EXPECT_EQ (captions[1].text, "Heat");
    EXPECT_EQ (captions[1].area, R (474, 36, 230, 14));

    auto& header = rig.control (slope);
    // A header entry takes no grid cell. It ends at the right margin, 584 + 120 = 704, and is
    // centred in the 28-pixel header with 3 pixels above and below.
    EXPECT_EQ (header.getBounds(), R (584, 3, 120, 22));
    EXPECT_EQ (header.getProperties()["justify"].toString(), "right");
    rig.window->screenshot ("effect-panel-rows");
}

TEST (EffectPanel, PagesShowOnePageAndFollowTheAccent)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto cutoff = PanelRig::filter ("cutoff");
    const auto drive = PanelRig::filter ("drive");
    auto& panel = rig.build ({ entry (cutoff, "Cutoff"), entry (drive, "Drive", [] (Entry& e) { e.page = 2; }) });

    panel.setPageTitle ([] { return juce::String ("Later"); });   // no second button yet
    std::vector<int> changes;
    // The requested page 5 lies past the last of three pages and is clamped to index 2. The
    // callback is meant for later changes, so it must stay silent during this call.
    panel.setPages ({ "A", "B", "C" }, 5, [&] (int p) { changes.push_back (p); });
    EXPECT_EQ (panel.getActivePage(), 2);
    EXPECT_TRUE (changes.empty()) << "the initial page is not a change";
    EXPECT_FALSE (rig.control (cutoff).isVisible());
    EXPECT_TRUE (rig.control (drive).isVisible());

    const auto& buttons = panel.getPageButtons();
    ASSERT_EQ (buttons.size(), 3);
    // Buttons are 60 wide with gaps of 6, so they start at 510, 576 and 642.
    EXPECT_EQ (buttons[0]->getBounds(), juce::Rectangle<int> (510, 4, 60, 20));
    EXPECT_EQ (buttons[2]->getBounds(), juce::Rectangle<int> (642, 4, 60, 20));
    EXPECT_TRUE (buttons[2]->getToggleState());
    pumpMessages (250);
    // The title function was set before any button existed. It must be kept until the pages are
    // made, and it then replaces the "B" of the second button.
    EXPECT_EQ (buttons[1]->getButtonText(), "Later");

    rig.window->click (rig.window->centreOf (*buttons[0]));
    EXPECT_EQ (changes, std::vector<int> { 0 });
    EXPECT_TRUE (rig.control (cutoff).isVisible());
    EXPECT_FALSE (rig.control (drive).isVisible());
    EXPECT_TRUE (buttons[0]->getToggleState() && ! buttons[2]->getToggleState());

    const juce::Colour red (0xffff4040);
    panel.setAccent (red);
    EXPECT_EQ (buttons[1]->findColour (juce::TextButton::textColourOffId), red);
    EXPECT_EQ (panel.findCell (cutoff)->caption->findColour (juce::Label::textColourId), red);
    EXPECT_EQ (ui::accentOf (&rig.control (cutoff)), red);

    // An empty list removes paging: the active page falls back to 0 whatever was asked for, and
    // cells of every page are shown together, including the one assigned to page 2.
    panel.setPages ({}, 3, {});
    EXPECT_EQ (panel.getActivePage(), 0);
    EXPECT_TRUE (rig.control (cutoff).isVisible() && rig.control (drive).isVisible());
}

TEST (EffectPanel, RightButtonOpensTheRouteMenuOnKnobsAndSwitchesOnly)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto cutoff = PanelRig::filter ("cutoff");
    const auto on = PanelRig::filter ("enabled");
    const auto slope = PanelRig::filter ("slope");
    const auto mode = PanelRig::filter ("mode");
    rig.build ({ entry (cutoff, "Cutoff"), entry (on, "On"), entry (slope, "Slope"),
                 entry (mode, "Type", [] (Entry& e) { e.picture = [] (auto&, auto, int, auto, float) {}; }) });

    struct Case
    {
        juce::String id;
        bool opens;
    };
    for (const auto& c : { Case { cutoff, true }, Case { on, true }, Case { slope, false }, Case { mode, false } })
    {
        SCOPED_TRACE (c.id);
        const float before = rig.value (c.id);
        rig.window->rightClick (rig.window->centreOf (rig.control (c.id)));
        // Where a menu is expected the wait ends as soon as it opens. Where none is expected the
        // full 200 milliseconds must pass without one, so that limit is kept short.
        EXPECT_EQ (pumpUntil (menuOpen, c.opens ? 1000 : 200), c.opens);
        juce::PopupMenu::dismissAllActiveMenus();
        // The dismissed menu has to leave the modal stack before the next case, or menuOpen would
        // report the old menu as a new one.
        pumpUntil ([&] { return ! menuOpen(); }, 1000);
        pumpMessages (50);
        EXPECT_EQ (rig.value (c.id), before) << "a right click changes nothing";
    }
}

TEST (EffectPanel, StackedCellsShareTheirPredecessorsPlaceUnlessItIsAKnob)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto slope = PanelRig::filter ("slope");
    const auto on = PanelRig::filter ("enabled");
    const auto cutoff = PanelRig::filter ("cutoff");
    const auto other = PanelRig::slot1 ("enabled");
    auto stacked = [] (Entry& e) { e.stacked = true; };
    auto& panel = rig.build ({ entry (slope, "Slope"), entry (on, "On", stacked), entry (cutoff, "Cutoff"),
                               entry (other, "Other", stacked) });

    const auto& cells = panel.getCells();
    EXPECT_EQ (cells[0].partner, &cells[1]);
    EXPECT_EQ (cells[2].partner, nullptr) << "a knob takes no partner";
    // Three laid-out cells of 230 in one row; the box and its toggle sit 17 above and below the middle.
    const int my = 135 + 30;
    // The middle line is the knob's centre, not the row's: the knob block starts at 36 + 136 - 37
    // = 135, plus half of 60 gives 165. Boxes are centred on the plain column, while the knob
    // below keeps its 9-pixel shift, which is the 23 = 14 + 9 in its sum.
    EXPECT_EQ (rig.control (slope).getBounds(), juce::Rectangle<int> (14 + 115 - 55, my - 17 - 13, 110, 26));
    EXPECT_EQ (rig.control (on).getBounds().getCentreY(), my + 17);
    EXPECT_EQ (rig.control (cutoff).getX(), 230 + 115 + 23 - 30);
    // With no partner to share its place, this toggle takes the third column and sits on the
    // middle line itself.
    EXPECT_EQ (rig.control (other).getBounds().getCentreY(), my);
    EXPECT_GT (rig.control (other).getX(), 460);
}

TEST (EffectPanel, TheMixPanelFindsEffectParametersInItsFallbackTree)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor processor;
    const auto cutoff = PanelRig::filter ("cutoff");
    const auto on = PanelRig::filter ("enabled");
    // The mix id is looked up in the first tree, the cutoff is found through the fallback tree,
    // and the last id is in neither, so it gets no cell.
    EffectPanel panel (processor.stateTree, processor.modulation, "Mix",
                       { entry (slotMixId (0), "Mix"), entry (cutoff, "Cutoff"), entry ("slot.0.none", "None") },
                       &processor.effectTree);
    ASSERT_EQ (panel.getCells().size(), 2u);

    auto& p = *processor.effectTree.getParameter (cutoff);
    p.setValueNotifyingHost (0.75f);
    auto& slider = static_cast<juce::Slider&> (*panel.findCell (cutoff)->control);
    // The slider is compared by its position along its travel, because the parameter's 0.75 is a
    // normalised value and not one in the slider's own units.
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (slider.valueToProportionOfLength (slider.getValue()) - 0.75) < 1.0e-3; }, 1000));

    // Setters look parameters up in the panel's own tree only.
    processor.effectTree.getParameter (on)->setValueNotifyingHost (0.0f);
    panel.setEnabledWhen (cutoff, on, [] (float v) { return v > 0.5f; }, "off");
    // The switch is off, so the condition would disable the knob had its parameter been found. An
    // id missing from the panel's own tree leaves the cell unchanged.
    EXPECT_TRUE (slider.isEnabled());
}

TEST (EffectPanel, AFingerHeldOnASwitchOpensTheRouteMenuWithoutSwitchingIt)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Held by pointer so the test can destroy the rig, processor included, and still pump messages
    // afterwards.
    auto rig = std::make_unique<PanelRig>();
    const auto on = PanelRig::filter ("enabled");
    rig->build ({ entry (PanelRig::filter ("cutoff"), "Cutoff"), entry (on, "On") });
    touch::LongPress::ScopedFingerSource finger (DesktopHost::finger);

    const float before = rig->value (on);
    const auto p = rig->window->centreOf (rig->control (on));
    rig->window->touchDown (p);
    // The finger stays down while the test waits, since the menu has to come from holding and not
    // from lifting. The later touchUp must then not count as a click.
    EXPECT_TRUE (pumpUntil (menuOpen, 1500));
    rig->window->touchUp (p);
    pumpMessages (50);
    EXPECT_EQ (rig->value (on), before);

    // Closing the editor dismisses the menu; its result arrives once the processor is gone, and must not
    // reach the engine.
    juce::PopupMenu::dismissAllActiveMenus();
    rig.reset();
    pumpMessages (100);
}

TEST (EffectPanel, DockedComponentsAndInternalModulation)
{
    LUMVARA_REQUIRE_DISPLAY();
    PanelRig rig;
    const auto cutoff = PanelRig::filter ("cutoff");
    auto& panel = rig.build ({ entry (cutoff, "Cutoff") });
    juce::Component extra, scope;
    extra.setVisible (true);

    using R = juce::Rectangle<int>;
    panel.setExtraComponent (&extra, 122, false);
    EXPECT_EQ (extra.getParentComponent(), &panel);
    EXPECT_EQ (extra.getBounds(), R (14, 36, 690, 122));
    // The grid starts 10 below it, one row of the 140 left.
    EXPECT_EQ (rig.control (cutoff).getY(), 168 + 140 / 2 - 75 / 2);

    panel.setSideComponent (&scope, 236, 188);
    panel.setExtraComponent (&extra, 46, true);
    // The last argument moves the extra component from the full width to the side column, where it
    // takes the scope's width. The scope is centred in what is left below it, from 88 to 308: 88 +
    // (220 - 188) / 2 = 104.
    EXPECT_EQ (extra.getBounds(), R (468, 36, 236, 46));
    EXPECT_EQ (scope.getBounds(), R (468, 104, 236, 188));

    panel.setSideComponent (nullptr, 0, 0);
    EXPECT_EQ (scope.getParentComponent(), nullptr);

    // The effect's own modulation shows as the knob's first badge.
    panel.setInternalModulation (cutoff, PanelRig::filter ("envAmount"), [] { return SourceRef { 3, 0 }; }, {}, {});
    // Read without pumping, so setInternalModulation must refresh the badges itself. No route was
    // added to this processor, which leaves the effect's own modulation as the single badge.
    const auto& badges = panel.findCell (cutoff)->badges->getBadges();
    ASSERT_EQ (badges.size(), 1u);
    EXPECT_TRUE (badges[0].own);
}
