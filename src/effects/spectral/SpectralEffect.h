#pragma once

#include "processor/ParameterHelpers.h"

#include <span>

namespace lumvar
{
/** Base of the spectral effect types 35 to 48; for now it carries what their parameter sets share. */
class SpectralEffect
{
public:
    /** One float parameter of a spectral effect: the display name is the effect's word, a blank and label. */
    struct FloatRow
    {
        const char* id;
        const char* label;
        juce::NormalisableRange<float> range;
        float defaultValue;
    };

    /** 20 Hz to 20 kHz in 0.01 Hz steps, with centre at the middle of the control. */
    static juce::NormalisableRange<float> centredFrequencyRange (float centre);

    /** Adds a row as a float with the framework's default value text and no unit. */
    static void addFloat (params::Layout&, const juce::String& prefix, const juce::String& word, const FloatRow&);
    static void addFloats (params::Layout&, const juce::String& prefix, const juce::String& word,
                           std::span<const FloatRow> rows);

    /** The slot graph's switch for the effect, "<word> On", on by default. */
    static void addEnabled (params::Layout&, const juce::String& prefix, const juce::String& word);
};
} // namespace lumvar
