#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** The twelve drive-stage modes followed by the distortion effect's six own voicings. */
const juce::StringArray& distortionModeNames();

/** The master drive engine in a slot, with six own voicings, cuts, tone and a focus band. */
class DistortionEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);
};
} // namespace lumvar
