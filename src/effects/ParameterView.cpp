#include "effects/ParameterView.h"

#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
ParameterView::ParameterView (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows)
{
    entries.reserve (rows.size());
    for (const auto& row : rows)
    {
        Entry e;
        e.value = engine.valuePointer (prefix + row.id);
        e.fallback = row.defaultValue;
        if (row.kind == params::Row::Kind::choice)
        {
            const auto& list = row.choiceList != nullptr ? row.choiceList() : row.choices;
            e.lastChoice = juce::jmax (0, list.size() - 1);
        }
        entries.push_back (e);
    }
}

int ParameterView::Entry::choiceIndex() const noexcept
{
    const float v = read();
    if (! std::isfinite (v))
        return 0;
    return juce::jlimit (0, lastChoice, (int) std::lround (v));
}
} // namespace lumvar
