#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Replaces beat-grid slices of the input with recently recorded ones, forwards or backwards. */
class ShuffleEffect
{
public:
    struct LoopLength
    {
        const char* name;
        double beats;
    };

    // Stored by index in saved states.
    static constexpr LoopLength shuffleLengths[] = { { "1/2 bar", 2.0 }, { "1 bar", 4.0 }, { "2 bars", 8.0 } };

    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& lengthChoices();
};
} // namespace lumvar
