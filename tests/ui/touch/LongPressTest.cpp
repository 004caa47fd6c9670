/*
 * Sends finger, mouse and key events through a desktop window and checks when a held finger
 * becomes a right-button press. The shared LongPress times the hold and calls longPress on the
 * nearest LongPressTarget at or above the touched component; fired() then stays true until the
 * next press or until the last holder lets go. Fixture builds the nested targets, plain pads and
 * window that most of the tests touch. The hold runs on the message loop, so waiting means pumping
 * messages. One test covers HostQuit, which must leave keys to the editor.
 */
#include "ui/touch/LongPress.h"

#include "support/GuiRig.h"

#include <optional>

using namespace lumvar;
using namespace lumvar::test;
using touch::LongPress;

namespace
{
struct Target : juce::Component, touch::LongPressTarget
{
    void longPress (const juce::MouseEvent& e) override
    {
        ++presses;
        // Copy-constructs the event in place, because juce::MouseEvent has const members and
        // cannot be assigned.
        last.emplace (e);
    }
    int presses = 0;
    std::optional<juce::MouseEvent> last;
};

/** A target holding a target holding two plain pads, in a window, with a finger that counts. */
struct Fixture
{
    Fixture()
    {
        outer.addAndMakeVisible (inner);
        inner.addAndMakeVisible (pad);
        inner.addAndMakeVisible (otherPad);
        inner.setBounds (10, 10, 280, 180);
        pad.setBounds (20, 20, 100, 100);
        otherPad.setBounds (150, 20, 100, 100);
        box.addAndMakeVisible (outer);
        // stray sits directly in box, which is no target, so a search upwards from it finds none.
        box.addAndMakeVisible (stray);
        outer.setBounds (0, 0, 300, 200);
        stray.setBounds (0, 210, 300, 80);
        longPress->listenTo (host);
    }

    // Members are destroyed from last to first: the window goes before the components it shows,
    // and this hold on the shared instance is released last.
    std::shared_ptr<LongPress> longPress = LongPress::shared();
    LongPress::ScopedFingerSource finger { DesktopHost::finger };
    juce::Component box, pad, otherPad, stray;
    Target outer, inner;
    DesktopHost host { box, 300, 300 };
};
} // namespace

TEST (LongPress, HeldFingerBecomesRightPressOnTheNearestTarget)
{
    LUMVARA_REQUIRE_DISPLAY();
    Fixture f;
    const auto p = f.host.at (f.pad, { 30.0f, 40.0f });
    f.host.touchDown (p);
    pumpMessages (250);
    EXPECT_EQ (f.inner.presses, 0);
    ASSERT_TRUE (pumpUntil ([&] { return f.inner.presses > 0; }, 1000));

    const auto& e = *f.inner.last;
    // Going up from pad, inner is met first, and outer must hear nothing although it is a target
    // too. The event still names pad and gives the position in its coordinates.
    EXPECT_EQ (f.outer.presses, 0);
    EXPECT_TRUE (e.mods.isRightButtonDown());
    EXPECT_FALSE (e.mods.isLeftButtonDown());
    EXPECT_EQ (e.eventComponent, &f.pad);
    EXPECT_EQ (e.originalComponent, &f.pad);
    EXPECT_EQ (e.position, juce::Point<float> (30.0f, 40.0f));
    EXPECT_EQ (e.getNumberOfClicks(), 1);
    EXPECT_FALSE (e.mouseWasDraggedSinceMouseDown());
    EXPECT_TRUE (LongPress::fired());

    // The release that ends it still reads as a long press; the next real press clears that.
    f.host.touchUp (p);
    EXPECT_TRUE (LongPress::fired());
    pumpMessages (500);
    EXPECT_EQ (f.inner.presses, 1);
    f.host.click (p);
    EXPECT_FALSE (LongPress::fired());
}

TEST (LongPress, MovingBeyondEightPixelsCancels)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Case
    {
        juce::Point<float> move;
        bool fires;
    };
    // The limit applies to the straight distance, and 8 itself is still allowed. A move of (5, 6)
    // is about 7.8 long and fires, although its two parts add up to 11.
    for (const auto& c : { Case { { 8.0f, 0.0f }, true }, Case { { 9.0f, 0.0f }, false },
                           Case { { 0.0f, -9.0f }, false }, Case { { 5.0f, 6.0f }, true } })
    {
        // A new fixture for each case starts with zero presses and a cleared fired flag.
        Fixture f;
        const auto p = f.host.at (f.pad, { 50.0f, 50.0f });
        f.host.touchDown (p);
        pumpMessages (50);
        f.host.touchMove (p + c.move);
        pumpMessages (700);
        EXPECT_EQ (f.inner.presses, c.fires ? 1 : 0) << c.move.toString();
        EXPECT_EQ (LongPress::fired(), c.fires) << c.move.toString();
        f.host.touchUp (p + c.move);
        pumpMessages (10);
    }
}

TEST (LongPress, MouseOrReleaseNeverFires)
{
    LUMVARA_REQUIRE_DISPLAY();
    Fixture f;
    const auto p = f.host.centreOf (f.pad);
    f.host.move (p);
    f.host.press (p);
    // A held finger would have fired by now, so the silence is due to the source being a mouse.
    pumpMessages (700);
    f.host.release (p);
    EXPECT_EQ (f.inner.presses, 0);

    f.host.touchDown (p);
    // The finger is lifted before the hold is complete, and the longer wait that follows shows
    // that the release stopped the timing.
    pumpMessages (200);
    f.host.touchUp (p);
    pumpMessages (500);
    EXPECT_EQ (f.inner.presses, 0);
    EXPECT_FALSE (LongPress::fired());
}

TEST (LongPress, SecondFingerRestartsTheTiming)
{
    LUMVARA_REQUIRE_DISPLAY();
    Fixture f;
    // Presses with a given touch index. The first event has no button and only brings the finger
    // to its place; the second, with the left button, is the press.
    auto fingerDown = [&] (juce::Point<float> p, int index) {
        auto& peer = f.host.peer();
        const auto t = juce::Time::currentTimeMillis();
        peer.handleMouseEvent (DesktopHost::finger, p, {}, 1.0f, 0.0f, t, {}, index);
        peer.handleMouseEvent (DesktopHost::finger, p, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, t, {}, index);
    };
    fingerDown (f.host.centreOf (f.pad), 0);
    pumpMessages (300);
    // At the check below 600 ms have passed since the first finger but only 300 ms since this one,
    // so a count still at zero means the timing began anew.
    fingerDown (f.host.centreOf (f.otherPad), 1);
    pumpMessages (300);
    EXPECT_EQ (f.inner.presses, 0);   // the first finger would have fired by now
    ASSERT_TRUE (pumpUntil ([&] { return f.inner.presses > 0; }, 1000));
    EXPECT_EQ (f.inner.last->eventComponent, &f.otherPad);
    EXPECT_EQ (f.inner.presses, 1);
    // Events without a button lift both fingers, so that no touch is left down for the tests that
    // follow.
    for (int index : { 0, 1 })
        f.host.peer().handleMouseEvent (DesktopHost::finger, {}, {}, 1.0f, 0.0f, juce::Time::currentTimeMillis(), {}, index);
}

TEST (LongPress, NothingWithoutATargetOrAfterTheComponentWent)
{
    LUMVARA_REQUIRE_DISPLAY();
    Fixture f;
    f.host.touchDown (f.host.centreOf (f.stray));
    pumpMessages (700);
    EXPECT_FALSE (LongPress::fired());
    f.host.touchUp (f.host.centreOf (f.stray));

    auto doomed = std::make_unique<juce::Component>();
    f.inner.addAndMakeVisible (*doomed);
    doomed->setBounds (20, 130, 100, 40);
    pumpMessages (10);
    const auto p = f.host.centreOf (*doomed);
    f.host.touchDown (p);
    pumpMessages (100);
    // The component goes while the finger is still held on it. It lay inside inner, a target, so
    // the hold would otherwise have fired; the timer must notice the loss and not use the dead
    // component.
    doomed.reset();
    pumpMessages (600);
    EXPECT_EQ (f.inner.presses, 0);
    EXPECT_FALSE (LongPress::fired());
    f.host.touchUp (p);
}

TEST (LongPress, OneInstanceWhileHeldAndNoneAfter)
{
    LUMVARA_REQUIRE_DISPLAY();
    std::weak_ptr<LongPress> seen;
    {
        auto first = LongPress::shared();
        auto second = LongPress::shared();
        EXPECT_EQ (first, second);
        seen = first;
        first.reset();
        // The second holder still keeps the instance alive. It can expire after the block only
        // because shared() itself holds no owning reference.
        EXPECT_FALSE (seen.expired());
    }
    EXPECT_TRUE (seen.expired());

    // With no holder nothing listens: a held finger stays a finger.
    LongPress::ScopedFingerSource finger (DesktopHost::finger);
    juce::Component box;
    Target target;
    box.addAndMakeVisible (target);
    target.setBounds (0, 0, 100, 100);
    DesktopHost host (box, 100, 100);
    host.touchDown (host.centreOf (target));
    pumpMessages (600);
    host.touchUp (host.centreOf (target));
    EXPECT_EQ (target.presses, 0);
}

TEST (HostQuit, PassesEveryKeyOn)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Editor : juce::Component
    {
        // Counts the key and reports it as handled.
        bool keyPressed (const juce::KeyPress&) override { return ++keys, true; }
        int keys = 0;
    } editor;
    editor.setWantsKeyboardFocus (true);
    DesktopHost host (editor, 100, 100);
    touch::HostQuit quit (editor);
    EXPECT_FALSE (quit.keyStateChanged (true, &editor));
    // The window passes keys to the focused component, so the editor needs the focus before any
    // are sent.
    editor.grabKeyboardFocus();
    pumpMessages (20);
    for (auto key : { juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 'q'),
                      juce::KeyPress (juce::KeyPress::escapeKey), juce::KeyPress (' ') })
    {
        // In JUCE a key listener that returns true keeps the key from the component's own
        // keyPressed. The direct call checks the answer, and the same key sent through the window
        // must then reach the editor, which gives the count of 3.
        EXPECT_FALSE (quit.keyPressed (key, &editor));
        host.peer().handleKeyPress (key);
    }
    EXPECT_EQ (editor.keys, 3);
}

TEST (LongPress, AFiredPressIsForgottenWithTheLastHolder)
{
    // Closing the last editor right after a long press must not leave its flag set: with no listener left to
    // clear it, the next switch or strip would drop its click.
    LUMVARA_REQUIRE_DISPLAY();
    {
        Fixture f;
        const auto p = f.host.at (f.pad, { 30.0f, 40.0f });
        f.host.touchDown (p);
        ASSERT_TRUE (pumpUntil ([&] { return f.inner.presses > 0; }, 1000));
        f.host.touchUp (p);
        EXPECT_TRUE (LongPress::fired());
    }
    // No press came after the long one, so only the end of the fixture, the last holder, can have
    // cleared the flag.
    EXPECT_FALSE (LongPress::fired());
}
