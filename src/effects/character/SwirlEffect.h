#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** The 71 phaser voicings, in style index order. */
const juce::StringArray& swirlStyleNames();
const juce::StringArray& swirlShapeNames();
const juce::StringArray& swirlDivisionNames();

/** A phaser of many voicings with a synced or free sweep, a step source and an analog stage. */
class SwirlEffect
{
public:
    static void addParameters (params::Layout& layout, const juce::String& prefix);

    /** The swept frequency of a knob: 5 Hz to 20 kHz. */
    static float frequencyHz (float v);
    /** The sweep rate of a knob, held to 0.02 Hz .. 100 Hz. */
    static float rateHz (float v);

    static constexpr int numCustomPoints = 32;
};
} // namespace lumvar
