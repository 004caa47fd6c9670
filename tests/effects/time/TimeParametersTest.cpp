/*
 * Builds each time effect's parameters in a layout of their own and checks what a host would see:
 * names, defaults, texts, unit labels, ranges and choice lists. One table of types with their
 * display words drives the checks that hold for the whole family, and case tables inside the tests
 * pin single parameters by type and unprefixed id. Several types share an id such as division, so
 * a fresh layout is made for each type or case.
 */
#include "effects/EffectDescriptor.h"
#include "effects/time/VocoderEffect.h"
#include "support/LayoutHost.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lumvar;

namespace
{
/** The parameters that one type adds under slot 3's prefix, held by a tree of their own. */
using TypeLayout = test::FamilyLayout<test::addFamilyParameters<EffectFamily::time>, 3>;

// Pairs a type with the word its display names begin with. The word can differ from the type's own
// name: the wavefolder's is Folder, so its parameter fold reads Folder Fold.
struct FamilyType
{
    int type;
    const char* word;
};

// Built once on first use and shared by reference by the sweeps below. A type left out of it gets
// no check of its enabled switch or labels, so a new type of this family needs a row here.
const std::vector<FamilyType>& familyTypes()
{
    static const std::vector<FamilyType> types = {
        { pid::notch, "Notch" },           { pid::dualfilter, "Dual Filter" }, { pid::formant, "Formant" },
        { pid::reflect, "Reflect" },       { pid::slow, "Slow" },              { pid::reverse, "Reverse" },
        { pid::fm, "FM" },                 { pid::vocoder, "Vocoder" },        { pid::varispeed, "Varispeed" },
        { pid::multiband, "Multiband" },   { pid::dubecho, "Dub Echo" },       { pid::spring, "Spring" },
        { pid::wavefolder, "Folder" },     { pid::limiter, "Limiter" },        { pid::clipper, "Clipper" },
        { pid::shuffle, "Shuffle" },       { pid::rotary, "Rotary" },          { pid::vinyl, "Vinyl" },
    };
    return types;
}
} // namespace

TEST (TimeParameters, EachTypeAddsVersionOneParametersNamedWithItsWord)
{
    for (const auto& t : familyTypes())
    {
        SCOPED_TRACE (effectKey (t.type));
        TypeLayout layout (t.type);
        test::expectAddedUnderPrefix (layout, t.word);
    }
}

TEST (TimeParameters, OtherTypesAreLeftToTheirFamilies)
{
    test::expectOtherTypesLeft<TypeLayout> (familyTypes());
}

TEST (TimeParameters, EveryEnabledSwitchIsOnAndNamedWithTheEffectWord)
{
    for (const auto& t : familyTypes())
    {
        TypeLayout layout (t.type);
        // The cast gives null both when the id is missing and when the parameter is of another
        // class, so the one assertion below covers both.
        auto* enabled = dynamic_cast<SnappedBool*> (layout.get ("enabled"));
        ASSERT_NE (enabled, nullptr) << effectKey (t.type);
        // Called through the base class, where getDefaultValue is public whatever access the
        // derived class gives it. The value is normalised, so 1 means on.
        EXPECT_EQ (static_cast<juce::AudioProcessorParameter*> (enabled)->getDefaultValue(), 1.0f);
        EXPECT_EQ (enabled->getName (100), juce::String (t.word) + " On");
    }
}

TEST (TimeParameters, DisplayNamesAndSwitches)
{
    struct Case { int type; const char* id; const char* name; int switchDefault; }; // -1: not a switch
    const Case cases[] = {
        { pid::reverse, "division", "Reverse Length", -1 },
        { pid::vocoder, "speed", "Vocoder Release", -1 },
        { pid::vocoder, "openEdges", "Vocoder Open Edges", 0 },
        { pid::vocoder, "lowHz", "Vocoder Low", -1 },
        { pid::multiband, "midRatio", "Multiband Mid Ratio", -1 },
        { pid::multiband, "highFreq", "Multiband High Crossover", -1 },
        { pid::formant, "shiftHz", "Formant Shift Hz", -1 },
        { pid::dualfilter, "freq", "Dual Filter Frequency", -1 },
        { pid::wavefolder, "fold", "Folder Fold", -1 },
        { pid::dubecho, "pingpong", "Dub Echo Ping-Pong", 0 },
        { pid::dubecho, "sync", "Dub Echo Sync", 1 },
        { pid::dubecho, "freeze", "Dub Echo Freeze", 0 },
        { pid::dubecho, "lowCut", "Dub Echo Low Cut", -1 },
        { pid::rotary, "fast", "Rotary Fast", 0 },
        { pid::fm, "rate", "FM Rate", -1 },
        { pid::varispeed, "inertia", "Varispeed Inertia", -1 },
        { pid::shuffle, "length", "Shuffle Length", -1 },
    };
    for (const auto& c : cases)
        test::expectNameAndSwitch (TypeLayout (c.type), c.id, c.name, c.switchDefault);
}

TEST (TimeParameters, DefaultsAndDefaultTexts)
{
    // The text column also fixes the number of decimals, which differs between parameters: 0.500
    // for a chance, -18.0 for a threshold, 7500 with none for the vocoder's upper frequency.
    struct Case { int type; const char* id; float value; const char* text; };
    const Case cases[] = {
        { pid::shuffle, "chance", 0.5f, "0.500" },       { pid::shuffle, "reverse", 0.25f, "0.250" },
        { pid::shuffle, "seed", 0.0f, "0" },             { pid::varispeed, "speed", 1.0f, "1.000" },
        { pid::varispeed, "inertia", 300.0f, "300.0" },  { pid::reverse, "feedback", 0.0f, "0.000" },
        { pid::slow, "speed", 0.5f, "0.500" },           { pid::multiband, "lowThreshold", -18.0f, "-18.0" },
        { pid::multiband, "midRatio", 3.0f, "3.0" },     { pid::multiband, "output", 0.0f, "0.00" },
        { pid::vinyl, "rumble", 0.2f, "0.200" },         { pid::vocoder, "highHz", 7500.0f, "7500" },
        { pid::vocoder, "flatten", 1.0f, "1.000" },      { pid::vocoder, "noise", 0.1f, "0.100" },
        { pid::formant, "resonance", 0.5f, "0.500" },    { pid::dualfilter, "spacing", 1.5f, "1.500" },
        { pid::dualfilter, "freq", 1000.0f, "1000.00" }, { pid::notch, "width", 1.0f, "1.000" },
        { pid::fm, "rate", 110.0f, "110.000" },          { pid::reflect, "width", 0.8f, "0.800" },
        { pid::clipper, "ceiling", -0.3f, "-0.30" },     { pid::wavefolder, "output", 0.0f, "0.00" },
        { pid::limiter, "release", 60.0f, "60.00" },     { pid::spring, "tone", 4000.0f, "4000.0" },
        { pid::spring, "decay", 2.0f, "2.000" },         { pid::dubecho, "time", 375.0f, "375.00" },
        { pid::dubecho, "feedback", 0.6f, "0.600" },     { pid::dubecho, "duck", 0.0f, "0.0" },
        { pid::rotary, "ramp", 0.8f, "0.800" },          { pid::rotary, "balance", 0.0f, "0.000" },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        ASSERT_NE (layout.get (c.id), nullptr) << c.id;
        EXPECT_NEAR (layout.defaultValue (c.id), c.value, 1e-4f) << effectKey (c.type) << "." << c.id;
        // Formats the table's value rather than the default just read, so a wrong default fails
        // the line above and a wrong format fails this one.
        EXPECT_EQ (layout.textOf (c.id, c.value), c.text) << effectKey (c.type) << "." << c.id;
    }
}

TEST (TimeParameters, OnlyTheDuckAmountCarriesAUnitLabel)
{
    for (const auto& t : familyTypes())
    {
        TypeLayout layout (t.type);
        // The ids come from the layout itself, so a parameter added later is checked without a new
        // row.
        for (const auto& id : layout.ids())
            EXPECT_EQ (layout.get (id)->getLabel(), t.type == pid::dubecho && id == "duck" ? "%" : "")
                << effectKey (t.type) << "." << id;
    }
}

TEST (TimeParameters, RangesAtTheirEdgesAndMidTravel)
{
    struct Case { int type; const char* id; float normalised; float value; float tolerance; };
    // FM rate shows what centring does: its edges are 0.1 and 5000, so a linear range would give
    // 2500.05 at mid-travel, but the skew puts 110 there. Among the plain skews, notch width
    // starts at 0.05 and reads 1.0375 halfway, so its span * 0.5^(1 / skew) must come to 0.9875.
    const Case cases[] = {
        // centred: the named value sits at mid-travel
        { pid::multiband, "lowFreq", 0.5f, 200.0f, 0.05f },   { pid::multiband, "highFreq", 0.5f, 2500.0f, 0.05f },
        { pid::multiband, "highRatio", 0.5f, 4.0f, 0.05f },   { pid::multiband, "attack", 0.5f, 10.0f, 0.05f },
        { pid::multiband, "release", 0.5f, 150.0f, 0.05f },   { pid::fm, "rate", 0.5f, 110.0f, 0.001f },
        { pid::varispeed, "inertia", 0.5f, 400.0f, 0.05f },   { pid::vocoder, "speed", 0.5f, 60.0f, 0.05f },
        { pid::dualfilter, "freq", 0.5f, 1000.0f, 0.01f },    { pid::notch, "freq", 0.5f, 1000.0f, 0.01f },
        // plain skews: start + span * 0.5^(1 / skew)
        { pid::notch, "width", 0.5f, 1.0375f, 0.001f },       { pid::limiter, "release", 0.5f, 177.60f, 0.01f },
        { pid::dubecho, "time", 0.5f, 370.02f, 0.01f },       { pid::dubecho, "highCut", 0.5f, 2532.9f, 0.1f },
        { pid::vocoder, "lowHz", 0.5f, 193.2f, 0.1f },        { pid::vocoder, "highHz", 0.5f, 5182.0f, 1.0f },
        { pid::spring, "decay", 0.5f, 1.725f, 0.001f },       { pid::rotary, "ramp", 0.5f, 1.0375f, 0.001f },
        // linear
        { pid::varispeed, "speed", 0.5f, 0.0f, 1e-6f },       { pid::reverse, "feedback", 0.5f, 0.45f, 1e-6f },
        { pid::dubecho, "feedback", 1.0f, 1.2f, 1e-6f },      { pid::shuffle, "seed", 1.0f, 99.0f, 0.0f },
        // edges
        { pid::fm, "rate", 0.0f, 0.1f, 1e-6f },               { pid::fm, "rate", 1.0f, 5000.0f, 0.0f },
        { pid::varispeed, "inertia", 1.0f, 4000.0f, 0.0f },   { pid::notch, "width", 0.0f, 0.05f, 1e-6f },
        { pid::slow, "speed", 0.0f, 0.25f, 1e-6f },           { pid::wavefolder, "output", 1.0f, 6.0f, 0.0f },
        { pid::clipper, "input", 1.0f, 24.0f, 0.0f },         { pid::vocoder, "pitch", 1.0f, 96.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        auto* p = layout.get (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        // A tolerance of 0 asks for the exact float, so those upper edges must be reached without
        // any rounding error.
        EXPECT_NEAR (p->convertFrom0to1 (c.normalised), c.value, c.tolerance)
            << effectKey (c.type) << "." << c.id << " at " << c.normalised;
    }
}

TEST (TimeParameters, ChoiceLists)
{
    // The texts name only some indices; size catches entries added or lost elsewhere. The
    // parameter's value is the index, so order matters as much as wording: 1/4T and 1/4 sit at 7
    // and 8 of the division list, and an entry inserted before them would change what those values
    // select.
    struct Case { int type; const char* id; int size; int defaultIndex; std::vector<std::pair<int, const char*>> texts; };
    const Case cases[] = {
        { pid::shuffle, "division", 14, 2, { { 0, "1/32" }, { 2, "1/16" }, { 3, "1/16D" }, { 13, "1/1" } } },
        { pid::shuffle, "length", 3, 1, { { 0, "1/2 bar" }, { 1, "1 bar" }, { 2, "2 bars" } } },
        { pid::reverse, "division", 14, 8, { { 8, "1/4" }, { 7, "1/4T" }, { 12, "1/2D" } } },
        { pid::slow, "length", 5, 2, { { 0, "1/4" }, { 1, "1/2" }, { 2, "1 bar" }, { 4, "4 bars" } } },
        { pid::vocoder, "chord", 8, 0, { { 0, "Unison" }, { 5, "Sus4" }, { 7, "Min7" } } },
        { pid::vocoder, "bands", 5, 2, { { 0, "8" }, { 2, "16" }, { 4, "32" } } },
        { pid::formant, "style", 3, 0, { { 0, "Sung" }, { 1, "Four A" }, { 2, "Four B" } } },
        { pid::dualfilter, "style", 2, 0, { { 0, "Two Peaks" }, { 1, "Band" } } },
        { pid::dualfilter, "slope", 2, 0, { { 0, "12 dB/oct" }, { 1, "24 dB/oct" } } },
        { pid::wavefolder, "shape", 2, 1, { { 0, "Triangle" }, { 1, "Sine" } } },
        { pid::dubecho, "division", 14, 6, { { 6, "1/8D" }, { 10, "1/2T" } } },
    };
    for (const auto& c : cases)
        test::expectChoices (TypeLayout (c.type), c.id, c.size, c.defaultIndex, c.texts);
}

TEST (TimeParameters, VocoderBandTextsAreTheBandCounts)
{
    // The same counts in the same order as the table PlainVocoder indexes with the bands
    // parameter, so the text shown is the number of bands played.
    const int counts[] = { 8, 12, 16, 24, 32 };
    const auto& bands = VocoderEffect::bandChoices();
    ASSERT_EQ (bands.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (bands[i].getIntValue(), counts[i]);
}

TEST (TimeParameters, VocoderPitchReadsAsNoteNames)
{
    TypeLayout layout (pid::vocoder);
    struct Case { float value; const char* text; };
    // A note's octave is the whole part of note / 12, less 2: 69 / 12 gives 5, so octave 3, and
    // the remainder 9 is A. Notes 0 to 11 are thus octave -2, and 12 starts octave -1.
    const Case viaParameter[] = {
        { 48.0f, "C2" }, { 60.0f, "C3" }, { 61.0f, "C#3" }, { 69.0f, "A3" },
        { 0.0f, "C-2" }, { 11.0f, "B-2" }, { 12.0f, "C-1" }, { 96.0f, "C6" },
    };
    for (const auto& c : viaParameter)
        EXPECT_EQ (layout.textOf ("pitch", c.value), c.text) << c.value;
    // The layout is fresh, so its current value is the default; this ties the default to 48 and
    // checks that both ways to the text agree.
    EXPECT_EQ (layout.textOf ("pitch", 48.0f), layout.get ("pitch")->getCurrentValueAsText());

    // Between whole notes the name and the octave come from the same rounded note.
    EXPECT_EQ (VocoderEffect::noteName (59.6f, 0), "C3");
    // Rounds down to 71, which is 5 * 12 + 11, so B of octave 3. The 59.6 above rounds up to 60;
    // its octave taken before rounding would be 2 and give C2.
    EXPECT_EQ (VocoderEffect::noteName (71.4f, 0), "B3");
    // The second argument limits the length: C#3 is cut to two characters, while 0 in the calls
    // above leaves the text whole.
    EXPECT_EQ (VocoderEffect::noteName (61.0f, 2), "C#");
}
