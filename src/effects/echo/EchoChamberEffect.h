#pragma once

#include "core/EffectTypes.h"
#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Multi-tap stereo echo with rhythm patterns, a voiced feedback loop and style presets. */
class EchoChamberEffect
{
public:
    /** The "mode" choice: how the echoes are arranged. */
    enum Mode : int
    {
        single = 0,
        dual,
        pingPong,
        rhythm
    };

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** Rows of the "division" and "division2" choices: the 14 note divisions, then the five short extras. */
    static constexpr int numDivisionRows = 19;
    /** The row of a stored division index, clamped into 0..18. */
    static const NoteDivision& divisionRow (int index) noexcept;

    static juce::String percentText (float value, int maximumStringLength);
    static juce::String decibelText (float value, int maximumStringLength);
    static juce::String frequencyText (float hz);

    /** The stereo width of a "width" knob position: 0 at 0, 1 at 0.75, 1.74 at 1. */
    static float widthAmount (float knob) noexcept;
    /** The mid and high bands' gain map: -40 dB at 0, 0 dB at 0.5, +18 dB at 1. */
    static float plainGainDb (float knob) noexcept;
    /** The low band's gain map: plainGainDb with a dead zone at -40 dB below 0.3. */
    static float bandGainDb (float knob) noexcept;
};

/** The short divisions behind the standard ones; stored indexes 14..18 select them. */
constexpr int numEchoExtraDivisions = 5;
extern const NoteDivision echoExtraDivisions[numEchoExtraDivisions];

/** The ids, without prefix, of the 38 echo-chamber parameters a style sets; the order of a remembered style block. */
const juce::StringArray& advancedParameterIds();
} // namespace lumvar
