#pragma once

#include "processor/ParameterHelpers.h"

#include <span>

namespace lumvar::classic
{
using ChoiceList = const juce::StringArray& (*)();
using RangeFactory = juce::NormalisableRange<float> (*)();

/** One parameter of an effect's table. Its display name is the effect's word, a blank and the label
    (the word alone when the label is empty). */
struct Row
{
    enum class Kind { skewed, centred, symmetric, custom, toggle, choice };

    Kind kind;
    const char* id;
    const char* label;
    float start = 0.0f, end = 1.0f, interval = 0.0f;
    float shape = 1.0f;          // the skew, or for a centred range the value at mid-travel
    float defaultValue = 0.0f;   // a choice's index, a toggle's 0 or 1
    ChoiceList choices = nullptr;
    RangeFactory range = nullptr;
};

constexpr Row number (const char* id, const char* label, float start, float end, float interval, float skew,
                      float defaultValue)
{
    return { Row::Kind::skewed, id, label, start, end, interval, skew, defaultValue };
}

constexpr Row centred (const char* id, const char* label, float start, float end, float interval, float centre,
                       float defaultValue)
{
    return { Row::Kind::centred, id, label, start, end, interval, centre, defaultValue };
}

/** Skewed outward from the middle of the range on both sides. */
constexpr Row symmetric (const char* id, const char* label, float start, float end, float interval, float skew,
                         float defaultValue)
{
    return { Row::Kind::symmetric, id, label, start, end, interval, skew, defaultValue };
}

constexpr Row custom (const char* id, const char* label, RangeFactory range, float defaultValue)
{
    return { Row::Kind::custom, id, label, 0.0f, 1.0f, 0.0f, 1.0f, defaultValue, nullptr, range };
}

constexpr Row toggle (const char* id, const char* label, bool on)
{
    return { Row::Kind::toggle, id, label, 0.0f, 1.0f, 1.0f, 1.0f, on ? 1.0f : 0.0f };
}

constexpr Row choice (const char* id, const char* label, ChoiceList choices, int defaultIndex)
{
    return { Row::Kind::choice, id, label, 0.0f, 0.0f, 0.0f, 1.0f, (float) defaultIndex, choices };
}

void addRows (params::Layout&, const juce::String& prefix, const juce::String& word, std::span<const Row>);

/** The names of the 14 note divisions, in table order. */
const juce::StringArray& noteDivisionChoices();
} // namespace lumvar::classic
