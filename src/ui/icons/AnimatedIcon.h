#pragma once

#include "core/EffectTypes.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The animated picture of one effect type in one slot. It only reads the slot's parameters, their modulation
    and what the effect publishes; message thread only. Owners tick it once per display frame with the seconds
    since the last frame (clamped to 0..0.1) and repaint when tick says so. */
class AnimatedIcon
{
public:
    virtual ~AnimatedIcon() = default;
    /** Advances smoothing, clocks and animation; true when the picture changed and needs a repaint. */
    virtual bool tick (float seconds) = 0;
    /** Draws into bounds in the owner's colour; the owner has set the clip. */
    virtual void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) = 0;
    /** Reseeds the picture's own random generators. */
    virtual void setSeed (juce::int64) {}

    const float smoothingMs = 90.0f;     // plain values
    const float morphMs = 160.0f;        // cross-fades between discrete states
    const float modSmoothingMs = 25.0f;  // modulation offsets and levels
};

/** How far past its bounds a picture may draw at the chain strip's size (strokes, dots and their edge smoothing):
    the strip repaints a moving picture's tile only this far around it and clips the picture there. */
inline constexpr float tilePictureReach = 4.0f;

using IconFactory = std::function<std::unique_ptr<AnimatedIcon> (int slot, juce::AudioProcessorValueTreeState& effects,
                                                                  ModulationEngine& engine)>;

/** One factory per effect type 0..87, filled from the registration table on first use; entry 0 stays empty. */
std::array<IconFactory, pid::numEffectTypes + 1>& iconFactories();

/** Replaces the factory of a type 0..87; any other type is ignored. Always true. */
bool registerIcon (EffectType type, IconFactory&& factory);

/** The picture of a type in a slot; null for a type outside 1..87 or one without a picture. The slot is passed
    on unchecked: outside 0..8 the picture finds no records and draws its fallbacks. */
std::unique_ptr<AnimatedIcon> makeIcon (int type, int slot, juce::AudioProcessorValueTreeState& effects,
                                        ModulationEngine& engine);

/** The usual factory: constructs T with (slot, effects, engine). */
template <typename T>
IconFactory iconFactoryFor()
{
    return [] (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine) -> std::unique_ptr<AnimatedIcon>
    { return std::make_unique<T> (slot, effects, engine); };
}
} // namespace lumvar::ui
