#include "effects/classic/Delay.h"

#include "core/ParameterRows.h"

#include <array>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const juce::StringArray& modeChoices()
{
    static const juce::StringArray names { "Ping-pong", "Stereo", "Wide", "3/4", "2/3", "1/2", "1/3", "1/4" };
    return names;
}

constexpr float minTime = 1.0f, maxTime = 2000.0f, timeStep = 0.01f, timeSkew = 0.4f;

const Row rows[] = {
    //      id          label          start    end       step      skew      default
    number ("time",     "Time",        minTime, maxTime,  timeStep, timeSkew, 350.0f),
    toggle ("sync",     "Sync", false),
    number ("feedback", "Feedback",    0.0f,    0.95f,    0.001f,   1.0f,     0.35f),
    number ("lowpass",  "LPF",         200.0f,  20000.0f, 0.01f,    0.3f,     8000.0f),
    number ("tone",     "Tone",        0.0f,    1.0f,     0.001f,   1.0f,     0.5f),
    toggle ("toneOn",   "Tone On", false),
    choice ("mode",     "Stereo Mode", modeChoices, 1),
    toggle ("enabled",  "On", true),
};

// Note-division rows from shortest to longest: the table itself is ordered by kind, not by length.
constexpr std::array<int, numNoteDivisions> divisionDurationOrder { 0, 1, 2, 4, 3, 5, 7, 6, 8, 10, 9, 11, 12, 13 };

const juce::NormalisableRange<float>& timeRange()
{
    static const juce::NormalisableRange<float> r (minTime, maxTime, timeStep, timeSkew);
    return r;
}
} // namespace

void Delay::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Delay", rows);
}

// The time knob's travel is cut into 14 equal stretches, the shortest division at the left end.
int Delay::divisionForTime (float milliseconds)
{
    const auto position = timeRange().convertTo0to1 (juce::jlimit (minTime, maxTime, milliseconds));
    const auto k = juce::jlimit (0, numNoteDivisions - 1, (int) std::nearbyint (position * 13.0f));
    return divisionDurationOrder[(size_t) k];
}

float Delay::timeForDivision (int division)
{
    float position = 0.5f;
    for (size_t k = 0; k < divisionDurationOrder.size(); ++k)
        if (divisionDurationOrder[k] == division)
            position = (float) k / 13.0f;

    // Deliberately not snapped to the parameter's interval.
    return timeRange().convertFrom0to1 (position);
}
} // namespace lumvar
