#pragma once

#include "ui/look/ShowingWatcher.h"
#include "ui/modulation/ModRing.h"
#include "ui/panel/ModBadges.h"
#include "ui/touch/LongPress.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace lumvar
{
class Lfo;
class ModulationEngine;
} // namespace lumvar

namespace lumvar::ui
{
/** The small picture of an LFO shape in the given area: the wave itself, the square as two levels, the
    sample-and-hold as four fixed steps; an unknown shape is a flat line. */
juce::Path shapePath (int shape, juce::Rectangle<float> area);

/** The editor of one LFO: shape, Sync, Rate (or the note division while synced), Depth and Phase, each knob
    with its ring and badges, over a live picture of the LFO's recent output. A right press on Sync or a knob
    opens that parameter's route menu, so an LFO's own settings can be modulated too. Turning Sync on or off
    converts between rate and division within the click's undo step. */
class LFOPanel : public juce::Component, public touch::LongPressTarget
{
public:
    /** The shape chooser, drawing the chosen wave instead of naming it. */
    class ShapeBox : public juce::ComboBox
    {
    public:
        void paintOverChildren (juce::Graphics&) override;
    };

    /** A toggle that leaves right presses to the panel and never toggles on the release of a long press. */
    class SyncButton : public juce::TextButton
    {
    public:
        SyncButton();
        void mouseDown (const juce::MouseEvent&) override;
        void mouseUp (const juce::MouseEvent&) override;

        /** Runs before a release that may toggle the button. */
        std::function<void()> onBeforeToggle;
        /** Called with the new state when a click of the user's toggled it; never for other changes. */
        std::function<void (bool)> onToggled;
    };

    /** The LFO's output over the last few cycles, fading out to the left, with the current point at the
        right end. Reads what the audio thread publishes; a missing target draws a full-depth sine. */
    class WaveView : public juce::Component
    {
    public:
        WaveView (const Lfo& display, ModulationEngine& engine, const juce::String& prefix);

        void paint (juce::Graphics&) override;

        /** The picture's path points for the size and clock given, the current point last. */
        std::vector<juce::Point<float>> wavePoints (float width, float height, double nowSeconds);
        /** Whether what would be drawn now differs from what was drawn last. */
        bool changedSincePaint();

    private:
        struct Frame
        {
            float phase = 0.0f, rate = 0.0f, depth = 0.0f, offset = 0.0f;
            int shape = 0, cycle = 0;
            bool operator== (const Frame&) const = default;
        };
        Frame frameAt (double nowSeconds);
        float valueAt (const Frame& f, float q) const;

        const Lfo* lfoDisplay;
        const std::atomic<float>* shapeValue = nullptr;
        const std::atomic<float>* depthValue = nullptr;
        const std::atomic<float>* phaseValue = nullptr;
        float lastPhase = -1.0f;
        double lastPhaseSeconds = 0.0;
        Frame painted;
        bool hasPainted = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WaveView)
    };

    struct Knob
    {
        juce::String paramId;
        juce::Slider slider;
        juce::Label caption;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;
        std::unique_ptr<ModRing> ring;
        std::unique_ptr<ModBadges> badges;
    };

    LFOPanel (juce::AudioProcessorValueTreeState& state, ModulationEngine& engine, int lfo);
    ~LFOPanel() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void longPress (const juce::MouseEvent& e) override { mouseDown (e); }

    /** One frame: repaints the wave while shown and swaps Rate and division when Sync changed. */
    void refresh();
    /** Carries the rate over to the nearest division when Sync goes on, and the division back to a rate when
        it goes off, without an undo step of its own. */
    void convertRateOnSyncChange (bool syncOn);

    /** The parameter a right press on this control opens the route menu of; empty for other components. */
    juce::String routeTargetOf (const juce::Component* pressed) const;

    const juce::String& getTitle() const noexcept { return title; }
    ShapeBox& getShapeBox() noexcept { return *shapeBox; }
    SyncButton& getSyncButton() noexcept { return *syncButton; }
    WaveView& getWaveView() noexcept { return *waveView; }
    Knob& getKnob (int i) noexcept { return knobs[(size_t) i]; }
    juce::Slider& getDivisionKnob() noexcept { return divisionKnob; }
    bool isVBlankAttached() const noexcept { return vblank != nullptr; }

private:
    void setUpKnobLook (juce::Slider&);
    void setUpDivisionKnob();
    void syncClicked (bool syncOn);
    void updateFrameClock();
    juce::UndoManager* undo() const noexcept { return state.undoManager; }

    juce::AudioProcessorValueTreeState& state;
    ModulationEngine& engine;
    juce::String prefix;
    juce::String title;
    const std::atomic<float>* syncValue = nullptr;
    juce::RangedAudioParameter* rateParameter = nullptr;
    juce::RangedAudioParameter* divisionParameter = nullptr;
    std::unique_ptr<ShapeBox> shapeBox;
    std::unique_ptr<SyncButton> syncButton;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> shapeAttachment;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> syncAttachment;
    std::unique_ptr<WaveView> waveView;
    std::array<Knob, 3> knobs;
    juce::Slider divisionKnob;
    std::unique_ptr<juce::ParameterAttachment> divisionAttachment;
    bool synced = false;
    // Frames are taken only while the panel is on screen; coming back on screen catches up at once.
    ShowingWatcher showing { *this, [this] { updateFrameClock(); } };
    std::unique_ptr<juce::VBlankAttachment> vblank;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LFOPanel)
};
} // namespace lumvar::ui
