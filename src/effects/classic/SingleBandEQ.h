#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** The three bands, in type order: low shelf (type 27), bell (28), high shelf (29). */
enum class SingleBandEQBand { lowShelf, bell, highShelf };

/** One equaliser band. */
class SingleBandEQ
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix, SingleBandEQBand band);
};
} // namespace lumvar
