#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** A stereo two-tap delay with six routings, tempo-synced or free times and a clock multiplier. */
class TwinTapEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);

    /** The six routings between the two taps, shared by every slot. */
    static const juce::StringArray& algorithmNames();

    /** A time knob in milliseconds: 0 at 0, 8000 at 1. */
    static float knobToMs (float v);
    /** The VCO amount of a knob, 0 to 1 along a fitted curve. */
    static float vcoCurve (float v);
    /** The low cut's corner: 0.1 Hz to 1000 Hz. */
    static float lowCutHz (float v);
    static juce::String frequencyText (float hz);
};
} // namespace lumvar
