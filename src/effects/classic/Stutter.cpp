#include "effects/classic/Stutter.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The 14 note divisions, then the stutter's own shorter rows.
const juce::StringArray& sliceChoices()
{
    static const juce::StringArray names = []
    {
        auto s = noteDivisionChoices();
        s.addArray ({ "1/64", "1/64T", "1/128", "1/128T", "1/256" });
        return s;
    }();
    return names;
}

const juce::StringArray& everyChoices()
{
    static const juce::StringArray names = []
    {
        juce::StringArray s { "Off" };
        s.addArray (sliceChoices());
        return s;
    }();
    return names;
}

// 5 Hz to 1600 Hz in equal ratios across the travel, with no step.
juce::NormalisableRange<float> freqRange()
{
    return { 5.0f, 1600.0f,
             [] (float, float, float p) { return 5.0f * std::pow (320.0f, p); },
             [] (float, float, float v) { return std::log (v / 5.0f) / std::log (320.0f); },
             [] (float start, float end, float v) { return juce::jlimit (start, end, v); } };
}

const Row rows[] = {
    //      id          label           start   end    step    skew  default
    toggle ("repeat",   "Repeat", false),
    choice ("division", "Slice",        sliceChoices, 2),
    number ("gate",     "Gate",         0.05f,  1.0f,  0.001f, 1.0f, 1.0f),
    number ("fade",     "Fade",         0.0f,   1.0f,  0.001f, 1.0f, 0.0f),
    number ("pitch",    "Pitch/Repeat", -12.0f, 12.0f, 0.01f,  1.0f, 0.0f),
    toggle ("reverse",  "Reverse", false),
    toggle ("enabled",  "On", true),
    choice ("every",    "Every",        everyChoices, 0),
    toggle ("free",     "Free", false),
    custom ("freq",     "Freq",         freqRange, 90.0f),
};
} // namespace

void Stutter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Stutter", rows);
}
} // namespace lumvar
