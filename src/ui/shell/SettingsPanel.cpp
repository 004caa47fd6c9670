/*
 * Builds and lays out the settings controls and keeps them in step with the processor. Two combo
 * boxes are bound to their parameters by attachments, while the low-latency switch is wired by
 * hand: a click calls the processor, and a change message from it updates the switch. These ties
 * are cut in detachFromProcessor, which must run while the processor still exists; afterwards the
 * panel may stay open without touching it.
 */
#include "ui/shell/SettingsPanel.h"

#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/MenuHints.h"

namespace lumvar::ui
{
namespace
{
void setUpLabel (juce::Label& label, const juce::String& text, juce::uint32 colour, float height, bool bold,
                 juce::Justification justification)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (colour));
    label.setFont (uiFont (height, bold));
    label.setJustificationType (justification);
}

/** Fills the box with a choice parameter's items and binds it; a missing parameter leaves it empty and unbound. */
std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment>
    bindChoice (juce::AudioProcessorValueTreeState& state, const juce::String& id, juce::ComboBox& box)
{
    auto* parameter = state.getParameter (id);
    // The cast also yields null for a missing parameter. Item ids start at 1 because a ComboBox
    // keeps 0 for "nothing selected".
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (parameter))
        box.addItemList (choice->choices, 1);
    setMenuHints (box, mixLawHints());
    if (parameter == nullptr)
        return {};
    // Created after the items are in, since the attachment selects the parameter's current value
    // as it is constructed and needs an item to select.
    return std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, id, box);
}
} // namespace

juce::StringArray mixLawHints()
{
    return { "-6 dB: dry and wet each at half at 50%, smoothest for filters and sounds in phase with the dry",
             "-3 dB: equal power, for reverbs and delays",
             "0 dB: the dry stays at full level until 50%" };
}

SettingsPanel::SettingsPanel (LumvarAudioProcessor& p) : processor (&p)
{
    constexpr juce::uint32 accent = 0xff5aa9ff, secondary = 0xff7e8290;
    const auto left = juce::Justification::centredLeft, topLeft = juce::Justification::topLeft;
    setUpLabel (title, "Settings", accent, 14.0f, true, left);
    setUpLabel (latencyNote,
                "Spectral effects: about 11 ms of latency per slot instead of 43 ms, with coarser frequency detail. "
                "Saved with the session, not with presets.",
                secondary, 11.5f, false, topLeft);
    setUpLabel (mixLawLabel, "Mix Law", secondary, 13.0f, false, left);
    setUpLabel (mixLawNote,
                "How every slot's Mix crossfades: the dry and wet level at 50%. -6 dB for filters and other wet "
                "sounds in phase with the dry, -3 dB for reverbs and delays, 0 dB to keep the dry at full level up "
                "to 50%. Saved with presets.",
                secondary, 11.5f, false, topLeft);
    setUpLabel (masterLabel, "Master", secondary, 13.0f, false, left);
    for (auto* label : { &title, &latencyNote, &mixLawLabel, &mixLawNote, &masterLabel })
        addAndMakeVisible (*label);

    lowLatencySwitch.setToggleState (p.isLowLatency(), juce::dontSendNotification);
    lowLatencySwitch.onClick = [this]
    {
        // The check matters after a detach, when the switch can still be clicked until the
        // call-out is deleted.
        if (processor != nullptr)
            processor->setLowLatency (lowLatencySwitch.getToggleState());
    };
    addAndMakeVisible (lowLatencySwitch);

    mixLawAttachment = bindChoice (p.stateTree, ids::mixLaw, mixLawBox);
    masterAttachment = bindChoice (p.stateTree, ids::masterMixLaw, masterBox);
    masterBox.setTooltip ("The master Mix's crossfade");
    addAndMakeVisible (mixLawBox);
    addAndMakeVisible (masterBox);

    p.addChangeListener (this);
    // Setting the size calls resized, which does the first layout.
    setSize (panelWidth, panelHeight);
}

SettingsPanel::~SettingsPanel() { detachFromProcessor(); }

// May be called twice: MainMenu's destructor can call it early and the panel's own destructor
// calls it again, when the null pointer ends it at once. The attachments go here because
// destroying them unregisters them from parameters that the processor owns.
void SettingsPanel::detachFromProcessor()
{
    if (processor == nullptr)
        return;
    processor->removeChangeListener (this);
    mixLawAttachment.reset();
    masterAttachment.reset();
    processor = nullptr;
}

void SettingsPanel::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // No notification is sent, so a change reported by the processor does not run onClick and call
    // setLowLatency again.
    if (processor != nullptr)
        lowLatencySwitch.setToggleState (processor->isLowLatency(), juce::dontSendNotification);
}

void SettingsPanel::resized()
{
    // At 300 by 236 this leaves 280 by 220. The strips from the top use 140 and those from the
    // bottom 30, so mixLawNote gets the remaining 50.
    auto r = getLocalBounds().reduced (10, 8);
    // Each strip is limited to the height left, so a smaller panel gives short or empty strips,
    // not overlapping ones.
    auto take = [&r] (int h) { return r.removeFromTop (juce::jmin (h, r.getHeight())); };
    auto takeBottom = [&r] (int h) { return r.removeFromBottom (juce::jmin (h, r.getHeight())); };
    // The strip is a copy, so cutting it up leaves the caller's area alone. Of 280 pixels the
    // label takes 70 and the box 100; the rest stays empty.
    auto row = [] (juce::Rectangle<int> strip, juce::Label& label, juce::ComboBox& box)
    {
        label.setBounds (strip.removeFromLeft (juce::jmin (70, strip.getWidth())));
        box.setBounds (strip.removeFromLeft (juce::jmin (100, strip.getWidth())));
    };

    title.setBounds (take (20));
    take (6);
    lowLatencySwitch.setBounds (take (26));
    take (2);
    latencyNote.setBounds (take (48).withTrimmedLeft (4));
    take (8);
    row (take (26), mixLawLabel, mixLawBox);
    take (4);
    row (takeBottom (26), masterLabel, masterBox);
    takeBottom (4);
    // Must come last: the note takes whatever the top and bottom strips have left.
    mixLawNote.setBounds (r.withTrimmedLeft (4));
}
} // namespace lumvar::ui
