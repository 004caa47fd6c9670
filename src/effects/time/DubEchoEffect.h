#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Tape-style stereo echo with a saturating loop, wow, ping-pong, freeze and ducking. */
class DubEchoEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
