/*
 * Checks two kinds of data that the look keeps in component properties: accent colours, which a
 * control inherits from its nearest parent that has one, and menu hints, stored per item id on the
 * menu's owner. It also checks the shared record of the highlighted menu item, which the look and
 * feel updates while it draws popup items. A reader joins the two by taking the item id from the
 * record and looking up the hint on the recorded owner. The last test runs that whole path through
 * a real popup window.
 */
#include "LookProbe.h"

#include "support/GuiRig.h"
#include "ui/look/Accent.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/MenuHints.h"

using namespace lumvar;
using namespace lumvar::test;

TEST (Accent, PassesDownThroughParentsUntilAChildHasItsOwn)
{
    juce::Component panel, group, control, stranger;
    panel.addChildComponent (group);
    group.addChildComponent (control);

    // With no accent anywhere up the chain the lookup ends at the default blue, and a null
    // component gets the same answer.
    EXPECT_EQ (ui::accentOf (&control), juce::Colour (0xff5aa9ff));
    EXPECT_EQ (ui::accentOf (nullptr), juce::Colour (0xff5aa9ff));

    ui::setAccent (panel, juce::Colour (0xffe85d5d));
    EXPECT_EQ (ui::accentOf (&control), juce::Colour (0xffe85d5d));
    // This component has no parent, so an accent set on the panel must not reach it.
    EXPECT_EQ (ui::accentOf (&stranger), juce::Colour (0xff5aa9ff));

    ui::setAccent (control, juce::Colour (0xff40c080));
    EXPECT_EQ (ui::accentOf (&control), juce::Colour (0xff40c080));
    EXPECT_EQ (ui::accentOf (&group), juce::Colour (0xffe85d5d));

    // The control's own accent has to go before the lookup can reach the group. The group's value
    // of 0 must then win over the panel's red, so the lookup has to test whether the property
    // exists, not whether it is non-zero.
    ui::setAccent (group, juce::Colour (0x00000000));
    control.getProperties().remove ("accent");
    EXPECT_EQ (ui::accentOf (&control), juce::Colour (0x00000000)) << "an accent of 0 is still an accent";

    ui::setAccent (control, juce::Colour (0xfff0f0f0));
    // Read as a signed 32-bit number, 0xfff0f0f0 would be negative; kept in 64 bits it stays
    // 4293980400.
    EXPECT_EQ ((juce::int64) control.getProperties()["accent"], (juce::int64) 0xfff0f0f0) << "stored as a positive 32-bit value";
}

TEST (Accent, ControlColourIsAccentOrNeutralAndDimsWhenDisabled)
{
    juce::Component panel, control;
    panel.addChildComponent (control);
    ui::setAccent (panel, juce::Colour (0xffe85d5d));

    EXPECT_EQ (ui::controlColour (control), juce::Colour (0xffe85d5d));
    control.getProperties().set ("neutral", true);
    EXPECT_EQ (ui::controlColour (control), juce::Colour (0xffe0e2ea));

    panel.setEnabled (false);
    // Disabling keeps the colour and lowers only its alpha, from 0xff to 0x59, or 89 / 255, about
    // 35 %. The control itself was never disabled: JUCE counts a component as enabled only if its
    // parents are too.
    EXPECT_EQ (ui::controlColour (control), juce::Colour (0x59e0e2ea)) << "a disabled parent disables the control";
    // A neutral property set to false must act like a missing one, so its value counts and not
    // just its presence.
    control.getProperties().set ("neutral", false);
    EXPECT_EQ (ui::controlColour (control), juce::Colour (0x59e85d5d));
}

TEST (MenuHints, HintsAreKeptPerItemIdOnTheOwner)
{
    juce::ComboBox box;
    box.addItem ("Soft", 10);
    box.addItem ("Hard", 20);
    box.addItem ("Fold", 30);

    // Hints pair with items by position but are stored by item id. The empty second hint stores
    // nothing for id 20 and the fourth has no item to go to, which leaves two properties.
    ui::setMenuHints (box, { "Rounds the peaks", "", "Folds back", "extra hint with no item" });
    EXPECT_EQ (box.getProperties()[ui::menuHintId (10)].toString(), "Rounds the peaks");
    EXPECT_FALSE (box.getProperties().contains (ui::menuHintId (20)));
    EXPECT_EQ (box.getProperties()[ui::menuHintId (30)].toString(), "Folds back");
    EXPECT_EQ (box.getProperties().size(), 2);

    ui::setMenuHints (box, { "Only the first" });
    EXPECT_EQ (box.getProperties()[ui::menuHintId (10)].toString(), "Only the first");

    juce::Component owner;
    ui::setMenuHint (owner, 12, "Twelve");
    EXPECT_EQ (owner.getProperties()["menuHint12"].toString(), "Twelve");
}

namespace
{
// Builds an enabled, plain item; the tests then change single flags on it to make the unselectable
// kinds.
juce::PopupMenu::Item menuItem (int id, const juce::String& text)
{
    juce::PopupMenu::Item item (text);
    item.itemID = id;
    return item;
}
} // namespace

// The record follows the highlight as a menu repaints the item it leaves and the one it enters.
TEST (MenuHints, RecordFollowsTheHighlightedSelectableItem)
{
    ui::LookAndFeel lf;
    juce::Component owner, other;
    const auto options = juce::PopupMenu::Options().withTargetComponent (&owner);
    // The record is shared by the whole process, so it is emptied first in case another test has
    // left an item in it.
    auto& record = ui::highlightedMenuItem();
    record.clear();

    juce::Image image (juce::Image::ARGB, 200, 24, true);
    juce::Graphics g (image);
    // Calls the look and feel directly, as a menu would when repainting one item, so no window is
    // needed.
    const auto draw = [&] (bool highlighted, const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& o) {
        lf.drawPopupMenuItemWithOptions (g, { 0, 0, 200, 24 }, highlighted, item, o);
    };

    draw (true, menuItem (4, "Four"), options);
    EXPECT_EQ (record.owner.get(), &owner);
    EXPECT_EQ (record.itemId, 4);
    EXPECT_EQ (record.text, "Four");

    auto disabled = menuItem (5, "Five");
    disabled.isEnabled = false;
    auto separator = menuItem (0, {});
    separator.isSeparator = true;
    auto header = menuItem (0, "Header");
    header.isSectionHeader = true;
    for (const auto& ignored : { disabled, separator, header })
    {
        draw (true, ignored, options);
        EXPECT_EQ (record.itemId, 4) << "highlighting an unselectable item changes nothing";
    }

    // Each of these three draws differs from the record in one respect: the owner, the item id, or
    // the text. Any one of them is enough to keep the record.
    draw (false, menuItem (4, "Four"), juce::PopupMenu::Options().withTargetComponent (&other));
    draw (false, menuItem (6, "Six"), options);
    draw (false, menuItem (4, "Quatre"), options);
    EXPECT_EQ (record.itemId, 4) << "only the item that holds the record gives it up";

    draw (false, menuItem (4, "Four"), options);
    EXPECT_TRUE (record.isEmpty());

    // Without a target component the owner is null, so the record must be held by its id and text,
    // and a null owner must match another null owner when the item is left.
    draw (true, menuItem (7, "Seven"), juce::PopupMenu::Options());
    EXPECT_EQ (record.itemId, 7);
    draw (false, menuItem (7, "Seven"), juce::PopupMenu::Options());
    EXPECT_TRUE (record.isEmpty()) << "a menu without a target counts as one owner";
}

// A real combo box popup, driven through its window: the record names the box, the open menu and the item.
TEST (MenuHints, OpenPopupRecordsTheItemUnderThePointer)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Declared ahead of the panel and box so that it is destroyed after them, even if an ASSERT
    // leaves the test early.
    ui::LookAndFeel lf;
    juce::Component panel;
    panel.setLookAndFeel (&lf);
    juce::ComboBox box;
    // Ids run from 10 to 50 in tens, so an id can't be mistaken for an index: the third item is
    // 30.
    for (int i = 1; i <= 5; ++i)
        box.addItem ("Mode " + juce::String (i), i * 10);
    ui::setMenuHints (box, { "first", "second", "third", "fourth", "fifth" });
    box.setSelectedId (10, juce::dontSendNotification);
    panel.addAndMakeVisible (box);
    box.setBounds (10, 10, 140, 24);
    DesktopHost host (panel, 300, 80);
    ui::highlightedMenuItem().clear();

    host.click (host.centreOf (box));
    juce::Component* menuWindow = nullptr;
    // The popup opens asynchronously, so messages are pumped until it turns up as the modal
    // component. The pointer is used below, which is why failure has to end the test.
    ASSERT_TRUE (pumpUntil ([&] { return (menuWindow = juce::Component::getCurrentlyModalComponent (0)) != nullptr; }, 2000));

    // Items are 24 high below a border of 6; the third item's centre is at 6 + 2.5 * 24.
    const juce::Point<float> third (40.0f, 66.0f);
    auto* peer = menuWindow->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto record = [] { return ui::highlightedMenuItem(); };
    // The move is sent again on each round, since the menu may not react to the first one. The
    // empty modifiers mean no button is down, so the item is highlighted and not chosen.
    const bool recorded = pumpUntil ([&] {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, third, {}, 0.0f, 0.0f, juce::Time::currentTimeMillis());
        return record().itemId == 30;
    }, 2000);
    DesktopHost::saveArtifact (menuWindow->createComponentSnapshot (menuWindow->getLocalBounds()), "look_combo_popup");
    EXPECT_TRUE (recorded);
    EXPECT_EQ (record().owner.get(), &box);
    EXPECT_EQ (record().menuWindow.get(), menuWindow);
    EXPECT_EQ (record().text, "Mode 3");
    EXPECT_EQ (box.getProperties()[ui::menuHintId (record().itemId)].toString(), "third");

    juce::PopupMenu::dismissAllActiveMenus();
    pumpUntil ([] { return juce::Component::getCurrentlyModalComponent (0) == nullptr; }, 2000);
    // The menu may stop being modal before its window is gone, so the remaining messages get 50 ms
    // to run before the reference is checked.
    pumpMessages (50);
    EXPECT_EQ (record().menuWindow.get(), nullptr) << "a closed menu leaves a stale window reference";
    panel.setLookAndFeel (nullptr);
}
