#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"
#include "ui/icons/IconTrackers.h"

namespace lumvar::ui
{
/** The ensemble's three voices as waves stacked by the width, moving with the two LFO phases it publishes. */
class EnsembleIcon : public AnimatedIcon
{
public:
    EnsembleIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Height fraction of voice u (0..2) at a plot fraction fx. */
    float voiceY (int voice, float fx) const noexcept;

private:
    /** What every point of a frame's voices shares, worked out once per frame. */
    struct Voices
    {
        float depth, shimmer, width, mainSpan, shimmerSpan, mainPhase, shimmerPhase;
        float y (int voice, float fx) const noexcept;
    };
    Voices voices() const noexcept;

    LiveParam speed, depth, shimmer, width;
    WatchedValue mainPhase, shimmerPhase;
};

/** The doubler's two voices as waves offset by their detune and delay, turning while the slot has input. */
class DoublerIcon : public AnimatedIcon
{
public:
    DoublerIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The effect's detune of a voice in whole cents, upward or downward. */
    static int detuneCents (float detune, bool positive) noexcept;
    int voiceCents (int voice) const noexcept;
    float voicePhase (int voice) const noexcept { return phases[voice]; }
    /** Height fraction of voice k at a plot fraction fx. */
    float voiceY (int voice, float fx) const noexcept;

private:
    LiveParam detune, delay, mix;
    const std::atomic<float>* styleRaw;
    int styleIndex;
    LevelFollower follower;
    float phases[2] {};

    int currentStyle() const noexcept;
};
} // namespace lumvar::ui
