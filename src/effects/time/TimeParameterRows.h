#pragma once

#include "processor/ParameterHelpers.h"

#include <cstddef>

namespace lumvar::timeparams
{
using ChoiceList = const juce::StringArray& (*) ();
using TextFunction = juce::String (*) (float value, int maximumStringLength);

/** One parameter of an effect's table; the display name is the effect's word, a blank and name. */
struct Row
{
    enum class Kind { skewed, centred, choice, toggle };

    Kind kind = Kind::skewed;
    const char* id = "";
    const char* name = "";
    float start = 0.0f, end = 1.0f, interval = 0.0f;
    float shape = 1.0f;        // the skew, or for a centred row the value at mid-travel
    float defaultValue = 0.0f; // a choice's index, 1 or 0 for a switch
    const char* label = "";
    ChoiceList choices = nullptr;
    TextFunction toText = nullptr;

    constexpr Row withText (TextFunction f) const
    {
        auto r = *this;
        r.toText = f;
        return r;
    }

    constexpr Row withLabel (const char* l) const
    {
        auto r = *this;
        r.label = l;
        return r;
    }
};

constexpr Row skewed (const char* id, const char* name, float start, float end, float interval, float skew,
                      float defaultValue)
{
    return { Row::Kind::skewed, id, name, start, end, interval, skew, defaultValue };
}

constexpr Row centred (const char* id, const char* name, float start, float end, float interval, float centre,
                       float defaultValue)
{
    return { Row::Kind::centred, id, name, start, end, interval, centre, defaultValue };
}

constexpr Row choice (const char* id, const char* name, ChoiceList choices, int defaultIndex)
{
    Row r { Row::Kind::choice, id, name };
    r.defaultValue = (float) defaultIndex;
    r.choices = choices;
    return r;
}

constexpr Row toggle (const char* id, const char* name, bool on)
{
    Row r { Row::Kind::toggle, id, name };
    r.defaultValue = on ? 1.0f : 0.0f;
    return r;
}

void addRow (params::Layout&, const juce::String& prefix, const juce::String& word, const Row&);

template <std::size_t N>
void addRows (params::Layout& layout, const juce::String& prefix, const juce::String& word, const Row (&rows)[N])
{
    for (const auto& row : rows)
        addRow (layout, prefix, word, row);
}

/** The 14 note-division names in their stored order, for the tempo-synced division choices. */
const juce::StringArray& divisionChoices();
} // namespace lumvar::timeparams
