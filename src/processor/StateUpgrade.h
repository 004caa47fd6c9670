#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>

namespace lumvar
{
/** Upgrades a saved "LumvarState" tree written by version 5 and later to the current format, in place and
    without undo, before it is applied. Returns true when the twin-filter legacy upgrade changed the tree. */
bool migrateState (juce::ValueTree& state, int version);

namespace stateUpgrade
{
constexpr int currentVersion = 15;

/** A hash over a string's bytes; juce::String's own walks it character by character. */
struct StringHash
{
    size_t operator() (const juce::String& s) const noexcept
    {
        const auto* bytes = s.toRawUTF8();
        return std::hash<std::string_view>() (std::string_view (bytes, std::strlen (bytes)));
    }
};

/** A saved value that reads as a finite number and does not spell "nan" or "inf" in any letter case. */
bool isFiniteValue (const juce::var& value);

/** The entries of a saved tree by id. The tree is flat: one child per parameter with "id" and "value", whatever
    the child's type, and the entry of an id is the first child that has it. Built once per upgrade, so each
    look-up costs a hash instead of a walk over ten thousand children; every edit goes through it to keep the
    two in step. */
class SavedParams
{
public:
    explicit SavedParams (juce::ValueTree& state);

    juce::ValueTree& tree() noexcept { return state; }

    juce::ValueTree find (const juce::String& id) const;
    bool has (const juce::String& id) const { return first.count (id) > 0; }
    /** The entry's value narrowed to float, when there is an entry and its value is finite. */
    std::optional<float> finiteValue (const juce::String& id) const;
    /** The entry's value narrowed to float; the default when there is no entry or its value is not finite. */
    float value (const juce::String& id, float defaultValue) const;
    /** Sets the entry's "value" as a double, appending a PARAM child at the end when there is none. */
    void set (const juce::String& id, float value);
    /** Appends a child to the tree. */
    void append (const juce::ValueTree& entry);
    /** Removes the entry of the id, if any; a later child with the same id becomes its entry. */
    void remove (const juce::String& id);
    /** Removes one child of the tree. */
    void remove (const juce::ValueTree& child);

private:
    struct Entry
    {
        juce::ValueTree child;
        int count = 0;
    };

    juce::ValueTree& state;
    std::unordered_map<juce::String, Entry, StringHash> first;
};

// The same access on a bare tree, one walk per call.
juce::ValueTree findParam (const juce::ValueTree& state, const juce::String& id);
float paramValue (const juce::ValueTree& state, const juce::String& id, float defaultValue);
void setParamValue (juce::ValueTree& state, const juce::String& id, float value);
void removeParam (juce::ValueTree& state, const juce::String& id);

/** Rounded to nearest with halves to even, after narrowing to float; limited far inside the int range. */
int rounded (float value) noexcept;

// The ladder, in the order migrateState runs it; each step edits only what its format change touched.
void dropNonFiniteValues (SavedParams& state);   // every version, every child with a "value"
void bipolarToPolarity (SavedParams& state);     // below 6
void delayDivisionToTime (SavedParams& state);   // below 7
void envelopeRateAndGrid (SavedParams& state);   // below 8
void envelopeCurvature (SavedParams& state);     // below 9
void utilityGainToSlot (SavedParams& state);     // below 10
void ownMixToSlotMix (SavedParams& state);       // every version
} // namespace stateUpgrade
} // namespace lumvar
