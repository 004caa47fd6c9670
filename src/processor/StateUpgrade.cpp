#include "processor/StateUpgrade.h"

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
constexpr int freeRate = 36;

// What the old rate indices 0..7 meant; index 8 was the free rate.
constexpr double oldRateBars[] = { 4.0, 2.0, 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
constexpr int oldGridSteps[] = { 1, 2, 4, 8, 16, 32, 64 };
constexpr int gridSteps[] = { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64 };

/** A present, finite value; a non-finite one counts as absent. */
std::optional<float> entryValue (const juce::ValueTree& state, const juce::String& id)
{
    const auto entry = findParam (state, id);
    if (! entry.isValid())
        return std::nullopt;

    const auto v = (double) entry["value"];
    if (! std::isfinite (v))
        return std::nullopt;
    return (float) v;
}

void setIntegerValue (juce::ValueTree& state, const juce::String& id, int value)
{
    findParam (state, id).setProperty ("value", value, nullptr);
}

/** Routes and sequencer rows aimed at `from` are aimed at `to`, or removed when `to` is empty. */
void retargetDestinations (juce::ValueTree& state, const juce::String& from, const juce::String& to)
{
    const auto modulation = state.getChildWithName ("ModulationState");
    for (const auto* listName : { "Routes", "Sequencer" })
    {
        auto list = modulation.getChildWithName (listName);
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
    juce::StringArray nodes;
    nodes.addTokens (text, ";", "");

    for (auto& node : nodes)
    {
        juce::StringArray fields;
        fields.addTokens (node, ":", "");
        if (fields.size() < 3)
            continue;

        fields.set (2, juce::String ((double) curveFromLegacyBend ((float) fields[2].getDoubleValue()), 4));
        node = fields.joinIntoString (":");
    }
    return nodes.joinIntoString (";");
}

constexpr int alwaysRuns = std::numeric_limits<int>::max();
} // namespace

juce::ValueTree findParam (const juce::ValueTree& state, const juce::String& id)
{
    for (const auto& child : state)
        if (child["id"].toString() == id)
            return child;
    return {};
}

float paramValue (const juce::ValueTree& state, const juce::String& id, float defaultValue)
{
    return entryValue (state, id).value_or (defaultValue);
}

void setParamValue (juce::ValueTree& state, const juce::String& id, float value)
{
    auto entry = findParam (state, id);
    if (! entry.isValid())
    {
        entry = juce::ValueTree ("PARAM");
        entry.setProperty ("id", id, nullptr);
        state.appendChild (entry, nullptr);
    }
    entry.setProperty ("value", (double) value, nullptr);
}

void removeParam (juce::ValueTree& state, const juce::String& id)
{
    state.removeChild (findParam (state, id), nullptr);
}

int rounded (float value) noexcept
{
    if (std::isnan (value))
        return 0;
    return (int) juce::jlimit (-1.0e9f, 1.0e9f, std::nearbyint (value));
}

// A "nan" or "inf" reaching a parameter would poison it and every later save; missing entries get their defaults instead.
void dropNonFiniteValues (juce::ValueTree& state)
{
    for (int i = state.getNumChildren(); --i >= 0;)
    {
        const auto child = state.getChild (i);
        if (child.hasProperty ("id") && child.hasProperty ("value") && ! std::isfinite ((double) child["value"]))
            state.removeChild (i, nullptr);
    }
}

void bipolarToPolarity (juce::ValueTree& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        for (const bool second : { false, true })
        {
            const auto prefix = slotEnvelopePrefix (slot, second);
            const auto bipolar = findParam (state, prefix + "bipolar");
            if (! bipolar.isValid())
                continue;

            const auto b = (double) bipolar["value"];
            state.removeChild (bipolar, nullptr);
            if (! std::isfinite (b))
                continue;

            // A stray "polarity" would otherwise shadow the converted one and be saved back as a duplicate.
            for (auto old = findParam (state, prefix + "polarity"); old.isValid(); old = findParam (state, prefix + "polarity"))
                state.removeChild (old, nullptr);

            juce::ValueTree polarity ("PARAM");
            polarity.setProperty ("id", prefix + "polarity", nullptr);
            polarity.setProperty ("value", (float) b > 0.5f ? 1 : 0, nullptr);
            state.appendChild (polarity, nullptr);
        }
    }
}

void delayDivisionToTime (juce::ValueTree& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto prefix = effectParamPrefix (slot, pid::delay);
        if (! findParam (state, prefix + "division").isValid())
            continue;

        const auto division = entryValue (state, prefix + "division");
        const bool synced = paramValue (state, prefix + "sync", 0.0f) > 0.5f;
        if (synced && division.has_value())
            setParamValue (state, prefix + "time", Delay::timeForDivision (rounded (*division)));

        removeParam (state, prefix + "division");
    }
}

void envelopeRateAndGrid (juce::ValueTree& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        for (const bool second : { false, true })
        {
            const auto prefix = slotEnvelopePrefix (slot, second);

            if (const auto rate = entryValue (state, prefix + "rate"))
            {
                const auto r = juce::jlimit (0, 8, rounded (*rate));
                setIntegerValue (state, prefix + "rate", r == 8 ? freeRate : SlotEnvelope::nearestRateIndex (oldRateBars[r]));
            }

            if (const auto grid = entryValue (state, prefix + "grid"))
            {
                const auto steps = oldGridSteps[juce::jlimit (0, 6, rounded (*grid))];
                const auto index = (int) (std::find (std::begin (gridSteps), std::end (gridSteps), steps) - std::begin (gridSteps));
                setIntegerValue (state, prefix + "grid", index);
            }
        }
    }
}

void envelopeCurvature (juce::ValueTree& state)
{
    auto envelopes = state.getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes");
    for (auto envelope : envelopes)
        envelope.setProperty ("nodes", upgradeCurveNodes (envelope["nodes"].toString()), nullptr);
}

void utilityGainToSlot (juce::ValueTree& state)
{
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto prefix = effectParamPrefix (slot, pid::utility);
        const auto type = entryValue (state, slotPrefix (slot) + "type");

        if (const auto a = entryValue (state, prefix + "gain"); a.has_value() && type.has_value() && rounded (*type) == pid::utility)
        {
            const auto current = paramValue (state, slotGainId (slot), 0.0f);
            setParamValue (state, slotGainId (slot), *a <= -60.0f ? -60.0f : juce::jlimit (-60.0f, 24.0f, *a + current));
        }

        removeParam (state, prefix + "gain");
        removeParam (state, prefix + "pan");

        retargetDestinations (state, prefix + "pan", {});
        retargetDestinations (state, prefix + "gain", slotGainId (slot));
    }
}

void ownMixToSlotMix (juce::ValueTree& state)
{
    struct Conversion { EffectType type; int law; };
    static constexpr Conversion conversions[] = {
        { pid::overload, 1 }, { pid::pummel, 2 }, { pid::plate, 2 }, { pid::twintap, 2 }, { pid::splinter, 2 },
    };
    constexpr float halfPi = 1.5707964f;

    for (int slot = 0; slot < numSlots; ++slot)
    {
        const auto t = rounded (paramValue (state, slotPrefix (slot) + "type", -1.0f));

        for (const auto& c : conversions)
        {
            const auto ownMix = effectParamPrefix (slot, c.type) + "mix";

            if (findParam (state, ownMix).isValid())
            {
                // A non-finite own mix reads as missing, so nothing is converted.
                const auto p = juce::jlimit (0.0f, 1.0f, entryValue (state, ownMix).value_or (1.0f));

                if (t == c.type && p < 0.9995f)
                {
                    // The plate's own mix was equal-power; the others were linear.
                    const auto factor = c.type == pid::plate ? 100.0f * std::asin (p) / halfPi : 100.0f * p;

                    auto offset = 0.0f;
                    if (c.type == pid::twintap && p > 0.0f && p < 1.0f)
                        offset = juce::jmax (-100.0f, 20.0f * std::log10 (p / std::sin (p * halfPi)));

                    setParamValue (state, slotMixId (slot), paramValue (state, slotMixId (slot), 100.0f) * factor / 100.0f);
                    setParamValue (state, slotLawId (slot), (float) c.law);
                    if (offset != 0.0f)
                        setParamValue (state, slotGainId (slot), juce::jmax (-60.0f, paramValue (state, slotGainId (slot), 0.0f) + offset));
                }

                removeParam (state, ownMix);
            }

            retargetDestinations (state, ownMix, t == c.type ? slotMixId (slot) : juce::String());
        }
    }
}
} // namespace stateUpgrade

bool migrateState (juce::ValueTree& state, int version)
{
    using namespace stateUpgrade;

    if (! state.isValid())
        return false;

    struct Step
    {
        int runsBelow;
        void (*run) (juce::ValueTree&);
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

    for (const auto& step : ladder)
        if (version < step.runsBelow)
            step.run (state);

    return twinLegacy::migrate (state, version);
}
} // namespace lumvar
