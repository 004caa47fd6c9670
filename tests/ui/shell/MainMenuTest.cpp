/*
 * Checks the main menu, its results and the settings panel it opens, partly by passing item ids
 * straight to the result handler and partly by clicking the menu button. MenuRig builds the
 * processor, editor and inspector and records the links the menu asks to open. The tests compare
 * menu rows, parameters, pages and the processor's state fingerprint around a choice. Menus and
 * call-outs close through the message loop, so messages are pumped before a test checks that one
 * has gone. Some tests destroy the editor while a menu or call-out is still open.
 */
#include "ui/shell/EditorInspector.h"

#include "core/ParameterIds.h"
#include "ui/chrome/HintBar.h"
#include "ui/look/MenuHints.h"
#include "ui/shell/MainMenu.h"
#include "ui/shell/SettingsPanel.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumvar;
using namespace lumvar::test;
using lumvar::ui::MainMenu;
using lumvar::ui::SettingsPanel;

namespace
{
/** One line of a menu as a user reads it; a separator reads as id 0 and the text "-". */
struct MenuRow
{
    int id;
    juce::String text;
    bool enabled, ticked;

    bool operator== (const MenuRow& o) const { return id == o.id && text == o.text && enabled == o.enabled && ticked == o.ticked; }
};

// Lets a failed row comparison print readable rows; it must stay in the namespace of MenuRow so
// that GoogleTest finds it by argument-dependent lookup.
std::ostream& operator<< (std::ostream& os, const MenuRow& r)
{
    return os << r.id << " \"" << r.text << "\" " << (r.enabled ? "enabled" : "disabled") << (r.ticked ? " ticked" : "");
}

std::vector<MenuRow> rowsOf (const juce::PopupMenu& menu)
{
    std::vector<MenuRow> rows;
    // The iterator stays on the top level by default, so the rows of a submenu would not be
    // listed.
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // A separator gets fixed values, so the comparison does not depend on what JUCE keeps in a
        // separator's other fields.
        rows.push_back (item.isSeparator ? MenuRow { 0, "-", false, false }
                                         : MenuRow { item.itemID, item.text, item.isEnabled, item.isTicked });
    }
    return rows;
}

/** The menu's rows with the given items' enabled and ticked states; the rest enabled and unticked. */
std::vector<MenuRow> expectedRows (bool canUndo, bool canRedo, int page, bool bypassed)
{
    // Page 0 ticks no row. Pages 1 to 3 tick the item whose id is the page plus 2, so page 3 ticks
    // item 5, LFO.
    return { { 1, "Undo", canUndo, false },      { 2, "Redo", canRedo, false },        { 0, "-", false, false },
             { 3, "Routing", true, page == 1 },  { 4, "Sequence", true, page == 2 },   { 5, "LFO", true, page == 3 },
             { 0, "-", false, false },           { 6, "Settings...", true, false },    { 7, "Bypass", true, bypassed },
             { 0, "-", false, false },           { 8, "Manual", true, false },         { 9, "Support", true, false } };
}

/** Counts the change gestures of one parameter. */
struct GestureCounter : juce::AudioProcessorParameter::Listener
{
    // The counter registers itself here and unregisters in its destructor, so the parameter must
    // outlive it.
    explicit GestureCounter (juce::AudioProcessorParameter& p) : parameter (p) { parameter.addListener (this); }
    ~GestureCounter() override { parameter.removeListener (this); }
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool starting) override { (starting ? begins : ends)++; }

    juce::AudioProcessorParameter& parameter;
    int begins = 0, ends = 0;
};

/** An editor whose help links are recorded instead of opened. */
struct MenuRig
{
    // The order of these members matters: the editor is opened on p and the inspector refers to
    // the editor. Destruction runs in reverse, so the editor goes before its processor.
    LumvarAudioProcessor p;
    std::unique_ptr<LumvarAudioProcessorEditor> editor = openEditor (p);
    EditorInspector in { *editor };
    juce::StringArray opened;

    MenuRig()
    {
        // The callback captures this rig, so the rig must stay where it was built while the menu
        // can still call it.
        in.mainMenu().opener = [this] (const juce::URL& url)
        {
            opened.add (url.toString (true));
            return true;
        };
        // Let the trees flush their start-up state, then start with an empty history.
        pumpMessages (650);
        p.undoManager.clearUndoHistory();
    }

    MainMenu& menu() { return in.mainMenu(); }
    // Reads the normalised value straight from the parameter, so it still works after the editor
    // has gone.
    float bypass() { return p.stateTree.getParameter (ids::bypass)->getValue(); }
};

int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

// Ends popup menus first, then whatever else is modal, and pumps until nothing modal is left.
// Returns false if that takes longer than two seconds.
bool closeEverythingModal()
{
    juce::PopupMenu::dismissAllActiveMenus();
    // Counting down keeps the remaining indices valid if an entry leaves the list as its modal
    // state ends.
    for (int i = modalCount(); --i >= 0;)
        if (auto* c = juce::ModalComponentManager::getInstance()->getModalComponent (i))
            c->exitModalState (0);
    return pumpUntil ([] { return modalCount() == 0; }, 2000);
}
} // namespace

TEST (MainMenu, ItemsFollowUndoHistoryPageAndBypass)
{
    MenuRig rig;
    auto& p = rig.p;
    EXPECT_EQ (rowsOf (rig.menu().buildMainMenu()), expectedRows (false, false, 0, false));

    // The named transaction and the pumping together put the mix change into the undo history;
    // until the trees' timer has run, the manager has nothing to undo.
    p.undoManager.beginNewTransaction ("Mix");
    setParameter (p, slotMixId (0), 30.0f);
    pumpMessages (650);
    rig.in.chainView().setPage (ui::ChainView::routingPage);
    // No pumping follows, so this change is not yet in the history. The undo below takes back only
    // the mix, and the last expected rows have Undo disabled with Bypass still ticked.
    setParameter (p, ids::bypass, 1.0f);
    EXPECT_EQ (rowsOf (rig.menu().buildMainMenu()), expectedRows (true, false, 1, true));

    p.undoManager.undo();
    rig.in.chainView().setPage (ui::ChainView::lfoPage);
    EXPECT_EQ (rowsOf (rig.menu().buildMainMenu()), expectedRows (false, true, 3, true));
}

TEST (MainMenu, ResultsReachUndoPagesSettingsBypassAndLinks)
{
    LUMVARA_REQUIRE_DISPLAY();
    MenuRig rig;
    auto& p = rig.p;
    auto& editor = *rig.editor;
    // The callback is kept for the whole test, so that it can be called again after the editor is
    // destroyed.
    auto choose = rig.menu().makeResultCallback();

    p.undoManager.beginNewTransaction ("Mix");
    setParameter (p, slotMixId (0), 30.0f);
    pumpMessages (650);
    choose (MainMenu::undoItem);
    // A new slot's mix is 100, so undo goes from 30 back to 100 and redo returns to 30.
    EXPECT_NEAR (parameterValue (p, slotMixId (0)), 100.0f, 0.01f);
    choose (MainMenu::redoItem);
    EXPECT_NEAR (parameterValue (p, slotMixId (0)), 30.0f, 0.01f);

    struct PageStep
    {
        int item, page;
    };
    // The repeated pairs check that a second choice of item 3 stays on page 1 instead of falling
    // back to page 0. The last step leaves page 1 showing, which the check after the unknown ids
    // relies on.
    for (const auto& s : { PageStep { 3, 1 }, PageStep { 3, 1 }, PageStep { 4, 2 }, PageStep { 5, 3 }, PageStep { 5, 3 }, PageStep { 3, 1 } })
    {
        SCOPED_TRACE (s.item);
        choose (s.item);
        EXPECT_EQ (rig.in.chainView().getPage(), s.page) << "choosing the page shown keeps it";
        EXPECT_EQ (editor.getCurrentPage(), s.page);
        EXPECT_EQ (p.editorPage, s.page);
        EXPECT_EQ (rig.in.routingView().isVisible(), s.page == 1);
    }

    {
        GestureCounter gestures (*p.stateTree.getParameter (ids::bypass));
        setParameter (p, ids::bypass, 1.0f);
        // Setting the parameter may itself have made gestures, so counting starts afresh just
        // before the menu's choice.
        gestures.begins = gestures.ends = 0;
        choose (MainMenu::bypassItem);
        EXPECT_EQ (rig.bypass(), 0.0f);
        // One begin matched by one end shows that a host would see the choice as a single complete
        // gesture.
        EXPECT_EQ (gestures.begins, 1);
        EXPECT_EQ (gestures.ends, 1);
        // This second choice leaves bypass at 1, the value the end of the test expects to find
        // untouched.
        choose (MainMenu::bypassItem);
        EXPECT_EQ (rig.bypass(), 1.0f);
    }

    choose (MainMenu::manualItem);
    choose (MainMenu::supportItem);
    const juce::String site (ui::siteAddress.data(), ui::siteAddress.size());
    EXPECT_TRUE (site.startsWith ("https://"));
    EXPECT_EQ (rig.opened, juce::StringArray (site + "/manual", site + "/support"));

    // Dismissed or unknown: nothing moves.
    const auto fingerprint = p.stateFingerprint();
    // 0 is what JUCE reports for a menu dismissed without a choice; the others lie outside the
    // item ids 1 to 9.
    for (int id : { 0, -1, 10, 1000 })
        choose (id);
    EXPECT_EQ (p.stateFingerprint(), fingerprint);
    EXPECT_EQ (editor.getCurrentPage(), 1);
    EXPECT_EQ (rig.opened.size(), 2);
    EXPECT_EQ (rig.menu().getSettingsBox(), nullptr);

    choose (MainMenu::settingsItem);
    auto* box = rig.menu().getSettingsBox();
    ASSERT_NE (box, nullptr);
    // The call-out is a child of the editor, not a desktop window of its own.
    EXPECT_EQ (box->getParentComponent(), &editor);
    EXPECT_NE (dynamic_cast<SettingsPanel*> (box->getChildComponent (0)), nullptr);
    EXPECT_TRUE (closeEverythingModal());
    EXPECT_TRUE (pumpUntil ([&] { return rig.menu().getSettingsBox() == nullptr; }, 1000)) << "the call-out deletes itself when it closes";

    // A menu still open when its editor closes: its result must not reach anything.
    rig.editor.reset();
    // Bypass would flip from 1 to 0 and a third link would be recorded if either choice still got
    // through.
    choose (MainMenu::bypassItem);
    choose (MainMenu::manualItem);
    EXPECT_EQ (rig.bypass(), 1.0f);
    EXPECT_EQ (rig.opened.size(), 2);
}

// A path may come with or without its leading slash; one slash must separate it from the site
// either way. In the last case that slash matters most: without it, the site would be read as user
// info and the text after the @ as the host.
TEST (MainMenu, HelpLinksStayOnTheSite)
{
    const juce::String site (ui::siteAddress.data(), ui::siteAddress.size());
    struct Case
    {
        const char* path;
        juce::String expected;
    };
    for (const auto& c : { Case { "/manual", site + "/manual" }, Case { "support", site + "/support" },
                           Case { "@elsewhere.test/x", site + "/@elsewhere.test/x" } })
        EXPECT_EQ (MainMenu::webPageAddress (c.path).toString (true), c.expected) << c.path;
}

TEST (MainMenu, OpensAtTheMenuButtonAndIsDismissed)
{
    LUMVARA_REQUIRE_DISPLAY();
    MenuRig rig;
    auto& p = rig.p;
    // Held by pointer so that the window can be destroyed before the editor it shows, further
    // down.
    auto host = std::make_unique<DesktopHost> (*rig.editor, 960, 668);
    auto& button = rig.in.presetBar().getMenuButton();
    const auto fingerprint = p.stateFingerprint();

    host->click (host->centreOf (button));
    // The menu opens through the message loop, so the click alone is not enough to find its
    // window.
    ASSERT_TRUE (pumpUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }, 2000));
    auto* window = juce::Component::getCurrentlyModalComponent();
    const auto buttonOnScreen = button.getScreenBounds();
    const auto menuOnScreen = window->getScreenBounds();
    EXPECT_NEAR (menuOnScreen.getY(), buttonOnScreen.getBottom(), 8) << "drops from the button";
    // Asks only that menu and button overlap horizontally, since the menu may be shifted to fit
    // the screen.
    EXPECT_TRUE (menuOnScreen.getX() <= buttonOnScreen.getRight() && menuOnScreen.getRight() >= buttonOnScreen.getX());
    host->screenshot ("main-menu-open");

    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpUntil ([] { return modalCount() == 0; }, 2000));
    pumpMessages (50);
    EXPECT_EQ (p.stateFingerprint(), fingerprint);
    EXPECT_EQ (rig.editor->getCurrentPage(), 0);
    EXPECT_TRUE (rig.opened.isEmpty());
    EXPECT_EQ (rig.menu().getSettingsBox(), nullptr);

    // Closing the editor under an open menu closes the menu and touches nothing.
    host->click (host->centreOf (button));
    ASSERT_TRUE (pumpUntil ([] { return modalCount() > 0; }, 2000));
    host.reset();
    rig.editor.reset();
    EXPECT_TRUE (pumpUntil ([] { return modalCount() == 0; }, 2000));
    EXPECT_EQ (p.stateFingerprint(), fingerprint);
}

TEST (MainMenu, SettingsCallOutPointsAtTheMenuButtonAtAnyScale)
{
    LUMVARA_REQUIRE_DISPLAY();
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        MenuRig rig;
        auto& editor = *rig.editor;
        // At scale 1.5 the window is 1440 by 1002.
        DesktopHost host (editor, juce::roundToInt (960 * scale), juce::roundToInt (668 * scale));
        auto& button = rig.in.presetBar().getMenuButton();
        // Converts the button's area to the editor's coordinates, where the call-out's bounds are
        // measured too. The assertion below confirms that this includes the scale: a button 40
        // wide must come out 60 wide at 1.5.
        const auto target = editor.getLocalArea (&button, button.getLocalBounds());
        ASSERT_NEAR ((float) target.getWidth(), (float) button.getWidth() * scale, 1.0f);

        rig.menu().handleMainMenuResult (MainMenu::settingsItem);
        auto* box = rig.menu().getSettingsBox();
        ASSERT_NE (box, nullptr);
        pumpMessages (50);
        const auto b = box->getBounds();
        EXPECT_TRUE (b.getX() < target.getCentreX() && target.getCentreX() < b.getRight()) << b.toString() << " / " << target.toString();
        EXPECT_NEAR (b.getY(), target.getBottom(), 25) << "hangs from the button, with its arrow pointing up";
        EXPECT_TRUE (editor.getLocalBounds().contains (b));
        auto* panel = dynamic_cast<SettingsPanel*> (box->getChildComponent (0));
        ASSERT_NE (panel, nullptr);
        // The panel's own bounds are the same at both scales.
        EXPECT_EQ (panel->getBounds().getWidth(), 300);
        EXPECT_EQ (panel->getBounds().getHeight(), 236);
        if (scale > 1.0f)
            host.screenshot ("settings-callout-scaled");
        EXPECT_TRUE (closeEverythingModal());
    }
}

TEST (MainMenu, SettingsCallOutOutlivingItsEditorLetsGoOfTheProcessor)
{
    LUMVARA_REQUIRE_DISPLAY();
    auto p = std::make_unique<LumvarAudioProcessor>();
    auto editor = openEditor (*p);
    auto host = std::make_unique<DesktopHost> (*editor, 960, 668);
    EditorInspector in { *editor };
    in.mainMenu().showSettings();
    // A safe pointer turns null when the box is deleted, so it can still be polled after the
    // editor and processor are gone.
    juce::Component::SafePointer<juce::CallOutBox> box = in.mainMenu().getSettingsBox();
    ASSERT_NE (box, nullptr);

    // Window, editor and processor go in order of dependence, with no messages pumped in between.
    host.reset();
    editor.reset();
    p.reset();   // before the call-out's own deletion has run
    EXPECT_TRUE (pumpUntil ([&] { return box == nullptr && modalCount() == 0; }, 2000));
}

TEST (MainMenu, MixLawHintsReachTheHintLineFromTheCallOut)
{
    LUMVARA_REQUIRE_DISPLAY();
    MenuRig rig;
    DesktopHost host (*rig.editor, 960, 668);
    rig.menu().showSettings();
    auto* panel = dynamic_cast<SettingsPanel*> (rig.menu().getSettingsBox()->getChildComponent (0));
    ASSERT_NE (panel, nullptr);
    const auto hints = ui::mixLawHints();

    for (auto* box : { &panel->getMixLawBox(), &panel->getMasterBox() })
    {
        box->showPopup();
        // The front modal component must have changed from the call-out to the menu's window,
        // because the record below needs that window.
        ASSERT_NE (juce::Component::getCurrentlyModalComponent(), rig.menu().getSettingsBox()) << "the box's menu is open";
        // The record is shared and writable, so the test fills it in as if the mouse were over
        // item 3. Item ids start at 1 and the hints at 0, hence hints[2].
        auto& record = ui::highlightedMenuItem();
        record.owner = box;
        record.menuWindow = juce::Component::getCurrentlyModalComponent();
        record.itemId = 3;
        EXPECT_EQ (ui::HintBar::menuHintUnderMouse (&host), hints[2]);
        juce::PopupMenu::dismissAllActiveMenus();
        // Lets the first menu finish closing before the next box opens its own.
        pumpMessages (50);
    }
    EXPECT_TRUE (closeEverythingModal());
}

TEST (SettingsPanel, ChildrenTextsAndLayout)
{
    LumvarAudioProcessor p;
    SettingsPanel panel (p);
    ASSERT_EQ (panel.getWidth(), 300);
    ASSERT_EQ (panel.getHeight(), 236);
    panel.resized();

    struct Case
    {
        const char* text;
        juce::Rectangle<int> bounds;
        juce::uint32 colour;
        float height;
        bool bold, topLeft;
    };
    // The order is that of the panel's children: these labels are 0 to 4, followed by the switch
    // and the two boxes.
    const Case labels[] = {
        { "Settings", { 10, 8, 280, 20 }, 0xff5aa9ff, 14.0f, true, false },
        { "Spectral effects: about 11 ms of latency per slot instead of 43 ms, with coarser frequency detail. Saved with the session, not with presets.",
          { 14, 62, 276, 48 }, 0xff7e8290, 11.5f, false, true },
        { "Mix Law", { 10, 118, 70, 26 }, 0xff7e8290, 13.0f, false, false },
        { "How every slot's Mix crossfades: the dry and wet level at 50%. -6 dB for filters and other wet sounds in phase with the dry, -3 dB for reverbs and delays, 0 dB to keep the dry at full level up to 50%. Saved with presets.",
          { 14, 148, 276, 50 }, 0xff7e8290, 11.5f, false, true },
        { "Master", { 10, 202, 70, 26 }, 0xff7e8290, 13.0f, false, false },
    };
    ASSERT_EQ (panel.getNumChildComponents(), 8);
    for (int i = 0; i < 5; ++i)
    {
        const auto& c = labels[i];
        SCOPED_TRACE (c.text);
        auto* label = dynamic_cast<juce::Label*> (panel.getChildComponent (i));
        ASSERT_NE (label, nullptr);
        EXPECT_EQ (label->getText(), c.text);
        EXPECT_EQ (label->getBounds(), c.bounds);
        EXPECT_EQ (label->findColour (juce::Label::textColourId).getARGB(), c.colour);
        EXPECT_FLOAT_EQ (label->getFont().getHeight(), c.height);
        EXPECT_EQ (label->getFont().isBold(), c.bold);
        EXPECT_EQ (label->getJustificationType() == juce::Justification::topLeft, c.topLeft);
        EXPECT_TRUE (label->isVisible());
    }

    EXPECT_EQ (panel.getChildComponent (5), &panel.getLowLatencySwitch());
    EXPECT_EQ (panel.getChildComponent (6), &panel.getMixLawBox());
    EXPECT_EQ (panel.getChildComponent (7), &panel.getMasterBox());
    EXPECT_EQ (panel.getLowLatencySwitch().getButtonText(), "Low Latency");
    EXPECT_EQ (panel.getLowLatencySwitch().getBounds(), juce::Rectangle<int> (10, 34, 280, 26));
    EXPECT_EQ (panel.getMixLawBox().getBounds(), juce::Rectangle<int> (80, 118, 100, 26));
    EXPECT_EQ (panel.getMasterBox().getBounds(), juce::Rectangle<int> (80, 202, 100, 26));

    // Far below the design size: the Mix Law row starts at y 118, past the bottom of a panel 60
    // high. The layout must therefore clip its children to the panel, with no negative sizes.
    panel.setSize (120, 60);
    for (auto* child : panel.getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0 && panel.getLocalBounds().contains (child->getBounds()))
            << child->getBounds().toString() << " in a small panel";
}

TEST (SettingsPanel, MixLawBoxesCarryChoicesHintsAndDriveTheirParameters)
{
    LumvarAudioProcessor p;
    // Set before the panel exists, so the master box has to pick up its start from the parameter.
    // Value 2 shows as item 3, as ids are the value plus 1; the slot law stays at its default,
    // item 1.
    setParameter (p, ids::masterMixLaw, 2.0f);
    SettingsPanel panel (p);
    const auto hints = ui::mixLawHints();
    ASSERT_EQ (hints.size(), 3);
    EXPECT_EQ (hints[1], "-3 dB: equal power, for reverbs and delays");

    struct Case
    {
        juce::ComboBox& box;
        const char* id;
        int startItem;
        const char* tooltip;
    };
    for (const auto& c : { Case { panel.getMixLawBox(), ids::mixLaw, 1, "" },
                           Case { panel.getMasterBox(), ids::masterMixLaw, 3, "The master Mix's crossfade" } })
    {
        SCOPED_TRACE (c.id);
        ASSERT_EQ (c.box.getNumItems(), 3);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ (c.box.getItemId (i), i + 1);
            EXPECT_EQ (c.box.getItemText (i), juce::StringArray ("-6 dB", "-3 dB", "0 dB")[i]);
            // Each hint is stored as a property of the box under a key made from the item's id,
            // not its index.
            EXPECT_EQ (c.box.getProperties()[ui::menuHintId (i + 1)].toString(), hints[i]);
        }
        EXPECT_EQ (c.box.getSelectedId(), c.startItem) << "follows the parameter";
        EXPECT_EQ (c.box.getTooltip(), c.tooltip);

        // The synchronous notification runs the box's change handler before the next line. Item 2
        // must give the value 1.
        c.box.setSelectedId (2, juce::sendNotificationSync);
        EXPECT_NEAR (parameterValue (p, c.id), 1.0f, 1e-4f) << "drives the parameter";
        setParameter (p, c.id, 0.0f);
        // The way back from parameter to box may need the message loop, so this direction is
        // polled.
        EXPECT_TRUE (pumpUntil ([&] { return c.box.getSelectedId() == 1; }, 1000));
    }
}

TEST (SettingsPanel, LowLatencySwitchDrivesAndFollowsTheProcessor)
{
    LumvarAudioProcessor p;
    juce::MemoryBlock normalState;
    // Saved while low latency is off, so restoring it later must switch the mode off again.
    p.getStateInformation (normalState);
    p.setLowLatency (true);
    pumpMessages (20);

    auto panel = std::make_unique<SettingsPanel> (p);
    auto& toggle = panel->getLowLatencySwitch();
    EXPECT_TRUE (toggle.getToggleState()) << "starts from the processor";

    toggle.triggerClick();
    // triggerClick only posts the click, so the processor changes once messages have run.
    EXPECT_TRUE (pumpUntil ([&] { return ! p.isLowLatency(); }, 1000));
    EXPECT_FALSE (toggle.getToggleState());
    toggle.triggerClick();
    EXPECT_TRUE (pumpUntil ([&] { return p.isLowLatency(); }, 1000));

    p.setLowLatency (false);
    EXPECT_TRUE (pumpUntil ([&] { return ! toggle.getToggleState(); }, 1000)) << "follows a change made elsewhere";
    p.setLowLatency (true);
    EXPECT_TRUE (pumpUntil ([&] { return toggle.getToggleState(); }, 1000));

    p.setStateInformation (normalState.getData(), (int) normalState.getSize());
    // The processor has the restored mode as soon as the call returns, while the switch may catch
    // up later.
    EXPECT_FALSE (p.isLowLatency());
    EXPECT_TRUE (pumpUntil ([&] { return ! toggle.getToggleState(); }, 1000)) << "follows a restored state";

    panel.reset();
    p.setLowLatency (true);
    pumpMessages (20);   // no listener left behind to reach the deleted panel
}
