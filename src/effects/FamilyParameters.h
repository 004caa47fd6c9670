#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
// Each family adds the parameters of the types it owns and reports whether the type was its own.
bool addCoreEffectParameters (params::Layout&, int type, const juce::String& prefix);
bool addCharacterEffectParameters (params::Layout&, int type, const juce::String& prefix);
bool addEchoEffectParameters (params::Layout&, int type, const juce::String& prefix);
bool addTimeEffectParameters (params::Layout&, int type, const juce::String& prefix);
bool addSpectralEffectParameters (params::Layout&, int type, const juce::String& prefix);
bool addClassicEffectParameters (params::Layout&, int type, const juce::String& prefix);
} // namespace lumvar
