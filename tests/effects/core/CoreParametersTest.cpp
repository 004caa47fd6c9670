/*
 * Checks the parameters that the EQ, filter, comp and sat types add to an effect slot. The tests
 * build a small parameter tree for one type in slot 5, look up ids relative to its prefix and
 * compare names, defaults, texts, ranges and choices with tables written out by hand, so a changed
 * parameter needs its row changed too. The last test uses a whole processor instead, to show that
 * each of the five filter types has its own cutoff there.
 */
#include "effects/EffectDescriptor.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace lumvar;

namespace
{
/** The parameters that one type adds under slot 5's prefix, held by a tree of their own. */
using TypeLayout = test::FamilyLayout<test::addFamilyParameters<EffectFamily::core>, 5>;

struct FamilyType
{
    int type;
};

// Built on the first call and shared after that, so the returned reference stays valid for the
// whole run. A type added to the family belongs here, or the loop over the family passes it by.
const std::vector<FamilyType>& familyTypes()
{
    static const std::vector<FamilyType> types = {
        { pid::eq }, { pid::filterclean }, { pid::filterladder }, { pid::filterdiode }, { pid::filtersk },
        { pid::filter101 }, { pid::comp }, { pid::sat },
    };
    return types;
}

// Gives the value at a knob position as JUCE's skewed range does: the position is raised to 1 /
// skew and then scaled to the range. For 1 to 20 with skew 0.4 at 0.5, that is 0.5^2.5 = 0.1768,
// times 19, plus 1, or 4.359. A skew of 1 leaves the travel linear.
float skewed (float start, float end, float skew, float proportion)
{
    return start + (end - start) * std::exp (std::log (proportion) / skew);
}
} // namespace

TEST (CoreParameters, EachTypeAddsVersionOneUnlabelledParametersUnderItsPrefix)
{
    for (const auto& t : familyTypes())
    {
        SCOPED_TRACE (effectKey (t.type));
        TypeLayout layout (t.type);
        test::expectAddedUnderPrefix (layout);

        for (int i = 0; i < layout.size(); ++i)
        {
            const auto& p = layout.at (i);
            // Units that do appear, such as the dB of the EQ drive, are part of the value's text,
            // so the label stays empty.
            EXPECT_EQ (p.getLabel(), "") << p.getParameterID();
        }
    }
}

TEST (CoreParameters, OtherTypesAreLeftToTheirFamilies)
{
    test::expectOtherTypesLeft<TypeLayout> (familyTypes());
}

TEST (CoreParameters, DisplayNamesAndSwitches)
{
    struct Case { int type; const char* id; const char* name; int switchDefault; }; // -1: not a switch
    // Ids count the EQ bands from 0 but the names count them from 1, so band0.freq reads "EQ B1
    // Freq". The filter types share the plain "Filter" wording, which does not tell the models
    // apart.
    const Case cases[] = {
        { pid::eq, "band0.freq", "EQ B1 Freq", -1 },         { pid::eq, "band1.gain", "EQ B2 Gain", -1 },
        { pid::eq, "band2.q", "EQ B3 Q", -1 },               { pid::eq, "band3.enabled", "EQ B4 On", 1 },
        { pid::eq, "band0.enabled", "EQ B1 On", 1 },         { pid::eq, "character", "EQ Character", -1 },
        { pid::eq, "drive", "EQ Drive", -1 },
        { pid::filterclean, "mode", "Filter Mode", -1 },     { pid::filter101, "envAmount", "Filter Env Amt", -1 },
        { pid::filterladder, "envAttack", "Filter Env Atk", -1 },
        { pid::filtersk, "envRelease", "Filter Env Rel", -1 },
        { pid::filterdiode, "enabled", "Filter On", 1 },     { pid::filter101, "enabled", "Filter On", 1 },
        { pid::comp, "threshold", "Comp Threshold", -1 },    { pid::comp, "makeup", "Comp Makeup", -1 },
        { pid::comp, "scHpf", "Comp SC High-Pass", -1 },     { pid::comp, "enabled", "Comp On", 1 },
        { pid::sat, "type", "Sat Type", -1 },                { pid::sat, "tone", "Sat Tone", -1 },
        { pid::sat, "enabled", "Sat On", 1 },
    };
    for (const auto& c : cases)
        test::expectNameAndSwitch (TypeLayout (c.type), c.id, c.name, c.switchDefault);
}

TEST (CoreParameters, DefaultsAndTheirTexts)
{
    struct Case { int type; const char* id; float value; const char* text; };
    // Where no custom text applies, the decimals follow the range's interval: a step of 0.01 shows
    // 80.00 and a step of 0.001 shows 0.707. The EQ drive and the comp's scHpf have texts of their
    // own.
    const Case cases[] = {
        { pid::eq, "band0.freq", 80.0f, "80.00" },           { pid::eq, "band1.freq", 350.0f, "350.00" },
        { pid::eq, "band2.freq", 2500.0f, "2500.00" },       { pid::eq, "band3.freq", 9000.0f, "9000.00" },
        { pid::eq, "band2.gain", 0.0f, "0.00" },             { pid::eq, "band3.q", 0.707f, "0.707" },
        { pid::eq, "drive", 0.0f, "0.0 dB" },
        { pid::filterclean, "cutoff", 1200.0f, "1200.00" },  { pid::filterladder, "resonance", 0.2f, "0.200" },
        { pid::filterdiode, "drive", 0.0f, "0.00" },         { pid::filtersk, "envAmount", 0.0f, "0.000" },
        { pid::filter101, "envAttack", 8.0f, "8.00" },       { pid::filter101, "envRelease", 120.0f, "120.00" },
        { pid::comp, "threshold", -12.0f, "-12.00" },        { pid::comp, "ratio", 4.0f, "4.00" },
        { pid::comp, "attack", 10.0f, "10.00" },             { pid::comp, "release", 100.0f, "100.00" },
        { pid::comp, "makeup", 0.0f, "0.00" },               { pid::comp, "scHpf", 20.0f, "Off" },
        { pid::sat, "drive", 0.0f, "0.00" },                 { pid::sat, "tone", 0.0f, "0.000" },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        ASSERT_NE (layout.get (c.id), nullptr) << c.id;
        EXPECT_NEAR (layout.defaultValue (c.id), c.value, 1e-4f) << effectKey (c.type) << "." << c.id;
        EXPECT_EQ (layout.textOf (c.id, c.value), c.text) << effectKey (c.type) << "." << c.id;
    }
}

TEST (CoreParameters, CustomTexts)
{
    struct Case { int type; const char* id; float value; const char* text; };
    // The rows sit close to each change of format: 20.5 still reads Off while 20.6 rounds to 21
    // Hz, and 999.4 rounds down to 999 Hz while 1000 switches to kilohertz.
    const Case cases[] = {
        { pid::eq, "drive", 3.27f, "3.3 dB" },     { pid::eq, "drive", -15.0f, "-15.0 dB" },
        { pid::eq, "drive", 15.0f, "15.0 dB" },
        // the detector high-pass is off up to 20.5 Hz, whole hertz below 1 kHz, kilohertz from there
        { pid::comp, "scHpf", 20.5f, "Off" },      { pid::comp, "scHpf", 20.6f, "21 Hz" },
        { pid::comp, "scHpf", 150.0f, "150 Hz" },  { pid::comp, "scHpf", 999.4f, "999 Hz" },
        { pid::comp, "scHpf", 1000.0f, "1.0 kHz" },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        EXPECT_EQ (layout.textOf (c.id, c.value), c.text) << effectKey (c.type) << "." << c.id << " " << c.value;
    }
}

TEST (CoreParameters, SidechainTextsReadBackToTheirValues)
{
    TypeLayout layout (pid::comp);
    struct Case { const char* text; float value; };
    // Off maps to the bottom of the range, 20 Hz. The parser also takes texts the display does not
    // produce: 0.5 kHz, which would be shown as 500 Hz, and a bare 300, read as hertz.
    const Case cases[] = { { "Off", 20.0f }, { "150 Hz", 150.0f }, { "1.0 kHz", 1000.0f }, { "0.5 kHz", 500.0f },
                           { "300", 300.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (layout.valueOf ("scHpf", c.text), c.value, 0.05f) << c.text;
}

TEST (CoreParameters, RangesAtTheirEdgesAndMidTravel)
{
    struct Case { int type; const char* id; float start, end, interval, skew; };
    const Case cases[] = {
        { pid::eq, "band0.freq", 20.0f, 20000.0f, 0.01f, 0.3f },      { pid::eq, "band3.gain", -18.0f, 18.0f, 0.01f, 1.0f },
        { pid::eq, "band1.q", 0.1f, 10.0f, 0.001f, 0.4f },            { pid::eq, "drive", -15.0f, 15.0f, 0.01f, 1.0f },
        { pid::filterclean, "cutoff", 20.0f, 20000.0f, 0.01f, 0.3f }, { pid::filtersk, "resonance", 0.0f, 1.0f, 0.001f, 1.0f },
        { pid::filter101, "drive", 0.0f, 24.0f, 0.01f, 1.0f },        { pid::filterladder, "envAmount", -1.0f, 1.0f, 0.001f, 1.0f },
        { pid::filterdiode, "envAttack", 0.5f, 200.0f, 0.01f, 0.4f }, { pid::filterclean, "envRelease", 5.0f, 1000.0f, 0.01f, 0.4f },
        { pid::comp, "threshold", -60.0f, 0.0f, 0.01f, 1.0f },        { pid::comp, "ratio", 1.0f, 20.0f, 0.01f, 0.4f },
        { pid::comp, "attack", 0.1f, 200.0f, 0.01f, 0.4f },           { pid::comp, "release", 5.0f, 2000.0f, 0.01f, 0.4f },
        { pid::comp, "makeup", -12.0f, 24.0f, 0.01f, 1.0f },          { pid::comp, "scHpf", 20.0f, 1000.0f, 0.1f, 0.3f },
        { pid::sat, "drive", -12.0f, 24.0f, 0.01f, 1.0f },            { pid::sat, "tone", -1.0f, 1.0f, 0.001f, 1.0f },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        auto* p = layout.get (c.id);
        ASSERT_NE (p, nullptr) << c.id;
        const auto& r = p->getNormalisableRange();
        SCOPED_TRACE (juce::String (effectKey (c.type)) + "." + c.id);
        EXPECT_FLOAT_EQ (r.start, c.start);
        EXPECT_FLOAT_EQ (r.end, c.end);
        EXPECT_FLOAT_EQ (r.interval, c.interval);
        EXPECT_FLOAT_EQ (r.skew, c.skew);
        // A symmetric skew would bend the travel around its centre, and skewed(), which measures
        // from the start, would no longer describe it.
        EXPECT_FALSE (r.symmetricSkew);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (0.0f), c.start);
        EXPECT_FLOAT_EQ (p->convertFrom0to1 (1.0f), c.end);
        // The parameter snaps its result to the interval, so it may differ from the exact curve by
        // up to half a step.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), skewed (c.start, c.end, c.skew, 0.5f), c.interval);
    }

    // Mid-travel in units: the skews put the musically useful part in the middle of the knob.
    TypeLayout eq (pid::eq), comp (pid::comp);
    // With skew 0.3 the middle position becomes 0.5^(1 / 0.3) = 0.0992, so the band frequency is
    // 20 + 0.0992 x 19980, about 2002 Hz, and scHpf is 20 + 0.0992 x 980, about 117 Hz. These
    // plain numbers do not depend on skewed().
    EXPECT_NEAR (eq.get ("band0.freq")->convertFrom0to1 (0.5f), 2002.3f, 0.1f);
    EXPECT_NEAR (comp.get ("ratio")->convertFrom0to1 (0.5f), 4.359f, 0.001f);
    EXPECT_NEAR (comp.get ("scHpf")->convertFrom0to1 (0.5f), 117.2f, 0.1f);
}

TEST (CoreParameters, ChoiceLists)
{
    struct Case { int type; const char* id; std::vector<const char*> texts; };
    // The order matters as much as the wording, since a choice parameter's value is the index into
    // its list: slope 0 is 12 dB/oct and slope 3 is 48 dB/oct.
    const Case cases[] = {
        { pid::eq, "character", { "Off", "Console" } },
        { pid::filterclean, "mode", { "Low Pass", "High Pass", "Band Pass" } },
        { pid::filter101, "slope", { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" } },
        { pid::sat, "type", { "Tube", "Tape", "Hard Clip" } },
    };
    for (const auto& c : cases)
    {
        TypeLayout layout (c.type);
        auto* p = dynamic_cast<juce::AudioParameterChoice*> (layout.get (c.id));
        ASSERT_NE (p, nullptr) << effectKey (c.type) << "." << c.id;
        // The sizes must agree first, because the loop indexes the expected vector by the
        // parameter's own count.
        ASSERT_EQ (p->choices.size(), (int) c.texts.size()) << c.id;
        for (int i = 0; i < p->choices.size(); ++i)
            EXPECT_EQ (p->choices[i], c.texts[(size_t) i]) << c.id << " " << i;
        EXPECT_EQ (p->getIndex(), 0) << c.id;
    }
}

TEST (CoreParameters, TheFiveFilterModelsShareOneSetUnderTheirOwnKeys)
{
    LumvarAudioProcessor processor;
    for (int type : { pid::filterclean, pid::filterladder, pid::filterdiode, pid::filtersk, pid::filter101 })
        for (int slot : { 0, numSlots - 1 })
        {
            // The first and last slot stand for the rest. The display name is the same for all ten
            // cutoffs, so only the prefix in the id separates them.
            const auto prefix = effectParamPrefix (slot, (EffectType) type);
            auto* cutoff = processor.effectTree.getParameter (prefix + "cutoff");
            ASSERT_NE (cutoff, nullptr) << prefix;
            EXPECT_EQ (cutoff->getName (100), "Filter Cutoff");
        }
}
