/*
 * Builds parameter descriptions as plain rows and turns lists of them into the framework's
 * parameters. The builder functions differ in what they put into the row's shared fields, above
 * all shape and defaultValue, and addRows reads those fields back according to kind, so the two
 * sides have to agree.
 */
#include "effects/character/ParameterTable.h"

namespace lumvar::character
{
ParameterRow linear (const char* id, const char* label, float start, float end, float interval,
                     float defaultValue, const char* unit, ValueText text)
{
    // A shape of 1 is no skew, which lets addRows treat linear and skewed rows alike.
    return { ParameterRow::Kind::linear, id, label, start, end, interval, 1.0f, defaultValue, unit, text };
}

ParameterRow linear (const char* id, const char* label, float start, float end, float interval,
                     float defaultValue, ValueText text)
{
    return linear (id, label, start, end, interval, defaultValue, "", text);
}

ParameterRow skewed (const char* id, const char* label, float start, float end, float interval, float skew,
                     float defaultValue, ValueText text)
{
    return { ParameterRow::Kind::skewed, id, label, start, end, interval, skew, defaultValue, "", text };
}

ParameterRow centred (const char* id, const char* label, float start, float end, float interval, float centre,
                      float defaultValue, const char* unit, ValueText text)
{
    // Here shape carries the value at mid-travel, not a skew; addRows hands it to centredRange for
    // this kind.
    return { ParameterRow::Kind::centred, id, label, start, end, interval, centre, defaultValue, unit, text };
}

ParameterRow choice (const char* id, const char* label, juce::StringArray choices, int defaultIndex)
{
    // The range fields keep their defaults, which addRows does not read for a choice. The index
    // travels as a float and is cast back there.
    ParameterRow row;
    row.kind = ParameterRow::Kind::choice;
    row.id = id;
    row.label = label;
    row.defaultValue = (float) defaultIndex;
    row.choices = std::move (choices);
    return row;
}

ParameterRow toggle (const char* id, const char* label, bool on)
{
    ParameterRow row;
    row.kind = ParameterRow::Kind::toggle;
    row.id = id;
    row.label = label;
    // addRows compares this with 0.5 to get the switch's state back.
    row.defaultValue = on ? 1.0f : 0.0f;
    return row;
}

params::ToText textFunction (ValueText text)
{
    // Without this test the lambda below would wrap a null pointer and call it when a text is
    // asked for.
    if (text == nullptr)
        return nullptr;

    // Same length handling as the framework's own default texts.
    return [text] (float value, int maximumStringLength)
    {
        auto s = text (value);
        // A maximum of 0 or less means no limit; a maximum of 4 cuts "12.5 dB" to "12.5".
        return maximumStringLength > 0 ? s.substring (0, maximumStringLength) : s;
    };
}

void addRows (params::Layout& layout, const juce::String& prefix, const juce::String& word,
              std::span<const ParameterRow> rows)
{
    for (const auto& row : rows)
    {
        // With the prefix "a_" and the id "mix" the parameter is "a_mix"; the id has to match what
        // readers of the parameter look up.
        const auto id = prefix + row.id;
        const auto name = word + " " + row.label;

        switch (row.kind)
        {
            case ParameterRow::Kind::linear:
            case ParameterRow::Kind::skewed:
                params::addFloat (layout, id, name, params::range (row.start, row.end, row.interval, row.shape),
                                  row.defaultValue, row.unit, textFunction (row.text));
                break;
            case ParameterRow::Kind::centred:
                params::addFloat (layout, id, name, params::centredRange (row.start, row.end, row.interval, row.shape),
                                  row.defaultValue, row.unit, textFunction (row.text));
                break;
            case ParameterRow::Kind::choice:
                params::addChoice (layout, id, name, row.choices, (int) row.defaultValue);
                break;
            case ParameterRow::Kind::toggle:
                params::addSwitch (layout, id, name, row.defaultValue > 0.5f);
                break;
        }
    }
}
} // namespace lumvar::character
