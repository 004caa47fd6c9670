/*
 * Feeds small hand-built saved states to the upgrade code and checks the tree that comes out.
 * Builder functions append parameter entries, routes, sequencer rows and curves, and reader
 * functions fetch values, destinations and curve text back. The conversions run singly through
 * runStep, then together through migrateState, which is given the saved version as an argument,
 * and last come the twin filter helpers and twinLegacy::migrate. A copied ValueTree handle shares
 * its data, so builders and steps change the very tree the test holds, and tests that compare
 * before and after take a deep copy first.
 */
#include "processor/StateUpgrade.h"
#include "processor/TwinFilterLegacy.h"

#include "effects/classic/Delay.h"
#include "modulation/SlotEnvelope.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <optional>

using namespace lumvar;
using namespace lumvar::stateUpgrade;

namespace
{
// The value is a var so that a case can store text, an int or a double, because the upgrade code
// has to read all of these alike.
struct Entry
{
    const char* id;
    juce::var value;
};

/** A saved state as a host blob carries it: every value is text unless a case says otherwise. */
juce::ValueTree makeState (std::initializer_list<Entry> entries)
{
    juce::ValueTree state ("LumvarState");
    for (const auto& e : entries)
    {
        juce::ValueTree param ("PARAM");
        param.setProperty ("id", e.id, nullptr);
        param.setProperty ("value", e.value, nullptr);
        state.appendChild (param, nullptr);
    }
    return state;
}

// Appends without looking for an existing entry, so duplicates are possible and the value keeps
// its type. The tested setParamValue differs in both points: it overwrites the first match and
// stores a double.
void addEntry (juce::ValueTree& state, const juce::String& id, const juce::var& value)
{
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", id, nullptr);
    param.setProperty ("value", value, nullptr);
    state.appendChild (param, nullptr);
}

juce::ValueTree fromXml (const char* text)
{
    return juce::ValueTree::fromXml (text);
}

// Returns a handle to the child inside the tree, not a detached copy, so whatever a caller appends
// to it becomes part of the state. A missing child is created first, which lets the builders run
// in any order.
juce::ValueTree childOf (juce::ValueTree parent, const char* type)
{
    auto child = parent.getChildWithName (type);
    if (! child.isValid())
    {
        child = juce::ValueTree (type);
        parent.appendChild (child, nullptr);
    }
    return child;
}

juce::ValueTree modulationList (juce::ValueTree& state, const char* list)
{
    auto modulation = childOf (state, "ModulationState");
    return childOf (modulation, list);
}

// The default source kind is LFO, so a route added without further arguments does not count as a
// use of a slot envelope. Tests that need an envelope to be taken pass "SlotEnv" and its index.
void addRoute (juce::ValueTree& state, const juce::String& dest, const char* kind = "LFO", int index = 0)
{
    juce::ValueTree route ("Route");
    route.setProperty ("srcKind", kind, nullptr);
    route.setProperty ("srcIndex", index, nullptr);
    route.setProperty ("dest", dest, nullptr);
    route.setProperty ("amount", 0.5, nullptr);
    modulationList (state, "Routes").appendChild (route, nullptr);
}

void addRow (juce::ValueTree& state, const juce::String& dest)
{
    juce::ValueTree row ("Row");
    row.setProperty ("dest", dest, nullptr);
    modulationList (state, "Sequencer").appendChild (row, nullptr);
}

void addCurve (juce::ValueTree& state, int index, const juce::String& nodes)
{
    juce::ValueTree env ("SlotEnv");
    env.setProperty ("i", index, nullptr);
    env.setProperty ("nodes", nodes, nullptr);
    modulationList (state, "SlotEnvelopes").appendChild (env, nullptr);
}

// Keeps the order of the list, so an expected array checks order as well as content. A state
// without modulation data gives an empty array, because looking up a child of an invalid tree
// gives another invalid tree with nothing to iterate.
juce::StringArray destinations (juce::ValueTree state, const char* list)
{
    juce::StringArray result;
    for (const auto& child : state.getChildWithName ("ModulationState").getChildWithName (list))
        result.add (child["dest"].toString());
    return result;
}

// Returns the curve of the first entry with this index. The marker text at the end tells a missing
// entry apart from one whose nodes are empty, which is a valid result of the curvature step.
juce::String curveText (juce::ValueTree state, int index)
{
    for (const auto& env : state.getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes"))
        if ((int) env["i"] == index)
            return env["nodes"].toString();
    return "<none>";
}

// Looks at children of any type and counts duplicates, which findParam cannot show because it
// returns a single entry.
int countEntries (const juce::ValueTree& state, const juce::String& id)
{
    int n = 0;
    for (const auto& child : state)
        n += child["id"].toString() == id ? 1 : 0;
    return n;
}

bool has (const juce::ValueTree& state, const juce::String& id) { return findParam (state, id).isValid(); }

/** One step of the ladder on a bare tree, through an index of its own. */
void runStep (void (*step) (SavedParams&), juce::ValueTree& state)
{
    // The step receives no version, so it runs here whatever age the state has. The version limits
    // are tested separately through migrateState.
    SavedParams params (state);
    step (params);
}

// An empty optional means there is no entry, which a plain number could not express. Unlike
// paramValue it has no fallback and does not filter: the text "abc" reads as 0, and a stored NaN
// is returned as NaN.
std::optional<double> valueOf (const juce::ValueTree& state, const juce::String& id)
{
    const auto entry = findParam (state, id);
    if (! entry.isValid())
        return std::nullopt;
    return (double) entry["value"];
}

// Covers the direct children that carry a value, so the modulation data is passed over. Text goes
// through the same conversion to double, which means a leftover "nan" or "1e999" is caught even
// though it is stored as a string.
void expectAllValuesFinite (const juce::ValueTree& state)
{
    for (const auto& child : state)
        if (child.hasProperty ("value"))
        {
            EXPECT_TRUE (std::isfinite ((double) child["value"])) << child["id"].toString() << " = " << child["value"].toString();
        }
}
} // namespace

//==============================================================================
TEST (StateUpgradeAccess, EntriesAreFoundByExactIdInAnyChild)
{
    // The id "a" occurs twice, "A" differs only in case, and "b" sits in a child that is not a
    // PARAM. Lookup therefore has to take the first match, respect case and ignore the child's
    // type.
    auto state = makeState ({ { "a", "1.5" }, { "a", "7" }, { "A", "3" } });
    juce::ValueTree odd ("Other");
    odd.setProperty ("id", "b", nullptr).setProperty ("value", 4.0, nullptr);
    state.appendChild (odd, nullptr);

    EXPECT_EQ (paramValue (state, "a", -1.0f), 1.5f);
    EXPECT_EQ (paramValue (state, "A", -1.0f), 3.0f);
    EXPECT_EQ (paramValue (state, "b", -1.0f), 4.0f);
    EXPECT_FALSE (findParam (state, "c").isValid());

    // Writing changes the first match in place: 1.5 becomes 2, the second "a" keeps its 7 and the
    // count stays at two. The text value is replaced by a double.
    setParamValue (state, "a", 2.0f);
    EXPECT_EQ (paramValue (state, "a", -1.0f), 2.0f);
    EXPECT_EQ (countEntries (state, "a"), 2);
    EXPECT_TRUE (findParam (state, "a")["value"].isDouble());

    // An id that is not in the tree gets a new PARAM at the very end, so a write never fails for
    // want of an entry.
    setParamValue (state, "c", 5.0f);
    const auto last = state.getChild (state.getNumChildren() - 1);
    EXPECT_EQ (last.getType().toString(), "PARAM");
    EXPECT_EQ (last["id"].toString(), "c");
    EXPECT_TRUE (last["value"].isDouble());

    // Removal takes one entry at a time, so the duplicate holding 7 now becomes the one that is
    // found. A step that must leave no trace of an id has to allow for this.
    removeParam (state, "a");
    EXPECT_EQ (paramValue (state, "a", -1.0f), 7.0f);
    // Removing an unknown id has to pass quietly, since steps remove old entries without knowing
    // whether the state holds them.
    removeParam (state, "missing");
}

TEST (StateUpgradeAccess, ValuesThatAreNotFiniteReadAsMissing)
{
    // The fallback is -1 so that it can be told apart from 0. Text that is no number converts to
    // 0, which is finite and is returned, while "nan", "inf" and "1e999", which overflows a double
    // to infinity, give the fallback.
    struct Case { juce::var stored; float expected; };
    const Case cases[] = {
        { "2.5", 2.5f }, { 2.5, 2.5f }, { 3, 3.0f }, { "abc", 0.0f }, { "", 0.0f },
        { "nan", -1.0f }, { "inf", -1.0f }, { "-inf", -1.0f }, { "1e999", -1.0f },
        { std::numeric_limits<double>::quiet_NaN(), -1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (paramValue (makeState ({ { "x", c.stored } }), "x", -1.0f), c.expected) << c.stored.toString();

    EXPECT_EQ (paramValue (makeState ({}), "x", -1.0f), -1.0f);
}

TEST (StateUpgradeAccess, RoundingTakesHalvesToEven)
{
    // Halves go to the even neighbour, so 2.5 gives 2 but 3.5 gives 4. An int cannot hold 1e20, so
    // the result stops at 1000000000, and NaN gives 0. The index conversions below show the same
    // rounding for entries such as "2.5" and "3.5".
    struct Case { float value; int expected; };
    for (const auto& c : { Case { 2.5f, 2 }, Case { 3.5f, 4 }, Case { -0.5f, 0 }, Case { -1.5f, -2 }, Case { 16.6f, 17 },
                           Case { 1.0e20f, 1000000000 }, Case { std::nanf (""), 0 } })
        EXPECT_EQ (rounded (c.value), c.expected) << c.value;
}

//==============================================================================
TEST (StateUpgradeSteps, NonFiniteEntriesAreDroppedSoTheyTakeTheirDefaults)
{
    // The test for dropping an entry is whether its number is finite, not whether its text is
    // sensible: "abc" and the empty text read as 0 and stay. "1e999" looks like a number but
    // overflows, so it goes.
    auto state = makeState ({ { "keep.text", "abc" }, { "gone.nan", "nan" }, { "keep.number", "3" }, { "gone.inf", "inf" },
                              { "gone.minus", "-inf" }, { "gone.huge", "1e999" }, { "keep.empty", "" } });
    // Curve text is not a parameter value, so this step must leave the nan in it alone. The
    // curvature step deals with it and turns such a bend into 0.0000.
    addCurve (state, 0, "0:0:nan");

    runStep (dropNonFiniteValues, state);

    for (const auto* id : { "keep.text", "keep.number", "keep.empty" })
        EXPECT_TRUE (has (state, id)) << id;
    for (const auto* id : { "gone.nan", "gone.inf", "gone.minus", "gone.huge" })
        EXPECT_FALSE (has (state, id)) << id;
    EXPECT_EQ (curveText (state, 0), "0:0:nan");
}

TEST (StateUpgradeSteps, BipolarSwitchBecomesAppendedPolarityChoice)
{
    // The switch counts as on only above one half: 0.51 gives polarity 1 while exactly 0.5 gives
    // 0. Text that is no number reads as 0 and so as off.
    struct Case { juce::var bipolar; int polarity; };
    const Case cases[] = { { "1", 1 }, { "0.51", 1 }, { "0.5", 0 }, { "0", 0 }, { 1.0, 1 }, { "abc", 0 } };

    for (const auto& c : cases)
    {
        for (const auto* prefix : { "slot.0.env.a.", "slot.8.env.b." })
        {
            const juce::String p (prefix);
            auto state = makeState ({});
            addEntry (state, p + "bipolar", c.bipolar);
            // This entry follows the switch on purpose. If the step rewrote the switch in place,
            // the last child would still be the type, so the check on the last child proves that
            // the polarity was appended.
            addEntry (state, "slot.0.type", "8");

            runStep (bipolarToPolarity, state);

            EXPECT_FALSE (has (state, p + "bipolar"));
            const auto last = state.getChild (state.getNumChildren() - 1);
            EXPECT_EQ (last["id"].toString(), p + "polarity");
            EXPECT_TRUE (last["value"].isInt());
            EXPECT_EQ ((int) last["value"], c.polarity) << p << " " << c.bipolar.toString();
        }
    }
}

// The switch wins over polarity entries already present. Envelope A starts with polarities 0 and 2
// and a switch of 1, and must end with a single entry of 1. Envelope B has no switch and keeps its
// 2.
TEST (StateUpgradeSteps, BipolarLeavesOnePolarityPerEnvelope)
{
    // Such states carry a polarity entry next to the old switch; both used to end up in the tree.
    auto state = makeState ({ { "slot.3.env.a.polarity", "0" }, { "slot.3.env.a.bipolar", "1" },
                              { "slot.3.env.a.polarity", "2" }, { "slot.3.env.b.polarity", "2" } });

    runStep (bipolarToPolarity, state);

    EXPECT_EQ (countEntries (state, "slot.3.env.a.polarity"), 1);
    EXPECT_EQ (valueOf (state, "slot.3.env.a.polarity"), 1.0);
    EXPECT_EQ (valueOf (state, "slot.3.env.b.polarity"), 2.0);

    // An unreadable switch says nothing about the polarity, so it is removed and nothing is
    // written in its place. The tree ends up empty, and the parameter is free to take its default.
    auto unreadable = makeState ({ { "slot.1.env.b.bipolar", "nan" } });
    runStep (bipolarToPolarity, unreadable);
    EXPECT_EQ (unreadable.getNumChildren(), 0);
}

TEST (StateUpgradeSteps, SyncedDelayDivisionBecomesTime)
{
    // A null sync or time means that the state lacks the entry, and an empty expected value means
    // that the step must not create a time. Sync has to be above 0.5 to count, so "0.5" leaves the
    // 250 in place. Division 2.5 rounds to 2 and 3.5 to 4. With an unreadable division the stored
    // time survives even though sync is on.
    struct Case { const char* sync; const char* division; const char* time; std::optional<double> expected; };
    const Case cases[] = {
        { "1", "8", "250", Delay::timeForDivision (8) },
        { "1", "8", nullptr, Delay::timeForDivision (8) },
        { "1", "2.5", "250", Delay::timeForDivision (2) },
        { "1", "3.5", "250", Delay::timeForDivision (4) },
        { "0", "8", "250", 250.0 },
        { "0.5", "8", "250", 250.0 },
        { nullptr, "8", "250", 250.0 },
        { nullptr, "8", nullptr, std::nullopt },
        { "1", "nan", "250", 250.0 },
    };

    for (const auto& c : cases)
    {
        // No slot type is stored, so the conversion has to work from the delay entries alone.
        auto state = makeState ({ { "slot.4.delay.division", c.division } });
        if (c.sync != nullptr)
            setParamValue (state, "slot.4.delay.sync", juce::String (c.sync).getFloatValue());
        if (c.time != nullptr)
            setParamValue (state, "slot.4.delay.time", juce::String (c.time).getFloatValue());

        runStep (delayDivisionToTime, state);

        const auto label = juce::String (c.sync != nullptr ? c.sync : "-") + " " + c.division;
        EXPECT_FALSE (has (state, "slot.4.delay.division")) << label;
        const auto time = valueOf (state, "slot.4.delay.time");
        // Both optionals must agree before either is read. ASSERT leaves the test here, which
        // keeps the dereference below from touching an empty optional.
        ASSERT_EQ (time.has_value(), c.expected.has_value()) << label;
        if (time.has_value())
        {
            EXPECT_FLOAT_EQ ((float) *time, (float) *c.expected) << label;
        }
    }
}

TEST (StateUpgradeSteps, EnvelopeRateAndGridMoveToTheNewChoiceLists)
{
    // Old rate and grid share one index range but lead to two different new lists: index 2 becomes
    // rate 10 and grid 3. Indices outside 0 to 8 act like the nearest end, so -3 behaves as 0 and
    // 12 as 8. Halves go to even, so 2.5 behaves as 2 and 3.5 as 4.
    struct Case { const char* old; int newRate; const char* rateName; int newGrid; };
    const Case cases[] = {
        { "-3", 6, "4 bars", 0 },  { "0", 6, "4 bars", 0 },  { "1", 8, "2 bars", 1 },   { "2", 10, "1 bar", 3 },
        { "3", 15, "1/2", 5 },     { "4", 20, "1/4", 7 },    { "5", 23, "1/8", 9 },     { "6", 26, "1/16", 10 },
        { "7", 29, "1/32", 10 },   { "8", 36, "Free", 10 },  { "12", 36, "Free", 10 },  { "2.5", 10, "1 bar", 3 },
        { "3.5", 20, "1/4", 7 },
    };

    for (const auto& c : cases)
    {
        auto state = makeState ({ { "slot.5.env.b.rate", c.old }, { "slot.5.env.b.grid", c.old } });
        runStep (envelopeRateAndGrid, state);

        const auto rate = findParam (state, "slot.5.env.b.rate")["value"];
        const auto grid = findParam (state, "slot.5.env.b.grid")["value"];
        EXPECT_TRUE (rate.isInt() && grid.isInt()) << c.old;
        EXPECT_EQ ((int) rate, c.newRate) << c.old;
        // Checks the index against the name list in use. Inserting or reordering names would shift
        // what a converted state means, and this line fails when that happens.
        EXPECT_EQ (SlotEnvelope::rateNames()[(int) rate], c.rateName) << c.old;
        EXPECT_EQ ((int) grid, c.newGrid) << c.old;
    }

    // The step alone skips a value it cannot read, leaving the text as it was and adding no grid
    // entry. In a full upgrade such a rate is gone from the tree, as the ladder test further down
    // shows.
    auto untouched = makeState ({ { "slot.5.env.b.rate", "inf" } });
    runStep (envelopeRateAndGrid, untouched);
    EXPECT_EQ (untouched.getChild (0)["value"].toString(), "inf");
    EXPECT_EQ (untouched.getNumChildren(), 1);
}

TEST (StateUpgradeSteps, CurveBendsMoveToTheNewCurvatureScale)
{
    // Nodes are separated by semicolons and their fields by colons, and only the third field is
    // the bend. A bend of 1 becomes 0.5216 and 0.5 becomes 0.3942, negative bends mirror this, and
    // 2 is treated like 1. The position fields keep their exact text, a fourth field is carried
    // over, and a node with two fields stays as it is. The tiny -0.00005 must come out as 0.0000
    // without a minus sign.
    struct Case { const char* before; const char* after; };
    const Case cases[] = {
        { "0.5:0.25:1", "0.5:0.25:0.5216" },
        { "0:0:0.5;0.5:1:0.25;1:0:0.1", "0:0:0.3942;0.5:1:0.2583;1:0:0.1356" },
        { "0:0:-0.5;1:0:-1", "0:0:-0.3942;1:0:-0.5216" },
        { "0:0:-0.00005", "0:0:0.0000" },
        { "0:0:2:1;1:1:0", "0:0:0.5216:1;1:1:0.0000" },
        { "0.2:0.4;1:0:1", "0.2:0.4;1:0:0.5216" },
        { "0:0:abc", "0:0:0.0000" },
        { "0:0:nan", "0:0:0.0000" },
        { "", "" },
    };

    for (const auto& c : cases)
    {
        auto state = makeState ({});
        addCurve (state, 7, c.before);
        runStep (envelopeCurvature, state);
        EXPECT_EQ (curveText (state, 7), c.after) << c.before;
    }

    // An envelope entry without any nodes gains an empty nodes property, so readers afterwards
    // find the property in either case.
    auto withoutNodes = makeState ({});
    modulationList (withoutNodes, "SlotEnvelopes").appendChild (juce::ValueTree ("SlotEnv"), nullptr);
    runStep (envelopeCurvature, withoutNodes);
    const auto env = withoutNodes.getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes").getChild (0);
    EXPECT_TRUE (env.hasProperty ("nodes"));
    EXPECT_EQ (env["nodes"].toString(), "");

    // A state without modulation data must not gain an empty ModulationState from this step.
    auto noModulation = makeState ({ { "x", "1" } });
    const auto before = noModulation.createCopy();
    runStep (envelopeCurvature, noModulation);
    EXPECT_TRUE (noModulation.isEquivalentTo (before));
}

TEST (StateUpgradeSteps, UtilityGainMovesToTheSlotGain)
{
    // Gains add up in decibels and are limited to -60 and 24: 6 + 20 = 26 becomes 24, and -60 - 5
    // = -65 becomes -60. A utility gain of -70 gives -60 although the sum with 20 would be -50, so
    // a gain below the floor wins over the slot's. Type 16.6 rounds to 17 and counts as the
    // utility, while any other type, or none, leaves the slot gain untouched.
    struct Case { const char* type; const char* utilityGain; const char* slotGain; std::optional<double> expected; };
    const Case cases[] = {
        { "17", "6", "20", 24.0 },
        { "17", "-70", "20", -60.0 },
        { "17", "-60", "-5", -60.0 },
        { "17", "6", "-10", -4.0 },
        { "17", "3", nullptr, 3.0 },
        { "16.6", "3", "1", 4.0 },
        { "17", "6", "nan", 6.0 },
        { "9", "6", "20", 20.0 },
        { nullptr, "6", "20", 20.0 },
        { "9", "6", nullptr, std::nullopt },
        { "17", "nan", "20", 20.0 },
    };

    for (const auto& c : cases)
    {
        auto state = makeState ({ { "slot.4.utility.gain", c.utilityGain }, { "slot.4.utility.pan", "0.3" } });
        if (c.type != nullptr)
            addEntry (state, "slot.4.type", c.type);
        if (c.slotGain != nullptr)
            addEntry (state, "slot.4.gain", c.slotGain);

        runStep (utilityGainToSlot, state);

        const auto label = juce::String (c.type != nullptr ? c.type : "-") + " " + c.utilityGain;
        EXPECT_FALSE (has (state, "slot.4.utility.gain")) << label;
        EXPECT_FALSE (has (state, "slot.4.utility.pan")) << label;
        // Counting matters in the case with the "nan" slot gain: the unreadable entry must be
        // overwritten with 6, not joined by a second one.
        EXPECT_EQ (countEntries (state, "slot.4.gain"), c.expected.has_value() ? 1 : 0) << label;
        if (c.expected.has_value())
        {
            EXPECT_FLOAT_EQ ((float) *valueOf (state, "slot.4.gain"), (float) *c.expected) << label;
        }
    }
}

// Slot 2 holds type 9 and slot 7 has no type at all, yet their utility destinations are handled,
// so this part does not depend on the effect in the slot. Routes to the gain are renamed, routes
// to the pan are deleted, and the others keep their place in both lists.
TEST (StateUpgradeSteps, UtilityRoutesFollowTheGainAndLoseThePan)
{
    auto state = makeState ({ { "slot.2.type", "9" } });
    for (const auto* dest : { "slot.2.utility.pan", "slot.2.utility.gain", "slot.2.reverb.mix", "slot.7.utility.pan" })
    {
        addRoute (state, dest);
        addRow (state, dest);
    }

    runStep (utilityGainToSlot, state);

    const juce::StringArray expected { "slot.2.gain", "slot.2.reverb.mix" };
    EXPECT_EQ (destinations (state, "Routes"), expected);
    EXPECT_EQ (destinations (state, "Sequencer"), expected);
}

TEST (StateUpgradeSteps, OwnMixesOfFiveEffectsMoveToTheSlotMix)
{
    // Null texts mean that the state lacks the entry, and empty optionals that the step must leave
    // none behind. Each effect has its own conversion: an own mix of 0.5 gives slot mix 50 for
    // overload, pummel and twintap, but 100/3 for plate. Overload sets law 1 and the other four
    // set law 2.
    struct Case
    {
        int type;
        const char* key;
        const char* ownMix;
        const char* slotMix;
        const char* slotGain;
        std::optional<double> mix, law, gain;
    };
    const auto none = std::nullopt;
    // Twintap also lowers the gain: 0.5 costs 3.0103 dB, which is 10 * log10(0.5), so a slot gain
    // of -59 falls to -62.01 and is held at -60. An own mix of 0 leaves the gain of 4 alone. From
    // 0.9995 upwards the own mix counts as full and nothing but its entry is removed. An
    // unreadable slot mix counts as 100, and a key that does not belong to the slot's type is
    // deleted without any effect.
    const Case cases[] = {
        { 73, "overload", "0.5", nullptr, nullptr, 50.0, 1.0, none },
        { 80, "pummel", "0.5", nullptr, nullptr, 50.0, 2.0, none },
        { 81, "plate", "0.5", nullptr, nullptr, 100.0 / 3.0, 2.0, none },
        { 84, "twintap", "0.5", nullptr, nullptr, 50.0, 2.0, -3.0103 },
        { 85, "splinter", "0.25", "80", nullptr, 20.0, 2.0, none },
        { 84, "twintap", "0.5", "60", "-59", 30.0, 2.0, -60.0 },
        { 84, "twintap", "0", nullptr, "4", 0.0, 2.0, 4.0 },
        { 81, "plate", "-0.5", nullptr, nullptr, 0.0, 2.0, none },
        { 81, "plate", "1", nullptr, nullptr, none, none, none },
        { 81, "plate", "0.9995", "70", nullptr, 70.0, none, none },
        { 81, "plate", "1.5", nullptr, nullptr, none, none, none },
        { 81, "plate", "inf", nullptr, nullptr, none, none, none },
        { 81, "plate", "0.5", "inf", nullptr, 100.0 / 3.0, 2.0, none },
        { 9, "plate", "0.5", nullptr, nullptr, none, none, none },
    };

    for (const auto& c : cases)
    {
        const auto ownMix = juce::String ("slot.6.") + c.key + ".mix";
        // The type is written as text, as in a saved state, so the step has to convert it before
        // comparing.
        auto state = makeState ({ { "slot.6.type", juce::String (c.type) } });
        addEntry (state, ownMix, c.ownMix);
        if (c.slotMix != nullptr)
            addEntry (state, "slot.6.mix", c.slotMix);
        if (c.slotGain != nullptr)
            addEntry (state, "slot.6.gain", c.slotGain);

        runStep (ownMixToSlotMix, state);

        const auto label = juce::String (c.type) + " " + c.ownMix;
        EXPECT_FALSE (has (state, ownMix)) << label;
        expectAllValuesFinite (state);

        for (const auto& [id, expected] : { std::pair { "slot.6.mix", c.mix }, std::pair { "slot.6.law", c.law },
                                            std::pair { "slot.6.gain", c.gain } })
        {
            const auto actual = valueOf (state, id);
            // Checks presence before the value, so an entry written without need fails here too,
            // for example a law for an own mix that was already full.
            ASSERT_EQ (actual.has_value(), expected.has_value()) << label << " " << id;
            if (actual.has_value())
            {
                EXPECT_NEAR (*actual, *expected, 1.0e-3) << label << " " << id;
            }
        }
    }
}

TEST (StateUpgradeSteps, OwnMixRoutesFollowOnlyWhenTheSlotHoldsThatEffect)
{
    // Slot 1 holds type 81 and slot 2 type 84. The plate mix therefore becomes the slot mix in
    // slot 1 only, and the twintap mix in slot 2 only. Routes to a mix the slot's effect does not
    // own are dropped, as is the one to slot 3, which has no type. The plate size is no mix and
    // stays.
    auto state = makeState ({ { "slot.1.type", "81" }, { "slot.2.type", "84" } });
    for (const auto* dest : { "slot.1.plate.mix", "slot.1.twintap.mix", "slot.2.plate.mix", "slot.2.twintap.mix",
                              "slot.3.overload.mix", "slot.1.plate.size" })
    {
        addRoute (state, dest);
        addRow (state, dest);
    }

    runStep (ownMixToSlotMix, state);

    const juce::StringArray expected { "slot.1.mix", "slot.2.mix", "slot.1.plate.size" };
    EXPECT_EQ (destinations (state, "Routes"), expected);
    EXPECT_EQ (destinations (state, "Sequencer"), expected);
}

TEST (StateUpgradeSteps, EveryVersionStepFindsNothingToDoInACurrentState)
{
    // The state already has a law of 0 and no own mix. Steps that run whatever the version must
    // recognise this as finished, or each load of a current state would alter it.
    auto state = fromXml (R"(<LumvarState stateVersion="15">
        <PARAM id="slot.0.type" value="81"/><PARAM id="slot.0.mix" value="40"/><PARAM id="slot.0.law" value="0"/>
        <PARAM id="slot.0.plate.size" value="0.5"/>
        <ModulationState version="1"><Routes><Route srcKind="LFO" srcIndex="0" dest="slot.0.mix" amount="0.5"/></Routes>
        <Sequencer/><SlotEnvelopes/></ModulationState></LumvarState>)");
    // createCopy makes a deep copy. A plain assignment would share the data with the state, and
    // the comparison below would then pass whatever the steps did.
    const auto before = state.createCopy();

    runStep (dropNonFiniteValues, state);
    runStep (ownMixToSlotMix, state);
    EXPECT_TRUE (state.isEquivalentTo (before));
}

//==============================================================================
TEST (StateUpgradeLadder, EachStepRunsOnlyBelowItsVersion)
{
    // Holds one piece of old data for each step, spread so that the results can be told apart by
    // id. There is no stateVersion attribute, so the version argument alone decides which steps
    // run.
    const auto old = fromXml (R"(<LumvarState>
        <PARAM id="slot.0.env.a.bipolar" value="1"/>
        <PARAM id="slot.0.delay.sync" value="1"/><PARAM id="slot.0.delay.division" value="8"/>
        <PARAM id="slot.0.env.b.rate" value="2"/>
        <PARAM id="slot.1.type" value="17"/><PARAM id="slot.1.utility.gain" value="6"/>
        <PARAM id="slot.2.type" value="81"/><PARAM id="slot.2.plate.mix" value="0.5"/>
        <ModulationState version="1"><Routes/><Sequencer/>
        <SlotEnvelopes><SlotEnv i="0" nodes="0:0:1;1:1:0"/></SlotEnvelopes></ModulationState></LumvarState>)");

    for (int version = 4; version <= 16; ++version)
    {
        // Each version starts from the untouched original, since the steps change the tree they
        // are given.
        auto state = old.createCopy();
        // The result is false even for version 4, where several entries are rewritten, so it must
        // not be read as "the tree changed". No slot here holds the twin filter; the next test has
        // one and gets true.
        EXPECT_FALSE (migrateState (state, version));

        // Each limit is the first version whose states already have the new form. A state saved at
        // version 5 still has its switch converted, while one saved at 6 keeps the entry, because
        // the step no longer applies. Moving a limit by one would convert some states twice or not
        // at all.
        EXPECT_EQ (has (state, "slot.0.env.a.bipolar"), version >= 6) << version;
        EXPECT_EQ (has (state, "slot.0.delay.division"), version >= 7) << version;
        EXPECT_EQ (*valueOf (state, "slot.0.env.b.rate"), version >= 8 ? 2.0 : 10.0) << version;
        EXPECT_EQ (curveText (state, 0), version >= 9 ? "0:0:1;1:1:0" : "0:0:0.5216;1:1:0.0000") << version;
        EXPECT_EQ (has (state, "slot.1.utility.gain"), version >= 10) << version;

        // The own mixes move in every version, also above the current one.
        EXPECT_FALSE (has (state, "slot.2.plate.mix")) << version;
        EXPECT_NEAR (*valueOf (state, "slot.2.mix"), 100.0 / 3.0, 1.0e-3) << version;
    }
}

TEST (StateUpgradeLadder, VersionFiveStateComesOutCurrent)
{
    // Old data for all steps in one tree, with the slots chosen so that steps meet: slot 1 exceeds
    // the gain limit, slot 2 has its envelope A taken by a route, and slot 3 has an unreadable
    // gain. The SlotEnv index is twice the slot number plus 0 for A or 1 for B, so index 4 is slot
    // 2, envelope A.
    auto state = fromXml (R"(<LumvarState stateVersion="5">
        <PARAM id="slot.0.type" value="8"/>
        <PARAM id="slot.0.delay.sync" value="1"/><PARAM id="slot.0.delay.division" value="8"/>
        <PARAM id="slot.0.delay.time" value="250"/>
        <PARAM id="slot.0.env.a.polarity" value="0"/><PARAM id="slot.0.env.a.bipolar" value="1"/>
        <PARAM id="slot.0.env.a.rate" value="2"/><PARAM id="slot.0.env.a.grid" value="3"/>
        <PARAM id="slot.1.type" value="17"/><PARAM id="slot.1.gain" value="20"/>
        <PARAM id="slot.1.utility.gain" value="6"/><PARAM id="slot.1.utility.pan" value="0.2"/>
        <PARAM id="slot.2.type" value="72"/><PARAM id="slot.2.mix" value="100"/>
        <PARAM id="slot.2.twinfilter.source" value="0"/><PARAM id="slot.2.twinfilter.lfoRate" value="2"/>
        <PARAM id="slot.2.twinfilter.lfoShape" value="3"/><PARAM id="slot.2.twinfilter.mix" value="0.5"/>
        <PARAM id="slot.2.twinfilter.mod" value="0.5"/><PARAM id="slot.2.twinfilter.freqMod1" value="6"/>
        <PARAM id="slot.3.type" value="81"/><PARAM id="slot.3.plate.mix" value="0.5"/>
        <PARAM id="slot.3.gain" value="nan"/>
        <ModulationState version="1">
          <Routes>
            <Route srcKind="LFO" srcIndex="0" dest="slot.1.utility.pan" amount="0.5"/>
            <Route srcKind="LFO" srcIndex="1" dest="slot.1.utility.gain" amount="0.25"/>
            <Route srcKind="SlotEnv" srcIndex="4" dest="slot.3.plate.mix" amount="1"/>
          </Routes>
          <Sequencer/>
          <SlotEnvelopes><SlotEnv i="0" nodes="0:0:0;0.5:1:1;1:0:-0.5"/></SlotEnvelopes>
        </ModulationState></LumvarState>)");

    EXPECT_TRUE (migrateState (state, 5));

    // Obsolete entries are gone, and the bad gain reads as missing so it takes its default later.
    for (const auto* id : { "slot.0.delay.division", "slot.0.env.a.bipolar", "slot.1.utility.gain", "slot.1.utility.pan",
                            "slot.2.twinfilter.source", "slot.2.twinfilter.lfoRate", "slot.2.twinfilter.lfoShape",
                            "slot.2.twinfilter.mix", "slot.2.twinfilter.mod", "slot.3.plate.mix", "slot.3.gain" })
        EXPECT_FALSE (has (state, id)) << id;

    struct Expected { const char* id; double value; };
    // Some values worked out: gain 20 + 6 = 26 is limited to 24, old rate 2 becomes 10 and old
    // grid 3 becomes 5. Twin filter mix 0.5 at slot mix 100 gives 50. The depth freqMod1 is 6 *
    // 0.5 = 3, and the missing resMod1 starts from 0 and stays 0.
    const Expected expected[] = {
        { "slot.0.delay.time", Delay::timeForDivision (8) },
        { "slot.0.env.a.polarity", 1 }, { "slot.0.env.a.rate", 10 }, { "slot.0.env.a.grid", 5 },
        { "slot.1.gain", 24 },
        // Envelope A of slot 2 already drives a route, so the old LFO moves to envelope B.
        { "slot.2.twinfilter.envelope", 1 }, { "slot.2.env.b.polarity", 0 }, { "slot.2.env.b.mode", 0 },
        { "slot.2.env.b.rate", 36 }, { "slot.2.env.b.freeRate", 2 }, { "slot.2.env.b.freeRun", 1 },
        { "slot.2.mix", 50 }, { "slot.2.law", 2 }, { "slot.2.twinfilter.freqMod1", 3 }, { "slot.2.twinfilter.resMod1", 0 },
        { "slot.3.mix", 100.0 / 3.0 }, { "slot.3.law", 2 },
    };
    for (const auto& e : expected)
    {
        ASSERT_TRUE (has (state, e.id)) << e.id;
        EXPECT_NEAR (*valueOf (state, e.id), e.value, 1.0e-3) << e.id;
    }
    EXPECT_EQ (countEntries (state, "slot.0.env.a.polarity"), 1);
    // Envelope A already shapes another parameter, so the conversion must not write a mode to it.
    EXPECT_FALSE (has (state, "slot.2.env.a.mode"));

    // The route to the pan is gone because that parameter no longer exists. The other two follow
    // their parameters to the slot gain and the slot mix, in their old order.
    EXPECT_EQ (destinations (state, "Routes"), (juce::StringArray { "slot.1.gain", "slot.3.mix" }));
    // The old bends are converted; the curve written for the twin filter already is in the new scale.
    EXPECT_EQ (curveText (state, 0), "0:0:0.0000;0.5:1:0.5216;1:0:-0.3942");
    EXPECT_EQ (curveText (state, 5), "0.0000:0.0000:0.0000;1.0000:1.0000:0.0000");
    expectAllValuesFinite (state);

    // Saved again as a current state, the result is stable.
    auto again = state.createCopy();
    // Running the upgrade on its own result must change nothing, even though some of its work is
    // not tied to a version.
    EXPECT_FALSE (migrateState (again, 15));
    EXPECT_TRUE (again.isEquivalentTo (state));
}

TEST (StateUpgradeLadder, NonFiniteValuesNeverReachTheUpgradedTree)
{
    // Nearly every entry that a conversion reads is unreadable somewhere in this state. A single
    // NaN that entered a sum or product would spread into the new entry, so bad values have to
    // count as missing before any arithmetic.
    auto state = fromXml (R"(<LumvarState stateVersion="5">
        <PARAM id="slot.0.env.a.bipolar" value="nan"/><PARAM id="slot.0.env.b.rate" value="inf"/>
        <PARAM id="slot.0.delay.sync" value="1"/><PARAM id="slot.0.delay.division" value="nan"/>
        <PARAM id="slot.1.type" value="17"/><PARAM id="slot.1.gain" value="nan"/><PARAM id="slot.1.utility.gain" value="6"/>
        <PARAM id="slot.2.type" value="84"/><PARAM id="slot.2.twintap.mix" value="0.5"/>
        <PARAM id="slot.2.mix" value="inf"/><PARAM id="slot.2.gain" value="-inf"/>
        <PARAM id="slot.3.type" value="72"/><PARAM id="slot.3.mix" value="nan"/><PARAM id="slot.3.gain" value="nan"/>
        <PARAM id="slot.3.stereo" value="nan"/><PARAM id="slot.3.twinfilter.mix" value="0.5"/>
        <PARAM id="slot.3.twinfilter.output" value="nan"/><PARAM id="slot.3.twinfilter.lrOffset" value="inf"/>
        <PARAM id="slot.3.twinfilter.mod" value="nan"/><PARAM id="slot.3.twinfilter.freqMod1" value="inf"/>
        <PARAM id="slot.3.twinfilter.source" value="2"/><PARAM id="slot.3.twinfilter.envGain" value="nan"/>
        <PARAM id="slot.4.type" value="nan"/><PARAM id="slot.4.twinfilter.mod" value="1"/>
        </LumvarState>)");

    migrateState (state, 5);
    expectAllValuesFinite (state);

    // Each unreadable value counted as missing.
    EXPECT_FALSE (has (state, "slot.0.env.a.polarity"));
    EXPECT_FALSE (has (state, "slot.0.env.b.rate"));
    // Sync is on but the division is unreadable and no time was stored, so there is nothing to
    // derive a time from and none is written.
    EXPECT_FALSE (has (state, "slot.0.delay.time"));
    EXPECT_EQ (valueOf (state, "slot.1.gain"), 6.0);
    EXPECT_NEAR (*valueOf (state, "slot.2.mix"), 50.0, 1.0e-3);
    // The stored -inf counts as a missing gain, that is as 0, and twintap then takes off its
    // 3.0103 dB.
    EXPECT_NEAR (*valueOf (state, "slot.2.gain"), -3.0103, 1.0e-3);
    EXPECT_NEAR (*valueOf (state, "slot.3.mix"), 50.0, 1.0e-3);
    EXPECT_FALSE (has (state, "slot.3.gain"));
    EXPECT_FALSE (has (state, "slot.3.stereo"));
    // With the overall depth unreadable the factor is 0. The unreadable freqMod1 starts from its
    // old default of 4, and 4 * 0 = 0.
    EXPECT_EQ (valueOf (state, "slot.3.twinfilter.freqMod1"), 0.0);
    // The old gain takes its default of 0.5, and 0.5 * 48 - 0.2645651 is about 23.7354.
    EXPECT_NEAR (*valueOf (state, "slot.3.env.a.followGain"), 0.5 * 48.0 - 0.2645651, 1.0e-4);
    // Slot 4 has no readable type, yet its depths are still scaled: the stored depth factor is 1
    // and the missing freqMod1 starts from 4, so the result is 4.
    EXPECT_EQ (valueOf (state, "slot.4.twinfilter.freqMod1"), 4.0);
}

TEST (StateUpgradeLadder, AnInvalidTreeIsLeftAlone)
{
    // A default-constructed ValueTree has no data behind it. The upgrade must return false and
    // must not turn it into a real state.
    juce::ValueTree invalid;
    EXPECT_FALSE (migrateState (invalid, 5));
    EXPECT_FALSE (invalid.isValid());
}

//==============================================================================
TEST (TwinFilterLegacy, TablesHoldTheOldParametersInOrder)
{
    // The limits, steps and defaults decide how old files are read, so they must stay as they were
    // even when the current parameters change. The comparison is by position, which fixes the
    // order too.
    struct Row { const char* id; float defaultValue, start, end, interval, skew; };
    const Row source[] = {
        { "source", 1, 0, 6, 1, 1 },             { "lfoRate", 1, 0.01f, 260, 0.001f, 0.2f },
        { "lfoShape", 0, 0, 6, 1, 1 },           { "rhythm", 4, 0, 11, 1, 1 },
        { "groove", 0.5f, 0, 1, 0.001f, 1 },     { "envThresh", 0.5f, 0, 1, 0.001f, 1 },
        { "envGain", 0.5f, 0, 1, 0.001f, 1 },    { "envAttack", 30, 0.1f, 5000, 0.01f, 0.2f },
        { "envRelease", 30, 0.1f, 5000, 0.01f, 0.2f }, { "smoothing", 0, 0, 1, 0.001f, 1 },
        { "adsrThresh", -30, -60, 0, 0.01f, 1 }, { "adsrAttack", 1, 0.1f, 5000, 0.01f, 0.2f },
        { "adsrDecay", 100, 0.1f, 5000, 0.01f, 0.2f }, { "adsrSustain", 1, 0, 1, 0.001f, 1 },
        { "adsrRelease", 300, 0.1f, 5000, 0.01f, 0.2f },
    };
    const Row levels[] = { { "mix", 1, 0, 1, 0.001f, 1 }, { "output", 0, -24, 24, 0.01f, 1 }, { "lrOffset", 0, -8, 8, 0.01f, 1 } };
    const Row depths[] = {
        { "freqMod1", 4, -10, 10, 0.01f, 1 }, { "resMod1", 0, -60, 60, 0.01f, 1 }, { "levelMod1", 0, -60, 60, 0.01f, 1 },
        { "freqMod2", 4, -10, 10, 0.01f, 1 }, { "resMod2", 0, -60, 60, 0.01f, 1 }, { "levelMod2", 0, -60, 60, 0.01f, 1 },
    };

    // An ASSERT inside the lambda leaves only the lambda. A table of the wrong size is therefore
    // reported without indexing past its end, and the other tables are still checked.
    const auto check = [] (const std::vector<twinLegacy::Remap>& table, const auto& rows)
    {
        ASSERT_EQ (table.size(), std::size (rows));
        for (size_t i = 0; i < table.size(); ++i)
        {
            const auto& t = table[i];
            const auto& r = rows[i];
            EXPECT_STREQ (t.id, r.id);
            EXPECT_EQ (t.defaultValue, r.defaultValue) << r.id;
            EXPECT_EQ (t.range.start, r.start) << r.id;
            EXPECT_EQ (t.range.end, r.end) << r.id;
            EXPECT_EQ (t.range.interval, r.interval) << r.id;
            EXPECT_EQ (t.range.skew, r.skew) << r.id;
            EXPECT_FALSE (t.range.symmetricSkew) << r.id;
        }
    };
    check (twinLegacy::sourceParameters(), source);
    check (twinLegacy::levelParameters(), levels);
    check (twinLegacy::depthParameters(), depths);
}

TEST (TwinFilterLegacy, LegacyValuesAreLimitedAndSnappedToTheirRows)
{
    struct Case { const char* name; const char* stored; float expected; };
    // A stored value is limited to its row's range and then snapped to the interval: source 9
    // becomes 6, lfoRate 1.2344 becomes 1.234 and adsrThresh -12.346 becomes -12.35. Missing and
    // unreadable entries give the row's default. The name "mix" lives in another table, so here it
    // gives 0 just like an unknown name.
    const Case cases[] = {
        { "source", nullptr, 1.0f },     { "source", "9", 6.0f },          { "rhythm", "3.4", 3.0f },
        { "rhythm", "3.6", 4.0f },       { "lfoRate", "300", 260.0f },     { "lfoRate", "0.001", 0.01f },
        { "lfoRate", "1.2344", 1.234f }, { "envAttack", "0", 0.1f },       { "adsrThresh", "-70", -60.0f },
        { "adsrThresh", "-12.346", -12.35f }, { "groove", nullptr, 0.5f }, { "envGain", "nan", 0.5f },
        { "mix", "0.5", 0.0f },          { "nonsense", "1", 0.0f },
    };

    for (const auto& c : cases)
    {
        auto state = makeState ({});
        if (c.stored != nullptr)
            addEntry (state, juce::String ("slot.1.twinfilter.") + c.name, c.stored);
        EXPECT_NEAR (twinLegacy::legacyValue (SavedParams (state), "slot.1.twinfilter.", c.name), c.expected, 1.0e-4)
            << c.name << " " << (c.stored != nullptr ? c.stored : "-");
    }
}

TEST (TwinFilterLegacy, RhythmIndicesPickEnvelopeRates)
{
    // The list is not a plain offset: index 1 leads to 37, while the others rise from 3 to 32.
    // Indices beyond either end use the first or last rate.
    const int expected[] = { 3, 37, 4, 6, 8, 10, 15, 20, 23, 26, 29, 32 };
    for (int index = 0; index < 12; ++index)
        EXPECT_EQ (twinLegacy::rhythmRate (index), (float) expected[index]) << index;

    EXPECT_EQ (twinLegacy::rhythmRate (-1), 3.0f);
    EXPECT_EQ (twinLegacy::rhythmRate (40), 32.0f);
    // Ties the odd one out to its name, so a change to the rate list cannot silently give index 1
    // another length.
    EXPECT_EQ (SlotEnvelope::rateNames()[37], "12 bars");
}

TEST (TwinFilterLegacy, ShapesBecomeCurves)
{
    using Node = twinLegacy::CurveNode;
    // These repeat the expected values in the same float arithmetic as plain formulas, because the
    // nodes below are compared exactly. The end height e is tiny but not zero: exp(-4.65) is about
    // 0.0095616, and taking off 0.0095 and dividing by 0.9905 leaves about 0.0000622.
    const auto k = curveAmountMap (4.65f);
    const auto e = (std::exp (-4.65f) - 0.0095f) / 0.9905f;
    // The largest float below 0.5. The square needs its drop from 1 to 0 at one half, and this
    // keeps the x positions rising while making the slope as steep as a float allows.
    const auto h = std::nextafter (0.5f, 0.0f);
    const auto square = std::vector<Node> { { 0, 1, 0, 0 }, { h, 1, 0, 0 }, { 0.5f, 0, 0, 0 }, { 1, 0, 0, 0 } };

    struct Case { int shape; std::vector<Node> nodes; };
    // Node fields are x, y, curve and type. Shapes 0 to 2 all go up to 1 at one half and back, but
    // differ in how the segments bend: shape 0 through the type, shape 2 through the amount k. A
    // shape outside the list, here -1, gives the square.
    const Case cases[] = {
        { 0, { { 0, 0, 0, 2 }, { 0.5f, 1, 0, 2 }, { 1, 0, 0, 0 } } },
        { 1, { { 0, 0, 0, 0 }, { 0.5f, 1, 0, 0 }, { 1, 0, 0, 0 } } },
        { 2, { { 0, e, -k, 0 }, { 0.5f, 1, k, 0 }, { 1, e, 0, 0 } } },
        { 3, { { 0, 0, 0, 0 }, { 1, 1, 0, 0 } } },
        { 4, { { 0, 1, 0, 0 }, { 1, 0, 0, 0 } } },
        { 5, { { 0, 0, 0, 0 }, { 0.25f, 1, 0, 0 }, { 0.5f, 1, 0, 0 }, { 0.75f, 0, 0, 0 }, { 1, 0, 0, 0 } } },
        { 6, square },
        { -1, square },
    };

    // The expected k comes from the same curveAmountMap that the conversion may depend on, so a
    // change there could go unnoticed in the exact comparison. The fixed number catches it.
    EXPECT_NEAR (k, 0.39304936f, 1.0e-6f);
    EXPECT_NEAR (e, 0.0000622f, 1.0e-7f);
    EXPECT_LT (h, 0.5f);

    for (const auto& c : cases)
    {
        const auto nodes = twinLegacy::shapeNodes (c.shape);
        ASSERT_EQ (nodes.size(), c.nodes.size()) << c.shape;
        for (size_t i = 0; i < nodes.size(); ++i)
        {
            EXPECT_EQ (nodes[i].x, c.nodes[i].x) << c.shape << " " << i;
            EXPECT_EQ (nodes[i].y, c.nodes[i].y) << c.shape << " " << i;
            EXPECT_EQ (nodes[i].curve, c.nodes[i].curve) << c.shape << " " << i;
            EXPECT_EQ (nodes[i].type, c.nodes[i].type) << c.shape << " " << i;
        }
    }
}

TEST (TwinFilterLegacy, SourcesBecomeEnvelopeSettings)
{
    // The numbers are chosen to hit limits: lfoRate 250 is above the highest free rate and becomes
    // 200, and an envRelease of 0.1 falls to 0.045 when scaled like the attack (30 becomes 13.5)
    // and comes out as 0.05.
    const std::map<juce::String, float> legacy {
        { "lfoRate", 250.0f }, { "lfoShape", 3.0f }, { "rhythm", 1.0f }, { "envThresh", 0.5f }, { "envGain", 0.5f },
        { "envAttack", 30.0f }, { "envRelease", 0.1f }, { "smoothing", 0.5f }, { "adsrThresh", -24.0f },
        { "adsrAttack", 2.0f }, { "adsrDecay", 150.0f }, { "adsrSustain", 0.6f }, { "adsrRelease", 400.0f },
    };
    // The at call throws for a name that is not in the map, so the test fails if the conversion
    // asks for an unlisted parameter such as "groove".
    const auto valueOfName = [&legacy] (const juce::String& name) { return legacy.at (name); };
    using Pairs = std::vector<std::pair<const char*, float>>;

    struct Case { int source; Pairs values; size_t nodes; };
    // Each source sets only the entries its mode needs, in this order. Sources 0 and 1 differ in
    // timing: 0 runs freely at rate 36, while 1 takes its rate from the rhythm, where index 1
    // gives 37. Both bring a curve, and shape 3 has two nodes. Sources 5 and 6 yield nothing,
    // because they stand for an envelope that already exists.
    const Case cases[] = {
        { 0, { { "polarity", 0 }, { "mode", 0 }, { "rate", 36 }, { "freeRate", 200 }, { "freeRun", 1 } }, 2 },
        { 1, { { "polarity", 0 }, { "mode", 0 }, { "rate", 37 }, { "freeRun", 0 } }, 2 },
        { 2, { { "polarity", 0 }, { "mode", 1 }, { "followLaw", 2 }, { "followGain", 24.0f - 0.2645651f },
               { "followThreshold", 20.0f * std::log10 (0.098f) }, { "attack", 13.5f }, { "release", 0.05f } }, 0 },
        { 3, { { "polarity", 0 }, { "mode", 3 }, { "rate", 37 }, { "freeRun", 0 }, { "smooth", 1.5f } }, 0 },
        { 4, { { "polarity", 0 }, { "mode", 4 }, { "threshold", -24 }, { "adsrAttack", 2 }, { "adsrDecay", 150 },
               { "adsrSustain", 0.6f }, { "adsrRelease", 400 } }, 0 },
        { 5, {}, 0 },
        { 6, {}, 0 },
    };

    for (const auto& c : cases)
    {
        const auto settings = twinLegacy::buildEnvelopeSettings (c.source, valueOfName);
        ASSERT_EQ (settings.values.size(), c.values.size()) << c.source;
        for (size_t i = 0; i < c.values.size(); ++i)
        {
            EXPECT_EQ (settings.values[i].first, c.values[i].first) << c.source;
            EXPECT_NEAR (settings.values[i].second, c.values[i].second, 1.0e-4f) << c.source << " " << c.values[i].first;
        }
        EXPECT_EQ (settings.nodes.size(), c.nodes) << c.source;
    }
}

TEST (TwinFilterLegacy, EnvelopeRoutesAreFoundBySourceKindAndIndex)
{
    struct Case { const char* kind; juce::var index; int asked; bool routed; };
    // The kind must match exactly, including case, while the index may be a number or text. A
    // route without an index reads as -1, so it cannot be mistaken for a use of envelope 0.
    const Case cases[] = {
        { "SlotEnv", 4, 4, true }, { "SlotEnv", "4", 4, true }, { "SlotEnv", 5, 4, false },
        { "slotenv", 4, 4, false }, { "LFO", 4, 4, false }, { "SlotEnv", juce::var(), -1, true },
    };
    for (const auto& c : cases)
    {
        auto state = makeState ({});
        addRoute (state, "slot.2.mix");
        auto route = state.getChildWithName ("ModulationState").getChildWithName ("Routes").getChild (0);
        route.setProperty ("srcKind", c.kind, nullptr);
        // A void index stands for a route that lacks the property, so the property that addRoute
        // wrote has to be removed and not just emptied.
        if (c.index.isVoid())
            route.removeProperty ("srcIndex", nullptr);
        else
            route.setProperty ("srcIndex", c.index, nullptr);

        EXPECT_EQ (twinLegacy::envelopeRouted (state, c.asked), c.routed) << c.kind << " " << c.index.toString();
    }
    EXPECT_FALSE (twinLegacy::envelopeRouted (makeState ({}), 0));
}

TEST (TwinFilterLegacy, CurvesAreWrittenIntoTheSavedEnvelopes)
{
    // Numbers that four decimals express exactly are written short, others with enough digits to
    // restore the float: one third becomes 0.333333343. Without this, the point just below 0.5 in
    // the square curve would merge with 0.5. The type is added as a fourth field only when it is
    // not 0, so the middle node has three fields.
    const std::vector<twinLegacy::CurveNode> nodes { { 0.0f, 0.0f, 0.0f, 2 }, { 1.0f / 3.0f, 1.0f, -0.75f, 0 }, { 1.0f, 0.12345f, 0.0f, 1 } };
    const juce::String text = "0.0000:0.0000:0.0000:2;0.333333343:1.0000:-0.7500;1.0000:0.123450004:0.0000:1";

    // With no modulation data in the state, the writer has to create the ModulationState with its
    // version, the envelope list and the entry itself.
    auto fresh = makeState ({ { "x", "1" } });
    twinLegacy::writeEnvelopeNodes (fresh, 3, nodes);
    const auto modulation = fresh.getChildWithName ("ModulationState");
    ASSERT_TRUE (modulation.isValid());
    EXPECT_EQ ((int) modulation["version"], 1);
    const auto env = modulation.getChildWithName ("SlotEnvelopes").getChild (0);
    EXPECT_EQ (env.getType().toString(), "SlotEnv");
    EXPECT_EQ ((int) env["i"], 3);
    EXPECT_EQ (env["nodes"].toString(), text);

    // An existing entry of that index is overwritten in place, others stay.
    auto saved = fromXml (R"(<LumvarState><ModulationState version="1"><Routes/><Sequencer/><SlotEnvelopes>
        <SlotEnv i="2" nodes="a"/><SlotEnv nodes="b"/><SlotEnv i="3" nodes="c"/></SlotEnvelopes></ModulationState></LumvarState>)");
    // The entry without an index must not be taken for number 3, and the match must be
    // overwritten, not appended, so the list keeps its three entries and their order.
    twinLegacy::writeEnvelopeNodes (saved, 3, nodes);
    const auto list = saved.getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes");
    ASSERT_EQ (list.getNumChildren(), 3);
    EXPECT_EQ (list.getChild (0)["nodes"].toString(), "a");
    EXPECT_EQ (list.getChild (1)["nodes"].toString(), "b");
    EXPECT_EQ (list.getChild (2)["nodes"].toString(), text);
}

TEST (TwinFilterLegacy, OldSlotsWithoutLegacyEntriesGetTheDefaultSource)
{
    // Nothing but the type is stored, so every old parameter counts as its default: source 1 with
    // rhythm 4 gives mode 0 at rate 8. The missing overall depth counts as 0 in a state this old,
    // which makes all six depths 0.
    auto state = makeState ({ { "slot.2.type", "72" } });

    EXPECT_TRUE (twinLegacy::migrate (state, 10));

    struct Expected { const char* id; double value; };
    const Expected expected[] = {
        { "slot.2.env.a.polarity", 0 }, { "slot.2.env.a.mode", 0 }, { "slot.2.env.a.rate", 8 }, { "slot.2.env.a.freeRun", 0 },
        { "slot.2.twinfilter.envelope", 0 },
        { "slot.2.twinfilter.freqMod1", 0 }, { "slot.2.twinfilter.resMod1", 0 }, { "slot.2.twinfilter.levelMod1", 0 },
        { "slot.2.twinfilter.freqMod2", 0 }, { "slot.2.twinfilter.resMod2", 0 }, { "slot.2.twinfilter.levelMod2", 0 },
    };
    for (const auto& e : expected)
        EXPECT_EQ (valueOf (state, e.id), e.value) << e.id;

    // Index 4 is envelope A of slot 2, and the text is shape 0, the default shape. The levels had
    // no old entries, so no mix, gain or stereo is written.
    EXPECT_EQ (curveText (state, 4), "0.0000:0.0000:0.0000:2;0.5000:1.0000:0.0000:2;1.0000:0.0000:0.0000");
    for (const auto* id : { "slot.2.mix", "slot.2.law", "slot.2.gain", "slot.2.stereo", "slot.2.env.b.mode" })
        EXPECT_FALSE (has (state, id)) << id;
}

TEST (TwinFilterLegacy, SourceGoesToTheEnvelopeNoRouteUses)
{
    struct Case { std::vector<int> routedEnvelopes; int choice; };
    // Slot 4 owns envelopes 8 and 9. If only A is routed the source goes to B, but with both
    // routed it falls back to A. A route from envelope 2, which belongs to another slot, has no
    // influence.
    const Case cases[] = { { {}, 0 }, { { 8 }, 1 }, { { 9 }, 0 }, { { 8, 9 }, 0 }, { { 2 }, 0 } };

    for (const auto& c : cases)
    {
        auto state = makeState ({ { "slot.4.type", "72" }, { "slot.4.twinfilter.source", "3" } });
        for (auto index : c.routedEnvelopes)
            addRoute (state, "slot.0.mix", "SlotEnv", index);

        EXPECT_TRUE (twinLegacy::migrate (state, 15));

        const auto used = juce::String ("slot.4.env.") + (c.choice == 1 ? "b." : "a.");
        const auto other = juce::String ("slot.4.env.") + (c.choice == 1 ? "a." : "b.");
        EXPECT_EQ (valueOf (state, "slot.4.twinfilter.envelope"), (double) c.choice);
        EXPECT_EQ (valueOf (state, used + "mode"), 3.0);
        // No rhythm is stored, so its default index 4 applies, and that is rate 8.
        EXPECT_EQ (valueOf (state, used + "rate"), 8.0);
        EXPECT_FALSE (has (state, other + "mode"));
        EXPECT_FALSE (has (state, "slot.4.twinfilter.source"));
        // The random source has no curve of its own.
        EXPECT_FALSE (state.getChildWithName ("ModulationState").getChildWithName ("SlotEnvelopes").isValid());
    }
}

TEST (TwinFilterLegacy, EnvelopeSourcesOnlyChooseTheEnvelope)
{
    struct Case { const char* source; int choice; };
    // Source 5 selects A and 6 selects B. The stored 8 is limited to 6 and therefore also selects
    // B.
    for (const auto& c : { Case { "5", 0 }, Case { "6", 1 }, Case { "8", 1 } })
    {
        auto state = makeState ({ { "slot.0.type", "72" }, { "slot.0.twinfilter.source", c.source },
                                  { "slot.0.twinfilter.lfoRate", "3" }, { "slot.0.twinfilter.adsrDecay", "40" } });
        EXPECT_TRUE (twinLegacy::migrate (state, 15));

        // Only the type and the envelope choice may remain: the old LFO and ADSR values are
        // deleted unused, and nothing is written to the envelope.
        ASSERT_EQ (state.getNumChildren(), 2) << c.source;
        EXPECT_EQ (valueOf (state, "slot.0.twinfilter.envelope"), (double) c.choice) << c.source;
    }
}

TEST (TwinFilterLegacy, LevelsFoldIntoTheSlot)
{
    struct Case
    {
        const char* mix;
        const char* slotMix;
        const char* output;
        const char* slotGain;
        const char* offset;
        const char* slotStereo;
        std::optional<double> expectMix, expectLaw, expectGain, expectStereo;
    };
    const auto none = std::nullopt;
    // A mix of 0.5 at slot mix 100, stored or missing, gives 50, but at slot mix 50 it gives 100/3
    // and not 25, so the two are not simply multiplied. A full mix changes nothing and sets no
    // law. Outputs add to the slot gain within -60 and 24, so -30 - 50 ends at -60. An offset of
    // 0.5 becomes stereo -5, and an offset of 0, or one that snaps to 0, replaces a stored stereo
    // of 3.
    const Case cases[] = {
        { "0.5", "100", nullptr, nullptr, nullptr, nullptr, 50.0, 2.0, none, none },
        { "0.5", nullptr, nullptr, nullptr, nullptr, nullptr, 50.0, 2.0, none, none },
        { "0.5", "50", nullptr, nullptr, nullptr, nullptr, 100.0 / 3.0, 2.0, none, none },
        { "1", "50", nullptr, nullptr, nullptr, nullptr, 50.0, none, none, none },
        { "0.00005", "80", nullptr, nullptr, nullptr, nullptr, 0.0, 2.0, none, none },
        { nullptr, nullptr, "6", "20", nullptr, nullptr, none, none, 24.0, none },
        { nullptr, nullptr, "-3", nullptr, nullptr, nullptr, none, none, -3.0, none },
        { nullptr, nullptr, "-30", "-50", nullptr, nullptr, none, none, -60.0, none },
        { nullptr, nullptr, nullptr, nullptr, "0.5", nullptr, none, none, none, -5.0 },
        { nullptr, nullptr, nullptr, nullptr, "0", "3", none, none, none, 0.0 },
        { nullptr, nullptr, nullptr, nullptr, "0.00004", "3", none, none, none, 0.0 },
    };

    for (const auto& c : cases)
    {
        auto state = makeState ({ { "slot.5.type", "72" }, { "slot.5.twinfilter.envelope", "0" } });
        // A null value leaves the entry out of the tree, which is how a case expresses a missing
        // parameter.
        const auto add = [&state] (const char* id, const char* value)
        {
            if (value != nullptr)
                addEntry (state, id, value);
        };
        add ("slot.5.twinfilter.mix", c.mix);
        add ("slot.5.mix", c.slotMix);
        add ("slot.5.twinfilter.output", c.output);
        add ("slot.5.gain", c.slotGain);
        add ("slot.5.twinfilter.lrOffset", c.offset);
        add ("slot.5.stereo", c.slotStereo);

        EXPECT_TRUE (twinLegacy::migrate (state, 11));

        const auto label = juce::String (c.mix != nullptr ? c.mix : "-") + " " + (c.output != nullptr ? c.output : "-") + " "
                           + (c.offset != nullptr ? c.offset : "-");
        for (const auto* id : { "slot.5.twinfilter.mix", "slot.5.twinfilter.output", "slot.5.twinfilter.lrOffset" })
            EXPECT_FALSE (has (state, id)) << label;

        for (const auto& [id, expected] : { std::pair { "slot.5.mix", c.expectMix }, std::pair { "slot.5.law", c.expectLaw },
                                            std::pair { "slot.5.gain", c.expectGain }, std::pair { "slot.5.stereo", c.expectStereo } })
        {
            const auto actual = valueOf (state, id);
            ASSERT_EQ (actual.has_value(), expected.has_value()) << label << " " << id;
            if (actual.has_value())
            {
                EXPECT_NEAR (*actual, *expected, 1.0e-3) << label << " " << id;
            }
        }
    }
}

TEST (TwinFilterLegacy, DepthsArePremultipliedByTheOldGlobalDepth)
{
    // Every case stores freqMod1 6 and resMod2 -30 and lacks the other four depths.
    struct Case
    {
        const char* type;
        int version;
        const char* mod;
        bool lrFlip;
        bool changed;
        double depth;   // the factor the depths end up scaled by
    };
    // Without a stored depth factor, states up to version 12 count it as 0 and lose their
    // modulation, while version 13 and later keep their depths. A leftover mod or lrFlip entry
    // marks a later state as old again. A factor of 2 is limited to 1. The rule applies to slots
    // with other effects too, as the cases with type 9 show.
    const Case cases[] = {
        { "72", 12, "0.5", false, true, 0.5 },
        { "72", 12, nullptr, false, true, 0.0 },
        { "72", 12, "2", false, true, 1.0 },
        { "72", 15, "0.5", false, true, 0.5 },
        { "72", 15, nullptr, true, true, 0.0 },
        { "72", 13, nullptr, false, false, 1.0 },
        { "9", 12, nullptr, false, true, 0.0 },
        { "9", 15, "1", false, true, 1.0 },
        { "9", 15, nullptr, false, false, 1.0 },
    };

    for (const auto& c : cases)
    {
        auto state = makeState ({ { "slot.7.type", c.type }, { "slot.7.twinfilter.envelope", "0" },
                                  { "slot.7.twinfilter.freqMod1", "6" }, { "slot.7.twinfilter.resMod2", "-30" } });
        if (c.mod != nullptr)
            addEntry (state, "slot.7.twinfilter.mod", c.mod);
        if (c.lrFlip)
            addEntry (state, "slot.7.twinfilter.lrFlip", "1");

        const auto label = juce::String (c.type) + " v" + juce::String (c.version) + " " + (c.mod != nullptr ? c.mod : "-");
        EXPECT_EQ (twinLegacy::migrate (state, c.version), c.changed) << label;

        EXPECT_FALSE (has (state, "slot.7.twinfilter.mod")) << label;
        EXPECT_FALSE (has (state, "slot.7.twinfilter.lrFlip")) << label;
        // With a factor of 0.5 the stored 6 becomes 3 and -30 becomes -15. A state that needs no
        // change has the factor 1 here and keeps both numbers.
        EXPECT_NEAR (*valueOf (state, "slot.7.twinfilter.freqMod1"), 6.0 * c.depth, 1.0e-4) << label;
        EXPECT_NEAR (*valueOf (state, "slot.7.twinfilter.resMod2"), -30.0 * c.depth, 1.0e-4) << label;
        // A depth the state lacked starts from its old default.
        EXPECT_EQ (has (state, "slot.7.twinfilter.freqMod2"), c.changed) << label;
        if (c.changed)
        {
            EXPECT_NEAR (*valueOf (state, "slot.7.twinfilter.freqMod2"), 4.0 * c.depth, 1.0e-4) << label;
        }
    }

    // The factor of 1 leaves only the limits visible: 25 stops at 10, 12.346 snaps to 12.35, and a
    // value far below the 0.01 step becomes exactly 0.
    auto clamped = makeState ({ { "slot.0.type", "72" }, { "slot.0.twinfilter.mod", "1" }, { "slot.0.twinfilter.freqMod1", "25" },
                                { "slot.0.twinfilter.levelMod1", "12.346" }, { "slot.0.twinfilter.resMod1", "0.0000004" } });
    twinLegacy::migrate (clamped, 15);
    EXPECT_NEAR (*valueOf (clamped, "slot.0.twinfilter.freqMod1"), 10.0, 1.0e-4);
    EXPECT_NEAR (*valueOf (clamped, "slot.0.twinfilter.levelMod1"), 12.35, 1.0e-4);
    EXPECT_EQ (valueOf (clamped, "slot.0.twinfilter.resMod1"), 0.0);
}

TEST (TwinFilterLegacy, SlotsWithoutTheTwinFilterOnlyLoseLegacyEntries)
{
    // The slot holds another effect, so the old source, mix and output must not reach the
    // envelopes or the slot's own levels.
    auto state = makeState ({ { "slot.1.type", "9" }, { "slot.1.twinfilter.source", "0" }, { "slot.1.twinfilter.lfoShape", "2" },
                              { "slot.1.twinfilter.mix", "0.5" }, { "slot.1.twinfilter.output", "6" }, { "slot.1.mix", "80" } });

    EXPECT_TRUE (twinLegacy::migrate (state, 15));

    // Of the six entries only the type and the slot mix are left. The mix is still 80, and no
    // curve was written, so no modulation data appeared.
    EXPECT_EQ (state.getNumChildren(), 2);
    EXPECT_EQ (valueOf (state, "slot.1.mix"), 80.0);
    EXPECT_FALSE (state.getChildWithName ("ModulationState").isValid());
}

TEST (TwinFilterLegacy, CurrentStatesAreLeftUnchanged)
{
    // The state stores one depth and lacks the other five. They must not be filled in here, since
    // that would change a state that is already current.
    auto state = fromXml (R"(<LumvarState stateVersion="15">
        <PARAM id="slot.3.type" value="72"/><PARAM id="slot.3.twinfilter.envelope" value="1"/>
        <PARAM id="slot.3.twinfilter.freqMod1" value="2.5"/><PARAM id="slot.3.mix" value="60"/>
        <ModulationState version="1"><Routes/><Sequencer/><SlotEnvelopes/></ModulationState></LumvarState>)");
    const auto before = state.createCopy();

    // Version 13 is the lowest at which missing depth data no longer means an old state, and 20
    // lies above the current version, so the whole upper range has to pass untouched.
    for (int version : { 13, 15, 20 })
    {
        EXPECT_FALSE (twinLegacy::migrate (state, version)) << version;
        EXPECT_TRUE (state.isEquivalentTo (before)) << version;
    }
}
