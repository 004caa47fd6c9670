/*
 * Pins the parameter set that the character effect types present to a host: which types claim
 * parameters, and their ids, names, labels, kinds, defaults, ranges, choice lists and value texts.
 * Apart from the last test, each test walks a table or a run of type numbers, builds a new
 * TypeTree for the type at hand and compares what the tree holds with literal expectations. No
 * tree outlives its loop pass, so rows cannot affect each other and may stand in any order. The
 * last test builds no tree and calls the static knob conversions of TwinTapEffect directly.
 */
#include "effects/EffectDescriptor.h"
#include "effects/character/TwinTapEffect.h"
#include "support/LayoutHost.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace lumvar;

namespace
{
// One type's parameters on a host of their own, in the order the type added them.
using TypeTree = test::FamilyLayout<test::addFamilyParameters<EffectFamily::character>, 3>;

// Pairs a type with the words that open the display names of its parameters. The identifier test
// adds the blank or the " On" after them, so the table holds the bare words.
struct Family
{
    int type;
    const char* word;
};

// Only types with a row here get their ids, names and enabled switch checked. A type added to the
// family therefore needs a row as well; the ownership test works from the pid range and would not
// notice that one is absent.
const Family family[] = {
    { pid::twinfilter, "Twin Filter" }, { pid::overload, "Overload" }, { pid::distortion, "Distortion" },
    { pid::loudness, "Loudness" },      { pid::noise, "Noise" },       { pid::magnetic, "Magnetic" },
    { pid::wobble, "Wobble" },          { pid::toneeq, "Tone EQ" },    { pid::pummel, "Pummel" },
    { pid::plate, "Plate" },            { pid::throb, "Throb" },       { pid::swirl, "Swirl" },
    { pid::twintap, "Twin Tap" },       { pid::splinter, "Splinter" }, { pid::doubler, "Doubler" },
    { pid::valve, "Valve" },
};
} // namespace

TEST (CharacterParameters, OwnsOnlyTheCharacterTypes)
{
    // Both ends run past the valid numbers on purpose: -1 lies below any type and numEffectTypes +
    // 1 is still included by the <=. The family has to refuse such numbers as well as the types of
    // other families.
    for (int type = -1; type <= pid::numEffectTypes + 1; ++type)
    {
        const TypeTree tree (type);
        // Relies on the family's ids forming one unbroken run with twinfilter first and valve
        // last. A new id placed between them is expected to be claimed, and one placed outside is
        // expected to be refused, so these two bounds must move if the family grows at either end.
        const bool ours = type >= pid::twinfilter && type <= pid::valve;
        EXPECT_EQ (tree.claimed, ours) << type;
        if (! ours)
        {
            // A refusal must also leave the layout untouched. Checking claimed alone would miss a
            // type that adds a parameter first and then reports that it is not its own.
            EXPECT_EQ (tree.size(), 0) << type;
        }
    }
}

// Walks all parameters of each listed type, so a newly added parameter is held to the same id and
// naming rules without a row of its own.
TEST (CharacterParameters, IdentifiersNamesAndEnabledSwitch)
{
    for (const auto& f : family)
    {
        const TypeTree tree (f.type);
        // Adds the type's key to any failure reported in this pass, which is why the messages
        // below name only the parameter.
        SCOPED_TRACE (effectKey (f.type));
        // Starts empty for each type, so repeats are looked for within one type. Clashes between
        // types are prevented by the prefix check instead, as long as the prefixes differ.
        std::set<juce::String> seen;
        for (int i = 0; i < tree.size(); ++i)
        {
            auto& p = tree.at (i);
            EXPECT_TRUE (p.getParameterID().startsWith (tree.prefix)) << p.getParameterID();
            // JUCE's Audio Unit wrapper takes the version hint into account when it orders
            // parameters, so a changed hint can shift existing parameters in those hosts.
            EXPECT_EQ (p.getVersionHint(), 1) << p.getParameterID();
            // The argument of getName is a maximum length; 100 leaves these names uncut. The added
            // blank makes the match end at a whole word: "Throb Depth" would pass for Throb,
            // "Throbbing" would not.
            EXPECT_TRUE (p.getName (100).startsWith (juce::String (f.word) + " ")) << p.getName (100);
            // insert returns a pair whose second member is false when the id was already in the
            // set, so the second use of an id is the one reported.
            EXPECT_TRUE (seen.insert (p.getParameterID()).second) << p.getParameterID() << " repeats";
        }

        auto* enabled = dynamic_cast<SnappedBool*> (tree.get ("enabled"));
        // The cast gives null both for a parameter of another kind and for a null pointer. The
        // assertion has to come before the uses below, and when it fails it ends the whole test,
        // leaving the later types unchecked.
        ASSERT_NE (enabled, nullptr);
        EXPECT_EQ (enabled->getName (100), juce::String (f.word) + " On");
        // Read through the base class because JUCE's own parameter classes override
        // getDefaultValue as a private member. The result is normalised, so 1 means that the
        // effect starts switched on.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (enabled)->getDefaultValue(), 1.0f);
    }
}

// Ids and display names are fixed separately, since they often differ: input on the twinfilter is
// shown as Drive. The numbered custom steps count from 0 in the id and from 1 in the name, so c0
// reads "Custom 1" and c255 reads "Custom 256".
TEST (CharacterParameters, DisplayNamesAndLabels)
{
    // The label is the unit kept apart from the value text. Where the text already carries the
    // unit the label must be empty, or the unit could be shown twice: toneeq's lowCut has no label
    // and its text is "632 Hz", while its tone has the label dB and its text is a bare "0.00".
    struct Case { int type; const char* id; const char* name; const char* label; };
    const Case cases[] = {
        { pid::noise, "level", "Noise Level", "dB" },
        { pid::noise, "follow", "Noise Follow", "%" },
        { pid::magnetic, "balance", "Magnetic Wear/Flutter", "%" },
        { pid::magnetic, "rate", "Magnetic Flutter Rate", "Hz" },
        { pid::wobble, "balance", "Wobble Wow/Flutter", "%" },
        { pid::toneeq, "tone", "Tone EQ Tone", "dB" },
        { pid::toneeq, "lowCut", "Tone EQ Low Cut", "" },
        { pid::valve, "mic", "Valve Mic/Line", "" },
        { pid::valve, "input", "Valve Input", "" },
        { pid::twinfilter, "input", "Twin Filter Drive", "" },
        { pid::twinfilter, "levelMod2", "Twin Filter Level Mod 2", "" },
        { pid::splinter, "fbMode", "Splinter Feedback Mode", "" },
        { pid::splinter, "gateDuck", "Splinter Gate/Duck", "" },
        { pid::twintap, "unitA", "Twin Tap A in Beats", "" },
        { pid::twintap, "phaseA", "Twin Tap VCO A Invert", "" },
        { pid::twintap, "inLevel", "Twin Tap In", "" },
        { pid::plate, "eq2Freq", "Plate EQ 2 Freq", "" },
        { pid::plate, "lowSlope", "Plate Low Cut Slope", "" },
        { pid::throb, "dynMode", "Throb Dynamics", "" },
        { pid::throb, "c0", "Throb Custom 1", "" },
        { pid::throb, "c255", "Throb Custom 256", "" },
        { pid::swirl, "c31", "Swirl Custom 32", "" },
        { pid::swirl, "lrOffset", "Swirl L/R Offset", "" },
    };
    for (const auto& c : cases)
    {
        const TypeTree tree (c.type);
        auto* p = tree.get (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_EQ (p->getName (100), c.name);
        EXPECT_EQ (p->getLabel(), c.label) << c.name;
    }
}

TEST (CharacterParameters, KindsOfParameter)
{
    // Each row sets exactly one of the two flags. A setting with two named positions can still be
    // a choice: the valve's mic is a list of two entries, while its noisy is a switch.
    struct Case { int type; const char* id; bool isSwitch; bool isChoice; };
    const Case cases[] = {
        { pid::magnetic, "stereo", true, false },  { pid::valve, "noisy", true, false },
        { pid::valve, "mic", false, true },        { pid::twintap, "unitA", true, false },
        { pid::twintap, "multiply", false, true }, { pid::throb, "cstep", true, false },
        { pid::throb, "cpoints", false, true },    { pid::overload, "steep", true, false },
        { pid::distortion, "focusCut", true, false }, { pid::plate, "eq", true, false },
        { pid::swirl, "source", false, true },     { pid::twinfilter, "parallel", true, false },
    };
    for (const auto& c : cases)
    {
        const TypeTree tree (c.type);
        auto* p = tree.get (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // Both casts are compared with their flags, so a parameter that turned from a switch into
        // a list fails twice, once for the kind it lost and once for the kind it gained.
        EXPECT_EQ (dynamic_cast<SnappedBool*> (p) != nullptr, c.isSwitch) << c.id;
        EXPECT_EQ (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr, c.isChoice) << c.id;
    }
}

TEST (CharacterParameters, Defaults)
{
    // Values are in the parameter's own units, not normalised, and a switch counts as 0 or 1. The
    // swirl rows for custom steps fit a triangle that climbs by 1/16 per step to 1 at c16 and then
    // falls: c8 is 8/16 = 0.5 and c31 is (32 - 31)/16 = 0.0625.
    struct Case { int type; const char* id; float value; };
    const Case cases[] = {
        { pid::noise, "level", -18.0f },        { pid::magnetic, "amount", 30.0f },     { pid::magnetic, "rate", 15.0f },
        { pid::magnetic, "stereo", 1.0f },      { pid::wobble, "wowRate", 0.4f },       { pid::wobble, "flutterRate", 8.0f },
        { pid::wobble, "stereo", 0.0f },        { pid::valve, "mix", 1.0f },            { pid::doubler, "output", 0.33333334f },
        { pid::splinter, "delay", 0.5714f },    { pid::splinter, "pitchOfs", 0.3113f }, { pid::splinter, "lowCut", 0.2703f },
        { pid::splinter, "release", 0.7872f },  { pid::splinter, "analog", 1.0f },      { pid::toneeq, "highCut", 20000.0f },
        { pid::twintap, "timeA", 0.66f },       { pid::twintap, "beatsB", 0.1875f },    { pid::twintap, "inLevel", 0.11f },
        { pid::twintap, "panB", 0.875f },       { pid::throb, "rate", 120.0f },         { pid::throb, "threshold", -20.0f },
        { pid::throb, "c0", 1.0f },             { pid::throb, "c32", 0.0f },            { pid::throb, "c16", 0.5f },
        { pid::throb, "c64", 1.0f },            { pid::throb, "c255", 1.0f },           { pid::throb, "sync", 1.0f },
        { pid::swirl, "freqMod", 8.0f },        { pid::swirl, "c8", 0.5f },             { pid::swirl, "c16", 1.0f },
        { pid::swirl, "c31", 0.0625f },         { pid::swirl, "stepThreshold", -29.0f }, { pid::swirl, "stepGlide", 45.0f },
        { pid::plate, "eq1Freq", 0.392f },      { pid::plate, "eq2Freq", 0.667f },      { pid::plate, "eq2Q", 0.4225f },
        { pid::plate, "gateDepth", 0.5f },      { pid::pummel, "crush", 0.3f },         { pid::pummel, "fast", 1.0f },
        { pid::overload, "tone", 0.5f },        { pid::overload, "output", 1.0f },      { pid::distortion, "drive", 50.0f },
        { pid::distortion, "highCut", 20000.0f }, { pid::distortion, "focusHigh", 20000.0f },
        { pid::loudness, "amount", 25.0f },     { pid::twinfilter, "freq2", 0.6f },
    };
    for (const auto& c : cases)
    {
        const TypeTree tree (c.type);
        auto* p = tree.get (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // Defaults off the step grid land on its nearest step.
        const auto tolerance = p->getNormalisableRange().interval * 0.5f + 1.0e-6f;
        // The stored default is normalised, so it is converted back before comparing. Half a step
        // is the furthest that rounding to the grid can move a value: with a step of 0.001,
        // 0.33333334 would become 0.333, which is 0.00033 away and within 0.0005. For a continuous
        // range with interval 0, only the small constant remains.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), c.value, tolerance) << effectKey (c.type) << "." << c.id;
    }
}

// Half travel is where a skew shows most plainly. A linear range from 20 to 20000 would give 10010
// there, whereas the rows for such frequency ranges expect 632, close to the geometric mean, the
// root of 20 * 20000.
TEST (CharacterParameters, SkewedRangesAtMidTravelAndEnds)
{
    // A tolerance of 0 demands an exact match and is used for the ends of a range, which must be
    // reached without rounding error. The rows at half travel allow a little for the skew
    // arithmetic and for the parameter's step.
    struct Case { int type; const char* id; float normalised; float value; float tolerance; };
    const Case cases[] = {
        { pid::magnetic, "rate", 0.5f, 15.0f, 0.01f },      { pid::magnetic, "rate", 0.0f, 6.0f, 0.0f },
        { pid::wobble, "wowRate", 0.5f, 0.8f, 0.001f },     { pid::wobble, "flutterRate", 0.5f, 10.0f, 0.01f },
        { pid::wobble, "flutterRate", 1.0f, 20.0f, 0.0f },  { pid::toneeq, "lowCut", 0.5f, 632.0f, 0.5f },
        { pid::toneeq, "highCut", 0.5f, 632.0f, 0.5f },     { pid::toneeq, "highCut", 1.0f, 20000.0f, 0.0f },
        { pid::distortion, "focusLow", 0.5f, 632.0f, 0.1f }, { pid::distortion, "focusHigh", 0.0f, 20.0f, 0.0f },
        { pid::distortion, "lowCut", 0.5f, 117.2f, 0.1f },  { pid::distortion, "highCut", 0.5f, 2885.0f, 1.0f },
        { pid::distortion, "lowCut", 1.0f, 1000.0f, 0.0f }, { pid::noise, "level", 0.5f, -24.0f, 0.01f },
        { pid::throb, "groove", 0.5f, 0.0f, 1.0e-6f },      { pid::plate, "pan", 0.5f, 0.0f, 1.0e-6f },
    };
    for (const auto& c : cases)
    {
        const TypeTree tree (c.type);
        auto* p = tree.get (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        EXPECT_NEAR (p->convertFrom0to1 (c.normalised), c.value, c.tolerance) << effectKey (c.type) << "." << c.id;
    }
}

TEST (CharacterParameters, ChoiceLists)
{
    // index and defaultIndex count from 0, so a row with index size - 1 checks the last entry,
    // such as 15 of 16 for the noise type. The size matters beyond the texts: a choice is
    // normalised as index / (size - 1), so 1.0 means entry 15 of 16 but would mean entry 16 if one
    // were appended, and host automation would then select something else.
    struct Case { int type; const char* id; int size; int defaultIndex; int index; const char* text; };
    const Case cases[] = {
        { pid::noise, "type", 16, 0, 15, "Space Radio" },        { pid::noise, "type", 16, 0, 2, "Tape 7.5 ips" },
        { pid::valve, "mic", 2, 0, 1, "Mic" },                   { pid::doubler, "style", 3, 0, 2, "III" },
        { pid::splinter, "fbMode", 3, 0, 2, "Ping-Pong" },       { pid::splinter, "duckMode", 3, 0, 1, "Feedback" },
        { pid::toneeq, "mode", 2, 0, 1, "Mid" },                 { pid::twintap, "multiply", 4, 0, 3, "8x" },
        { pid::twintap, "algorithm", 6, 5, 4, "CrissCross" },    { pid::twintap, "rolloff", 2, 0, 1, "Output" },
        { pid::twintap, "shape", 5, 2, 4, "Ramp Down" },         { pid::throb, "shape", 19, 12, 18, "Custom" },
        { pid::throb, "shape", 19, 12, 1, "Inv Square" },        { pid::throb, "rhythm", 13, 3, 12, "16 Bars" },
        { pid::throb, "rhythm", 13, 3, 5, "3/8" },               { pid::throb, "style", 9, 4, 8, "Op-Amp" },
        { pid::throb, "dynMode", 2, 0, 1, "Gate" },              { pid::throb, "cpoints", 3, 0, 2, "256" },
        { pid::swirl, "style", 71, 35, 35, "PM 4" },             { pid::swirl, "style", 71, 35, 70, "Custom 8x18" },
        { pid::swirl, "style", 71, 35, 52, "The Trine" },        { pid::swirl, "shape", 8, 0, 1, "Peak" },
        { pid::swirl, "division", 8, 3, 7, "4 Bars" },           { pid::swirl, "analog", 9, 1, 0, "Digital" },
        { pid::swirl, "source", 2, 0, 1, "Step" },               { pid::plate, "plate", 5, 4, 3, "Foil" },
        { pid::plate, "electronics", 3, 0, 2, "Clean" },         { pid::plate, "highSlope", 3, 1, 2, "24" },
        { pid::overload, "style", 5, 0, 4, "Pentode" },          { pid::distortion, "mode", 18, 0, 11, "Degrade" },
        { pid::distortion, "mode", 18, 0, 12, "Tube Pair" },     { pid::distortion, "mode", 18, 0, 17, "Air" },
        { pid::loudness, "mode", 4, 0, 3, "Overkill" },          { pid::twinfilter, "shape2", 4, 0, 3, "Band Reject" },
        { pid::twinfilter, "poles1", 4, 1, 1, "4" },             { pid::twinfilter, "style", 8, 0, 7, "Op-Amp" },
        { pid::twinfilter, "envelope", 2, 0, 1, "ENV B" },
    };
    for (const auto& c : cases)
    {
        const TypeTree tree (c.type);
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (tree.get (c.id));
        ASSERT_NE (p, nullptr) << effectKey (c.type) << "." << c.id;
        EXPECT_EQ (p->choices.size(), c.size) << c.id;
        // Nothing has set the parameter on this new tree, so its current index is its default.
        EXPECT_EQ (p->getIndex(), c.defaultIndex) << c.id;
        // An index beyond the end of a juce::StringArray gives an empty string, so a list that
        // became too short fails here as a text mismatch instead of reading outside the array.
        EXPECT_EQ (p->choices[c.index], c.text) << c.id;
    }
}

// Fixes the exact wording, rounding and unit of the texts, including the places where the form
// changes: plate's decay reads "62.2 s" at 0.994 and "Infinite" from the next row's 0.995, and
// twintap's highCut reads "Off" at both ends of its travel.
TEST (CharacterParameters, ValueTexts)
{
    // value is in the parameter's own range, which for many of these is a 0 to 1 knob that the
    // text maps to real units. Overload's tone counts from the middle: 0.9 gives (0.9 - 0.5) *
    // 200, "Bright 80". Throb's groove takes its word from the sign: -0.1 * 400 gives "Shuffle 40
    // %". Doubler's focus is logarithmic: 0.5 gives the root of 20 * 10000, "447.214 Hz".
    struct Case { int type; const char* id; float value; const char* text; };
    const Case cases[] = {
        // Framework texts: as many decimals as the step has.
        { pid::noise, "level", -18.0f, "-18.0" },          { pid::toneeq, "tone", 0.0f, "0.00" },
        { pid::distortion, "tone", 0.0f, "0.00" },

        { pid::twinfilter, "freq1", 0.5f, "625 Hz" },      { pid::twinfilter, "freq1", 0.0f, "20 Hz" },
        { pid::twinfilter, "freq2", 1.0f, "19.75 kHz" },   { pid::twinfilter, "res1", 0.25f, "25 %" },
        { pid::twinfilter, "input", -3.5f, "-3.5 dB" },    { pid::twinfilter, "freqMod1", -10.0f, "-10.00 oct" },
        { pid::twinfilter, "resMod2", 12.345f, "12.3 dB" },

        { pid::overload, "drive", 0.3f, "3.0" },           { pid::overload, "lowCut", 0.0f, "Off" },
        { pid::overload, "lowCut", 0.25f, "25 %" },        { pid::overload, "tone", 0.5f, "Flat" },
        { pid::overload, "tone", 0.25f, "Dark 50" },       { pid::overload, "tone", 0.9f, "Bright 80" },
        { pid::overload, "highCut", 1.0f, "Off" },         { pid::overload, "highCut", 0.8f, "80 %" },
        { pid::overload, "output", 0.0f, "-24.0 dB" },     { pid::overload, "output", 1.0f, "0.0 dB" },

        // Whole numbers round halves to even; no blank before the percent sign here.
        { pid::distortion, "drive", 50.0f, "50%" },        { pid::distortion, "drive", 50.5f, "50%" },
        { pid::distortion, "drive", 51.5f, "52%" },        { pid::distortion, "lowCut", 20.0f, "20 Hz" },
        { pid::distortion, "highCut", 20000.0f, "20.0 kHz" }, { pid::distortion, "focusLow", 1500.0f, "1.5 kHz" },
        { pid::distortion, "focusHigh", 999.4f, "999 Hz" }, { pid::loudness, "amount", 25.0f, "25%" },
        { pid::loudness, "focus", 100.0f, "100%" },

        { pid::toneeq, "lowCut", 20.0f, "20 Hz" },         { pid::toneeq, "lowCut", 632.4f, "632 Hz" },
        { pid::toneeq, "highCut", 1000.0f, "1.0 kHz" },    { pid::toneeq, "highCut", 20000.0f, "20.0 kHz" },

        { pid::pummel, "crush", 0.3f, "3.0" },             { pid::pummel, "darkness", 0.0f, "20.0 kHz" },
        { pid::pummel, "darkness", 1.0f, "500 Hz" },       { pid::pummel, "darkness", 0.5f, "3.2 kHz" },

        { pid::plate, "decay", 0.3f, "2.14 s" },           { pid::plate, "decay", 0.0f, "0.50 s" },
        { pid::plate, "decay", 0.994f, "62.2 s" },         { pid::plate, "decay", 0.995f, "Infinite" },
        { pid::plate, "preDelay", 1.0f, "250 ms" },        { pid::plate, "modulation", 0.25f, "25 %" },
        { pid::plate, "lowCut", 0.0f, "20 Hz" },           { pid::plate, "highCut", 0.0f, "1.00 kHz" },
        { pid::plate, "highCut", 1.0f, "20.0 kHz" },       { pid::plate, "eq1Freq", 0.392f, "300 Hz" },
        { pid::plate, "eq2Freq", 0.667f, "2.00 kHz" },     { pid::plate, "eq1Q", 0.4225f, "0.70" },
        { pid::plate, "pan", -1.0f, "L 45\xc2\xb0" },      { pid::plate, "pan", 1.0f, "R 45\xc2\xb0" },
        { pid::plate, "pan", 0.01f, "0" },                 { pid::plate, "gate", 1.0f, "Off" },
        { pid::plate, "gate", 0.5f, "-20.0 dB" },          { pid::plate, "gateDepth", 0.5f, "-4.3 dB" },
        { pid::plate, "width", 1.0f, "100 %" },            { pid::plate, "drive", -6.0f, "-6.0 dB" },

        { pid::throb, "rate", 120.0f, "120.0 BPM" },       { pid::throb, "depth", 0.8f, "80 %" },
        { pid::throb, "groove", 0.0f, "0" },               { pid::throb, "groove", 0.25f, "Swing 100 %" },
        { pid::throb, "groove", -0.1f, "Shuffle 40 %" },   { pid::throb, "feel", 0.25f, "Drag 50 %" },
        { pid::throb, "feel", -0.5f, "Rush 100 %" },       { pid::throb, "attack", 0.8f, "574 ms" },
        { pid::throb, "release", 0.0f, "0.1 ms" },         { pid::throb, "rateMod", -6.0f, "-6.00" },
        { pid::throb, "depthMod", -0.5f, "-50 %" },        { pid::throb, "c200", 1.0f, "100 %" },
        { pid::throb, "accent", 6.0f, "6.0 dB" },

        { pid::swirl, "frequency", 0.0f, "5.0 Hz" },       { pid::swirl, "frequency", 0.5f, "316 Hz" },
        { pid::swirl, "frequency", 0.667f, "1.26 kHz" },   { pid::swirl, "frequency", 1.0f, "20.0 kHz" },
        { pid::swirl, "resonance", 0.2f, "20" },           { pid::swirl, "depth", 0.5f, "50 %" },
        { pid::swirl, "freqMod", 8.0f, "8.0 oct" },        { pid::swirl, "rate", 0.5f, "1.3 Hz" },
        { pid::swirl, "rate", 0.0f, "0.02 Hz" },           { pid::swirl, "rate", 1.0f, "100 Hz" },
        { pid::swirl, "lrOffset", -1.25f, "-1.25 oct" },   { pid::swirl, "resOfsMod", 3.0f, "3.0 oct" },
        { pid::swirl, "stepGlide", 45.0f, "45 ms" },       { pid::swirl, "stepThreshold", -29.0f, "-29.0 dB" },
        { pid::swirl, "c8", 0.5f, "50 %" },

        // The general number form keeps up to six significant digits.
        { pid::twintap, "timeA", 0.66f, "171.955 ms" },    { pid::twintap, "timeA", 0.1f, "0.2 ms" },
        { pid::twintap, "timeB", 1.0f, "8000 ms" },        { pid::twintap, "beatsA", 0.125f, "0.50 beats" },
        { pid::twintap, "adjust", 1.0f, "0.500" },         { pid::twintap, "adjust", 0.0f, "1.000" },
        { pid::twintap, "inLevel", 0.11f, "0.0 dB" },      { pid::twintap, "fbA", 1.0f, "125.0 %" },
        { pid::twintap, "outB", 0.5f, "-20.0 dB" },        { pid::twintap, "depth", 0.0f, "0.000" },
        { pid::twintap, "depth", 0.5f, "0.031" },          { pid::twintap, "rate", 1.0f, "256.0 Hz" },
        { pid::twintap, "rate", 0.3f, "1.05 Hz" },         { pid::twintap, "highCut", 1.0f, "Off" },
        { pid::twintap, "highCut", 0.0f, "Off" },          { pid::twintap, "highCut", 0.5f, "3.5 kHz" },
        { pid::twintap, "lowCut", 0.0f, "Off" },           { pid::twintap, "lowCut", 0.3f, "1.6 Hz" },
        { pid::twintap, "lowCut", 0.75f, "100 Hz" },       { pid::twintap, "panA", 0.5f, "C" },
        { pid::twintap, "panA", 0.125f, "L 45" },          { pid::twintap, "panB", 0.875f, "R 45" },
        { pid::twintap, "panB", 0.0f, "L 60" },            { pid::twintap, "vcoA", 1.0f, "1.00" },
        { pid::twintap, "vcoB", 0.5f, "0.09" },

        { pid::splinter, "pitch", 0.5f, "0 cents" },       { pid::splinter, "pitch", 0.0f, "-3600 cents" },
        { pid::splinter, "splice", 0.5f, "44.6 ms" },      { pid::splinter, "splice", 0.0f, "0.0 ms" },
        { pid::splinter, "splice", 1.0f, "20.00 s" },      { pid::splinter, "delay", 0.5714f, "106.808 ms" },
        { pid::splinter, "recycle", 0.21f, "21 %" },       { pid::splinter, "threshold", 0.33333334f, "-40.0 dB" },
        { pid::splinter, "gateDuck", 0.5f, "Off" },        { pid::splinter, "gateDuck", 0.0f, "Gate 60.0 dB" },
        { pid::splinter, "gateDuck", 1.0f, "Duck 60.0 dB" }, { pid::splinter, "pitchOfs", 0.3113f, "13 cents" },
        { pid::splinter, "spliceOfs", 0.06f, "6.0 %" },    { pid::splinter, "smoothing", 0.0f, "20 ms" },
        { pid::splinter, "smoothing", 1.0f, "2000 ms" },   { pid::splinter, "lowCut", 0.0f, "1.0 Hz" },
        { pid::splinter, "lowCut", 0.5f, "70.7107 Hz" },   { pid::splinter, "lowCut", 1.0f, "5.0 kHz" },
        { pid::splinter, "highCut", 0.8121f, "10.0 kHz" }, { pid::splinter, "attack", 1.0f, "5.00 s" },
        { pid::splinter, "release", 0.0f, "0.1 ms" },      { pid::splinter, "output", 1.0f, "24.0 dB" },

        { pid::doubler, "mix", 1.0f, "100 %" },            { pid::doubler, "mix", 0.5f, "50 %" },
        { pid::doubler, "detune", 0.0f, "50.0 %" },        { pid::doubler, "delay", 1.0f, "200.0 %" },
        { pid::doubler, "focus", 0.0f, "20 Hz" },          { pid::doubler, "focus", 0.5f, "447.214 Hz" },
        { pid::doubler, "focus", 1.0f, "10.0 kHz" },       { pid::doubler, "output", 1.0f, "6.0 dB" },
        { pid::doubler, "output", 0.0f, "-3.0 dB" },

        { pid::valve, "input", 0.0f, "-15.00 dB" },        { pid::valve, "input", 1.0f, "15.00 dB" },
        { pid::valve, "output", 0.5f, "0.00 dB" },         { pid::valve, "bass", 0.0f, "-10.0" },
        { pid::valve, "treble", 1.0f, "10.0" },            { pid::valve, "mix", 1.0f, "100.0 %" },
    };
    // The expected text is decoded as UTF-8 because the degree sign in the pan rows takes two
    // bytes; the plain const char* constructor of juce::String is meant for ASCII only. The checks
    // do not stop the loop, so one run lists every text that differs.
    for (const auto& c : cases)
        EXPECT_EQ (TypeTree (c.type).textOf (c.id, c.value), juce::String (juce::CharPointer_UTF8 (c.text)))
            << effectKey (c.type) << "." << c.id << " at " << c.value;
}

// Checks the conversions at their ends, at points between and beyond the valid travel, where a
// value text would show only a rounded result.
TEST (CharacterParameters, TwinTapKnobMaps)
{
    EXPECT_FLOAT_EQ (TwinTapEffect::knobToMs (0.0f), 0.0f);
    EXPECT_NEAR (TwinTapEffect::knobToMs (1.0f), 8000.0f, 0.01f);
    EXPECT_NEAR (TwinTapEffect::knobToMs (0.72f), 338.68f, 0.05f);
    // A knob position above 1 is held at the end of the travel, so 2.0 gives the same 8000 ms as
    // 1.0.
    EXPECT_NEAR (TwinTapEffect::knobToMs (2.0f), 8000.0f, 0.01f);

    // Linear between breakpoints, exact on them.
    EXPECT_FLOAT_EQ (TwinTapEffect::vcoCurve (0.327f), 0.0412f);
    // 0.625 lies halfway between two breakpoints with the values 0.093 and 0.336, so linear
    // interpolation must give their mean, 0.2145.
    EXPECT_NEAR (TwinTapEffect::vcoCurve (0.625f), (0.093f + 0.336f) / 2.0f, 1.0e-6f);
    // Positions below the first breakpoint are held at its value and not extrapolated, which would
    // give a negative result.
    EXPECT_FLOAT_EQ (TwinTapEffect::vcoCurve (-1.0f), 0.0f);

    // The function itself returns 0.1 Hz at the bottom of the travel; it is the value text that
    // says "Off" there. Between the ends the scale is logarithmic over four decades: 0.75 gives
    // 0.1 * 10^3 = 100 Hz, as the text row for that position expects.
    EXPECT_NEAR (TwinTapEffect::lowCutHz (0.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (TwinTapEffect::lowCutHz (1.0f), 1000.0f, 0.01f);
}
