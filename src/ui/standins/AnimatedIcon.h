#pragma once

#include "core/EffectTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The animated picture of one effect type in one slot. */
class AnimatedIcon
{
public:
    virtual ~AnimatedIcon() = default;
    /** Advances the picture; true when it changed and needs a repaint. */
    virtual bool tick (float secondsSinceLastTick) = 0;
    virtual void paint (juce::Graphics&, juce::Rectangle<float> area, juce::Colour colour) = 0;
};

/** The picture of a type, or nothing when the type has none. */
std::unique_ptr<AnimatedIcon> makeIcon (int type, int slot, juce::AudioProcessorValueTreeState& effects,
                                        ModulationEngine&);
} // namespace lumvar::ui
