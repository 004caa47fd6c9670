/*
 * Pins down the parameters that the classic effect types add: which ones exist, their ids and
 * names, defaults, ranges, texts and choice lists. TypeParameters builds the layout of one type,
 * and the tests fetch parameters from it by short id, through get in general and through number or
 * choice for typed access. Many tests walk a table of expected values. Control positions from 0 to
 * 1 and plain values are kept apart, and the JUCE conversion functions lead from one to the other.
 * The last test covers Delay's mapping between note divisions and times.
 */
#include "effects/EffectDescriptor.h"
#include "effects/classic/Delay.h"
#include "effects/classic/SingleBandEQ.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace lumvar;

namespace
{
constexpr int testSlot = 3;

/** The parameters that one call of the family's dispatch adds for a type, hosted as in the effect tree. */
using TypeParameters = test::FamilyLayout<test::addFamilyParameters<EffectFamily::classic>, testSlot>;

// getDefaultValue is normalised, so it is converted back to the plain value that the tables hold.
float defaultOf (const juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getDefaultValue()); }
// A maximum length of 0 means no cut in JUCE's own text functions.
juce::String textOf (const juce::RangedAudioParameter& p, float value) { return p.getText (p.convertTo0to1 (value), 0); }

// The types that the classic dispatch must claim. The set drives two tests directly and is
// compared with the table of switch names, so a type added here needs a row there as well.
const std::set<int> classicTypes { pid::delay, pid::reverb, pid::comb, pid::chorus, pid::flanger, pid::phaser,
                                   pid::stutter, pid::granular, pid::crush, pid::utility, pid::freqshift,
                                   pid::tape, pid::tremolo, pid::autopan, pid::ringmod, pid::transient,
                                   pid::resonator, pid::pitch, pid::shimmer, pid::lowshelf, pid::bell,
                                   pid::highshelf, pid::gain, pid::pan, pid::compress, pid::gate, pid::midicc };
} // namespace

TEST (ClassicParameters, DispatchOwnsExactlyItsTypes)
{
    // The loop runs past numEffectTypes, so ids beyond the known range must be turned down as
    // well.
    for (int type = 0; type <= pid::numEffectTypes + 1; ++type)
    {
        TypeParameters t (type);
        const bool ours = classicTypes.count (type) > 0;
        // Claiming and adding have to agree: a type that is turned down must leave the layout
        // empty, so that nothing collides with what another family adds for it.
        EXPECT_EQ (t.claimed, ours) << type;
        if (ours)
            EXPECT_GT (t.all().size(), 0) << type;
        else
            EXPECT_EQ (t.all().size(), 0) << type;
    }
}

TEST (ClassicParameters, EnabledSwitchNames)
{
    struct Case
    {
        int type;
        const char* enabledName;
    };
    // The name alone does not tell these types apart: chorus, flanger and phaser share "Mod On".
    const Case cases[] = {
        { pid::delay, "Delay On" },         { pid::reverb, "Reverb On" },       { pid::comb, "Comb On" },
        { pid::chorus, "Mod On" },          { pid::flanger, "Mod On" },         { pid::phaser, "Mod On" },
        { pid::stutter, "Stutter On" },     { pid::granular, "Granular On" },   { pid::crush, "Crush On" },
        { pid::utility, "Stereo On" },      { pid::freqshift, "Freq Shift On" }, { pid::tape, "Tape On" },
        { pid::tremolo, "Tremolo On" },     { pid::autopan, "Auto-pan On" },    { pid::ringmod, "Ring On" },
        { pid::transient, "Transient On" }, { pid::resonator, "Resonator On" }, { pid::pitch, "Pitch On" },
        { pid::shimmer, "Shimmer On" },     { pid::lowshelf, "Low Shelf On" },  { pid::bell, "Bell On" },
        { pid::highshelf, "High Shelf On" }, { pid::gain, "Gain On" },          { pid::pan, "Pan On" },
        { pid::compress, "Compress On" },   { pid::gate, "Gate On" },           { pid::midicc, "Midi CC On" },
    };

    // Collects the types seen; the comparison at the end fails if a type of the family has no row
    // or a row names a foreign type.
    std::set<int> covered;
    for (const auto& c : cases)
    {
        covered.insert (c.type);
        TypeParameters t (c.type);
        auto* enabled = t.get ("enabled");
        // The assertion stops the test before enabled is used, as a failed cast may mean a null
        // pointer.
        ASSERT_NE (dynamic_cast<SnappedBool*> (enabled), nullptr) << effectKey (c.type);
        EXPECT_EQ (enabled->getName (100), c.enabledName);
        EXPECT_EQ (enabled->getDefaultValue(), 1.0f) << effectKey (c.type);
    }
    EXPECT_EQ (covered, classicTypes);
}

TEST (ClassicParameters, EveryParameterIsPrefixedUniqueVersionOneAndUnlabelled)
{
    for (int type : classicTypes)
    {
        TypeParameters t (type);
        std::set<juce::String> seen;
        for (auto* p : t.all())
        {
            // Ids and version hints live in this JUCE base class, so a parameter of another kind
            // could not be checked.
            auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
            ASSERT_NE (withId, nullptr);
            EXPECT_TRUE (withId->getParameterID().startsWith (t.prefix)) << withId->getParameterID();
            // insert reports false for an id already in the set, so a duplicate within a type
            // fails here.
            EXPECT_TRUE (seen.insert (withId->getParameterID()).second) << withId->getParameterID();
            // JUCE uses the version hint to order parameters in Audio Units, so changing it can
            // disturb saved automation.
            EXPECT_EQ (withId->getVersionHint(), 1) << withId->getParameterID();
            EXPECT_TRUE (p->getLabel().isEmpty()) << withId->getParameterID();
        }
    }
}

TEST (ClassicParameters, DisplayNames)
{
    struct Case { int type; const char* id; const char* name; };
    // Names are not derived from ids: positive shows as "Comb Polarity", and the utility type
    // calls itself "Stereo". A rename of one therefore does not carry over to the other.
    const Case cases[] = {
        { pid::delay, "lowpass", "Delay LPF" },              { pid::delay, "mode", "Delay Stereo Mode" },
        { pid::delay, "toneOn", "Delay Tone On" },           { pid::reverb, "preDelay", "Reverb Pre-Delay" },
        { pid::reverb, "rt60", "Reverb RT60" },              { pid::comb, "positive", "Comb Polarity" },
        { pid::comb, "ff", "Comb Feed-forward" },            { pid::comb, "tilt", "Comb Loop Tilt" },
        { pid::flanger, "rate", "Mod Rate" },                { pid::phaser, "center", "Phaser Center" },
        { pid::phaser, "stages", "Phaser Stages" },          { pid::stutter, "division", "Stutter Slice" },
        { pid::stutter, "pitch", "Stutter Pitch/Repeat" },   { pid::granular, "pitchRand", "Granular Pitch Random" },
        { pid::crush, "focusLow", "Crush Focus Low" },       { pid::utility, "width", "Stereo Width" },
        { pid::utility, "invertR", "Stereo Invert R" },      { pid::freqshift, "shift", "Freq Shift" },
        { pid::freqshift, "delay", "Freq Shift FB Delay" },  { pid::tape, "stopTime", "Tape Stop Time" },
        { pid::tremolo, "stereo", "Tremolo Stereo" },        { pid::autopan, "rate", "Auto-pan Rate" },
        { pid::autopan, "pt1", "Auto-pan Point 1" },         { pid::autopan, "pt16", "Auto-pan Point 16" },
        { pid::ringmod, "freq", "Ring Freq" },               { pid::resonator, "brightness", "Resonator Brightness" },
        { pid::pitch, "pitch", "Pitch Shift" },              { pid::shimmer, "shimmer", "Shimmer Amount" },
        { pid::lowshelf, "freq", "Low Shelf Freq" },         { pid::highshelf, "q", "High Shelf Q" },
        { pid::gain, "gain", "Gain" },                       { pid::gain, "level", "Gain Level" },
        { pid::pan, "pan", "Pan" },                          { pid::compress, "output", "Compress Output" },
        { pid::gate, "threshold", "Gate Threshold" },        { pid::midicc, "channel", "Midi CC Channel" },
        { pid::transient, "sustain", "Transient Sustain" },
    };
    for (const auto& c : cases)
    {
        TypeParameters t (c.type);
        auto* p = t.get (c.id);
        ASSERT_NE (p, nullptr) << effectKey (c.type) << "." << c.id;
        EXPECT_EQ (p->getName (100), c.name);
    }
}

TEST (ClassicParameters, ModeOnlyParametersFollowTheMode)
{
    // Tremolo and autopan differ in which of stereo and voicing they add, as chorus and phaser do
    // in stages. get gives null for an id that the type did not add.
    TypeParameters tremolo (pid::tremolo), autopan (pid::autopan), chorus (pid::chorus), phaser (pid::phaser);

    EXPECT_NE (tremolo.get ("stereo"), nullptr);
    EXPECT_EQ (tremolo.get ("voicing"), nullptr);
    EXPECT_EQ (autopan.get ("stereo"), nullptr);

    EXPECT_NE (autopan.get ("voicing"), nullptr);

    EXPECT_EQ (chorus.get ("stages"), nullptr);
    EXPECT_NE (phaser.get ("stages"), nullptr);
}

TEST (ClassicParameters, DefaultsAndTexts)
{
    struct Case { int type; const char* id; float defaultValue; const char* defaultText; };
    // In JUCE's default text the number of decimals follows the step of the range: a step of 0.01
    // shows 350.00. The gate threshold shows seven decimals because its range states no step, even
    // though its values snap to hundredths.
    const Case cases[] = {
        { pid::delay, "time", 350.0f, "350.00" },         { pid::delay, "feedback", 0.35f, "0.350" },
        { pid::delay, "lowpass", 8000.0f, "8000.00" },    { pid::reverb, "damping", 6500.0f, "6500.00" },
        { pid::reverb, "rt60", 0.0f, "0.000" },           { pid::reverb, "tone", 20000.0f, "20000.0" },
        { pid::comb, "feedback", 0.5f, "0.500" },         { pid::comb, "damping", 20000.0f, "20000.0" },
        { pid::chorus, "rate", 1.2f, "1.200" },           { pid::chorus, "stereo", 90.0f, "90.0" },
        { pid::phaser, "center", 1200.0f, "1200.0" },     { pid::stutter, "gate", 1.0f, "1.000" },
        { pid::granular, "size", 80.0f, "80.0" },         { pid::granular, "feedback", 0.2f, "0.200" },
        { pid::crush, "rate", 11025.0f, "11025" },        { pid::granular, "density", 20.0f, "20.00" },
        { pid::crush, "focusLow", 20.0f, "20.0" },        { pid::crush, "focusHigh", 20000.0f, "20000.0" },
        { pid::utility, "bassFreq", 120.0f, "120.0" },    { pid::freqshift, "shift", 50.0f, "50.00" },
        { pid::freqshift, "delay", 100.0f, "100.00" },    { pid::tape, "tone", 12000.0f, "12000" },
        { pid::tape, "stopTime", 800.0f, "800" },         { pid::tremolo, "depth", 0.6f, "0.600" },
        { pid::autopan, "depth", 0.8f, "0.800" },         { pid::autopan, "width", 1.0f, "1.000" },
        { pid::autopan, "steps", 0.0f, "0" },             { pid::autopan, "input", 0.0f, "0.0" },
        { pid::autopan, "pt9", 0.0f, "0.000" },           { pid::ringmod, "freq", 220.0f, "220.00" },
        { pid::transient, "speed", 1.0f, "1.000" },       { pid::resonator, "note", 48.0f, "48.00" },
        { pid::resonator, "decay", 1.5f, "1.500" },       { pid::pitch, "pitch", 12.0f, "12.00" },
        { pid::pitch, "window", 60.0f, "60.0" },          { pid::shimmer, "damping", 9000.0f, "9000.00" },
        { pid::shimmer, "pitch", 12.0f, "12.00" },        { pid::lowshelf, "freq", 200.0f, "200.00" },
        { pid::bell, "freq", 1000.0f, "1000.00" },        { pid::highshelf, "freq", 5000.0f, "5000.00" },
        { pid::lowshelf, "q", 0.707f, "0.707" },          { pid::bell, "q", 1.0f, "1.000" },
        { pid::highshelf, "q", 0.707f, "0.707" },         { pid::gain, "gain", 0.0f, "0.00" },
        { pid::gain, "level", 1.0f, "1.000" },            { pid::pan, "pan", 0.0f, "0.000" },
        { pid::compress, "amount", 0.5f, "0.500" },       { pid::gate, "threshold", -40.0f, "-40.0000000" },
        { pid::gate, "range", -80.0f, "-80.00" },         { pid::gate, "hold", 20.0f, "20.0" },
        { pid::midicc, "number", 1.0f, "1" },             { pid::midicc, "channel", 1.0f, "1" },
    };
    for (const auto& c : cases)
    {
        TypeParameters t (c.type);
        const auto& p = t.number (c.id);
        // Value and text are checked apart, since a text rounded to few decimals could hide a
        // wrong default.
        EXPECT_NEAR (defaultOf (p), c.defaultValue, 1e-5f) << effectKey (c.type) << "." << c.id;
        EXPECT_EQ (p.getText (p.getDefaultValue(), 0), c.defaultText) << effectKey (c.type) << "." << c.id;
    }
}

TEST (ClassicParameters, RangeEndsAndSkews)
{
    // Values at given control positions: the ends, and mid-travel where a skew or a custom scale bends the range.
    struct Case { int type; const char* id; float position; float value; float tolerance; };
    // Delay time shows the skew: at half travel it is 1 + 1999 x 0.5^2.5 = 354.38. Stutter freq is
    // logarithmic, its middle being the square root of 5 x 1600, 89.4427. The gate threshold has
    // two straight halves, -96 to -24 and -24 to 6 dB, which gives -60 and -9 at the quarters. The
    // frequency shift is mirrored around 0, so 0.25 and 0.75 give the same amount with opposite
    // signs.
    const Case cases[] = {
        { pid::delay, "time", 0.5f, 354.38f, 0.01f },           { pid::delay, "time", 1.0f, 2000.0f, 0.0f },
        { pid::gain, "gain", 0.5f, -0.6f, 0.001f },             { pid::gain, "gain", 0.0f, -60.0f, 0.0f },
        { pid::gate, "threshold", 0.5f, -24.0f, 1e-4f },        { pid::gate, "threshold", 0.25f, -60.0f, 1e-4f },
        { pid::gate, "threshold", 0.75f, -9.0f, 1e-4f },        { pid::gate, "threshold", 1.0f, 6.0f, 1e-4f },
        { pid::gate, "threshold", 0.0f, -96.0f, 1e-4f },        { pid::gate, "attack", 0.5f, 8.92f, 1e-4f },
        { pid::freqshift, "shift", 0.5f, 0.0f, 1e-3f },         { pid::freqshift, "shift", 0.75f, 793.70f, 0.01f },
        { pid::freqshift, "shift", 0.25f, -793.70f, 0.01f },    { pid::freqshift, "shift", 0.0f, -8000.0f, 0.0f },
        { pid::crush, "focusLow", 0.5f, 632.0f, 0.05f },        { pid::crush, "focusHigh", 1.0f, 20000.0f, 0.0f },
        { pid::phaser, "center", 0.5f, 1200.0f, 0.05f },        { pid::stutter, "freq", 0.5f, 89.4427f, 1e-3f },
        { pid::stutter, "freq", 0.0f, 5.0f, 1e-4f },            { pid::stutter, "freq", 1.0f, 1600.0f, 0.01f },
        { pid::transient, "speed", 0.5f, 1.1875f, 0.001f },     { pid::autopan, "width", 1.0f, 7.0f / 6.0f, 1e-3f },
        { pid::autopan, "steps", 1.0f, 16.0f, 0.0f },           { pid::bell, "q", 1.0f, 10.0f, 0.0f },
        { pid::bell, "q", 0.0f, 0.05f, 1e-6f },                 { pid::lowshelf, "q", 1.0f, 2.0f, 0.0f },
        { pid::lowshelf, "q", 0.0f, 0.3f, 1e-6f },              { pid::midicc, "channel", 1.0f, 16.0f, 0.0f },
        { pid::midicc, "value", 1.0f, 127.0f, 0.0f },           { pid::comb, "feedback", 1.0f, 0.995f, 1e-6f },
        { pid::pitch, "feedback", 1.0f, 0.9f, 1e-6f },          { pid::pitch, "window", 0.5f, 69.8f, 1e-4f },
        { pid::tape, "tone", 0.5f, 4359.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        TypeParameters t (c.type);
        EXPECT_NEAR (t.number (c.id).convertFrom0to1 (c.position), c.value, c.tolerance)
            << effectKey (c.type) << "." << c.id << " at " << c.position;
    }
}

TEST (ClassicParameters, CustomScalesSnapAndRoundTrip)
{
    TypeParameters gate (pid::gate), stutter (pid::stutter);
    // The first value below, -40.125, is exact in binary and so a true half, which makes the
    // rounding direction visible.
    const auto& threshold = gate.number ("threshold").getNormalisableRange();

    // Hundredths of a dB, halves away from zero.
    EXPECT_FLOAT_EQ (threshold.snapToLegalValue (-40.125f), -40.13f);
    EXPECT_FLOAT_EQ (threshold.snapToLegalValue (-40.1234f), -40.12f);
    // Below the middle, one unit of travel spans 144 dB, so -40 dB, 56 dB above the lower end,
    // lies at 56 / 144. Above the middle the span is 60 dB per unit, which puts 0 dB at 0.5 + 24 /
    // 60 = 0.9.
    EXPECT_NEAR (threshold.convertTo0to1 (-40.0f), 56.0f / 144.0f, 1e-6f);
    EXPECT_NEAR (threshold.convertTo0to1 (0.0f), 0.9f, 1e-6f);
    EXPECT_EQ (textOf (gate.number ("threshold"), -12.5f), "-12.5000000");

    // No step: the default text shows seven decimals.
    EXPECT_NEAR (defaultOf (stutter.number ("freq")), 90.0f, 1e-4f);
    EXPECT_EQ (textOf (stutter.number ("freq"), 5.0f), "5.0000000");
    EXPECT_EQ (textOf (stutter.number ("freq"), 1600.0f), "1600.0000000");

    // The tolerance in the loop grows with the value, to 0.016 at 1600, because a logarithmic
    // scale turns an error in position into a relative error in the value.
    const auto& freq = stutter.number ("freq").getNormalisableRange();
    for (float v : { 5.0f, 20.0f, 90.0f, 440.0f, 1600.0f })
        EXPECT_NEAR (freq.convertFrom0to1 (freq.convertTo0to1 (v)), v, v * 1e-5f) << v;
    // Snapping also limits: 2 lies below the scale and goes to 5, 5000 lies above it and goes to
    // 1600.
    EXPECT_FLOAT_EQ (freq.snapToLegalValue (2.0f), 5.0f);
    EXPECT_FLOAT_EQ (freq.snapToLegalValue (5000.0f), 1600.0f);

    // Typed values outside the scale land on its ends instead of producing NaN.
    auto& freqParameter = stutter.number ("freq");
    // getValueForText returns a position, so 0 stands for 5 and 1 for 1600.
    EXPECT_FLOAT_EQ (freqParameter.getValueForText ("-10"), 0.0f);
    EXPECT_NEAR (freqParameter.getValueForText ("99999"), 1.0f, 1e-6f);
}

TEST (ClassicParameters, ChoiceLists)
{
    struct Case
    {
        int type;
        const char* id;
        int size;
        int defaultIndex;
        std::vector<std::pair<int, const char*>> texts;
    };
    // The 14-entry division list and stutter's 19-entry one both have "1/1" at 13, so finer values
    // such as "1/64" come after it and the list is not in order of length. The list of every has
    // "Off" in front, which moves entries up by one: "1/1" to 14 and "1/256" from 18 to 19.
    const Case cases[] = {
        { pid::delay, "mode", 8, 1, { { 0, "Ping-pong" }, { 1, "Stereo" }, { 2, "Wide" }, { 3, "3/4" }, { 7, "1/4" } } },
        { pid::chorus, "division", 14, 8, { { 0, "1/32" }, { 8, "1/4" }, { 13, "1/1" } } },
        { pid::phaser, "stages", 6, 2, { { 0, "2" }, { 2, "6" }, { 5, "12" } } },
        { pid::stutter, "division", 19, 2, { { 2, "1/16" }, { 13, "1/1" }, { 14, "1/64" }, { 17, "1/128T" }, { 18, "1/256" } } },
        { pid::stutter, "every", 20, 0, { { 0, "Off" }, { 1, "1/32" }, { 14, "1/1" }, { 19, "1/256" } } },
        { pid::tremolo, "division", 14, 5, { { 5, "1/8" } } },
        { pid::tremolo, "shape", 5, 0, { { 0, "Sine" }, { 3, "Saw Up" }, { 4, "Saw Down" } } },
        { pid::autopan, "division", 14, 11, { { 11, "1/2" } } },
        { pid::autopan, "shape", 5, 0, { { 1, "Triangle" } } },
        { pid::autopan, "voicing", 2, 0, { { 0, "Classic" }, { 1, "Motion" } } },
        { pid::autopan, "direction", 3, 0, { { 0, "Both" }, { 1, "Left" }, { 2, "Right" } } },
        { pid::autopan, "length", 3, 0, { { 0, "1x" }, { 2, "4x" } } },
        { pid::ringmod, "shape", 3, 0, { { 0, "Sine" }, { 2, "Square" } } },
        { pid::resonator, "chord", 9, 4, { { 0, "Unison" }, { 4, "Minor" }, { 6, "Major 7" }, { 8, "Stacked 5ths" } } },
    };
    for (const auto& c : cases)
    {
        TypeParameters t (c.type);
        const auto& p = t.choice (c.id);
        // The size is checked first, as the sampled entries alone might not notice an extra or
        // lost one.
        ASSERT_EQ (p.choices.size(), c.size) << effectKey (c.type) << "." << c.id;
        // Nothing has set the parameter yet, so its current index is the default.
        EXPECT_EQ (p.getIndex(), c.defaultIndex) << effectKey (c.type) << "." << c.id;
        for (const auto& [index, text] : c.texts)
            EXPECT_EQ (p.choices[index], text) << effectKey (c.type) << "." << c.id << " #" << index;
    }
}

TEST (ClassicParameters, SwitchesAndTheirDefaults)
{
    struct Case { int type; const char* id; bool on; };
    const Case cases[] = {
        { pid::delay, "sync", false },     { pid::delay, "toneOn", false },    { pid::comb, "positive", true },
        { pid::comb, "normalise", true },  { pid::chorus, "sync", false },     { pid::phaser, "notch", false },
        { pid::stutter, "repeat", false }, { pid::stutter, "reverse", false }, { pid::stutter, "free", false },
        { pid::granular, "freeze", false }, { pid::crush, "focusCut", false }, { pid::utility, "monoBass", false },
        { pid::utility, "invertL", false }, { pid::tape, "stop", false },      { pid::tremolo, "sync", true },
        { pid::autopan, "sync", true },    { pid::autopan, "analog", true },   { pid::autopan, "pattern", false },
    };
    for (const auto& c : cases)
    {
        TypeParameters t (c.type);
        auto* p = t.get (c.id);
        // A dynamic_cast of null is null, so this one check covers both a missing parameter and
        // one of another class.
        ASSERT_NE (dynamic_cast<SnappedBool*> (p), nullptr) << effectKey (c.type) << "." << c.id;
        EXPECT_EQ (p->getDefaultValue(), c.on ? 1.0f : 0.0f) << effectKey (c.type) << "." << c.id;
    }
}

TEST (ClassicParameters, BandWithUnknownModeTakesTheHighShelfSettingsWithoutAWord)
{
    params::Layout layout;
    // The cast forces a mode that matches no band. The name then has no band word and starts with
    // the bare space of " Freq", while the default of 5000 Hz and the upper Q limit of 2 are those
    // of the high shelf.
    SingleBandEQ::addParameters (layout, "band.", (SingleBandEQBand) 7);
    TypeParameters t ("band.", std::move (layout));

    ASSERT_EQ (t.all().size(), 4);
    EXPECT_EQ (t.number ("freq").getName (100), " Freq");
    EXPECT_FLOAT_EQ (defaultOf (t.number ("freq")), 5000.0f);
    EXPECT_FLOAT_EQ (t.number ("q").getNormalisableRange().end, 2.0f);
    EXPECT_NEAR (defaultOf (t.number ("q")), 0.707f, 1e-6f);
}

TEST (ClassicParameters, DelayDivisionsAndTimes)
{
    struct Case { int division; float time; };
    // The times fit positions on the delay knob's scale in steps of 1/13. Row 8 sits at 8/13: 1 +
    // 1999 x (8/13)^2.5 = 594.85. Rows 3 and 4 trade places, at 4/13 and 3/13, so the time does
    // not rise with the row number everywhere.
    const Case cases[] = {
        { 0, 1.0f }, { 8, 594.85f }, { 13, 2000.0f }, { 3, 105.98f }, { 4, 52.14f }, { 7, 290.29f },
        // Rows outside the table give the middle of the knob's travel.
        { -1, 354.38f }, { 14, 354.38f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Delay::timeForDivision (c.division), c.time, 0.01f) << c.division;

    // Not snapped to the parameter's 0.01 ms grid.
    EXPECT_NE (Delay::timeForDivision (8), std::round (Delay::timeForDivision (8) * 100.0f) / 100.0f);

    // Since the times do not rise steadily with the row, the way back has to undo the same
    // reordering for each row to return to itself.
    for (int division = 0; division < numNoteDivisions; ++division)
        EXPECT_EQ (Delay::divisionForTime (Delay::timeForDivision (division)), division) << division;

    // 350 ms sits at about 0.4975 of the travel, and 0.4975 x 13 = 6.47 is nearest to 6, the place
    // of row 7 with its 290.29 ms.
    EXPECT_EQ (Delay::divisionForTime (350.0f), 7);   // the default time selects "1/4T"
    // Times off the scale go to its first or last row, unlike rows outside the table, which give
    // the middle.
    EXPECT_EQ (Delay::divisionForTime (-5.0f), 0);
    EXPECT_EQ (Delay::divisionForTime (9000.0f), 13);
    // The free functions must give exactly the same results as the static ones of Delay.
    EXPECT_EQ (timeForDivision (11), Delay::timeForDivision (11));
    EXPECT_EQ (divisionForTime (600.0f), Delay::divisionForTime (600.0f));
}
