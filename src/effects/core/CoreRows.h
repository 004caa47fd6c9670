#pragma once

#include "processor/ParameterHelpers.h"

#include <span>

namespace lumvar::core
{
using ValueText = juce::String (*) (float value, int maximumStringLength);
using TextValue = float (*) (const juce::String& text);

/** One parameter of an effect's table: the identifier's own part and the whole display name. */
struct Row
{
    enum class Kind { number, choice, toggle };

    Kind kind = Kind::number;
    juce::String id, name;
    float start = 0.0f, end = 1.0f, interval = 0.0f, skew = 1.0f;
    float defaultValue = 0.0f;   // a choice's index; 1 or 0 for a switch
    juce::StringArray choices {};
    ValueText toText = nullptr;  // none: the framework's plain number
    TextValue fromText = nullptr;
};

Row number (juce::String id, juce::String name, float start, float end, float interval, float skew,
            float defaultValue, ValueText toText = nullptr, TextValue fromText = nullptr);
Row choice (juce::String id, juce::String name, juce::StringArray choices, int defaultIndex);
Row toggle (juce::String id, juce::String name, bool on);

/** Adds the rows in order, each under prefix + id. */
void addRows (params::Layout&, const juce::String& prefix, std::span<const Row> rows);
} // namespace lumvar::core
