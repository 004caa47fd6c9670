#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** A thin arc round a rotary knob from the knob's own setting to where modulation has moved its parameter now.
    Draws nothing while the two agree; clicks pass through to the knob beneath. Given the knob's own bounds. */
class ModRing : public juce::Component, private FrameTimer
{
public:
    ModRing (juce::AudioProcessorValueTreeState& tree, ModulationEngine&, const juce::String& paramId);
    ~ModRing() override;

    void paint (juce::Graphics&) override;

    /** The arc's colour for upward offsets; set it and repaint. */
    juce::Colour colour { 0xff5aa9ff };

    /** Where the knob's own setting and its modulated value lie, both normalised; false when nothing is shown
        for this parameter (no such parameter, an empty range or no modulation target). */
    bool positions (float& own, float& modulated) const noexcept;
    /** Modulated minus own, normalised; 0 when nothing is shown. */
    float offset() const noexcept;

    /** Radius of the knob a ring of this size surrounds; the arc runs 3.5 px outside it. */
    static float knobRadius (int width, int height) noexcept;
    /** The colour a downward offset is drawn in. */
    static juce::Colour darkened (juce::Colour) noexcept;

private:
    void timerCallback() override;
    void updateTimer();

    juce::AudioProcessorValueTreeState& state;
    ModulationEngine& engine;
    juce::String paramId;
    float lastOffset = 0.0f;
    // Parameters and targets are fixed once the processor is built, so both are found once, not on every tick.
    juce::RangedAudioParameter* parameter = nullptr;
    const std::atomic<float>* display = nullptr;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModRing)
};
} // namespace lumvar::ui
