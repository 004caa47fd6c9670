/*
 * Drives the master panel against a real processor and checks its layout, readouts and buttons.
 * State goes in through parameters or directly through the processor's loudness, gain reduction
 * and lock fields; the panel takes it over in tick(), which the tests call by hand to control
 * time. Where a parameter change or a button click has to be delivered first, messages are pumped
 * before the result is read. The lock test also needs a desktop window, since visibility there
 * depends on the pointer.
 */
#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "ui/master/MasterPanel.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;
using ui::MasterPanel;

namespace
{
float valueOf (LumvarAudioProcessor& p, const char* id)
{
    // The id must name an existing parameter, as the pointer is used unchecked. The result is in
    // the parameter's own units, not in the host's 0 to 1.
    auto* param = p.stateTree.getParameter (id);
    return param->convertFrom0to1 (param->getValue());
}

void setValue (LumvarAudioProcessor& p, const char* id, float value)
{
    auto* param = p.stateTree.getParameter (id);
    // This takes the host's route, so processor listeners hear of the change, but no gesture is
    // opened around it.
    param->setValueNotifyingHost (param->convertTo0to1 (value));
}

void settle (MasterPanel& panel, int ticks = 60)
{
    // Many ticks in a row let a smoothed readout come to rest before it is read.
    for (int i = 0; i < ticks; ++i)
        panel.tick();
}

/** Counts the gestures and changes the host is told about. */
struct HostLog : juce::AudioProcessorListener
{
    int begins = 0, ends = 0, changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override { ++ends; }
};
} // namespace

TEST (MasterPanel, OneRowAtFullWidthAndTwoRowsBelow920)
{
    LumvarAudioProcessor p;
    MasterPanel panel (p);

    panel.setSize (960, 72);
    EXPECT_EQ (panel.input.slider.getBounds(), juce::Rectangle<int> (11, 4, 44, 44));
    EXPECT_EQ (panel.input.label.getBounds(), juce::Rectangle<int> (8, 48, 50, 14));
    EXPECT_EQ (panel.inputLeft.getBounds(), juce::Rectangle<int> (58, 8, 5, 42));
    EXPECT_EQ (panel.inputRight.getBounds(), juce::Rectangle<int> (65, 8, 5, 42));
    EXPECT_EQ (panel.driveOn.getBounds(), juce::Rectangle<int> (80, 9, 78, 20));
    EXPECT_EQ (panel.driveMode.getBounds(), juce::Rectangle<int> (80, 36, 72, 22));
    EXPECT_EQ (panel.position.getBounds(), juce::Rectangle<int> (264, 7, 52, 44));
    EXPECT_EQ (panel.compressorReadout(), juce::Rectangle<int> (464, 8, 36, 42));
    EXPECT_EQ (panel.bassOn.getBounds(), juce::Rectangle<int> (510, 9, 88, 20));
    EXPECT_EQ (panel.solo.getBounds(), juce::Rectangle<int> (510, 36, 44, 22));
    // The right-hand blocks meet the left-hand ones exactly at the design width.
    EXPECT_EQ (panel.loudnessReadout(), juce::Rectangle<int> (916, 8, 36, 42));
    EXPECT_EQ (panel.output.slider.getBounds(), juce::Rectangle<int> (843, 4, 44, 44));
    EXPECT_EQ (panel.outputLeft.getBounds(), juce::Rectangle<int> (826, 8, 5, 42));
    EXPECT_EQ (panel.outputRight.getBounds(), juce::Rectangle<int> (833, 8, 5, 42));
    // The 18 pixel button is centred between the output knob's right edge, 843 + 44 = 887, and the
    // loudness readout at 916: 1805 / 2 = 902 in whole numbers, less 9 gives x = 893.
    EXPECT_EQ (panel.match.getBounds(), juce::Rectangle<int> ((887 + 916 + 2) / 2 - 9, 17, 18, 18));
    EXPECT_EQ (panel.lock.getBounds(), juce::Rectangle<int> (938, 4, 14, 17));
    ASSERT_EQ (panel.getDividers().size(), 5u);
    EXPECT_EQ (panel.getDividers()[2], juce::Rectangle<int> (505, 10, 1, 52));

    panel.setSize (920, 72);
    EXPECT_EQ (panel.bassOn.getY(), 9) << "920 is still one row";
    // The lock keeps its distance from the right edge: 40 pixels less width moves it from 938 to
    // 898.
    EXPECT_EQ (panel.lock.getBounds(), juce::Rectangle<int> (898, 4, 14, 17));

    // One pixel under the limit wraps the panel into two rows of 72 pixels each.
    panel.setSize (919, 144);
    EXPECT_EQ (panel.compressorReadout(), juce::Rectangle<int> (464, 8, 36, 42)) << "the top row stays";
    // Blocks that wrap move left by 502, which is the divider's 505 less a margin of 3, and down
    // by 72: (510, 9) becomes (8, 81).
    EXPECT_EQ (panel.bassOn.getBounds(), juce::Rectangle<int> (8, 81, 88, 20));
    // On the second row the right-hand blocks keep their places from the 960 layout, shifted the
    // same way, and do not follow the current width: 916 becomes 414.
    EXPECT_EQ (panel.loudnessReadout(), juce::Rectangle<int> (916 - 505 + 3, 80, 36, 42));
    EXPECT_EQ (panel.lock.getBounds(), juce::Rectangle<int> (938 - 505 + 3, 76, 14, 17));
    EXPECT_EQ (panel.getDividers().size(), 4u) << "the divider at the wrap is dropped";
}

TEST (MasterPanel, MatchSetsOutputSoItIsAsLoudAsTheInputInOneGesture)
{
    LumvarAudioProcessor p;
    MasterPanel panel (p);
    HostLog log;
    p.addListener (&log);

    setValue (p, "output_gain", 0.0f);
    p.inputLoudness = 0.01f;
    // The loudness values are powers, so decibels are ten times the logarithm: a factor of 10 to
    // the 0.3, about 2, is 3 dB.
    p.outputLoudness = 0.01f * std::pow (10.0f, 0.3f); // 3 dB louder
    settle (panel);
    EXPECT_NEAR (panel.shownLoudnessDelta(), 3.0f, 0.01f);

    // Clears the counts from the set-up; the log is still the same registered listener.
    log = {};
    // JUCE delivers triggerClick through the message queue, so the click takes effect while
    // messages are pumped.
    panel.match.triggerClick();
    pumpMessages (20);
    EXPECT_NEAR (valueOf (p, "output_gain"), -3.0f, 0.11f);
    // One begin matched by one end lets a host take the whole match as a single edit.
    EXPECT_EQ (log.begins, 1);
    EXPECT_EQ (log.ends, 1);

    // Once the output has come down, a second press changes nothing.
    p.outputLoudness = p.inputLoudness.load();
    settle (panel);
    const float before = valueOf (p, "output_gain");
    panel.match.triggerClick();
    pumpMessages (20);
    EXPECT_EQ (valueOf (p, "output_gain"), before);

    // A match past the range sets its limit.
    auto* gain = p.stateTree.getParameter ("output_gain");
    const float bottom = gain->convertFrom0to1 (0.0f);
    // Starting 1 above the bottom, a cut of 20 dB would land 19 below the range.
    setValue (p, "output_gain", bottom + 1.0f);
    p.outputLoudness = p.inputLoudness.load() * 100.0f; // 20 dB louder
    settle (panel);
    panel.match.triggerClick();
    pumpMessages (20);
    EXPECT_FLOAT_EQ (valueOf (p, "output_gain"), bottom);
    // The log is destroyed before the processor, which would otherwise keep a dangling pointer to
    // it.
    p.removeListener (&log);
}

TEST (MasterPanel, SwitchedOffSectionsDimTheirKnobsWhichStayUsable)
{
    LumvarAudioProcessor p;
    MasterPanel panel (p);
    // All three sections start switched on, so the dimming seen later comes from the switches.
    setValue (p, "master.drive.on", 1.0f);
    setValue (p, "master.comp.on", 1.0f);
    setValue (p, "master.bass.on", 1.0f);
    pumpMessages (20);
    panel.tick();
    const juce::Colour face (0xffdadadc), dimmed (0xbf9c9ca2);
    EXPECT_EQ (panel.drive.label.findColour (juce::Label::textColourId), face);

    setValue (p, "master.drive.on", 0.0f);
    pumpMessages (20);
    panel.tick();
    for (auto* knob : { &panel.drive, &panel.tone })
    {
        EXPECT_TRUE ((bool) knob->slider.getProperties()["inactive"]);
        EXPECT_EQ (knob->label.findColour (juce::Label::textColourId), dimmed);
        // Inactive is a matter of appearance; the slider stays enabled, so it can be set while its
        // section is off.
        EXPECT_TRUE (knob->slider.isEnabled());
    }
    // Knobs of the other two sections must not react to the drive switch.
    EXPECT_FALSE ((bool) panel.compress.slider.getProperties()["inactive"]);
    EXPECT_FALSE ((bool) panel.below.slider.getProperties()["inactive"]);

    setValue (p, "master.comp.on", 0.0f);
    setValue (p, "master.bass.on", 0.0f);
    pumpMessages (20);
    panel.tick();
    EXPECT_TRUE ((bool) panel.compress.slider.getProperties()["inactive"]);
    EXPECT_TRUE ((bool) panel.below.slider.getProperties()["inactive"]);
}

TEST (MasterPanel, CompressorReadoutHoldsPeaksAndDecaysATenthPerTick)
{
    LumvarAudioProcessor p;
    MasterPanel panel (p);
    p.master.gainReduction = -6.0f;
    panel.tick();
    EXPECT_FLOAT_EQ (panel.shownCompressorChange(), -6.0f);
    // A deeper reduction shows at once, but the way back is gradual: each tick keeps nine tenths,
    // so -6 becomes -5.4 and then -4.86.
    p.master.gainReduction = 0.0f;
    panel.tick();
    EXPECT_NEAR (panel.shownCompressorChange(), -5.4f, 1.0e-5f);
    panel.tick();
    EXPECT_NEAR (panel.shownCompressorChange(), -4.86f, 1.0e-5f);
}

TEST (MasterPanel, LockFollowsTheMasterLockAndShowsWithThePointer)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    MasterPanel panel (p);
    DesktopHost host (panel, 960, 72);

    // The panel is 72 pixels high, so y = 200 puts the pointer outside it.
    host.move ({ 400.0f, 200.0f });
    panel.tick();
    EXPECT_FALSE (panel.lock.isVisible());
    EXPECT_FALSE (panel.match.isVisible());

    p.masterLocked = true;   // as a restored state would set it
    // The flag is set behind the panel's back; the tick carries it over to the button and its
    // visibility.
    panel.tick();
    EXPECT_TRUE (panel.lock.getToggleState());
    EXPECT_TRUE (panel.lock.isVisible()) << "a lock that is on stays shown";

    p.masterLocked = false;
    panel.tick();
    EXPECT_FALSE (panel.lock.isVisible());

    host.move ({ 300.0f, 30.0f });
    panel.tick();
    EXPECT_TRUE (panel.lock.isVisible());
    EXPECT_TRUE (panel.match.isVisible());

    // The opposite direction: a click on the button has to reach the processor's flag.
    host.click (host.centreOf (panel.lock));
    EXPECT_TRUE (p.masterLocked.load());
    host.screenshot ("master-panel");
}
