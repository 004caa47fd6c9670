/*
 * Sends clicks, touches, a drag and a wheel turn through a real window to a plain button and
 * slider, to prove that the test host's input works before other tests rely on it.
 */
#include "support/GuiRig.h"

using namespace lumvar::test;

// The rig's events must reach components the way a user's do, or every editor test proves nothing.
TEST (GuiRig, PeerEventsReachComponentsAsAUsersWould)
{
    LUMVARA_REQUIRE_DISPLAY();
    juce::TextButton button ("b");
    juce::Slider knob (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
    knob.setRange (0.0, 100.0);
    juce::Component box;
    box.addAndMakeVisible (button);
    box.addAndMakeVisible (knob);
    button.setBounds (10, 10, 80, 30);
    knob.setBounds (10, 60, 200, 30);
    DesktopHost host (box, 300, 120);

    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    host.click (host.centreOf (button));
    host.touchDown (host.centreOf (button));
    host.touchUp (host.centreOf (button));
    // One mouse click and one finger tap, each counted once.
    EXPECT_EQ (clicks, 2);

    // The slider starts at 0, its range's lower end, so a working drag must raise it.
    host.dragFromTo (host.at (knob, { 100.0f, 15.0f }), host.at (knob, { 190.0f, 15.0f }));
    EXPECT_GT (knob.getValue(), 0.0);

    const auto before = knob.getValue();
    host.wheel (host.centreOf (knob), -0.5f);
    EXPECT_NE (knob.getValue(), before);

    EXPECT_EQ (host.screenshot().getWidth(), 300);
}
