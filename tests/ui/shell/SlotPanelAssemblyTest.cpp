/*
 * Checks how the editor assembles the area for the selected slot: the bounds of the effect and mix
 * panels, the docked scope and echo view, accents, tooltips, and which page is open. It also pins
 * down when that area is rebuilt and when it is left alone, using a watch pointer that turns null
 * once the panel it was taken from is gone. The fixture works on slot 0: a type goes into the
 * slot's parameter first, then the chain view is told. Expected coordinates are pixels in a 960 or
 * 1200 by 668 editor.
 */
#include "ui/shell/EditorInspector.h"
#include "ui/picker/EffectCategories.h"
#include "ui/tables/ControlDescriptions.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using R = juce::Rectangle<int>;
// Opaque ARGB colour that the panels take when the slot is empty and there is no type to give them
// one.
constexpr juce::uint32 defaultAccent = 0xff5aa9ff;

struct SlotPanelAssembly : ::testing::Test
{
    void SetUp() override
    {
        // Set before the editor opens, so its first panel is already the compressor's and no
        // notification is needed.
        setParameter (p, slotTypeId (0), (float) pid::comp);
        editor = openEditor (p);
        ASSERT_NE (editor, nullptr);
    }

    // The inspector looks parts up when asked, so one kept in a local still finds the new panel
    // after a rebuild. It is tied to this editor, though, and is of no use once the editor is
    // replaced.
    EditorInspector parts() { return { *editor }; }
    ui::EffectPanel& panel() { return *parts().effectPanel(); }

    /** Puts an effect in slot 0, which is selected, as the chain strip reports it. */
    void choose (int type)
    {
        setParameter (p, slotTypeId (0), (float) type);
        parts().chainView().onSlotTypeChanged (0);
    }

    // Takes the full parameter id and gives null when the panel has no such control. The pointer
    // belongs to the current panel and goes stale with it.
    const ui::EffectPanel::Cell* cell (const juce::String& id) { return panel().findCell (id); }

    // The editor is declared after the processor it works on, and so is destroyed first.
    LumvarAudioProcessor p;
    std::unique_ptr<LumvarAudioProcessorEditor> editor;
};

juce::String tooltipOf (const ui::EffectPanel::Cell& c)
{
    // A pointer cast, so a control that cannot hold a tooltip reads as an empty text instead of
    // throwing.
    auto* tip = dynamic_cast<juce::SettableTooltipClient*> (c.control.get());
    return tip != nullptr ? tip->getTooltip() : juce::String();
}

const ui::EffectPanel::Cell* cellLabelled (const ui::EffectPanel& panel, const juce::String& label)
{
    // Returns the first match in cell order; hidden cells are found as well.
    for (const auto& c : panel.getCells())
        if (c.label == label)
            return &c;
    return nullptr;
}
} // namespace

TEST_F (SlotPanelAssembly, CompressorPanelDocksTheScopeAndLaysOutItsKnobs)
{
    auto in = parts();
    ASSERT_NE (in.effectPanel(), nullptr);
    ASSERT_NE (in.scope(), nullptr);
    // The arguments are x, y, width and height. With the mix panel at x = 720 and 240 wide, the
    // two fill the width: 718 + 2 + 240 = 960.
    EXPECT_EQ (in.effectPanel()->getBounds(), R (0, 98, 718, 318));
    EXPECT_EQ (in.scope()->getParentComponent(), in.effectPanel());
    EXPECT_TRUE (in.scope()->isVisible());
    // The 236 x 188 scope centred in the side column right of the grid, under the 28-pixel header.
    EXPECT_EQ (in.scope()->getBounds(), R (468, 78, 236, 188));

    // Six knobs in one row of the 438-pixel grid: 73-pixel columns, 51-pixel knobs.
    const auto prefix = effectParamPrefix (0, pid::comp);
    ASSERT_NE (cell (prefix + "ratio"), nullptr);
    // A 51-pixel knob in a 73-pixel column leaves (73 - 51) / 2 = 11 on each side. The first
    // column starts at x = 23, so threshold sits at 34, and ratio, one column on, at 96 + 11 =
    // 107.
    EXPECT_EQ (cell (prefix + "ratio")->control->getBounds(), R (107, 139, 51, 51));
    EXPECT_EQ (cell (prefix + "threshold")->control->getBounds(), R (34, 139, 51, 51));
    // The caption is inset by 2 in its column, 96 + 2 = 98 and 73 - 4 = 69 wide, and starts a
    // pixel under the knob, which ends at 139 + 51 = 190.
    EXPECT_EQ (cell (prefix + "ratio")->caption->getBounds(), R (98, 191, 69, 14));

    EXPECT_EQ (panel().getAccent(), typeColour (pid::comp));
    EXPECT_EQ (in.mixPanel()->getAccent(), typeColour (pid::comp));
    EXPECT_EQ (in.envelopePanelA()->getAccent(), typeColour (pid::comp));
    EXPECT_EQ (in.envelopePanelB()->getAccent(), typeColour (pid::comp));
    EXPECT_EQ (in.envelopePanelA()->envelope, 0);
    EXPECT_EQ (in.envelopePanelB()->envelope, 1);
    EXPECT_EQ (in.echoView(), nullptr);
}

TEST_F (SlotPanelAssembly, ControlsWithoutATooltipOfTheirOwnGetTheirDescription)
{
    const auto comp = effectParamPrefix (0, pid::comp);
    ASSERT_NE (cell (comp + "attack"), nullptr);
    const auto described = ui::controlDescription (comp + "attack", "Attack");
    // Guards the comparison below: tooltipOf() gives an empty text for a missing tooltip, which
    // would equal an empty description.
    ASSERT_TRUE (described.startsWith ("Attack: "));
    EXPECT_EQ (tooltipOf (*cell (comp + "attack")), described);

    choose (pid::eq);
    const auto eq = effectParamPrefix (0, pid::eq);
    ASSERT_NE (cell (eq + "band0.freq"), nullptr);
    EXPECT_EQ (tooltipOf (*cell (eq + "band0.freq")), "B1 Low Shelf's frequency") << "a table's own tooltip stays";
}

TEST_F (SlotPanelAssembly, MixPanelVariesByType)
{
    struct Case
    {
        int type;
        juce::String secondRowFirst; // label of the first control of the second row
        bool stereoShown;
    };
    // "Glide" as the first label means that nothing is shown ahead of it. The Stereo cell still
    // exists for chorus and comp, but hidden; for the delay it is not created at all.
    const Case cases[] = {
        { pid::delay, "Mode", false },
        { pid::chorus, "Glide", false },
        { pid::filterclean, "Stereo", true },
        { pid::twinfilter, "Stereo", true },
        { pid::comp, "Glide", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (effectDisplayName (c.type));
        choose (c.type);
        auto* mix = parts().mixPanel();
        ASSERT_NE (mix, nullptr);
        EXPECT_EQ (mix->getBounds(), R (720, 98, 240, 318));

        const auto* mixKnob = cellLabelled (*mix, "Mix");
        const auto* gain = cellLabelled (*mix, "Gain");
        const auto* glide = cellLabelled (*mix, "Glide");
        const auto* law = cellLabelled (*mix, "Law");
        const auto* second = cellLabelled (*mix, c.secondRowFirst);
        // One fatal check for the whole set, since the lines below dereference these pointers. For
        // chorus and comp, second and glide are the same cell.
        ASSERT_TRUE (mixKnob != nullptr && gain != nullptr && glide != nullptr && law != nullptr && second != nullptr);
        EXPECT_EQ (mixKnob->id, slotMixId (0));
        EXPECT_EQ (law->id, slotLawId (0));
        EXPECT_TRUE (law->inHeader);
        EXPECT_LT (law->control->getBottom(), 28) << "Law sits in the header strip";

        const int firstRow = mixKnob->control->getY();
        EXPECT_EQ (gain->control->getY(), firstRow);
        EXPECT_GT (glide->control->getY(), firstRow);
        // Centres are compared rather than tops, so controls of different heights can still count
        // as one row.
        EXPECT_EQ (second->control->getBounds().getCentreY(), glide->control->getBounds().getCentreY());
        EXPECT_LE (second->control->getX(), glide->control->getX()) << "the second row starts with it";

        const auto* stereo = mix->findCell (slotStereoId (0));
        // Handled apart and left early, because the checks after this block need a Stereo cell.
        if (c.type == pid::delay)
        {
            EXPECT_EQ (stereo, nullptr) << "the delay's Mode takes the Stereo place";
            EXPECT_EQ (second->id, effectParamPrefix (0, pid::delay) + "mode") << "found in the effects tree";
            EXPECT_EQ (tooltipOf (*second), "Mode: choose ping-pong, stereo, wide or different left/right delay times");
            continue;
        }
        ASSERT_NE (stereo, nullptr);
        EXPECT_EQ (stereo->control->isVisible(), c.stereoShown);
        EXPECT_EQ (tooltipOf (*stereo),
                   c.type == pid::twinfilter
                       ? "Stereo: separate filter frequencies; 100% spans 10 octaves, negative reverses the sides"
                       : "Stereo: offset the main control up on the left and down on the right; negative reverses it");
    }
}

TEST_F (SlotPanelAssembly, EmptySlotHasOnlyItsPanelAndEnvelopes)
{
    choose (pid::none);
    auto in = parts();
    ASSERT_NE (in.effectPanel(), nullptr);
    // An empty slot still gets a panel object, just without cells, so the panel pointer can be
    // used for any type. The mix panel and the scope are absent instead.
    EXPECT_TRUE (in.effectPanel()->getCells().empty());
    EXPECT_EQ (in.effectPanel()->getAccent(), juce::Colour (defaultAccent));
    EXPECT_EQ (in.mixPanel(), nullptr);
    EXPECT_EQ (in.scope(), nullptr);
    EXPECT_EQ (in.echoView(), nullptr);
    ASSERT_NE (in.envelopePanelA(), nullptr);
    ASSERT_NE (in.envelopePanelB(), nullptr);
    EXPECT_EQ (in.envelopePanelA()->getAccent(), juce::Colour (defaultAccent));
    EXPECT_EQ (in.envelopePanelB()->getAccent(), juce::Colour (defaultAccent));
}

TEST_F (SlotPanelAssembly, ARebuildOnAnotherPageStaysHidden)
{
    // The rebuild creates new components while page 0 is off screen. They have to start hidden, or
    // they would appear over page 1, and must still turn up when page 0 returns.
    editor->showPage (1);
    choose (pid::delay);
    auto in = parts();
    // The cast gives the list one common pointer type, which a braced list in a range-based for
    // needs.
    for (auto* c : { (juce::Component*) in.effectPanel(), in.sidePanel(), in.envelopeA(), in.envelopeB() })
        EXPECT_FALSE (c->isVisible());
    editor->showPage (0);
    for (auto* c : { (juce::Component*) in.effectPanel(), in.sidePanel(), in.envelopeA(), in.envelopeB() })
        EXPECT_TRUE (c->isVisible());
}

TEST_F (SlotPanelAssembly, RebuildsOnlyWhenTheSelectedSlotOrItsTypeChanges)
{
    auto in = parts();
    // Becomes null when this panel is destroyed, so non-null means that the same object is still
    // in place. Comparing addresses would be less certain, as a new panel could get the old one's
    // memory.
    auto panel = in.watchSlotPanel();
    in.chainView().setSelectedSlot (0);
    EXPECT_NE (panel, nullptr) << "selecting the selected slot";
    setParameter (p, slotTypeId (3), (float) pid::delay);
    in.chainView().onSlotTypeChanged (3);
    EXPECT_NE (panel, nullptr) << "another slot's type";
    choose (pid::delay);
    EXPECT_EQ (panel, nullptr);
}

TEST_F (SlotPanelAssembly, LayoutFlipRebuildsOnlyTheTypesWithAWideTable)
{
    struct Case
    {
        int type;
        bool rebuilds;
    };
    // The rebuilding types have separate tables for the two widths. The others, the empty slot
    // included, keep their panel and are just laid out again.
    const Case cases[] = {
        { pid::eq, true },      { pid::multiband, true }, { pid::echochamber, true }, { pid::splinter, true },
        { pid::delay, false },  { pid::plate, false },    { pid::comp, false },       { pid::none, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (effectDisplayName (c.type));
        choose (c.type);
        auto panel = parts().watchSlotPanel();
        editor->setSize (1200, 668);
        EXPECT_EQ (panel == nullptr, c.rebuilds);
        if (c.type == pid::eq)
        {
            const auto& buttons = parts().effectPanel()->getPageButtons();
            ASSERT_EQ (buttons.size(), 3);
            EXPECT_EQ (buttons[0]->getButtonText(), "Low");
            EXPECT_EQ (buttons[2]->getButtonText(), "Console");
        }
        // Watched afresh, because the first pointer is null after a rebuild. Going back to 960
        // checks the other direction and also leaves the editor narrow for the next row.
        panel = parts().watchSlotPanel();
        editor->setSize (960, 668);
        EXPECT_EQ (panel == nullptr, c.rebuilds);
        if (c.type == pid::eq)
            EXPECT_TRUE (parts().effectPanel()->getPageButtons().isEmpty());
    }
}

TEST_F (SlotPanelAssembly, PanelsReopenOnTheirRememberedPageForTheEditorsLife)
{
    setParameter (p, slotTypeId (2), (float) pid::plate);
    auto in = parts();
    in.chainView().setSelectedSlot (2);
    // Belongs to the panel of this moment. Selecting another slot replaces that panel, so the
    // buttons are fetched anew further down.
    const auto& buttons = in.effectPanel()->getPageButtons();
    ASSERT_EQ (buttons.size(), 3);
    EXPECT_EQ (in.effectPanel()->getActivePage(), 0);
    // Calls the handler directly, so no window or mouse event is needed.
    buttons[2]->onClick(); // "Space"
    EXPECT_EQ (in.panelPages()[ui::pageEntry::plate], 2);

    in.chainView().setSelectedSlot (0);
    // Written while slot 4 is not selected; its panel is built by the selection that follows. The
    // page is remembered per type, not per slot, so this second plate opens on the page chosen in
    // slot 2.
    setParameter (p, slotTypeId (4), (float) pid::plate);
    in.chainView().setSelectedSlot (4);
    EXPECT_EQ (in.effectPanel()->getActivePage(), 2) << "another plate slot shares the page";
    in.chainView().setSelectedSlot (2);
    EXPECT_EQ (in.effectPanel()->getActivePage(), 2);
    EXPECT_TRUE (in.effectPanel()->getPageButtons()[2]->getToggleState());

    // The old editor is destroyed before the next is opened on the same processor. The slot types
    // survive in the processor, while the remembered pages go with the editor.
    editor.reset();
    editor = openEditor (p);
    parts().chainView().setSelectedSlot (2);
    EXPECT_EQ (parts().effectPanel()->getActivePage(), 0) << "a new editor opens on \"Plate\"";
}

TEST_F (SlotPanelAssembly, EchoChamberViewFollowsItsPages)
{
    struct Case
    {
        int width;
        int page;
        bool viewShown, bands, scopeShown;
    };
    // Page 3 is where the view shows bands and page 4 is where it disappears. The scope stays on
    // page 4 at 960 but goes at 1200.
    const Case cases[] = {
        { 960, 0, true, false, true },  { 960, 3, true, true, true },   { 960, 4, false, false, true },
        { 1200, 0, true, false, true }, { 1200, 3, true, true, true },  { 1200, 4, false, false, false },
        { 1200, 1, true, false, true },
    };
    // Chosen just once: the change of width within the loop rebuilds the panel by itself, and rows
    // of the same width just switch pages.
    choose (pid::echochamber);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " page " + juce::String (c.page));
        editor->setSize (c.width, 668);
        auto in = parts();
        ASSERT_NE (in.echoView(), nullptr);
        ASSERT_NE (in.scope(), nullptr);
        EXPECT_EQ (in.echoView()->getParentComponent(), in.effectPanel());
        const auto& buttons = in.effectPanel()->getPageButtons();
        ASSERT_EQ (buttons.size(), 5);
        // Clicked even for page 0, because a rebuild reopens the page left by the row before: the
        // first 1200 row would otherwise start on page 4.
        buttons[c.page]->onClick();
        EXPECT_EQ (in.panelPages()[ui::pageEntry::echochamber], c.page);
        EXPECT_EQ (in.echoView()->isVisible(), c.viewShown);
        EXPECT_EQ (in.echoView()->showsBands(), c.bands);
        EXPECT_EQ (in.scope()->isVisible(), c.scopeShown);
        if (c.viewShown)
        {
            // Above the grid at full width, or at the top of the side column above the scope.
            const auto view = in.echoView()->getBounds();
            if (c.width == 960)
            {
                EXPECT_EQ (view.getHeight(), 122);
                EXPECT_EQ (view.getX(), 14);
            }
            else
            {
                EXPECT_EQ (view.getHeight(), 46);
                EXPECT_EQ (view.getX(), in.scope()->getX());
                EXPECT_LE (view.getBottom(), in.scope()->getY());
                EXPECT_EQ (in.effectPanel()->minColumnWidth, 54);
            }
        }
    }

    // A rebuild opens on the remembered page with the view as that page wants it.
    editor->setSize (1200, 668);
    // Page 4 at this width hides both views, so a rebuild that ignored the remembered page would
    // show at least one of them.
    parts().effectPanel()->getPageButtons()[4]->onClick();
    choose (pid::echochamber);
    EXPECT_EQ (parts().effectPanel()->getActivePage(), 4);
    EXPECT_FALSE (parts().echoView()->isVisible());
    EXPECT_FALSE (parts().scope()->isVisible());
}

TEST_F (SlotPanelAssembly, OnePanelOfEachFamilyOnScreen)
{
    LUMVARA_REQUIRE_DISPLAY();
    DesktopHost host (*editor, 960, 668);
    struct Case
    {
        const char* family;
        int type;
    };
    const Case cases[] = {
        { "eq", pid::eq },           { "filter", pid::filterclean }, { "dynamics", pid::comp },
        { "utility", pid::utility }, { "distortion", pid::sat },     { "spectral", pid::lofi },
        { "time", pid::delay },      { "modulation", pid::chorus },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.family);
        choose (c.type);
        // Longer than the panel's 100 ms poll, so the conditions have been applied before the
        // bounds are checked and the picture is taken.
        pumpMessages (150);
        // Without this, a panel with no cells would pass the loop below unchecked.
        ASSERT_FALSE (parts().effectPanel()->getCells().empty());
        // Hidden cells are left out, and so are those in the header strip; the rest must lie
        // wholly inside the panel.
        for (const auto& cl : parts().effectPanel()->getCells())
            if (cl.control->isVisible() && ! cl.inHeader)
                EXPECT_TRUE (parts().effectPanel()->getLocalBounds().contains (cl.control->getBounds())) << cl.id;
        host.screenshot (juce::String ("slot-panel-") + c.family);
    }
}
