#pragma once

#include "processor/ParameterHelpers.h"

#include <cstddef>

namespace lumvar::echoparams
{
using ChoiceList = const juce::StringArray& (*) ();
using TextFunction = juce::String (*) (float value, int maximumStringLength);

/** One parameter of an effect's table; its display name is the effect's word, a blank and name. */
struct Row
{
    enum class Kind { number, choice, toggle };

    Kind kind = Kind::number;
    const char* id = "";
    const char* name = "";
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    float defaultValue = 0.0f; // a choice's index, 1 or 0 for a switch
    ChoiceList choices = nullptr;
    TextFunction toText = nullptr; // none: the framework's own number text
};

constexpr Row number (const char* id, const char* name, float start, float end, float interval, float skew,
                      float defaultValue, TextFunction toText = nullptr)
{
    return { Row::Kind::number, id, name, start, end, interval, skew, defaultValue, nullptr, toText };
}

/** A normalised 0..1 control that the sound maps to its own units. */
constexpr Row knob (const char* id, const char* name, float defaultValue, TextFunction toText)
{
    return number (id, name, 0.0f, 1.0f, 0.001f, 1.0f, defaultValue, toText);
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

/** The program's 14 note divisions, in their stored order. */
const juce::StringArray& noteDivisionChoices();
} // namespace lumvar::echoparams
