#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Sends a MIDI control change whenever its channel, controller or value moves (type 34). */
class MidiCC
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
