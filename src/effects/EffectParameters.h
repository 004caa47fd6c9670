#pragma once

#include "core/ParameterHelpers.h"

#include <array>

namespace lumvar
{
/** The order in which a slot's types add their parameters; stored states follow it, so it never changes. */
const std::array<int, pid::numEffectTypes>& effectParameterOrder();

/** Adds the parameters of one effect type under prefix; an empty slot or unknown type adds nothing. */
void addEffectParameters (params::Layout&, int type, const juce::String& prefix);
} // namespace lumvar
