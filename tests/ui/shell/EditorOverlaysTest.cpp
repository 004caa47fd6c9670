#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
struct OverlayCase
{
    const char* name;
    std::function<juce::Component& (EditorInspector&)> overlay;
    std::function<juce::Rectangle<int> (EditorInspector&)> card;
    std::function<void (EditorInspector&)> open;
};

const std::vector<OverlayCase>& overlayCases()
{
    static const std::vector<OverlayCase> cases {
        { "picker", [] (EditorInspector& in) -> juce::Component& { return in.effectPicker(); },
          [] (EditorInspector& in) { return in.effectPicker().panelBounds(); },
          [] (EditorInspector& in) { in.chainView().onOpenPicker (2); } },
        { "browser", [] (EditorInspector& in) -> juce::Component& { return in.presetBrowser(); },
          [] (EditorInspector& in) { return in.presetBrowser().getLocalBounds().reduced (28); },
          [] (EditorInspector& in) { in.presetBar().onBrowse(); } },
        { "save dialog", [] (EditorInspector& in) -> juce::Component& { return in.saveDialog(); },
          [] (EditorInspector& in) { return in.saveDialog().cardBounds(); },
          [] (EditorInspector& in) { in.presetBar().onSave(); } },
    };
    return cases;
}

/** Counts the times a component was hidden. */
struct HideCounter : private juce::ComponentListener
{
    explicit HideCounter (juce::Component& c) : component (c) { component.addComponentListener (this); }
    ~HideCounter() override { component.removeComponentListener (this); }
    void componentVisibilityChanged (juce::Component& c) override { hides += c.isVisible() ? 0 : 1; }

    juce::Component& component;
    int hides = 0;
};

juce::KeyPress escape (juce::ModifierKeys mods = {}) { return { juce::KeyPress::escapeKey, mods, 0 }; }

/** The editor in a window at the design size. */
struct OverlayRig
{
    LumvarAudioProcessor p;
    std::unique_ptr<LumvarAudioProcessorEditor> editor = openEditor (p);
    DesktopHost host { *editor, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight };
    EditorInspector in { *editor };
};
} // namespace

// Every overlay has a way out: plain Escape, or a press off its card; a press on the card, Escape with a
// modifier and other keys leave it open. A chosen effect never comes of closing the picker.
TEST (EditorOverlays, EscapeAndPressOffTheCardCloseEachOverlay)
{
    LUMVARA_REQUIRE_DISPLAY();
    OverlayRig rig;
    auto& host = rig.host;
    auto& in = rig.in;
    int chosen = 0;
    in.effectPicker().onChoose = [&] (int, pid::EffectType, int) { ++chosen; };

    for (const auto& c : overlayCases())
    {
        SCOPED_TRACE (c.name);
        auto& overlay = c.overlay (in);
        HideCounter hidden (overlay);
        const int& closes = hidden.hides;
        const auto card = c.card (in).toFloat();
        ASSERT_FALSE (card.isEmpty());
        ASSERT_TRUE (overlay.getLocalBounds().toFloat().reduced (4.0f).contains (card)) << "room to press off the card";

        c.open (in);
        pumpMessages (5);
        ASSERT_TRUE (overlay.isShowing());
        EXPECT_TRUE (overlay.hasKeyboardFocus (true)) << "a shown overlay takes the focus";
        host.screenshot (juce::String ("overlay-") + juce::String (c.name).replaceCharacter (' ', '-'));

        for (auto mods : { juce::ModifierKeys::shiftModifier, juce::ModifierKeys::ctrlModifier, juce::ModifierKeys::altModifier })
            host.peer().handleKeyPress (escape (mods));
        host.peer().handleKeyPress (juce::KeyPress ('a'));
        host.click (host.at (overlay, { card.getCentreX(), card.getY() + 3.0f })); // the picker's header: no tile
        host.click (host.at (overlay, card.getTopLeft() + juce::Point<float> (1.0f, 1.0f)));
        EXPECT_TRUE (overlay.isVisible()) << "keys with modifiers and presses on the card keep it open";
        EXPECT_EQ (closes, 0);

        host.peer().handleKeyPress (escape());
        EXPECT_FALSE (overlay.isVisible()) << "Escape closes";
        EXPECT_EQ (closes, 1);

        // Off the card on each side, and with the right button.
        const juce::Point<float> offCard[] { { card.getX() - 2.0f, card.getCentreY() }, { card.getRight() + 2.0f, card.getY() },
                                             { card.getCentreX(), card.getY() - 2.0f }, { 2.0f, overlay.getHeight() - 2.0f } };
        for (auto point : offCard)
        {
            c.open (in);
            pumpMessages (2);
            ASSERT_TRUE (overlay.isVisible());
            host.click (host.at (overlay, point));
            EXPECT_FALSE (overlay.isVisible()) << "a press at " << point.toString() << " closes";
        }
        c.open (in);
        pumpMessages (2);
        host.rightClick (host.at (overlay, { 3.0f, 3.0f }));
        EXPECT_FALSE (overlay.isVisible());
        EXPECT_EQ (closes, 6);
    }
    EXPECT_EQ (chosen, 0);
}

// Escape still finds the overlay while the focus sits elsewhere in the window, and two open overlays close
// one at a time, the later first: the save dialog opened from the browser gives way back to the browser.
TEST (EditorOverlays, EscapeReachesTheLatestOverlayWhereverTheFocusIs)
{
    LUMVARA_REQUIRE_DISPLAY();
    OverlayRig rig;
    auto& host = rig.host;
    auto& in = rig.in;
    auto& browser = in.presetBrowser();
    auto& dialog = in.saveDialog();

    in.presetBar().onBrowse();
    in.presetBar().onSave();
    pumpMessages (5);
    ASSERT_TRUE (browser.isVisible());
    ASSERT_TRUE (dialog.isVisible());

    rig.editor->giveAwayKeyboardFocus();
    ASSERT_EQ (juce::Component::getCurrentlyFocusedComponent(), nullptr);
    host.peer().handleKeyPress (escape());
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_TRUE (browser.isVisible());
    host.peer().handleKeyPress (escape());
    EXPECT_FALSE (browser.isVisible());

    // With nothing open, Escape is left to the window.
    EXPECT_FALSE (host.peer().handleKeyPress (escape()));
}
