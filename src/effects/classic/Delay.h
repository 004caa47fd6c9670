#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Stereo feedback delay with free or tempo-synced time (type 8). */
class Delay
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The note-division row that a "time" value selects while sync is on. */
    static int divisionForTime (float milliseconds);
    /** The "time" value that selects the division: its inverse. Rows outside 0..13 give mid-travel. */
    static float timeForDivision (int division);
};

inline int divisionForTime (float milliseconds) { return Delay::divisionForTime (milliseconds); }
inline float timeForDivision (int division) { return Delay::timeForDivision (division); }
} // namespace lumvar
