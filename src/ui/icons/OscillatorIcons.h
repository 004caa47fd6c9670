#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"

namespace lumvar::ui
{
/** The ring modulator's carrier, lifted by the bias, scrolling while the effect runs. */
class RingModIcon : public AnimatedIcon
{
public:
    RingModIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Height fraction at plot fraction u of the carrier at frequency multiplier k. */
    float curveY (float u, float multiplier) const noexcept;
    float clockSeconds() const noexcept { return clock; }
    bool live() const noexcept { return heartbeat.live(); }

private:
    LiveParam freq, spread, bias;
    const std::atomic<float>* shapeRaw;
    ChoiceFade shape;
    WatchedValue heartbeat;
    float clock = 0.0f;
};

/** The frequency shifter's slanted stripes, rising or falling with the shift while the effect runs. */
class FreqShiftIcon : public AnimatedIcon
{
public:
    FreqShiftIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** How fast the stripes move for a shift in Hz, in picture heights per second. */
    static float stripeSpeed (float shiftHz) noexcept;
    float leftOffset() const noexcept { return leftPhase; }
    float rightOffset() const noexcept { return rightPhase; }

private:
    void drawStripes (juce::Graphics&, juce::Rectangle<float> b, float left, float right, float phase,
                      juce::Colour k) const;

    LiveParam shift, spread, feedback;
    WatchedValue heartbeat;
    float leftPhase = 0.0f, rightPhase = 0.0f;
};

/** A phase-modulated sine whose wobble follows depth and rate, scrolling while the effect runs. */
class FMIcon : public AnimatedIcon
{
public:
    FMIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The scroll speed in cycles per second for a modulator rate in Hz. */
    static float scrollSpeed (float rateHz) noexcept;
    float modulatorPhase() const noexcept { return phase; }

private:
    LiveParam rate, depth, spread;
    WatchedValue heartbeat;
    float phase = 0.0f;
};
} // namespace lumvar::ui
