#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Tape machine: wow, flutter, drive, hiss, tone and tape stop (type 19). */
class Tape
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
