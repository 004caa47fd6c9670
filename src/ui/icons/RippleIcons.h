/*
 * Declares ring pictures that share one animation and differ in the parameters that shape it. The
 * base class owns the onsets and the drawing, and asks the derived class for decay, delay, size
 * and inner ring through virtual calls. In each tick updateParams comes first, so those answers
 * reflect the smoothed values.
 */
#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** Each input onset drops a ring on a slanted surface that grows to the room's size and fades over the decay. */
class RippleIcon : public AnimatedIcon
{
public:
    ~RippleIcon() override = default;

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    virtual float decaySeconds() = 0;
    // Seconds between an onset and the appearance of its ring.
    virtual float preDelaySeconds() { return 0.0f; }
    // A fraction from 0 to 1; paint scales the final radius by it.
    virtual float ringSize() = 0;
    // Opacity of the raised second ring relative to the outer one; at 0.01 or less it is not
    // drawn.
    virtual float innerRingLevel() { return 0.0f; }

    /** How long a ring lives: the decay, never shorter than 0.45 s. */
    float ringLife() { return std::max (decaySeconds(), 0.45f); }

protected:
    RippleIcon (int slot, ModulationEngine& engine);

    // Smooths the derived class's parameters by one step and returns true while any of them moved,
    // which keeps the picture redrawing.
    virtual bool updateParams (float paramAlpha, float modAlpha) = 0;

    OnsetTracker onsets;
};

class ReflectIcon final : public RippleIcon
{
public:
    ReflectIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    float decaySeconds() override;
    float ringSize() override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam size;
};

class ReverbIcon final : public RippleIcon
{
public:
    ReverbIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    float decaySeconds() override;
    float preDelaySeconds() override;
    float ringSize() override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam size, decay, preDelay, rt60;
};

class ShimmerIcon final : public RippleIcon
{
public:
    ShimmerIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    float decaySeconds() override;
    float ringSize() override;
    float innerRingLevel() override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam size, decay, shimmer;
};
} // namespace lumvar::ui
