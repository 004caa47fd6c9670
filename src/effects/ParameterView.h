#pragma once

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"

#include <array>
#include <atomic>
#include <functional>
#include <initializer_list>
#include <span>
#include <vector>

namespace lumvar
{
class ModulationEngine;
class DisplayHold;

/** Where a private effect instance reads each of its parameters: the value's address for a row's identifier. */
using ParameterLookup = std::function<std::atomic<float>* (const char* name)>;

/** An effect's read-only view of its own modulated parameters, built once from its row table.

    Rows are addressed by an enum declared in the table's order. A parameter the engine has no target for reads
    as its row's default, so an effect keeps no second list of defaults. Reads are lock-free and allocation-free. */
class ParameterView
{
public:
    ParameterView (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows);

    /** Over values that the owner keeps, asked for once per row in the table's order; no display, no stereo. */
    ParameterView (const ParameterLookup& lookup, std::span<const params::Row> rows);

    /** As above; the listed rows are also read per channel, spread by the slot's stereo setting. */
    template <typename Id>
    ParameterView (ModulationEngine& engine, const juce::String& prefix, std::span<const params::Row> rows,
                   std::initializer_list<Id> perChannel)
        : ParameterView (engine, prefix, rows)
    {
        for (auto id : perChannel)
            readPerChannel (engine, prefix, rows, index (id));
    }

    /** The live value in the parameter's own units (a choice's index, 1 or 0 for a switch). */
    template <typename Id> float value (Id id) const noexcept { return entries[index (id)].read(); }
    /** A choice: rounded to the nearest index and clamped to its list. */
    template <typename Id> int choice (Id id) const noexcept { return entries[index (id)].choiceIndex (false); }
    /** A choice whose modulated values count down to the step below: truncated toward zero, then clamped. */
    template <typename Id> int truncatedChoice (Id id) const noexcept { return entries[index (id)].choiceIndex (true); }
    /** A switch: on above one half. */
    template <typename Id> bool on (Id id) const noexcept { return entries[index (id)].read() > 0.5f; }
    /** The row's default, for state that must start where a fresh instance would. */
    template <typename Id> float defaultValue (Id id) const noexcept { return entries[index (id)].fallback; }

    /** Channel 0 or 1 of a row read per channel; the plain value for any other row. */
    template <typename Id> float channelValue (Id id, int channel) const noexcept
    {
        const auto& e = entries[index (id)];
        return e.stereo != nullptr ? (*e.stereo)[(size_t) channel].load (std::memory_order_relaxed) : e.read();
    }

    /** Shows a value the effect derived (such as a cutoff the envelope moved) in place of the parameter's own,
        until the engine has published the given number of passes. */
    template <typename Id> void holdDisplay (Id id, float shown, int passes) const noexcept
    {
        holdDisplayAt (index (id), shown, passes);
    }

    int size() const noexcept { return (int) entries.size(); }

private:
    struct Entry
    {
        const std::atomic<float>* value = nullptr;
        const std::array<std::atomic<float>, 2>* stereo = nullptr;
        std::atomic<float>* display = nullptr;
        DisplayHold* displayHold = nullptr;
        float fallback = 0.0f;
        int lastChoice = 0;   // 0 for rows that are not choices

        float read() const noexcept { return loadOr (value, fallback); }
        int choiceIndex (bool truncate) const noexcept;
    };

    template <typename Id> size_t index (Id id) const noexcept
    {
        jassert ((size_t) id < entries.size());
        return (size_t) id;
    }

    static Entry rowEntry (const params::Row& row);
    void readPerChannel (ModulationEngine&, const juce::String& prefix, std::span<const params::Row>, size_t row);

    void holdDisplayAt (size_t index, float shown, int passes) const noexcept;

    std::vector<Entry> entries;
};
} // namespace lumvar
