#pragma once

#include "effects/Effect.h"
#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"

#include <memory>
#include <span>

namespace lumvar
{
class ModulationEngine;

enum class EffectFamily { core, character, echo, time, spectral, classic };

/** What an effect's constructor may be handed; each class takes what its row passes on. */
struct EffectContext
{
    ModulationEngine& engine;
    const juce::String& prefix;
    const TempoProvider& tempo;
    SidechainInput* sidechain = nullptr;
};

using AddParameters = void (*) (params::Layout&, const juce::String& prefix);
using CreateEffect = std::unique_ptr<Effect> (*) (const EffectContext&);

/** One effect type: the one place that registers it. A row without create has parameters but no sound yet. */
struct EffectDescriptor
{
    EffectType type = pid::none;
    EffectFamily family = EffectFamily::core;
    AddParameters addParameters = nullptr;
    CreateEffect create = nullptr;
};

/** The row of a type 1..87, or null. */
const EffectDescriptor* findEffectDescriptor (int type) noexcept;

// Each family's rows, in its own source.
std::span<const EffectDescriptor> coreEffects();
std::span<const EffectDescriptor> characterEffects();
std::span<const EffectDescriptor> echoEffects();
std::span<const EffectDescriptor> timeEffects();
std::span<const EffectDescriptor> spectralEffects();
std::span<const EffectDescriptor> classicEffects();

// Row builders: the class is constructed from (engine, prefix), then the arguments its row names.
template <typename E, auto... extra>
std::unique_ptr<Effect> make (const EffectContext& c) { return std::make_unique<E> (c.engine, c.prefix, extra...); }

template <typename E, auto... extra>
std::unique_ptr<Effect> makeWithTempo (const EffectContext& c)
{
    return std::make_unique<E> (c.engine, c.prefix, c.tempo, extra...);
}

template <typename E>
std::unique_ptr<Effect> makeWithTempoAndSidechain (const EffectContext& c)
{
    return std::make_unique<E> (c.engine, c.prefix, c.tempo, c.sidechain);
}

/** For a class that adds its parameters by mode or band. */
template <typename E, auto mode>
void addWithMode (params::Layout& layout, const juce::String& prefix) { E::addParameters (layout, prefix, mode); }
} // namespace lumvar
