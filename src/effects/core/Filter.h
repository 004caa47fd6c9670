#pragma once

#include "processor/ParameterHelpers.h"

namespace lumvar
{
/** One filter effect behind five models (clean, ladder, diode, Sallen-Key, 101), chosen at construction. */
class Filter
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
};
} // namespace lumvar
