#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <memory>

namespace lumvar
{
/** An overload effect that reads values its owner keeps instead of a slot's targets: the editor's picture runs one
    to draw the curve the current settings give, without reaching the effect's kernels. */
std::unique_ptr<Effect> makeOverloadOver (const ParameterLookup& lookup);
} // namespace lumvar
