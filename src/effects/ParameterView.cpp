/*
 * Binds each row of an effect's parameter table to an address once, at construction, so that later
 * reads only load atomics by index. Entries follow the row order, because callers use their enum
 * values as indices. A row without a bound address keeps a null pointer and reads as its default.
 */
#include "effects/ParameterView.h"

#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
ParameterView::Entry ParameterView::rowEntry (const params::Row& row)
{
    Entry e;
    e.fallback = row.defaultValue;
    if (row.kind == params::Row::Kind::choice)
    {
        const auto& list = row.choiceList != nullptr ? row.choiceList() : row.choices;
        e.lastChoice = juce::jmax (0, list.size() - 1);
    }
    return e;
}

ParameterView::ParameterView (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows)
{
    entries.reserve (rows.size());
    for (const auto& row : rows)
    {
        Entry e = rowEntry (row);
        // The value and both display pointers are set together, so checking one display pointer
        // later is enough.
        if (auto* target = engine.findTarget (prefix + row.id))
        {
            e.value = &target->value;
            e.display = &target->display;
            e.displayHold = &target->displayHold;
        }
        entries.push_back (e);
    }
}

ParameterView::ParameterView (const ParameterLookup& lookup, std::span<const params::Row> rows)
{
    entries.reserve (rows.size());
    for (const auto& row : rows)
    {
        Entry e = rowEntry (row);
        e.value = lookup (row.id.toRawUTF8());
        entries.push_back (e);
    }
}

void ParameterView::readPerChannel (ModulationEngine& engine, const juce::String& prefix,
                                    std::span<const params::Row> rows, size_t row)
{
    jassert (row < rows.size());
    // Asking for the pair is what makes the engine compute it, so only the rows named here cost the extra work.
    entries[row].stereo = engine.stereoValues (prefix + rows[row].id);
}

int ParameterView::Entry::choiceIndex (bool truncate) const noexcept
{
    const float v = read();
    // NaN and infinity have no meaningful index, so they select the first choice.
    if (! std::isfinite (v))
        return 0;
    if (truncate)
        return (int) juce::jlimit (0.0f, (float) lastChoice, v);
    // With three choices, 1.7 gives 2 here but 1 when truncated, and 2.7 rounds to 3 and is
    // clamped to 2.
    return juce::jlimit (0, lastChoice, (int) std::lround (v));
}

void ParameterView::holdDisplayAt (size_t i, float shown, int passes) const noexcept
{
    const auto& e = entries[i];
    if (e.display == nullptr)
        return;
    e.display->store (shown, std::memory_order_relaxed);
    e.displayHold->store (passes, std::memory_order_relaxed);
}
} // namespace lumvar
