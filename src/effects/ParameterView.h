#pragma once

#include "core/ParameterRows.h"

#include <atomic>
#include <span>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/** An effect's read-only view of its own modulated parameters, built once from its row table.

    Rows are addressed by an enum declared in the table's order. A parameter the engine has no target for reads
    as its row's default, so an effect keeps no second list of defaults. Reads are lock-free and allocation-free. */
class ParameterView
{
public:
    ParameterView (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows);

    /** The live value in the parameter's own units (a choice's index, 1 or 0 for a switch). */
    template <typename Id> float value (Id id) const noexcept { return entries[index (id)].read(); }
    /** A choice: rounded to the nearest index and clamped to its list. */
    template <typename Id> int choice (Id id) const noexcept { return entries[index (id)].choiceIndex(); }
    /** A switch: on above one half. */
    template <typename Id> bool on (Id id) const noexcept { return entries[index (id)].read() > 0.5f; }
    /** The row's default, for state that must start where a fresh instance would. */
    template <typename Id> float defaultValue (Id id) const noexcept { return entries[index (id)].fallback; }

    int size() const noexcept { return (int) entries.size(); }

private:
    struct Entry
    {
        const std::atomic<float>* value = nullptr;
        float fallback = 0.0f;
        int lastChoice = 0;   // 0 for rows that are not choices

        float read() const noexcept { return value != nullptr ? value->load (std::memory_order_relaxed) : fallback; }
        int choiceIndex() const noexcept;
    };

    template <typename Id> size_t index (Id id) const noexcept
    {
        jassert ((size_t) id < entries.size());
        return (size_t) id;
    }

    std::vector<Entry> entries;
};
} // namespace lumvar
