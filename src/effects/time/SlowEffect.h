#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Restarts at the live input on every loop of the beat grid and plays slower than real time. */
class SlowEffect
{
public:
    struct LoopLength
    {
        const char* name;
        double beats;
    };

    // Stored by index in saved states.
    static constexpr LoopLength slowLengths[] = {
        { "1/4", 1.0 }, { "1/2", 2.0 }, { "1 bar", 4.0 }, { "2 bars", 8.0 }, { "4 bars", 16.0 },
    };

    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& lengthChoices();
};
} // namespace lumvar
