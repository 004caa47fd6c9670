/*
 * Describes parameters as Row values and later turns them into real parameters in a layout. The
 * factories fill a Row with its id, label, range or choices, default and text functions; addRow
 * and addRows then join prefix and id, compose the visible name and pass each row to addNamed,
 * which picks the parameter class by kind. Rows hold no slot or prefix, so one table can be added
 * many times under different prefixes. Rows enter the layout in the order of the span.
 */
#include "core/ParameterRows.h"

#include "core/EffectTypes.h"

namespace lumvar::params
{
namespace
{
// Shared base of the numeric factories. Kind, unit and text functions keep Row's own defaults
// until the caller sets them.
Row floatRow (juce::String id, juce::String label, juce::NormalisableRange<float> range, float defaultValue)
{
    Row r;
    r.id = std::move (id);
    r.label = std::move (label);
    r.range = std::move (range);
    r.defaultValue = defaultValue;
    return r;
}

void addNamed (Layout& layout, const juce::String& prefix, const juce::String& name, const Row& row)
{
    const auto id = prefix + row.id;

    // Each kind reads only some of the fields: a choice ignores range and text functions, and a
    // toggle ignores the unit as well.
    switch (row.kind)
    {
        case Row::Kind::number:
            addFloat (layout, id, name, row.range, row.defaultValue, row.unit, row.toText, row.fromText);
            break;
        case Row::Kind::choice:
            // A list function wins over the stored choices and is called only now, when the
            // parameter is made. The default travels as a float in every kind of row, so here it
            // is cast back to an index.
            addChoice (layout, id, name, row.choiceList != nullptr ? row.choiceList() : row.choices,
                       (int) row.defaultValue, row.unit);
            break;
        case Row::Kind::toggle:
            addSwitch (layout, id, name, row.defaultValue > 0.5f);
            break;
    }
}
} // namespace

// Works on a copy, so the row it is called on stays as it was and calls can be chained. Null
// removes an earlier text function, which brings back JUCE's default text.
Row Row::withText (LengthText f) const
{
    auto r = *this;
    r.toText = f == nullptr ? ToText() : ToText (f);
    return r;
}

Row Row::withUnit (juce::String u) const
{
    auto r = *this;
    r.unit = std::move (u);
    return r;
}

Row number (juce::String id, juce::String label, float start, float end, float interval, float skew,
            float defaultValue, LengthText toText, TextValue fromText)
{
    // A LengthText receives the maximum length itself, so it is stored directly, without the
    // trimming that textFunction adds for a ValueText.
    auto r = floatRow (std::move (id), std::move (label), range (start, end, interval, skew), defaultValue)
                 .withText (toText);
    if (fromText != nullptr)
        r.fromText = fromText;
    return r;
}

Row number (juce::String id, juce::String label, float start, float end, float interval, float skew,
            float defaultValue, ValueText text)
{
    auto r = floatRow (std::move (id), std::move (label), range (start, end, interval, skew), defaultValue);
    r.toText = textFunction (text);
    return r;
}

Row number (juce::String id, juce::String label, juce::NormalisableRange<float> r, float defaultValue)
{
    return floatRow (std::move (id), std::move (label), std::move (r), defaultValue);
}

Row linear (juce::String id, juce::String label, float start, float end, float interval,
            float defaultValue, const char* unit, ValueText text)
{
    auto r = floatRow (std::move (id), std::move (label), range (start, end, interval), defaultValue);
    r.unit = unit;
    r.toText = textFunction (text);
    return r;
}

Row linear (juce::String id, juce::String label, float start, float end, float interval,
            float defaultValue, ValueText text)
{
    return linear (std::move (id), std::move (label), start, end, interval, defaultValue, "", text);
}

Row centred (juce::String id, juce::String label, float start, float end, float interval, float centre,
             float defaultValue, const char* unit, ValueText text)
{
    // The skew follows from the value wanted at mid-travel, so centre must lie strictly between
    // start and end.
    auto r = floatRow (std::move (id), std::move (label), centredRange (start, end, interval, centre), defaultValue);
    r.unit = unit;
    r.toText = textFunction (text);
    return r;
}

Row symmetric (juce::String id, juce::String label, float start, float end, float interval, float skew,
               float defaultValue)
{
    // The final true makes the skew work outwards from the middle in both directions. With -12 to
    // 12 and skew 0.5, position 0.5 gives 0, while position 0.75 is halfway to the top, and 0.5
    // squared is 0.25 of 12, so it gives 3.
    return floatRow (std::move (id), std::move (label), { start, end, interval, skew, true }, defaultValue);
}

Row custom (juce::String id, juce::String label, RangeFactory range, float defaultValue)
{
    // The factory runs at once and must not be null; the row keeps the resulting range, not the
    // function.
    return floatRow (std::move (id), std::move (label), range(), defaultValue);
}

Row knob (juce::String id, juce::String label, float defaultValue, LengthText toText)
{
    return number (std::move (id), std::move (label), 0.0f, 1.0f, 0.001f, 1.0f, defaultValue, toText);
}

Row choice (juce::String id, juce::String label, juce::StringArray choices, int defaultIndex)
{
    Row r;
    r.kind = Row::Kind::choice;
    r.id = std::move (id);
    r.label = std::move (label);
    // Kept as a float to share the field with the other kinds; small indices survive the round
    // trip exactly.
    r.defaultValue = (float) defaultIndex;
    r.choices = std::move (choices);
    return r;
}

Row choice (juce::String id, juce::String label, ChoiceList choices, int defaultIndex)
{
    jassert (choices != nullptr);
    // The stored list stays empty, because addNamed asks the function instead. That puts off
    // building the list until the row is added.
    auto r = choice (std::move (id), std::move (label), juce::StringArray(), defaultIndex);
    r.choiceList = choices;
    return r;
}

Row toggle (juce::String id, juce::String label, bool on)
{
    Row r;
    r.kind = Row::Kind::toggle;
    r.id = std::move (id);
    r.label = std::move (label);
    // addNamed reads this back with a threshold of 0.5.
    r.defaultValue = on ? 1.0f : 0.0f;
    return r;
}

ToText textFunction (ValueText text)
{
    // An empty result tells addFloat to leave the default text in place.
    if (text == nullptr)
        return nullptr;

    // Same length handling as the framework's own default texts.
    return [text] (float value, int maximumStringLength)
    {
        // A limit of 0 or less means no limit. With a limit of 4, "-12.0 dB" becomes "-12.".
        auto s = text (value);
        return maximumStringLength > 0 ? s.substring (0, maximumStringLength) : s;
    };
}

// Word "Filter" with label "Freq" is named "Filter Freq"; with an empty label the name is the word
// alone, with no trailing blank.
void addRow (Layout& layout, const juce::String& prefix, const juce::String& word, const Row& row)
{
    // An empty word still leads with its blank: the band whose mode is unknown shows " Freq".
    addNamed (layout, prefix, row.label.isEmpty() ? word : word + " " + row.label, row);
}

void addRows (Layout& layout, const juce::String& prefix, const juce::String& word, std::span<const Row> rows)
{
    for (const auto& row : rows)
        addRow (layout, prefix, word, row);
}

// For rows whose label is already the full name: it is used as it stands, with no word or blank in
// front.
void addRows (Layout& layout, const juce::String& prefix, std::span<const Row> rows)
{
    for (const auto& row : rows)
        addNamed (layout, prefix, row.label, row);
}

const juce::StringArray& noteDivisionChoices()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. The names keep the table's order, so a choice index can go straight to divisionBeats.
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& d : noteDivisions)
            s.add (d.name);
        return s;
    }();
    return names;
}
} // namespace lumvar::params
