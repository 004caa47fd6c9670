#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** The two modes, in type order: tremolo (type 20), auto-pan (21). */
enum class TremoloMode { tremolo, autoPan };

/** Any mode but tremolo adds the auto-pan's parameters. */
class Tremolo
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix, TremoloMode mode);
};
} // namespace lumvar
