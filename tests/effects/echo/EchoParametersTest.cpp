/*
 * Pins the parameters that the echo family's four types add to a tree: ids and their order, names,
 * defaults, ranges, choice lists and the text shown for a value. A test builds a TypeLayout for
 * one type, looks parameters up by id without the slot prefix and compares them with literal
 * tables. Values are in the parameter's own units, except in the range test, which starts from
 * normalised positions. Static functions of EchoChamberEffect are also called directly, with
 * out-of-range input among the cases. Loops that dereference a parameter assert first that it was
 * found, so a missing id ends the test instead of crashing it.
 */
#include "effects/EffectDescriptor.h"
#include "effects/echo/EchoChamberEffect.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace lumvar;

namespace
{
/** The parameters that one type adds under slot 4's prefix, held by a tree of their own. */
using TypeLayout = test::FamilyLayout<test::addFamilyParameters<EffectFamily::echo>, 4>;

// Pairs a type's pid constant with the word its parameter names are expected to carry, such as
// "Duck" in "Duck Source".
struct FamilyType
{
    int type;
    const char* word;
};

// The list is built on the first call and returned by reference afterwards. It drives both the
// first test and the last one, so a type that joins the family has to be entered here for either
// to take it into account.
const std::vector<FamilyType>& familyTypes()
{
    static const std::vector<FamilyType> types = {
        { pid::octaver, "Octaver" }, { pid::ensemble, "Ensemble" }, { pid::duck, "Duck" },
        { pid::echochamber, "EchoChamber" },
    };
    return types;
}
} // namespace

TEST (EchoParameters, EachTypeAddsVersionOneUnlabelledParametersNamedWithItsWord)
{
    for (const auto& t : familyTypes())
    {
        // Adds the type's key to failures reported inside the shared helper too, which would
        // otherwise not tell which pass of the loop they came from.
        SCOPED_TRACE (effectKey (t.type));
        TypeLayout layout (t.type);
        test::expectAddedUnderPrefix (layout, t.word);

        // The unit, where there is one, is part of the value text, as in "375 ms". A label would
        // be a second place for it, so the label has to stay empty.
        for (int i = 0; i < layout.size(); ++i)
        {
            const auto& p = layout.at (i);
            EXPECT_EQ (p.getLabel(), "") << p.getParameterID();
        }
    }
}

TEST (EchoParameters, TheEchoChamberAddsEightySevenOfWhichThirtyEightAreAdvanced)
{
    TypeLayout layout (pid::echochamber);
    const auto ids = layout.ids();
    // Must hold before the iterators below are formed: begin() + 68 and ids[68] are valid only if
    // the list is at least that long.
    ASSERT_EQ (ids.size(), 87u);

    // Positions 31..68 hold exactly the advanced ids, in a slightly different order.
    const auto& advanced = advancedParameterIds();
    ASSERT_EQ (advanced.size(), 38);
    // The range is half open, so it covers indices 30 to 67, which are positions 31 to 68 counted
    // from one: 38 ids. Sets drop the order but also duplicates. As the block has exactly 38
    // places, it can equal a set of 38 different ids only if no id occurs twice in it.
    std::set<juce::String> layoutBlock (ids.begin() + 30, ids.begin() + 68);
    std::set<juce::String> advancedSet (advanced.begin(), advanced.end());
    EXPECT_EQ (layoutBlock, advancedSet);
    // Index 68 is the first place after the advanced block. Together with the next check this
    // shows that "style" borders on the block without belonging to it.
    EXPECT_EQ (ids[68], "style");
    EXPECT_EQ (advancedSet.count ("style"), 0u);
}

TEST (EchoParameters, AdvancedParameterIdsKeepTheirStyleBlockOrder)
{
    // This is the order of the list itself, which the set comparison in the test above cannot see.
    // Moving, inserting or removing an id shifts the indices that follow and fails here.
    const char* expected[] = {
        "lowFreq", "lowGain", "lowDecay", "midFreq", "midRes", "midGain", "midDecay", "highFreq", "highGain",
        "highDecay", "diffAmount", "diffSize", "diffLoop", "wobDepth", "wobRate", "wobSync", "wobShape", "wobFB",
        "wobOut", "decaySat", "outSat", "satType", "hcFreq", "hcDepth", "lcFreq", "lcDepth", "bandLow",
        "bandLowOrder", "bandHigh", "bandHighOrder", "bandTrim", "mkShift", "mkRate", "mkMax", "satClip",
        "bandLowQ", "bandHighQ", "bandLowLoopQ",
    };
    // Taken by reference on purpose: the address comparison below would fail for a copy, even one
    // with equal contents.
    const auto& ids = advancedParameterIds();
    // Stops the test on a length mismatch, so that the loop cannot index past the end of the
    // literal array.
    ASSERT_EQ (ids.size(), (int) std::size (expected));
    for (int i = 0; i < ids.size(); ++i)
        EXPECT_EQ (ids[i], juce::String (expected[i])) << i;

    // Built once: every caller sees the same list.
    EXPECT_EQ (&advancedParameterIds(), &ids);

    // The list and the layout are separate sources of the same ids. Renaming a parameter in one of
    // them alone leaves an id here that resolves to null.
    TypeLayout layout (pid::echochamber);
    for (const auto& id : ids)
        EXPECT_NE (layout.get (id), nullptr) << id;
}

TEST (EchoParameters, DivisionChoicesListTheStandardRowsThenTheShortExtras)
{
    // The first 14 names run from the shortest note to the longest, and the last five start again
    // at 1/64T. The extras stand at the end, so the indices of the first 14 do not depend on them.
    const char* names[] = { "1/32", "1/16T", "1/16", "1/16D", "1/8T", "1/8",  "1/8D", "1/4T",  "1/4",  "1/4D",
                            "1/2T", "1/2",   "1/2D", "1/1",   "1/64T", "1/64", "1/64D", "1/32T", "1/32D" };
    TypeLayout layout (pid::echochamber);
    struct Case { const char* id; int defaultIndex; const char* defaultName; };
    // With a quarter note as one beat, 1/8D is 0.75 beats and 1/8 is 0.5. At 120 BPM that makes
    // 375 ms and 250 ms, the same as the defaults of "time" and "time2" in the table further down.
    for (const auto& c : { Case { "division", 6, "1/8D" }, Case { "division2", 5, "1/8" } })
    {
        // The cast gives null both when the id is missing and when the parameter is of another
        // kind, so the one assertion after it covers both. The choices member is reachable only
        // through the choice type.
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (layout.get (c.id));
        ASSERT_NE (p, nullptr) << c.id;
        ASSERT_EQ (p->choices.size(), 19) << c.id;
        for (int i = 0; i < 19; ++i)
            EXPECT_EQ (p->choices[i], names[i]) << c.id << " " << i;
        EXPECT_EQ (p->getIndex(), c.defaultIndex);
        EXPECT_EQ (p->getCurrentValueAsText(), c.defaultName);
    }

    // Index 14 and up are the short rows, not longer standard ones.
    const float extraBeats[] = { 1.0f / 24.0f, 0.0625f, 0.09375f, 1.0f / 12.0f, 0.1875f };
    // Compares lengths in beats, with a quarter note as 1. A 1/64 is 0.0625, its triplet two
    // thirds of that, 1/24, and its dotted form one and a half times that, 0.09375.
    for (int i = 0; i < 5; ++i)
        EXPECT_FLOAT_EQ (EchoChamberEffect::divisionRow (14 + i).beats, extraBeats[i]) << i;
    // Compares addresses, not contents: these rows must be the entries of the shared noteDivisions
    // table itself, so that a change there reaches the echo without a second copy to maintain.
    for (int i = 0; i < numNoteDivisions; ++i)
        EXPECT_EQ (&EchoChamberEffect::divisionRow (i), &noteDivisions[i]) << i;

    // Indices outside the list are clamped to its ends: -3 gives row 0, while 25 and 19, the first
    // index past the end, both give row 18.
    EXPECT_STREQ (EchoChamberEffect::divisionRow (-3).name, "1/32");
    EXPECT_STREQ (EchoChamberEffect::divisionRow (25).name, "1/32D");
    EXPECT_STREQ (EchoChamberEffect::divisionRow (19).name, "1/32D");
}

TEST (EchoParameters, EchoChamberDefaultsAndTheirTexts)
{
    struct Case { const char* id; float value; const char* text; };
    // The stored value and the shown text often use different scales, so both are pinned. A
    // "width" of 0.75 reads "100 %", a "groove" of 0.5 is the neutral "0 %", and a "midDecay" of
    // 0.58 reads "2.9 dB", since above the centre a full knob is 18 dB and 0.08 * 36 = 2.88.
    const Case cases[] = {
        { "time", 375.0f, "375 ms" },          { "time2", 250.0f, "250 ms" },
        { "feedback", 0.35f, "35 %" },         { "input", 0.0f, "0.0 dB" },
        { "saturation", 0.0f, "0 %" },         { "lowCut", 0.0f, "Off" },
        { "highCut", 0.0f, "Off" },            { "groove", 0.5f, "0 %" },
        { "feel", 0.5f, "0 % 16th" },          { "width", 0.75f, "100 %" },
        { "offset", 0.0f, "0.0 ms" },          { "accent", 0.5f, "Even" },
        { "accent2", 0.5f, "Even" },           { "balance", 0.5f, "C" },
        { "fbMix", 0.0f, "Self" },             { "fbBal", 0.5f, "C" },
        { "shapeAmount", 0.5f, "50 %" },       { "repeats", 8.0f, "8" },
        { "rhythmLength", 1000.0f, "1000 ms" }, { "warp", 0.5f, "Even" },
        { "step1", 0.0f, "0.0 dB" },           { "step16", 0.0f, "0.0 dB" },
        { "primeShift", -1.0f, "Law" },
        // advanced: the "Master Tape" presets
        { "lowFreq", 0.36f, "27 Hz" },         { "lowGain", 0.0f, "-40.0 dB" },
        { "lowDecay", 0.0f, "-40.0 dB" },      { "midFreq", 0.16f, "48 Hz" },
        { "midRes", 0.5f, "Q 1.03" },          { "midGain", 0.5f, "0.0 dB" },
        { "midDecay", 0.58f, "2.9 dB" },       { "highFreq", 0.44f, "1.93 kHz" },
        { "highGain", 0.5f, "0.0 dB" },        { "highDecay", 0.48f, "-1.6 dB" },
        { "diffAmount", 0.0f, "0 %" },         { "diffSize", 0.0f, "0.0" },
        { "wobDepth", 0.0f, "Off" },           { "wobRate", 0.54f, "0.99 Hz" },
        { "decaySat", 0.5f, "0.0 dB" },        { "outSat", 0.5f, "0.0 dB" },
        { "hcFreq", 2492.1f, "2.49 kHz" },     { "hcDepth", -18.0f, "-18.0 dB" },
        { "lcFreq", 1188.5f, "1.19 kHz" },     { "lcDepth", -44.6f, "-44.6 dB" },
        { "bandLow", 20.0f, "20 Hz" },         { "bandLowOrder", 0.0f, "Off" },
        { "bandHigh", 20000.0f, "20.0 kHz" },  { "bandHighOrder", 0.0f, "Off" },
        { "bandTrim", 0.0f, "0.0 dB" },        { "mkShift", 0.0f, "0.0 dB" },
        { "mkRate", 0.73f, "0.73 dB/dB" },     { "mkMax", 0.0f, "0.0 dB" },
        { "bandLowQ", 0.0f, "Butterworth" },   { "bandHighQ", 0.0f, "Butterworth" },
        { "bandLowLoopQ", 0.0f, "Same" },      { "satClip", 0.0f, "0.0 dB" },
    };
    TypeLayout layout (pid::echochamber);
    for (const auto& c : cases)
    {
        ASSERT_NE (layout.get (c.id), nullptr) << c.id;
        // The tolerance is absolute, so it gets stricter as values grow. Near 2492.1 neighbouring
        // floats are about 0.00024 apart, which means that only the very same float passes there.
        EXPECT_NEAR (layout.defaultValue (c.id), c.value, 1e-4f) << c.id;
        EXPECT_EQ (layout.defaultText (c.id), c.text) << c.id;
    }
    // The wobble sync reads in degrees with the degree sign.
    EXPECT_EQ (layout.defaultText ("wobSync"), juce::String (juce::CharPointer_UTF8 ("0\xc2\xb0")));
}

TEST (EchoParameters, EchoChamberValueTextsAtTheirThresholdsAndEdges)
{
    struct Case { const char* id; float value; const char* text; };
    // The rows sit on both sides of the points where a text changes form. "lowCut" still reads
    // "Off" at 0.11 and becomes a percentage at 0.12, and a negative "primeShift" reads "Law"
    // while 0 is already a time. Knobs centred on 0.5 count outward from there: a "feel" of 0.56
    // is 0.06 * 200 = +12 %, and a "balance" of 0.25 is 50 L.
    const Case cases[] = {
        // one decimal below 100 ms, the plain number from there on
        { "time", 99.94f, "99.9 ms" },     { "time", 100.0f, "100 ms" },       { "time", 1234.56f, "1234.56 ms" },
        { "time", 0.0f, "0.0 ms" },        { "offset", 12.34f, "12.3 ms" },
        { "width", 1.0f, "174 %" },        { "width", 0.0f, "0 %" },           { "width", 0.875f, "137 %" },
        { "feel", 0.56f, "+12 % 16th" },   { "feel", 0.35f, "-30 % 16th" },    { "groove", 1.0f, "25 %" },
        { "balance", 0.25f, "50 L" },      { "balance", 0.9f, "80 R" },        { "fbBal", 0.0f, "100 L" },
        { "lowCut", 0.11f, "Off" },        { "lowCut", 0.12f, "12 %" },        { "lowCut", 1.0f, "100 %" },
        { "highCut", 0.004f, "Off" },      { "highCut", 0.01f, "1 %" },
        { "accent", 0.2f, "Odd 12 dB" },   { "accent", 0.8f, "Even 12 dB" },   { "accent2", 0.0f, "Odd 20 dB" },
        { "fbMix", 0.004f, "Self" },       { "fbMix", 0.3f, "30 % Cross" },
        { "warp", 0.25f, "Late 50 %" },    { "warp", 0.9f, "Early 80 %" },
        { "repeats", 16.0f, "16" },        { "input", -24.0f, "-24.0 dB" },    { "step3", -60.0f, "-60.0 dB" },
        { "primeShift", 0.0f, "0.00 ms" }, { "primeShift", 40.0f, "40.00 ms" }, { "primeShift", -0.5f, "Law" },
        // advanced
        { "wobDepth", 0.005f, "Off" },     { "wobDepth", 1.0f, "1200 ct" },    { "wobDepth", 0.2f, "0.8 ct" },
        { "wobRate", 0.0f, "0.01 Hz" },    { "wobRate", 1.0f, "50.0 Hz" },
        { "wobSync", 0.25f, "Drift 50 %" }, { "wobSync", 0.0f, "Drift 100 %" },
        { "midRes", 1.0f, "Q 16.32" },     { "midRes", 0.0f, "Q 0.26" },
        { "lowGain", 0.3f, "-40.0 dB" },   { "lowGain", 0.35f, "-24.0 dB" },   { "lowGain", 0.45f, "-4.0 dB" },
        { "lowGain", 0.5f, "0.0 dB" },     { "lowGain", 1.0f, "18.0 dB" },     { "lowDecay", 0.4f, "-8.0 dB" },
        { "midGain", 0.0f, "-40.0 dB" },   { "highGain", 0.3f, "-16.0 dB" },   { "highDecay", 1.0f, "18.0 dB" },
        { "lowFreq", 0.9f, "1.00 kHz" },   { "lowFreq", 1.0f, "1.96 kHz" },    { "midFreq", 1.0f, "4.75 kHz" },
        { "highFreq", 0.5f, "2.30 kHz" },  { "highFreq", 1.0f, "10.0 kHz" },
        { "diffSize", 1.0f, "50.0" },      { "diffSize", 0.25f, "12.5" },
        { "decaySat", 1.0f, "24.0 dB" },   { "outSat", 0.0f, "-24.0 dB" },
        { "hcFreq", 100.0f, "100 Hz" },    { "hcFreq", 999.4f, "999 Hz" },     { "hcFreq", 1000.0f, "1.00 kHz" },
        { "hcFreq", 12345.6f, "12.3 kHz" }, { "bandHigh", 24000.0f, "24.0 kHz" },
        { "bandLowOrder", 3.0f, "18 dB/oct" }, { "bandHighOrder", 6.0f, "36 dB/oct" },
        { "mkRate", 3.0f, "3.00 dB/dB" },  { "mkRate", 0.1f, "0.10 dB/dB" },
        { "bandLowQ", 0.7f, "Q 0.70" },    { "bandHighQ", 12.0f, "Q 12.00" },  { "bandLowLoopQ", 2.5f, "Q 2.50" },
    };
    TypeLayout layout (pid::echochamber);
    for (const auto& c : cases)
    {
        ASSERT_NE (layout.get (c.id), nullptr) << c.id;
        EXPECT_EQ (layout.textOf (c.id, c.value), c.text) << c.id << " at " << c.value;
    }
    // These rows stay out of the table because juce::String expects plain ASCII from a const
    // char*. The two bytes c2 b0 are the UTF-8 form of the degree sign and need CharPointer_UTF8.
    // Above the centre the knob spans 180 degrees, so 0.75 gives 90; below it the text turns to
    // drift, as tested in the table.
    EXPECT_EQ (layout.textOf ("wobSync", 0.75f), juce::String (juce::CharPointer_UTF8 ("90\xc2\xb0")));
    EXPECT_EQ (layout.textOf ("wobSync", 1.0f), juce::String (juce::CharPointer_UTF8 ("180\xc2\xb0")));
}

TEST (EchoParameters, SharedTextAndGainFunctions)
{
    using E = EchoChamberEffect;
    // The second argument is not a number of decimals: decibelText gets 0 as well and still writes
    // one decimal.
    EXPECT_EQ (E::percentText (0.125f, 0), "12 %"); // halves to even
    EXPECT_EQ (E::percentText (0.135f, 0), "14 %");
    EXPECT_EQ (E::percentText (-0.5f, 0), "-50 %");
    // -3.25 is exactly representable in binary, so this is a true tie at the second decimal. It
    // goes to the even digit 2, not away from zero to -3.3.
    EXPECT_EQ (E::decibelText (-3.25f, 0), "-3.2 dB");
    EXPECT_EQ (E::decibelText (6.0f, 0), "6.0 dB");
    // The format is chosen from the value before it is rounded. 999.6 is below 1000 and stays in
    // Hz although it prints as 1000, and 9999 keeps the two decimals used below 10 kHz although it
    // rounds to 10.00.
    EXPECT_EQ (E::frequencyText (999.6f), "1000 Hz");
    EXPECT_EQ (E::frequencyText (9999.0f), "10.00 kHz");
    EXPECT_EQ (E::frequencyText (10000.0f), "10.0 kHz");

    struct Point { float knob, width; };
    // The point at 0.875 lies halfway between 0.75 and 1.0, and its amount, 1.37, halfway between
    // 1.0 and 1.74, which pins a straight line there. The last two points show that knobs outside
    // 0 to 1 are clamped.
    for (const auto& p : { Point { 0.0f, 0.0f }, Point { 0.25f, 0.27f }, Point { 0.5f, 0.575f },
                           Point { 0.75f, 1.0f }, Point { 1.0f, 1.74f }, Point { 0.875f, 1.37f },
                           Point { -1.0f, 0.0f }, Point { 2.0f, 1.74f } })
        EXPECT_NEAR (E::widthAmount (p.knob), p.width, 1e-5f) << p.knob;

    struct Gain { float knob, band, plain; };
    // The plain curve has 80 dB per unit of knob below the centre and 36 above it: 0.35 gives
    // -0.15 * 80 = -12 dB and 1.0 gives 18 dB. The band curve agrees at 0.45 and from the centre
    // up, but is steeper further down: -24 dB at 0.35, and already at its floor of -40 dB at 0.2.
    for (const auto& g : { Gain { 0.0f, -40.0f, -40.0f }, Gain { 0.2f, -40.0f, -24.0f }, Gain { 0.35f, -24.0f, -12.0f },
                           Gain { 0.45f, -4.0f, -4.0f }, Gain { 0.5f, 0.0f, 0.0f }, Gain { 1.0f, 18.0f, 18.0f } })
    {
        EXPECT_NEAR (E::bandGainDb (g.knob), g.band, 1e-4f) << g.knob;
        EXPECT_NEAR (E::plainGainDb (g.knob), g.plain, 1e-4f) << g.knob;
    }
}

TEST (EchoParameters, KindsNamesAndSwitchDefaults)
{
    struct Case { int type; const char* id; const char* name; int switchDefault; }; // -1: not a switch
    // Ids and names are pinned side by side because neither follows from the other: "division" is
    // shown as "Note" and "fbBal" as "FB Balance". A switch gives its default as 0 or 1.
    const Case cases[] = {
        { pid::echochamber, "mode", "EchoChamber Mode", -1 },
        { pid::echochamber, "sync", "EchoChamber Sync", 0 },
        { pid::echochamber, "division", "EchoChamber Note", -1 },
        { pid::echochamber, "division2", "EchoChamber Note 2", -1 },
        { pid::echochamber, "offset", "EchoChamber L/R Offset", -1 },
        { pid::echochamber, "enabled", "EchoChamber On", 1 },
        { pid::echochamber, "fbBal", "EchoChamber FB Balance", -1 },
        { pid::echochamber, "shapeAmount", "EchoChamber Shape", -1 },
        { pid::echochamber, "rhythmLength", "EchoChamber Length", -1 },
        { pid::echochamber, "lengthBeats", "EchoChamber Length (Sync)", -1 },
        { pid::echochamber, "prime", "EchoChamber Prime Numbers", 0 },
        { pid::echochamber, "diffAmount", "EchoChamber Diffusion", -1 },
        { pid::echochamber, "diffLoop", "EchoChamber Diffusion In Loop", 0 },
        { pid::echochamber, "wobFB", "EchoChamber Wobble Repeats", 0 },
        { pid::echochamber, "wobOut", "EchoChamber Wobble Output", 0 },
        { pid::echochamber, "hcFreq", "EchoChamber High Cut Freq", -1 },
        { pid::echochamber, "mkShift", "EchoChamber Makeup Shift", -1 },
        { pid::echochamber, "bandLowLoopQ", "EchoChamber Band Low Loop Q", -1 },
        { pid::echochamber, "pattern", "EchoChamber Step Pattern", 0 },
        { pid::echochamber, "step12", "EchoChamber Step 12", -1 },
        { pid::echochamber, "primeShift", "EchoChamber Prime Shift", -1 },
        { pid::duck, "source", "Duck Source", -1 },
        { pid::duck, "enabled", "Duck On", 1 },
        { pid::ensemble, "shimmer", "Ensemble Shimmer", -1 },
        { pid::ensemble, "enabled", "Ensemble On", 1 },
        { pid::octaver, "sub2", "Octaver Sub 2", -1 },
        { pid::octaver, "enabled", "Octaver On", 1 },
    };
    for (const auto& c : cases)
        test::expectNameAndSwitch (TypeLayout (c.type), c.id, c.name, c.switchDefault);
}

TEST (EchoParameters, ChoiceLists)
{
    struct Case { int type; const char* id; int size; int defaultIndex; std::vector<std::pair<int, const char*>> texts; };
    // The size catches added or removed entries, and the index and text pairs catch a shift within
    // the list. Duck's "division" has 14 rows and so goes without the short extras that follow
    // "1/1" in the echo chamber's list.
    const Case cases[] = {
        { pid::echochamber, "mode", 4, 0, { { 0, "Single" }, { 2, "Ping-Pong" }, { 3, "Rhythm" } } },
        { pid::echochamber, "rhythmShape", 5, 0, { { 0, "Decay" }, { 1, "Nonlin" }, { 4, "Reverse" } } },
        { pid::echochamber, "lengthBeats", 4, 1, { { 0, "1 beat" }, { 1, "2 beats" }, { 3, "4 beats" } } },
        { pid::echochamber, "panShape", 8, 0, { { 0, "Center" }, { 2, "Sweep R" }, { 4, "Alt 3" }, { 7, "Double" } } },
        { pid::echochamber, "wobShape", 4, 0, { { 0, "Walk" }, { 1, "S/H" }, { 3, "Square" } } },
        { pid::echochamber, "satType", 16, 7,
          { { 0, "Soft Lim" }, { 2, "Brt Lim" }, { 7, "Custom" }, { 9, "Tape 1" }, { 15, "Amp 2" } } },
        { pid::echochamber, "style", 32, 0,
          { { 0, "Master Tape" }, { 14, "Digital Chorus" }, { 19, "FM Radio" }, { 30, "Studio Tape" }, { 31, "Blank" } } },
        { pid::duck, "source", 2, 0, { { 0, "Beat" }, { 1, "Sidechain" } } },
        { pid::duck, "division", 14, 8, { { 0, "1/32" }, { 8, "1/4" }, { 13, "1/1" } } },
    };
    for (const auto& c : cases)
        test::expectChoices (TypeLayout (c.type), c.id, c.size, c.defaultIndex, c.texts);
}

TEST (EchoParameters, DuckEnsembleAndOctaverShowTheFrameworkNumberText)
{
    struct Case { int type; const char* id; float value; const char* text; };
    // These types show the bare number without a unit. The decimals differ between parameters,
    // from "7" through "30.0" and "-24.00" to "0.600", so a changed range or step can show up here
    // as a changed text.
    const Case cases[] = {
        { pid::duck, "threshold", -24.0f, "-24.00" },  { pid::duck, "amount", -18.0f, "-18.00" },
        { pid::duck, "attack", 1.0f, "1.00" },         { pid::duck, "hold", 30.0f, "30.0" },
        { pid::duck, "release", 200.0f, "200.0" },
        { pid::ensemble, "speed", 0.6f, "0.600" },     { pid::ensemble, "depth", 0.6f, "0.600" },
        { pid::ensemble, "shimmer", 0.4f, "0.400" },   { pid::ensemble, "width", 1.0f, "1.000" },
        { pid::octaver, "sub", 0.7f, "0.700" },        { pid::octaver, "sub2", 0.0f, "0.000" },
        { pid::octaver, "up", 0.0f, "0.000" },         { pid::octaver, "interval", 7.0f, "7" },
        { pid::octaver, "voice", 0.0f, "0.000" },      { pid::octaver, "tone", 4000.0f, "4000.0" },
        { pid::octaver, "dry", 1.0f, "1.000" },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        ASSERT_NE (layout.get (c.id), nullptr) << c.id;
        EXPECT_NEAR (layout.defaultValue (c.id), c.value, 1e-4f) << effectKey (c.type) << "." << c.id;
        EXPECT_EQ (layout.defaultText (c.id), c.text) << effectKey (c.type) << "." << c.id;
    }
}

TEST (EchoParameters, RangesAtTheirEdgesAndMidTravel)
{
    struct Case { int type; const char* id; float normalised; float value; float tolerance; };
    // Worked for "time": from 0 to 5000 with a skew of 0.3, the middle is 5000 * 0.5^(1 / 0.3) =
    // 5000 * 0.0992 = 496.06. "rhythmLength" starts at 1, hence 1 + 4999 * 0.0992 = 496.96.
    // "primeShift" is linear from -1 to 40, so its middle is 19.5. A tolerance of 0 asks for the
    // exact value, as for the snapped parameters and many of the edges.
    const Case cases[] = {
        // skewed: start + span * 0.5^(1 / skew)
        { pid::echochamber, "time", 0.5f, 496.06f, 0.01f },      { pid::echochamber, "rhythmLength", 0.5f, 496.96f, 0.01f },
        { pid::echochamber, "hcFreq", 0.5f, 2074.3f, 0.1f },     { pid::echochamber, "bandHigh", 0.5f, 2831.5f, 0.1f },
        { pid::duck, "attack", 0.5f, 17.76f, 0.01f },            { pid::duck, "hold", 0.5f, 125.0f, 0.1f },
        { pid::duck, "release", 0.5f, 185.01f, 0.1f },           { pid::ensemble, "speed", 0.5f, 0.825f, 0.001f },
        { pid::octaver, "tone", 0.5f, 2368.3f, 0.1f },
        // linear and snapped
        { pid::echochamber, "feedback", 0.5f, 0.5f, 1e-6f },     { pid::echochamber, "input", 0.5f, 0.0f, 1e-6f },
        { pid::echochamber, "repeats", 0.5f, 9.0f, 0.0f },       { pid::echochamber, "primeShift", 0.5f, 19.5f, 1e-4f },
        { pid::octaver, "interval", 0.52f, 0.0f, 0.0f },         { pid::duck, "threshold", 0.5f, -30.0f, 1e-4f },
        // edges
        { pid::echochamber, "time", 1.0f, 5000.0f, 0.0f },       { pid::echochamber, "rhythmLength", 0.0f, 1.0f, 0.0f },
        { pid::echochamber, "offset", 1.0f, 25.0f, 0.0f },       { pid::echochamber, "lcFreq", 0.0f, 20.0f, 0.0f },
        { pid::echochamber, "bandLow", 1.0f, 5000.0f, 0.0f },    { pid::echochamber, "mkRate", 0.0f, 0.1f, 1e-6f },
        { pid::echochamber, "primeShift", 0.0f, -1.0f, 0.0f },   { pid::echochamber, "step5", 0.0f, -60.0f, 0.0f },
        { pid::duck, "attack", 0.0f, 0.1f, 1e-6f },              { pid::octaver, "tone", 1.0f, 12000.0f, 0.0f },
        { pid::octaver, "interval", 0.0f, -12.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        auto* p = layout.get (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (c.normalised), c.value, c.tolerance)
            << effectKey (c.type) << "." << c.id << " at " << c.normalised;
    }
}

TEST (EchoParameters, OtherTypesAreLeftToTheirFamilies)
{
    // Any type not named in the list counts as belonging to another family, and this layout must
    // leave it alone.
    test::expectOtherTypesLeft<TypeLayout> (familyTypes());
}
