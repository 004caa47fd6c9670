#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** A note envelope before (faint) and after (bold) the attack and sustain gains; the after trace flashes on loud
    input. */
class TransientIcon final : public AnimatedIcon
{
public:
    TransientIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    float flash = 0.0f;

private:
    LiveParam attack, sustain;
    LevelFollower level;
};

/** One sine cycle driven into saturation (faint) and the squashed, crunched and darkened result (bold). */
class PummelIcon final : public AnimatedIcon
{
public:
    PummelIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Trace values of point i (0..64), in units of the guides' level: before and after the effect. */
    float beforeAt (int i) const noexcept;
    float afterAt (int i) const noexcept;

    float signalDb = -12.0f;

private:
    struct Drive
    {
        float a, f, u, v;
    };
    Drive drive() const noexcept;

    LiveParam crush, crunch, darkness;
    LevelFollower level;
};

/** One sine cycle at the measured peak (faint) and its soft-clipped version (bold), between guides at the ceiling. */
class ClipperIcon final : public AnimatedIcon
{
public:
    ClipperIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    float ceilingGain() const noexcept;

    float peak = 1.0f;

private:
    LiveParam input, ceiling, softness;
    LevelFollower level;
};
} // namespace lumvar::ui
