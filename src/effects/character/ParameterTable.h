#pragma once

#include "processor/ParameterHelpers.h"

#include <span>

namespace lumvar::character
{
/** Turns a parameter's value, in its own units, into the text the host and the editor show. */
using ValueText = juce::String (*) (float value);

/** One parameter of an effect; its display name is the effect's word, a blank and the label. */
struct ParameterRow
{
    enum class Kind { linear, skewed, centred, choice, toggle };

    Kind kind = Kind::linear;
    const char* id = "";
    const char* label = "";
    float start = 0.0f, end = 1.0f, interval = 1.0f;
    float shape = 1.0f;          // the skew, or the value at mid-travel of a centred range
    float defaultValue = 0.0f;   // a choice's index; 1 or 0 for a switch
    const char* unit = "";
    ValueText text = nullptr;
    juce::StringArray choices {};
};

ParameterRow linear (const char* id, const char* label, float start, float end, float interval,
                     float defaultValue, const char* unit = "", ValueText text = nullptr);
ParameterRow linear (const char* id, const char* label, float start, float end, float interval,
                     float defaultValue, ValueText text);
ParameterRow skewed (const char* id, const char* label, float start, float end, float interval, float skew,
                     float defaultValue, ValueText text = nullptr);
ParameterRow centred (const char* id, const char* label, float start, float end, float interval, float centre,
                      float defaultValue, const char* unit = "", ValueText text = nullptr);
ParameterRow choice (const char* id, const char* label, juce::StringArray choices, int defaultIndex);
ParameterRow toggle (const char* id, const char* label, bool on);

/** The framework's form of a value text; empty for none. */
params::ToText textFunction (ValueText);

/** Adds the rows in order, each as prefix + id. */
void addRows (params::Layout&, const juce::String& prefix, const juce::String& word,
              std::span<const ParameterRow> rows);

// Number texts: a count of 0 decimals gives the framework's general form (up to six significant digits).
inline juce::String decimals (double value, int count) { return juce::String (value, count); }
/** Rounded to a whole number with halves to even, as every whole-number text is. */
inline juce::String whole (double value) { return juce::String (juce::roundToInt (value)); }

inline float unit01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }
} // namespace lumvar::character
