/*
 * Turns a table of parameter rows into layout entries, picking switch, choice or float by each
 * row's kind.
 */
#include "effects/classic/ClassicRows.h"

namespace lumvar::classic
{
namespace
{
juce::NormalisableRange<float> rangeOf (const Row& row)
{
    switch (row.kind)
    {
        case Row::Kind::centred:   return params::centredRange (row.start, row.end, row.interval, row.shape);
        case Row::Kind::symmetric: return { row.start, row.end, row.interval, row.shape, true };
        // A custom row must carry its range function, as the pointer is called untested.
        case Row::Kind::custom:    return row.range();
        // addRows deals with toggles and choices itself, so just skewed rows get to the return
        // below.
        case Row::Kind::skewed:
        case Row::Kind::toggle:
        case Row::Kind::choice:    break;
    }
    return params::range (row.start, row.end, row.interval, row.shape);
}
} // namespace

void addRows (params::Layout& layout, const juce::String& prefix, const juce::String& word, std::span<const Row> rows)
{
    for (const auto& row : rows)
    {
        const juce::String label (row.label);
        // The row's id is appended directly, so any separator has to be part of the prefix.
        const auto id = prefix + row.id;
        const auto name = label.isEmpty() ? word : word + " " + label;

        if (row.kind == Row::Kind::toggle)
            params::addSwitch (layout, id, name, row.defaultValue > 0.5f);
        else if (row.kind == Row::Kind::choice)
            params::addChoice (layout, id, name, row.choices(), (int) row.defaultValue);
        else
            params::addFloat (layout, id, name, rangeOf (row), row.defaultValue);
    }
}

const juce::StringArray& noteDivisionChoices()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& division : noteDivisions)
            s.add (division.name);
        return s;
    }();
    return names;
}
} // namespace lumvar::classic
