/*
 * Tests a two-part on/off switch and a plain toggle inside a panel, using simulated mouse, touch
 * and screenshots. The segmented switch is attached to a real parameter, so a click is followed
 * through to the parameter's value; the toggle is judged by its own state. The window is made by
 * each test, after the panel and its controls are laid out, and positions on the switch can be
 * asked for only from then on.
 */
#include "ui/panel/SegmentedSwitch.h"

#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "ui/look/HoverFades.h"
#include "ui/touch/LongPress.h"

using namespace lumvar;
using namespace lumvar::test;
using ui::ModulatableToggle;
using ui::SegmentedSwitch;

namespace
{
const juce::String switchId = "slot.0.enabled";

/** Stands for the effect panel: it hears long presses around the switches it holds. */
struct Panel : juce::Component, touch::LongPressTarget
{
    void longPress (const juce::MouseEvent&) override { ++longPresses; }
    int longPresses = 0;
};

struct SwitchTest : ::testing::Test
{
    SwitchTest()
    {
        panel.addAndMakeVisible (segmented);
        panel.addAndMakeVisible (toggle);
        segmented.setBounds (10, 10, 200, 24);
        toggle.setBounds (10, 50, 120, 24);
        // The switch draws its fill in this colour, taken from the panel around it; the pixel
        // checks compare against it.
        panel.getProperties().set ("accent", (juce::int64) 0xff40c070);
    }

    // The attachment carries the new value on to the segmented switch. The toggle has no
    // attachment, so tests set it directly.
    void set (bool on)
    {
        auto* p = proc.stateTree.getParameter (switchId);
        p->setValueNotifyingHost (on ? 1.0f : 0.0f);
    }
    float value() { return proc.stateTree.getRawParameterValue (switchId)->load(); }
    // x counts from the switch's left edge, and 12 is half its height. The host must exist.
    juce::Point<float> onSwitch (float x) { return host->at (segmented, { x, 12.0f }); }

    LumvarAudioProcessor proc;
    Panel panel;
    SegmentedSwitch segmented { "Power", "Off", "On" };
    ModulatableToggle toggle { "Power" };
    // Refers to the processor's state and to the switch, so it is declared after both and
    // destroyed before them.
    juce::AudioProcessorValueTreeState::ButtonAttachment segmentedAttachment { proc.stateTree, switchId, segmented };
    std::unique_ptr<DesktopHost> host;
};
} // namespace

TEST_F (SwitchTest, AClickChoosesTheHalfItLandsIn)
{
    LUMVARA_REQUIRE_DISPLAY();
    host = std::make_unique<DesktopHost> (panel, 220, 90);
    struct Case
    {
        bool before;
        float x;
        float after;
    };
    // The halves meet at 100 of 200 px: 99.5 chooses off, 100 already on. A click on the half
    // already chosen changes nothing, where a plain toggle would flip.
    for (const auto& c : { Case { true, 40.0f, 0.0f }, Case { false, 150.0f, 1.0f }, Case { true, 150.0f, 1.0f },
                           Case { false, 40.0f, 0.0f }, Case { false, 100.0f, 1.0f }, Case { true, 99.5f, 0.0f } })
    {
        set (c.before);
        host->click (onSwitch (c.x));
        EXPECT_EQ (value(), c.after) << c.before << " at " << c.x;
        EXPECT_EQ (segmented.getToggleState(), c.after > 0.5f);
    }

    // The chosen half carries the fill, in the panel's accent.
    set (false);
    pumpMessages (30);
    auto shot = host->screenshot ("segmented-switch-off");
    // Captures shot by reference, so the same lambda reads the later picture too. 14 and 114 are
    // the same spot in either half.
    const auto at = [&] (float x) { return shot.getPixelAt ((int) onSwitch (x).x, (int) onSwitch (4.0f).y); };
    EXPECT_EQ (at (14.0f), juce::Colour (0xff40c070));
    EXPECT_NE (at (114.0f), juce::Colour (0xff40c070));
    set (true);
    pumpMessages (30);
    shot = host->screenshot();
    EXPECT_NE (at (14.0f), juce::Colour (0xff40c070));
    EXPECT_EQ (at (114.0f), juce::Colour (0xff40c070));
}

TEST_F (SwitchTest, HoverOutlinesOnlyTheHalfNotChosen)
{
    LUMVARA_REQUIRE_DISPLAY();
    host = std::make_unique<DesktopHost> (panel, 220, 90);
    const auto fades = ui::HoverFades::shared();   // an editor's look-and-feel keeps the fades running
    set (false);
    const auto outlineOfRightHalf = [&] {
        pumpMessages (1000);   // the hover fade has run its course
        const auto p = onSwitch (150.0f);
        // The outline runs through row 1 of the switch, which is black without it.
        return host->screenshot().getPixelAt ((int) p.x, (int) host->at (segmented, { 0.0f, 1.0f }).y);
    };
    host->move (onSwitch (40.0f));   // over the chosen half
    EXPECT_EQ (outlineOfRightHalf(), juce::Colours::black);
    host->move (onSwitch (150.0f));
    EXPECT_NE (outlineOfRightHalf(), juce::Colours::black);
    host->move (onSwitch (150.0f) + juce::Point<float> (0.0f, 60.0f));   // off the switch
    EXPECT_EQ (outlineOfRightHalf(), juce::Colours::black);
}

TEST_F (SwitchTest, KeyboardClicksNameNoHalf)
{
    LUMVARA_REQUIRE_DISPLAY();
    host = std::make_unique<DesktopHost> (panel, 220, 90);
    set (true);
    // This click has no position and arrives as a message. With no half to choose, the switch must
    // stay on and not flip.
    segmented.triggerClick();
    pumpMessages (30);
    EXPECT_EQ (value(), 1.0f);
}

TEST_F (SwitchTest, RightClicksAreLeftToThePanel)
{
    LUMVARA_REQUIRE_DISPLAY();
    host = std::make_unique<DesktopHost> (panel, 220, 90);
    for (bool on : { false, true })
    {
        set (on);
        toggle.setToggleState (on, juce::dontSendNotification);
        // Aims at the half not chosen, since a click on the chosen one would change nothing even
        // if it were accepted.
        host->rightClick (onSwitch (on ? 40.0f : 150.0f));
        host->rightClick (host->centreOf (toggle));
        EXPECT_EQ (value(), on ? 1.0f : 0.0f);
        EXPECT_EQ (toggle.getToggleState(), on);
    }
    // A left click on the same spot does flip the toggle, so the right clicks above did not simply
    // miss.
    host->click (host->centreOf (toggle));
    EXPECT_TRUE (toggle.getToggleState() == false);
}

TEST_F (SwitchTest, TheReleaseAfterALongPressIsNoClick)
{
    LUMVARA_REQUIRE_DISPLAY();
    auto longPress = touch::LongPress::shared();
    touch::LongPress::ScopedFingerSource finger (DesktopHost::finger);
    host = std::make_unique<DesktopHost> (panel, 220, 90);
    longPress->listenTo (*host);
    set (false);
    toggle.setToggleState (false, juce::dontSendNotification);

    // Both controls are off, and a click at either point would turn its control on, so a release
    // taken for a click would show.
    for (auto p : { onSwitch (150.0f), host->centreOf (toggle) })
    {
        host->touchDown (p);
        ASSERT_TRUE (pumpUntil ([&] { return touch::LongPress::fired(); }, 1500));
        host->touchUp (p);
        pumpMessages (20);
        EXPECT_EQ (value(), 0.0f);
        EXPECT_FALSE (toggle.getToggleState());
        // Swallowing the click must not leave a button looking pressed.
        EXPECT_FALSE (segmented.isDown());
        EXPECT_FALSE (toggle.isDown());
    }
    EXPECT_EQ (panel.longPresses, 2);

    // A short tap still clicks.
    host->touchDown (onSwitch (150.0f));
    host->touchUp (onSwitch (150.0f));
    pumpMessages (20);
    EXPECT_EQ (value(), 1.0f);
}
