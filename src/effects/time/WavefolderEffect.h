#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Oversampled triangle or sine wavefolder with bias and output gain. */
class WavefolderEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& shapeChoices();
};
} // namespace lumvar
