/*
 * Tests the value bubble that appears by a knob while the user changes it. One tag is attached to
 * several sliders and shares a single bubble among them, placed in the window's layer and not in
 * the panel. The tests change values by drag, wheel, key, touch or code, then check whether the
 * bubble shows, what it says, where it sits and when it goes. Hiding runs on time, so those checks
 * pump messages for a while first.
 */
#include "ui/panel/ValueTag.h"

#include "support/GuiRig.h"
#include "ui/touch/LongPress.h"

using namespace lumvar;
using namespace lumvar::test;
using ui::ValueTag;

namespace
{
/** Two knobs inside a panel inside the window's one layer, as in the editor. */
struct ValueTagTest : ::testing::Test
{
    ValueTagTest()
    {
        for (auto* k : { &first, &second })
        {
            k->setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
            k->setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
            k->setRange (0.0, 100.0, 1.0);
            k->setValue (50.0, juce::dontSendNotification);
            panel.addAndMakeVisible (*k);
        }
        // The panel sits at the layer's origin, so these bounds hold in the layer too and the
        // expected bubble positions follow from them.
        first.setBounds (100, 50, 60, 60);
        second.setBounds (240, 50, 60, 60);
        layer.addAndMakeVisible (panel);
        panel.setBounds (0, 0, 400, 300);
        tag.attach (first, first, [] { return juce::Colour (0xffff8000); });
        tag.attach (second, second, [] { return juce::Colour (0xff00ff80); });
    }

    bool shown() const { return tag.getBubble() != nullptr && tag.getBubble()->isVisible(); }
    // Call only when shown() is true, as there may be no bubble before.
    juce::Rectangle<int> bubble() const { return tag.getBubble()->getBounds(); }

    juce::Component layer, panel;
    juce::Slider first, second;
    ValueTag tag;
    DesktopHost host { layer, 400, 300 };
};
} // namespace

TEST_F (ValueTagTest, DragShowsTheValueUnderTheKnobInItsColour)
{
    LUMVARA_REQUIRE_DISPLAY();
    const auto c = host.centreOf (first);
    host.move (c);
    host.press (c);
    host.drag (c + juce::Point<float> (0.0f, -20.0f));
    pumpMessages (20);
    ASSERT_TRUE (shown());
    EXPECT_EQ (tag.getText(), first.getTextFromValue (first.getValue()));
    // Without a real change, the text would match even if the bubble still showed the old value.
    EXPECT_NE (first.getValue(), 50.0);
    EXPECT_EQ (tag.getTextColour(), juce::Colour (0xffff8000));
    EXPECT_EQ (tag.getBubble()->getParentComponent(), &layer);
    const auto b = bubble();
    // The knob ends at y 110 and the bubble starts one pixel below, at 111. Its centre is the
    // knob's: 100 + 30 = 130.
    EXPECT_EQ (b.getY(), 50 + 60 + 1);
    EXPECT_EQ (b.getHeight(), 16);
    EXPECT_NEAR (b.getCentreX(), 130, 1);
    host.release (c + juce::Point<float> (0.0f, -20.0f));

    // One bubble serves both knobs.
    host.wheel (host.centreOf (second), 0.5f);
    ASSERT_TRUE (shown());
    EXPECT_EQ (tag.getText(), second.getTextFromValue (second.getValue()));
    EXPECT_NE (second.getValue(), 50.0);
    EXPECT_EQ (tag.getTextColour(), juce::Colour (0xff00ff80));
    EXPECT_NEAR (bubble().getCentreX(), 270, 1);
}

TEST_F (ValueTagTest, OnlyTheUsersChangesShowIt)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Automation and undo while the pointer rests on the knob.
    host.move (host.centreOf (first));
    pumpMessages (20);
    first.setValue (70.0, juce::sendNotificationSync);
    // The asynchronous notification arrives only while messages are pumped, so both kinds are
    // covered.
    first.setValue (20.0, juce::sendNotificationAsync);
    pumpMessages (20);
    EXPECT_FALSE (shown());

    // The keyboard.
    first.setWantsKeyboardFocus (true);
    first.grabKeyboardFocus();
    pumpMessages (20);
    host.peer().handleKeyPress (juce::KeyPress (juce::KeyPress::upKey));
    // The value was left at 20 and the range steps by 1, so one key press gives 21.
    EXPECT_EQ (first.getValue(), 21.0);
    ASSERT_TRUE (shown());
    EXPECT_EQ (tag.getText(), first.getTextFromValue (21.0));

}

TEST_F (ValueTagTest, HidesSoonAfterThePointerLeavesAndStaysWhileItRests)
{
    LUMVARA_REQUIRE_DISPLAY();
    // Taken before the wheel event, so the measured time can be too long but never too short.
    const auto wheeled = juce::Time::getMillisecondCounter();
    host.wheel (host.centreOf (first), 0.5f);
    ASSERT_TRUE (shown());
    pumpMessages (300);
    // Resting on the knob: about a second. A loaded machine may pump for longer than asked, so only a check
    // made well inside that second counts.
    if (juce::Time::getMillisecondCounter() - wheeled < 700)
        EXPECT_TRUE (shown());
    ASSERT_TRUE (pumpUntil ([&] { return ! shown(); }, 1500));

    host.wheel (host.centreOf (first), 0.5f);
    ASSERT_TRUE (shown());
    // This point is clear of both knobs. The bubble must now go within 150 ms, not after the
    // second it has at rest.
    host.move ({ 5.0f, 5.0f });
    pumpMessages (150);
    EXPECT_FALSE (shown());

    // A finger that only rests on the knob keeps nothing.
    touch::LongPress::ScopedFingerSource finger (DesktopHost::finger);
    host.wheel (host.centreOf (first), 0.5f);
    host.move ({ 5.0f, 5.0f });
    host.touchDown (host.centreOf (first));
    host.touchUp (host.centreOf (first));
    ASSERT_TRUE (shown());   // the tap is a press
    // The finger lifted over the knob, where a resting mouse would keep the bubble for about a
    // second. After a touch it must go as quickly as when the pointer leaves.
    pumpMessages (150);
    EXPECT_FALSE (shown());
}

TEST_F (ValueTagTest, StaysInsideTheWindow)
{
    LUMVARA_REQUIRE_DISPLAY();
    struct Case
    {
        juce::Rectangle<int> knob;
        bool wideText;
        juce::Rectangle<int> expected;   // -1: not checked
    };
    const auto longText = [] (double) { return juce::String::repeatedString ("wide ", 120); };
    // At the left edge the bubble is held at x 0, one pixel below the knob: 50 + 20 + 1 = 71.
    // Under the second knob it would start at 301, outside the window, so it moves up to 300 - 16
    // = 284. Text too long for the window gets the full 400 px.
    for (const auto& c : { Case { { 0, 50, 20, 20 }, false, { 0, 71, -1, 16 } },
                           Case { { 150, 280, 40, 20 }, false, { -1, 284, -1, 16 } },
                           Case { { 150, 100, 40, 40 }, true, { 0, 141, 400, 16 } } })
    {
        first.setBounds (c.knob);
        // An empty function gives the slider its usual text back, so the long text does not leak
        // into another case.
        first.textFromValueFunction = c.wideText ? std::function<juce::String (double)> (longText) : nullptr;
        pumpMessages (5);   // the slider drops a wheel event with the time of the last one
        host.wheel (host.centreOf (first), 0.5f);
        ASSERT_TRUE (shown());
        const auto b = bubble();
        if (c.expected.getX() >= 0)
        {
            EXPECT_EQ (b.getX(), c.expected.getX()) << c.knob.toString();
        }
        EXPECT_EQ (b.getY(), c.expected.getY()) << c.knob.toString();
        if (c.expected.getWidth() >= 0)
        {
            EXPECT_EQ (b.getWidth(), c.expected.getWidth()) << c.knob.toString();
        }
        EXPECT_EQ (b.getHeight(), 16);
        EXPECT_TRUE (layer.getLocalBounds().contains (b)) << b.toString();
    }
}

TEST_F (ValueTagTest, OutlivesOrIsOutlivedByItsSliders)
{
    LUMVARA_REQUIRE_DISPLAY();
    {
        auto doomed = std::make_unique<juce::Slider>();
        doomed->setRange (0.0, 1.0);
        panel.addAndMakeVisible (*doomed);
        doomed->setBounds (10, 200, 50, 50);
        tag.attach (*doomed, *doomed, {});
        host.wheel (host.centreOf (*doomed), 0.5f);
        ASSERT_TRUE (shown());
        // The slider dies while the bubble shows its value; the tag must let go of it and still
        // hide.
        doomed.reset();
        host.move ({ 390.0f, 5.0f });
        pumpMessages (150);
        EXPECT_FALSE (shown());
    }

    juce::Slider survivor;
    {
        ValueTag shortLived;
        shortLived.attach (survivor, survivor, {});
    }
    // The tag hooks into the slider's callbacks. Left in place, they would refer to a tag that no
    // longer exists.
    EXPECT_EQ (survivor.onValueChange, nullptr);
    EXPECT_EQ (survivor.onDragStart, nullptr);
    survivor.setValue (5.0);
}
