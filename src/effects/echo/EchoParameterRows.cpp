/*
 * Turns table rows into parameters of the layout, with the slot's prefix before the id and the
 * effect's word before the display name.
 */
#include "effects/echo/EchoParameterRows.h"

namespace lumvar::echoparams
{
void addRow (params::Layout& layout, const juce::String& prefix, const juce::String& word, const Row& row)
{
    const auto id = prefix + row.id;
    const auto name = word + " " + row.name;

    switch (row.kind)
    {
        case Row::Kind::number:
        {
            params::ToText toText;
            if (row.toText != nullptr)
                toText = row.toText;
            params::addFloat (layout, id, name, params::range (row.start, row.end, row.interval, row.skew),
                              row.defaultValue, {}, std::move (toText));
            break;
        }
        case Row::Kind::choice:
            jassert (row.choices != nullptr);
            // The default is a choice's index held as a float, so the cast gives it back.
            params::addChoice (layout, id, name, row.choices(), (int) row.defaultValue);
            break;
        case Row::Kind::toggle:
            // The row holds 1 or 0 for a switch; the midpoint tells them apart.
            params::addSwitch (layout, id, name, row.defaultValue > 0.5f);
            break;
    }
}

const juce::StringArray& noteDivisionChoices()
{
    // Built on the first call and kept, so the returned reference stays valid.
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& d : noteDivisions)
            s.add (d.name);
        return s;
    }();
    return names;
}
} // namespace lumvar::echoparams
