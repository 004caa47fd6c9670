/*
 * Binds the parameters of one slot envelope to boxes, sliders and buttons, with a curve editor
 * owned alongside them. Parameter ids are a fixed prefix plus a short name, so one class can serve
 * different slots and envelopes. JUCE attachments carry changes both ways between a control and
 * its parameter, while a timer poll, governed by whether the page is showing, runs beside them.
 * The rate box goes through pickRate and two plain parameter attachments instead.
 */
#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/envelope/CurveEditor.h"
#include "ui/envelope/DetectorControls.h"
#include "ui/look/GlyphButton.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The page of one slot envelope: two rows of the controls of its mode over its curve editor. */
class SlotEnvelopePanel : public juce::Component,
                          private FrameTimer
{
public:
    SlotEnvelopePanel (juce::AudioProcessorValueTreeState& state, ModulationEngine&, int slot, int envelope);
    ~SlotEnvelopePanel() override;

    void setAccent (juce::Colour);
    juce::Colour getAccent() const { return accent; }

    void paint (juce::Graphics&) override;
    void resized() override;

    void updateForMode();
    int followLaw() const;
    bool isFreeRate() const;
    void refreshRateBox();
    void showShapesMenu();
    void showFilterPanel();
    /** The Shapes menu's result, as its callback carries it out. */
    void handleShapesResult (int result);
    /** What picking a rate item does: ids below 1 are ignored; 1000 is Free run. */
    void pickRate (int id);

    /** The time text of the bar sliders: seconds from 1000 ms, one decimal below 10, else whole. */
    static juce::String timeText (double ms, bool withUnit);

    /** Whether the 125 ms poll runs; it stops while the page is not on screen. */
    bool isPolling() const noexcept { return isTimerRunning(); }

    // pickRate reads this id as Free run, so no item for an ordinary rate may use it.
    static constexpr int freeRunItem = 1000;
    static constexpr int randomiseItem = 1000;

    const int slot, envelope;

    juce::AudioProcessorValueTreeState& state;
    const juce::String prefix;
    const juce::String title;
    juce::Label titleLabel;
    juce::ComboBox modeBox, rateBox, gridBox;
    juce::TextButton snapButton { "Snap" };
    juce::Label shuffleLabel;
    GlyphButton pencilButton { "Pencil", GlyphButton::pencil };
    juce::ComboBox lawBox;
    std::unique_ptr<PolaritySwitch> polaritySwitch;
    juce::ComboBox scaleBox;
    juce::Slider shuffleSlider, freeRateSlider, attackSlider, releaseSlider, gainSlider, thresholdSlider, smoothSlider,
        followThresholdSlider;
    std::array<juce::Slider, 4> adsrSliders;
    GlyphButton shapesButton { "Shapes", GlyphButton::shapes };
    GlyphButton filterButton { "Follower filter", GlyphButton::followerFilter };
    std::unique_ptr<CurveEditor> curveEditor;
    // Starts at -1, which no choice index can equal, since those count from 0.
    int shownMode = -1;
    int shownLaw = -1;
    bool rateIsFree = false;

private:
    using ComboAttachment = juce::AudioProcessorValueTreeState::ComboBoxAttachment;
    using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;
    using ButtonAttachment = juce::AudioProcessorValueTreeState::ButtonAttachment;

    void timerCallback() override;
    void updateTimer();
    // A JUCE SliderAttachment installs the parameter's own text conversion when it is made, so
    // text functions set on a slider before bindSlider would be replaced.
    void formatTexts();
    juce::RangedAudioParameter* param (const juce::String& id) const { return state.getParameter (prefix + id); }
    float value (const juce::String& id, float fallback) const;
    void fillFromChoice (juce::ComboBox& box, const juce::String& id);
    // Fill the box first: a ComboBoxAttachment selects the current item as it is constructed, and
    // an empty box has nothing to select.
    std::unique_ptr<ComboAttachment> bindCombo (juce::ComboBox& box, const juce::String& id);
    std::unique_ptr<SliderAttachment> bindSlider (juce::Slider& s, const juce::String& id);

    // Declared after the controls so that the attachments are destroyed first; each removes its
    // listener from its control, which must still exist then.
    std::unique_ptr<ComboAttachment> modeAttachment, gridAttachment, scaleAttachment, lawAttachment;
    std::unique_ptr<ButtonAttachment> snapAttachment;
    std::unique_ptr<SliderAttachment> shuffleAttachment, freeRateAttachment, attackAttachment, releaseAttachment,
        gainAttachment, thresholdAttachment, smoothAttachment, followThresholdAttachment;
    std::array<std::unique_ptr<SliderAttachment>, 4> adsrAttachments;
    std::unique_ptr<juce::ParameterAttachment> rateAttachment, freeRunAttachment;
    int rateIndex = 10;
    bool freeRunOn = false;
    juce::Colour accent { 0xff5aa9ff };
    // Stays the last member: it is built after, and destroyed before, everything its callback may
    // reach through this.
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SlotEnvelopePanel)
};
} // namespace lumvar::ui
