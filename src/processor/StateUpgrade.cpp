/*
 * Rewrites saved states from older formats in place. migrateState() builds one SavedParams index
 * over the tree and runs the steps of a ladder in order, choosing them by the saved version, then
 * hands the same index to the twin filter migration. The steps share that index, so they must add
 * and remove entries through it to keep it in line with the tree. Several steps also redirect
 * modulation routes and sequencer rows when the parameter they aim at moves or disappears.
 */
#include "processor/StateUpgrade.h"

#include "core/TextTokens.h"

#include "core/EffectTypes.h"
#include "effects/classic/Delay.h"
#include "modulation/SlotEnvelope.h"
#include "core/ParameterIds.h"
#include "processor/TwinFilterLegacy.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace lumvar
{
namespace stateUpgrade
{
namespace
{
// The free rate's index in the current numbering, which replaces the old index 8.
constexpr int freeRate = 36;

// Made once: an Identifier made from text looks the text up in the global string pool every time.
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");
const juce::Identifier modulationStateType ("ModulationState");

// What the old rate indices 0..7 meant; index 8 was the free rate.
constexpr double oldRateBars[] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
constexpr int oldGridSteps[] = { 1, 2, 4, 8, 16, 32, 64 };
// The current grid choices. Each old step count also appears here, so converting a grid changes
// only its index.
constexpr int gridSteps[] = { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64 };

// Empty for a missing entry and for NaN or infinity. An entry that exists without a value reads as
// 0, because an empty var converts to 0.
std::optional<float> finiteFloat (const juce::ValueTree& entry)
{
    if (! entry.isValid())
        return std::nullopt;
    const auto v = (double) entry[valueProperty];
    if (! std::isfinite (v))
        return std::nullopt;
    return (float) v;
}

juce::String idOf (const juce::ValueTree& child)
{
    if (const auto* id = child.getPropertyPointer (idProperty))
        return id->toString();
    return {};
}

/** Routes and sequencer rows aimed at `from` are aimed at `to`, or removed when `to` is empty. */
void retargetDestinations (SavedParams& state, const juce::String& from, const juce::String& to)
{
    // A missing child comes back as an invalid tree with no children, so a state without
    // modulation passes through the loops untouched.
    const auto modulation = state.tree().getChildWithName ("ModulationState");
    for (const auto* listName : { "Routes", "Sequencer" })
    {
        auto list = modulation.getChildWithName (listName);
        // Runs backwards so that removing a row does not shift the ones still to be visited.
        for (int i = list.getNumChildren(); --i >= 0;)
        {
            auto child = list.getChild (i);
            if (child["dest"].toString() != from)
                continue;

            if (to.isEmpty())
                list.removeChild (i, nullptr);
            else
                child.setProperty ("dest", to, nullptr);
        }
    }
}

juce::String upgradeCurveNodes (const juce::String& text)
{
    // Only the nodes a curve can hold are read back; the rest of an oversized list is not carried forward.
    juce::StringArray nodes;
    forEachToken (text, ';', SlotEnvelope::maxNodes, [&] (int, std::string_view token) {
        juce::StringArray fields;
        fields.addTokens (toString (token), ":", "");
        // The third field holds the bend and is rewritten with four decimals. Nodes with fewer
        // fields pass through as they are, and fields after the third are kept.
        if (fields.size() >= 3)
            fields.set (2, juce::String ((double) curveFromLegacyBend ((float) fields[2].getDoubleValue()), 4));
        nodes.add (fields.size() >= 3 ? fields.joinIntoString (":") : toString (token));
        return true;
    });
    return nodes.joinIntoString (";");
}

// The ladder compares with "below", so this limit lets a step run whatever version the state was
// saved with.
constexpr int alwaysRuns = std::numeric_limits<int>::max();
} // namespace

// Indexes the children by id in tree order. For each id it remembers the first child and counts
// how many share the id; children without an id are not indexed.
SavedParams::SavedParams (juce::ValueTree& tree) : state (tree)
{
    first.reserve ((size_t) state.getNumChildren());
    for (const auto& child : state)
        if (child.hasProperty (idProperty))
        {
            auto& entry = first[idOf (child)];
            if (entry.count++ == 0)
                entry.child = child;
        }
}

// The result is a handle to the entry in the tree, so setting a property on it changes the saved
// state. An unknown id gives an invalid tree.
juce::ValueTree SavedParams::find (const juce::String& id) const
{
    const auto found = first.find (id);
    return found != first.end() ? found->second.child : juce::ValueTree();
}

std::optional<float> SavedParams::finiteValue (const juce::String& id) const { return finiteFloat (find (id)); }

// The default stands in for a non-finite value as well as for a missing entry.
float SavedParams::value (const juce::String& id, float defaultValue) const
{
    return finiteValue (id).value_or (defaultValue);
}

// Changes the first entry with this id, or adds one if there is none; further duplicates keep
// their values.
void SavedParams::set (const juce::String& id, float value)
{
    auto entry = find (id);
    if (! entry.isValid())
    {
        entry = juce::ValueTree ("PARAM");
        // The id must be set before append(), which files the entry under it. The value can follow
        // later because both handles share one node.
        entry.setProperty ("id", id, nullptr);
        append (entry);
    }
    entry.setProperty (valueProperty, (double) value, nullptr);
}

void SavedParams::append (const juce::ValueTree& child)
{
    state.appendChild (child, nullptr);
    if (child.hasProperty (idProperty))
    {
        // New children go to the end, so an existing first entry stays first and only the count
        // rises.
        auto& entry = first[idOf (child)];
        if (entry.count++ == 0)
            entry.child = child;
    }
}

// Removes one entry only. If the id has duplicates, the next one takes its place and has() still
// finds it.
void SavedParams::remove (const juce::String& id)
{
    const auto entry = find (id);
    if (entry.isValid())
        remove (entry);
}

void SavedParams::remove (const juce::ValueTree& child)
{
    // A tree that is not a direct child of this state is ignored, so the counts cannot drop for
    // something that was never removed.
    if (child.getParent() != state)
        return;
    const auto id = idOf (child);
    state.removeChild (child, nullptr);

    const auto found = first.find (id);
    if (found == first.end() || ! child.hasProperty (idProperty))
        return;
    auto& entry = found->second;
    // The count tells whether the id is gone. Going from 2 to 1 keeps the index entry, and if the
    // remembered child was the one removed, the remaining duplicate replaces it.
    if (--entry.count == 0)
    {
        first.erase (found);
        return;
    }
    // Duplicates are rare: only then is the tree walked to find the next one.
    if (entry.child == child)
        for (const auto& other : state)
            if (other.hasProperty (idProperty) && idOf (other) == id)
            {
                entry.child = other;
                break;
            }
}

// Walks the children on each call, which suits single lookups; repeated ones are better served by
// SavedParams.
juce::ValueTree findParam (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child["id"].toString() == id)
            return child;
    return {};
}

float paramValue (const juce::ValueTree& state, const juce::String& id, float defaultValue)
{
    return finiteFloat (findParam (state, id)).value_or (defaultValue);
}

void setParamValue (juce::ValueTree& state, const juce::String& id, float value)
{
    // Builds a full index for this one change, so a series of changes should share a SavedParams
    // instead.
    SavedParams (state).set (id, value);
}

void removeParam (juce::ValueTree& state, const juce::String& id)
{
    // An id that is not found gives an invalid tree, and removing that does nothing.
    state.removeChild (findParam (state, id), nullptr);
}

// Converting a float outside int's range is undefined, so the value is clamped first: infinity
// gives 1000000000 and NaN gives 0. Halves go to the even neighbour in the default rounding mode,
// so 2.5 becomes 2 and 3.5 becomes 4.
int rounded (float value) noexcept
{
    if (std::isnan (value))
        return 0;
    return (int) juce::jlimit (-1.0e9f, 1.0e9f, std::nearbyint (value));
}

bool isFiniteValue (const juce::var& v)
{
    // The converted number is tested first. Text then gets a second look, because "nan" or "inf"
    // anywhere in it counts as non-finite whatever number it converts to.
    if (! std::isfinite ((double) v))
        return false;
    if (! v.isString())
        return true;
    // "nan" and "inf" both hold an n; plain numbers never do.
    const auto text = v.toString();
    // The search for a single letter settles ordinary numbers quickly; the two searches that
    // ignore case run only when an n is present.
    return ! text.containsAnyOf ("nN") || (! text.containsIgnoreCase ("nan") && ! text.containsIgnoreCase ("inf"));
}

// A "nan" or "inf" reaching a parameter would poison it and every later save; missing entries get their defaults
// instead. Every state is applied through this step first, so nothing after it needs to look again.
void dropNonFiniteValues (SavedParams& state)
{
    auto& tree = state.tree();
    // Collected first and removed afterwards, since removing children inside the loop would
    // disturb the iteration.
    std::vector<juce::ValueTree> unreadable;
    for (const auto& child : tree)
        if (const auto* value = child.getPropertyPointer (valueProperty);
            value != nullptr && ! isFiniteValue (*value) && ! child.hasType (modulationStateType))
            unreadable.push_back (child);
    for (const auto& child : unreadable)
        state.remove (child);
}

// Replaces each envelope's "bipolar" value with a "polarity" of 1 above 0.5 and 0 otherwise, so
// 0.7 gives 1 and 0.5 gives 0.
void bipolarToPolarity (SavedParams& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        for (const bool second : { false, true })
        {
            const auto prefix = slotEnvelopePrefix (slot, second);
            const auto bipolar = state.find (prefix + "bipolar");
            if (! bipolar.isValid())
                continue;

            const auto b = (double) bipolar["value"];
            // The old entry goes even if its value is unreadable; in that case an existing
            // "polarity" is left alone.
            state.remove (bipolar);
            if (! std::isfinite (b))
                continue;

            // A stray "polarity" would otherwise shadow the converted one and be saved back as a duplicate.
            while (state.has (prefix + "polarity"))
                state.remove (prefix + "polarity");

            juce::ValueTree polarity ("PARAM");
            polarity.setProperty ("id", prefix + "polarity", nullptr);
            polarity.setProperty ("value", (float) b > 0.5f ? 1 : 0, nullptr);
            state.append (polarity);
        }
    }
}

// Turns a saved note division into a delay time for delays that were synced. With sync off the
// saved time already holds the setting and stays.
void delayDivisionToTime (SavedParams& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto prefix = effectParamPrefix (slot, pid::delay);
        if (! state.has (prefix + "division"))
            continue;

        const auto division = state.finiteValue (prefix + "division");
        const bool synced = state.value (prefix + "sync", 0.0f) > 0.5f;
        if (synced && division.has_value())
            state.set (prefix + "time", Delay::timeForDivision (rounded (*division)));

        // Removed only after being read above, and in both cases, so the old id does not stay in
        // the state.
        state.remove (prefix + "division");
    }
}

void envelopeRateAndGrid (SavedParams& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        for (const bool second : { false, true })
        {
            const auto prefix = slotEnvelopePrefix (slot, second);

            if (const auto rate = state.finiteValue (prefix + "rate"))
            {
                // The clamp keeps a damaged value inside the table: 0 to 7 select a length in bars
                // and 8 is the free rate. Index 3 means 0.5 bars and becomes the nearest current
                // rate.
                const auto r = juce::jlimit (0, 8, rounded (*rate));
                state.find (prefix + "rate").setProperty ("value", r == 8 ? freeRate : SlotEnvelope::nearestRateIndex (oldRateBars[r]), nullptr);
            }

            if (const auto grid = state.finiteValue (prefix + "grid"))
            {
                const auto steps = oldGridSteps[juce::jlimit (0, 6, rounded (*grid))];
                // Finds the old step count's place in the new table. Old index 3 means 8 steps,
                // which now sits at index 5; old index 6 means 64 and becomes 10.
                const auto index = (int) (std::find (std::begin (gridSteps), std::end (gridSteps), steps) - std::begin (gridSteps));
                state.find (prefix + "grid").setProperty ("value", index, nullptr);
            }
        }
    }
}

// The bend conversion is not marked in the text, so running it twice would bend the curves again.
// The version limit in the ladder prevents that.
void envelopeCurvature (SavedParams& state)
{
    auto envelopes = state.tree().getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes");
    for (auto envelope : envelopes)
        envelope.setProperty ("nodes", upgradeCurveNodes (envelope["nodes"].toString()), nullptr);
}

// Folds the utility effect's own gain into the slot's gain and drops its pan.
void utilityGainToSlot (SavedParams& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto prefix = effectParamPrefix (slot, pid::utility);
        const auto type = state.finiteValue (slotPrefix (slot) + "type");

        // Only a slot whose current effect is the utility has its gain converted; a value left
        // over from an earlier effect must not change the level.
        if (const auto a = state.finiteValue (prefix + "gain"); a.has_value() && type.has_value() && rounded (*type) == pid::utility)
        {
            const auto current = state.value (slotGainId (slot), 0.0f);
            // Both gains are in decibels, so they add: -10 and +4 give -6, held within -60 to 24.
            // An own gain at the bottom stays at -60 even with a slot gain of 24, because adding
            // would lift a silenced slot to -36.
            state.set (slotGainId (slot), *a <= -60.0f ? -60.0f : juce::jlimit (-60.0f, 24.0f, *a + current));
        }

        state.remove (prefix + "gain");
        state.remove (prefix + "pan");

        // Pan has no successor, so its routes are removed, while gain routes move to the slot
        // gain.
        retargetDestinations (state, prefix + "pan", {});
        retargetDestinations (state, prefix + "gain", slotGainId (slot));
    }
}

// Moves an effect's own mix into the slot's mix. It runs for each version and acts on what it
// finds: the old entry is removed afterwards, so a state already converted is not scaled again.
void ownMixToSlotMix (SavedParams& state)
{
    // The law is the number written to the slot's law parameter when this effect's mix is
    // converted.
    struct Conversion { EffectType type; int law; };
    static constexpr Conversion conversions[] = {
        { pid::overload, 1 }, { pid::pummel, 2 }, { pid::plate, 2 }, { pid::twintap, 2 }, { pid::splinter, 2 },
    };
    constexpr float halfPi = 1.5707964f;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        // A missing or unreadable type becomes -1, which matches none of the conversions.
        const auto t = rounded (state.value (slotPrefix (slot) + "type", -1.0f));

        // Each listed effect is checked, not just the current one, because a slot can still hold
        // saved values of effects it no longer uses. Those are removed without being converted.
        for (const auto& c : conversions)
        {
            const auto ownMix = effectParamPrefix (slot, c.type) + "mix";

            if (state.has (ownMix))
            {
                // A non-finite own mix reads as missing, so nothing is converted.
                const auto p = juce::jlimit (0.0f, 1.0f, state.finiteValue (ownMix).value_or (1.0f));

                // From 0.9995 up the own mix counts as fully wet, so the slot's mix, law and gain
                // stay as they are. Below that the factor is a percentage: 0.5 gives 50, or 33.3
                // for the plate, as asin(0.5) is a third of half pi.
                if (t == c.type && p < 0.9995f)
                {
                    // The plate's own mix was equal-power; the others were linear.
                    const auto factor = c.type == pid::plate ? 100.0f * std::asin (p) / halfPi : 100.0f * p;

                    auto offset = 0.0f;
                    // The gain makes up for the level difference between the old linear mix and a
                    // sine curve: at 0.5 it is 0.5 / 0.707, about -3 dB. At 0 the quotient would
                    // be 0 / 0, so that end is excluded.
                    if (c.type == pid::twintap && p > 0.0f && p < 1.0f)
                        offset = juce::jmax (-100.0f, 20.0f * std::log10 (p / std::sin (p * halfPi)));

                    // Scales the existing slot mix rather than replacing it: a slot at 80 percent
                    // with a factor of 50 ends at 40.
                    state.set (slotMixId (slot), state.value (slotMixId (slot), 100.0f) * factor / 100.0f);
                    state.set (slotLawId (slot), (float) c.law);
                    if (offset != 0.0f)
                        state.set (slotGainId (slot), juce::jmax (-60.0f, state.value (slotGainId (slot), 0.0f) + offset));
                }

                state.remove (ownMix);
            }

            // Done even when no own mix was saved, since a route can aim at it regardless. Routes
            // follow to the slot mix only for the current effect and are removed otherwise.
            retargetDestinations (state, ownMix, t == c.type ? slotMixId (slot) : juce::String());
        }
    }
}
} // namespace stateUpgrade

// Returns false for an invalid tree; otherwise the result is that of the twin filter migration
// alone, not whether a ladder step changed something.
bool migrateState (juce::ValueTree& state, int version)
{
    using namespace stateUpgrade;

    if (! state.isValid())
        return false;

    struct Step
    {
        // The step runs for versions strictly below this number, so it names the first version
        // that already has the new form.
        int runsBelow;
        void (*run) (SavedParams&);
    };

    // Append new format changes at the end with the version that introduced them.
    static constexpr Step ladder[] = {
        { alwaysRuns, dropNonFiniteValues },
        { 6, bipolarToPolarity },
        { 7, delayDivisionToTime },
        { 8, envelopeRateAndGrid },
        { 9, envelopeCurvature },
        { 10, utilityGainToSlot },
        { alwaysRuns, ownMixToSlotMix },
    };

    // One index for the whole ladder: the steps look entries up a few hundred times.
    SavedParams params (state);
    // The order matters, as later steps expect what earlier ones leave behind. A state of version
    // 8 skips envelopeRateAndGrid, since 8 is not below 8, but runs envelopeCurvature and the
    // steps after it.
    for (const auto& step : ladder)
        if (version < step.runsBelow)
            step.run (params);

    // Runs last and on the same index, so it sees the entries as the ladder left them.
    return twinLegacy::migrate (params, version);
}
} // namespace lumvar
