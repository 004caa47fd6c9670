#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** The nine analog styles, "Digital" first; the throb's "style" and the swirl's "analog" choose from them. */
const juce::StringArray& analogStyleNames();

/** A rhythmic amplitude gate: a tempo-synced or free step clock plays a shape per step. */
class ThrobEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);

    static const juce::StringArray& shapeNames();
    static const juce::StringArray& rhythmNames();

    static constexpr int numCustomPoints = 256;
};
} // namespace lumvar
