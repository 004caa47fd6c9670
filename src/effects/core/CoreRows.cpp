/*
 * Turns tables of parameter descriptions into entries of a parameter layout. The number, choice
 * and toggle builders each fill only the fields their kind uses, and addRows walks the finished
 * rows in order, calling the helper that fits each kind. The kinds share one float default, which
 * addRows converts back.
 */
#include "effects/core/CoreRows.h"

namespace lumvar::core
{
Row number (juce::String id, juce::String name, float start, float end, float interval, float skew,
            float defaultValue, ValueText toText, TextValue fromText)
{
    // A new Row is already of kind number, so the kind is not set here.
    Row r;
    r.id = std::move (id);
    r.name = std::move (name);
    r.start = start;
    r.end = end;
    r.interval = interval;
    r.skew = skew;
    r.defaultValue = defaultValue;
    r.toText = toText;
    r.fromText = fromText;
    return r;
}

Row choice (juce::String id, juce::String name, juce::StringArray choices, int defaultIndex)
{
    Row r;
    r.kind = Row::Kind::choice;
    r.id = std::move (id);
    r.name = std::move (name);
    r.choices = std::move (choices);
    // Index 2 is held as 2.0f, and addRows casts it back to 2.
    r.defaultValue = (float) defaultIndex;
    return r;
}

Row toggle (juce::String id, juce::String name, bool on)
{
    Row r;
    r.kind = Row::Kind::toggle;
    r.id = std::move (id);
    r.name = std::move (name);
    r.defaultValue = on ? 1.0f : 0.0f;
    return r;
}

void addRows (params::Layout& layout, const juce::String& prefix, std::span<const Row> rows)
{
    for (const auto& row : rows)
    {
        // Joined with no separator, so the prefix must bring any it needs; the display name goes
        // in without the prefix.
        const auto id = prefix + row.id;
        switch (row.kind)
        {
            case Row::Kind::number:
            {
                params::ToText toText;
                params::FromText fromText;
                // With no function given, the converter goes on default-constructed instead of
                // being assigned a null pointer.
                if (row.toText != nullptr)
                    toText = row.toText;
                if (row.fromText != nullptr)
                    fromText = row.fromText;
                params::addFloat (layout, id, row.name, params::range (row.start, row.end, row.interval, row.skew),
                                  row.defaultValue, {}, std::move (toText), std::move (fromText));
                break;
            }
            case Row::Kind::choice:
                params::addChoice (layout, id, row.name, row.choices, (int) row.defaultValue);
                break;
            case Row::Kind::toggle:
                params::addSwitch (layout, id, row.name, row.defaultValue > 0.5f);
                break;
        }
    }
}
} // namespace lumvar::core
