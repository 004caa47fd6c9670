#pragma once

#include "core/ParameterHelpers.h"

#include <span>

namespace lumvar::params
{
using ChoiceList = const juce::StringArray& (*) ();
using RangeFactory = juce::NormalisableRange<float> (*) ();
/** A value's text in its own units; cut to the host's length as the framework's own texts are. */
using ValueText = juce::String (*) (float value);
/** A value's text that is handed the host's length itself. */
using LengthText = juce::String (*) (float value, int maximumStringLength);
using TextValue = float (*) (const juce::String& text);

/** One parameter of an effect's table. Its display name is the effect's word, a blank and the label
    (the word alone when the label is empty), or the label alone where the rows are added without a word. */
struct Row
{
    enum class Kind { number, choice, toggle };

    Kind kind = Kind::number;
    juce::String id, label;
    juce::NormalisableRange<float> range { 0.0f, 1.0f };
    float defaultValue = 0.0f;   // a choice's index; 1 or 0 for a switch
    juce::String unit;
    ToText toText;               // none: the framework's own number text
    FromText fromText;
    juce::StringArray choices;
    ChoiceList choiceList = nullptr;   // read when the row is added, in place of choices

    Row withText (LengthText) const;
    Row withUnit (juce::String) const;
};

Row number (juce::String id, juce::String label, float start, float end, float interval, float skew,
            float defaultValue, LengthText toText = nullptr, TextValue fromText = nullptr);
Row number (juce::String id, juce::String label, float start, float end, float interval, float skew,
            float defaultValue, ValueText text);
Row number (juce::String id, juce::String label, juce::NormalisableRange<float> range, float defaultValue);
Row linear (juce::String id, juce::String label, float start, float end, float interval,
            float defaultValue, const char* unit = "", ValueText text = nullptr);
Row linear (juce::String id, juce::String label, float start, float end, float interval,
            float defaultValue, ValueText text);
/** The value at mid-travel is centre. */
Row centred (juce::String id, juce::String label, float start, float end, float interval, float centre,
             float defaultValue, const char* unit = "", ValueText text = nullptr);
/** Skewed outward from the middle of the range on both sides. */
Row symmetric (juce::String id, juce::String label, float start, float end, float interval, float skew,
               float defaultValue);
Row custom (juce::String id, juce::String label, RangeFactory range, float defaultValue);
/** A normalised 0..1 control that the sound maps to its own units. */
Row knob (juce::String id, juce::String label, float defaultValue, LengthText toText);
Row choice (juce::String id, juce::String label, juce::StringArray choices, int defaultIndex);
Row choice (juce::String id, juce::String label, ChoiceList choices, int defaultIndex);
Row toggle (juce::String id, juce::String label, bool on);

/** The framework's form of a value text; empty for none. */
ToText textFunction (ValueText);

/** Adds a row as prefix + id. */
void addRow (Layout&, const juce::String& prefix, const juce::String& word, const Row&);
/** Adds the rows in order. */
void addRows (Layout&, const juce::String& prefix, const juce::String& word, std::span<const Row> rows);
/** Adds rows whose labels are their whole display names. */
void addRows (Layout&, const juce::String& prefix, std::span<const Row> rows);

/** The 14 note-division names in their stored order: division choices hold the table index. */
const juce::StringArray& noteDivisionChoices();

// Number texts: a count of 0 decimals gives the framework's general form (up to six significant digits).
inline juce::String decimals (double value, int count) { return juce::String (value, count); }
/** Rounded to a whole number with halves to even, as every whole-number text is. */
inline juce::String whole (double value) { return juce::String (juce::roundToInt (value)); }

inline float unit01 (float v) { return juce::jlimit (0.0f, 1.0f, v); }
} // namespace lumvar::params
