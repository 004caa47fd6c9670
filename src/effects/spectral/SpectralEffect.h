#pragma once

#include "core/ParameterRows.h"

namespace lumvar
{
/** Base of the spectral effect types 35 to 48; for now it carries what their parameter sets share. */
class SpectralEffect
{
public:
    /** 20 Hz to 20 kHz in 0.01 Hz steps, with centre at the middle of the control. */
    static juce::NormalisableRange<float> centredFrequencyRange (float centre);
};
} // namespace lumvar
