#pragma once

#include "effects/Effect.h"
#include "core/EffectTypes.h"
#include "core/TempoProvider.h"

#include <functional>
#include <memory>

namespace lumvar
{
class ModulationEngine;

/** A new effect of the type, or none for an empty slot or a number outside 1..87. Message thread only. */
std::unique_ptr<Effect> createEffect (EffectType type, const juce::String& prefix, ModulationEngine& engine,
                                      const TempoProvider& tempo, SidechainInput* sidechain);

/** Lets tests place effects of their own; while set it is asked first and a non-empty result wins. */
using EffectFactoryOverride = std::function<std::unique_ptr<Effect> (int type, const juce::String& prefix,
                                                                     ModulationEngine&, const TempoProvider&)>;
void setEffectFactoryOverride (EffectFactoryOverride);
} // namespace lumvar
