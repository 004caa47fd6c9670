#pragma once

#include "core/TempoProvider.h"
#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"

#include <array>

namespace lumvar::ui
{
/** The tremolo's gain over the last few cycles, ending at the phase the effect publishes. */
class TremoloIcon : public AnimatedIcon
{
public:
    static constexpr int curvePoints = 97;

    TremoloIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Oscillator cycles per second: the synced division at the tempo, or the free rate. */
    float cyclesPerSecond() const noexcept;
    /** The smoothed gain over the shown cycles, ending at phase p (the right end is the present). */
    void gainCurve (float* values, float p) const noexcept;
    /** Height fraction of a gain: 1 at 0.14, 0 at 0.86. */
    static float gainY (float gain) noexcept { return (1.0f - gain) * 0.72f + 0.14f; }
    float phase() const noexcept { return lastPhase; }
    const ChoiceFade& shapeFade() const noexcept { return shape; }

private:
    LiveParam depth, smooth, stereo, rate;
    const std::atomic<float>* sync;
    const std::atomic<float>* division;
    const std::atomic<float>* shapeRaw;
    const TempoProvider* tempo;
    ChoiceFade shape;
    const std::atomic<float>* indicator;
    float lastPhase;
};

/** The auto-pan's position on a stereo track, with a fading trail, in its Classic or Motion voicing. */
class AutoPanIcon : public AnimatedIcon
{
public:
    AutoPanIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    float cyclesPerSecond() const noexcept;
    /** The pan position -1..1 at an oscillator phase, in the current voicing. */
    float position (double phase) const noexcept;
    /** How fast the trail runs behind the dot, in cycles per second of the published phase. */
    float trailRate() const noexcept;
    float phase() const noexcept { return lastPhase; }

private:
    bool motion() const noexcept;
    float motionPanPosition (double phase) const noexcept;
    float classicPanPosition (double phase) const noexcept;

    LiveParam depth, smooth, rate;
    const std::atomic<float>* sync;
    const std::atomic<float>* division;
    const std::atomic<float>* shapeRaw;
    const std::atomic<float>* voicing;
    const std::atomic<float>* morph;
    const std::atomic<float>* offset;
    const std::atomic<float>* width;
    const std::atomic<float>* direction;
    const std::atomic<float>* steps;
    float fingerprint = 0.0f;
    const std::atomic<float>* pattern;
    std::array<const std::atomic<float>*, 16> points {};
    const TempoProvider* tempo;
    ChoiceFade shape;
    const std::atomic<float>* indicator;
    float lastPhase;
};
} // namespace lumvar::ui
