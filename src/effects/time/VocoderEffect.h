#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Channel vocoder whose carrier is its own oscillator bank and noise. */
class VocoderEffect
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);

    static const juce::StringArray& chordChoices();
    /** Each text is the decimal band count: the pictures parse it. */
    static const juce::StringArray& bandChoices();

    /** MIDI note name with sharps, note 60 reading "C3". */
    static juce::String noteName (float value, int maximumStringLength);
};
} // namespace lumvar
