#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"

#include <array>
#include <vector>

namespace lumvar::ui
{
/** The throb's gain over the last few cycles, ending at the phase it publishes; custom shapes keep their corners. */
class ThrobIcon : public AnimatedIcon
{
public:
    ThrobIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The stored rate, or 2 cycles per second while the effect publishes none. */
    float shownRate() const noexcept;
    /** The gain at a phase, with the shape and step-mode fades applied. */
    float gainAt (double phase) const noexcept;
    /** Plot fractions to sample for the curve ending at phase e: the even grid plus the custom shape's corners. */
    void samplePositions (double e, float cycles, std::vector<float>& out) const;
    float phase() const noexcept { return lastPhase; }

private:
    juce::Path curvePath (juce::Rectangle<float> b, float offset, float cycles);
    int pointCount() const noexcept;
    void readCustomTable() noexcept;

    LiveParam depth, width;
    const std::atomic<float>* shapeRaw;
    const std::atomic<float>* stepMode;
    const std::atomic<float>* pointsChoice;
    std::array<const std::atomic<float>*, 256> points {};
    std::array<float, 256> table {};
    ChoiceFade shape, step;
    const std::atomic<float>* phaseSource;
    float lastPhase;
    const std::atomic<float>* rateSource;
    float rate;
    std::vector<float> positions;
};

/** The response of the swirl's phaser style, moving with the sweep it publishes. */
class SwirlIcon : public AnimatedIcon
{
public:
    SwirlIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The centre the picture shows: the knob's, moved by the published sweep while it is live. */
    float shownCentreHz() const noexcept;
    /** Height fraction of a level: 0 dB mid-height, +18 dB at 0.14, cut at -23.4 dB. */
    static float levelY (float db) noexcept;

private:
    LiveParam frequency, resonance;
    const std::atomic<float>* styleRaw;
    ChoiceFade style;
    WatchedValue sweep;
};

/** Two rotors seen from above, drum and horn, at the angles the effect publishes, blurred while they turn fast. */
class RotaryIcon : public AnimatedIcon
{
public:
    RotaryIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The angle a rotor sweeps in one frame of blur at a speed in turns per second; no blur below 0.35. */
    static float blurSweep (float turnsPerSecond) noexcept;
    bool live() const noexcept { return hornAngle.live(); }

private:
    void drawRotor (juce::Graphics&, juce::Rectangle<float> b, float cx, float cy, float rf, float angle,
                    float speed, juce::Colour k, bool twoArms) const;

    LiveParam balance;
    WatchedValue hornAngle, drumAngle, hornSpeed, drumSpeed;
};
} // namespace lumvar::ui
