#pragma once

#include "core/TempoProvider.h"
#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"

namespace lumvar::ui
{
/** The chorus's delay-time wave, scrolling with the LFO phase the effect publishes. */
class ChorusIcon : public AnimatedIcon
{
public:
    ChorusIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** LFO periods across the picture for the current rate, sync and tempo. */
    float cyclesAcross() const noexcept;
    /** Height fraction of the delay at LFO angle t for depth d. */
    static float delayY (float t, float depth) noexcept;
    float phase() const noexcept { return lastPhase; }

private:
    LiveParam depth, stereo, rate;
    const std::atomic<float>* sync;
    const std::atomic<float>* division;
    const TempoProvider* tempo;
    const std::atomic<float>* indicator;
    float lastPhase;
};

/** The flanger's comb response for the delay its published LFO phase gives. */
class FlangerIcon : public AnimatedIcon
{
public:
    FlangerIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    static float peakDb (float feedback) noexcept;
    static float troughDb (float feedback) noexcept;
    /** The response at f for delay ms and feedback, kept to the shape of 0.8 above it. */
    static float responseDb (float hz, float delayMs, float feedback) noexcept;
    /** 0 where the comb's teeth are far enough apart to draw, 1 where they are too dense. */
    static float combDensity (float hz, float delayMs) noexcept;
    /** Height fraction of a level. */
    static float levelY (float db) noexcept;
    float phase() const noexcept { return lastPhase; }

private:
    /** The response across the plot, blended toward the top line where the teeth are too dense (when asked for)
        and plain; the plain one only up to the first point past endFx. */
    void curves (juce::Path* blended, juce::Path& plain, juce::Rectangle<float> b, float delayMs, float feedback,
                 float endFx) const;
    void drawChannel (juce::Graphics&, juce::Rectangle<float> b, float phase, juce::Colour c, float width,
                      bool main) const;

    LiveParam depth, feedback, stereo;
    const std::atomic<float>* indicator;
    float lastPhase;
};

/** The phaser's all-pass cascade response at the sweep its published phase gives. */
class PhaserIcon : public AnimatedIcon
{
public:
    PhaserIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    static float responseDb (float hz, float centreHz, int stages, float feedback, bool notch) noexcept;
    /** Height fraction at f for the sweep centre, blending the stage and notch fades. */
    float curveY (float hz, float centreHz) const noexcept;
    const ChoiceFade& stageFade() const noexcept { return stages; }
    const ChoiceFade& notchFade() const noexcept { return notches; }
    float phase() const noexcept { return lastPhase; }

private:
    LiveParam depth, feedback, stereo, center;
    const std::atomic<float>* stagesRaw;
    const std::atomic<float>* notchRaw;
    ChoiceFade stages, notches;
    const std::atomic<float>* indicator;
    float lastPhase;

    int stageIndex() const noexcept;
    int notchOn() const noexcept;
};
} // namespace lumvar::ui
