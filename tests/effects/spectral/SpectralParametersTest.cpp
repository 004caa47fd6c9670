/*
 * Pins what a host sees of the spectral effects' parameters: identifiers, names, defaults, ranges,
 * texts and switches. Two routes build them. The fixture puts all the types from firstSpectral to
 * lastSpectral into one layout for a single slot and looks parameters up by effect key and id,
 * while addedBy builds one type alone to show what that type contributes. The expected values sit
 * in tables inside the tests, so a deliberate change to a parameter has to be made in its table as
 * well.
 */
#include "effects/EffectDescriptor.h"
#include "support/LayoutHost.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace lumvar;

namespace
{
// The loops below run over every number from first to last, so the spectral types have to be
// consecutive; a type added at either end needs the matching bound moved.
constexpr int firstSpectral = pid::spshift;
constexpr int lastSpectral = pid::corrupt;
constexpr int testSlot = 3;

juce::String prefixOf (int type) { return effectParamPrefix (testSlot, static_cast<EffectType> (type)); }

/** Every spectral type's parameters for one slot, hosted the way the effect tree hosts them. */
class SpectralParameters : public ::testing::Test
{
protected:
    // Registers every type into one layout before the host takes it over by move, so nothing can
    // be added afterwards. The check is an EXPECT because the fatal ASSERT macros return from the
    // function, which a constructor does not allow.
    SpectralParameters()
    {
        params::Layout layout;
        for (int type = firstSpectral; type <= lastSpectral; ++type)
            EXPECT_TRUE (test::addFamilyParameters<EffectFamily::spectral> (layout, type, prefixOf (type))) << type;
        hosted = std::make_unique<test::TypeLayout> (slotPrefix (testSlot), std::move (layout));
    }

    // Takes an id from the effect key on, such as "mirror.pivot", since the host was given the
    // slot prefix already. A missing id throws, because an ASSERT cannot be used in a function
    // that returns a value; GoogleTest then reports the exception as a failure of the running
    // test. The reference stays valid as long as the fixture's hosted layout.
    juce::RangedAudioParameter& param (const juce::String& keyAndId)
    {
        auto* p = hosted->get (keyAndId);
        if (p == nullptr)
            throw std::runtime_error ("no parameter " + keyAndId.toStdString());
        return *p;
    }

    // Needed where a test reads the range, which is a member of the float parameter and not of the
    // ranged base. A choice parameter such as "corrupt.mode" throws here.
    juce::AudioParameterFloat& floatParam (const juce::String& keyAndId)
    {
        auto* p = dynamic_cast<juce::AudioParameterFloat*> (&param (keyAndId));
        if (p == nullptr)
            throw std::runtime_error ("not a float " + keyAndId.toStdString());
        return *p;
    }

    std::unique_ptr<test::TypeLayout> hosted;
};

/** What one type adds on its own: display names by identifier without prefix. */
std::map<juce::String, juce::String> addedBy (int type)
{
    const test::TypeLayout own (test::addFamilyParameters<EffectFamily::spectral>, type, testSlot);

    std::map<juce::String, juce::String> added;
    for (auto* p : own.all())
    {
        auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p);
        EXPECT_EQ (withId->getVersionHint(), 1) << withId->getParameterID();
        // Units are kept out of the label, so a host shows the bare number.
        EXPECT_TRUE (withId->getLabel().isEmpty()) << withId->getParameterID();
        EXPECT_TRUE (withId->getParameterID().startsWith (prefixOf (type))) << withId->getParameterID();
        // Cuts the slot and type prefix off, leaving the short id such as "pivot". The 100 is only
        // a length limit for the name, well above the longest one expected below.
        added[withId->getParameterID().substring (prefixOf (type).length())] = withId->getName (100);
    }
    return added;
}
} // namespace

TEST (SpectralParameterSets, EachTypeNamesItsOwnParameters)
{
    struct Case
    {
        int type;
        std::vector<std::pair<const char*, const char*>> parameters;
    };
    const Case cases[] = {
        { pid::spshift,  { { "scale", "Shift Scale" }, { "translate", "Shift Translate" }, { "enabled", "Shift On" } } },
        { pid::mirror,   { { "pivot", "Mirror Pivot" }, { "enabled", "Mirror On" } } },
        { pid::scatter,  { { "time", "Scatter Time" }, { "feedback", "Scatter Feedback" }, { "speed", "Scatter Speed" },
                           { "enabled", "Scatter On" } } },
        { pid::spreverb, { { "decay", "Spectral Reverb Decay" }, { "damping", "Spectral Reverb Damping" },
                           { "freeze", "Spectral Reverb Freeze" }, { "enabled", "Spectral Reverb On" } } },
        { pid::lofi,     { { "factor", "Lofi Factor" }, { "randomness", "Lofi Randomness" }, { "speed", "Lofi Speed" },
                           { "enabled", "Lofi On" } } },
        { pid::rotate,   { { "rotate", "Rotate Amount" }, { "enabled", "Rotate On" } } },
        { pid::bandpass, { { "center", "Bandpass Center" }, { "width", "Bandpass Width" }, { "enabled", "Bandpass On" } } },
        { pid::cascade,  { { "time", "Cascade Time" }, { "center", "Cascade Center" }, { "width", "Cascade Width" },
                           { "feedback", "Cascade Feedback" }, { "enabled", "Cascade On" } } },
        { pid::spcomp,   { { "threshold", "Spectral Comp Threshold" }, { "ratio", "Spectral Comp Ratio" },
                           { "attack", "Spectral Comp Attack" }, { "release", "Spectral Comp Release" },
                           { "makeup", "Spectral Comp Makeup" }, { "enabled", "Spectral Comp On" } } },
        { pid::spread,   { { "amount", "Spread Amount" }, { "enabled", "Spread On" } } },
        { pid::twist,    { { "center", "Twist Center" }, { "amount", "Twist Amount" }, { "enabled", "Twist On" } } },
        { pid::stretch,  { { "stretch", "Stretch Amount" }, { "random", "Stretch Random Phase" }, { "enabled", "Stretch On" } } },
        { pid::smear,    { { "time", "Smear Time" }, { "enabled", "Smear On" } } },
        { pid::corrupt,  { { "mode", "Corrupt Mode" }, { "amount", "Corrupt Amount" }, { "enabled", "Corrupt On" } } },
    };
    // Ties the table to the type range: 14 entries for 14 types. A new spectral type inside the
    // range fails here until it gets its own entry, and the check stops the test before any entry
    // is compared.
    ASSERT_EQ (std::size (cases), static_cast<size_t> (lastSpectral - firstSpectral + 1));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (effectKey (c.type));
        const auto added = addedBy (c.type);
        for (const auto& [id, name] : c.parameters)
        {
            // Lookup is by id, so the order in which a type registers its parameters does not
            // matter here.
            const auto found = added.find (id);
            ASSERT_NE (found, added.end()) << id;
            EXPECT_EQ (found->second, name) << id;
        }
    }
}

TEST (SpectralParameterSets, TypesOfOtherFamiliesAddNothing)
{
    // Mixes types of other families with plain numbers, including the negative -1. Each must be
    // refused through the return value and must also leave the layout empty. The casts to int give
    // the braced list a single element type.
    for (int type : { 0, 1, int (pid::midicc), int (pid::filter101), int (pid::vinyl), int (pid::valve), 88, -1 })
    {
        params::Layout layout;
        EXPECT_FALSE (test::addFamilyParameters<EffectFamily::spectral> (layout, type, "slot.0.x.")) << type;
        const test::TypeLayout own ("slot.0.x.", std::move (layout));
        EXPECT_TRUE (own.all().isEmpty()) << type;
    }
}

TEST_F (SpectralParameters, DefaultsShowTheIntervalsDecimalsWithoutUnit)
{
    // The text shows as many decimals as the interval has: "mirror.pivot" steps by 0.01 and reads
    // "1000.00", while "cascade.center" steps by 0.1 and reads "1000.0" for the same value.
    struct Case { const char* id; float value; const char* text; };
    const Case cases[] = {
        { "spshift.scale", 1.0f, "1.0000" },        { "spshift.translate", 0.0f, "0.0" },
        { "mirror.pivot", 1000.0f, "1000.00" },
        { "scatter.time", 0.3f, "0.300" },          { "scatter.feedback", 0.3f, "0.300" },
        { "scatter.speed", 0.2f, "0.200" },
        { "spreverb.decay", 3.0f, "3.000" },        { "spreverb.damping", 0.3f, "0.300" },
        { "lofi.factor", 0.6f, "0.600" },           { "lofi.randomness", 0.2f, "0.200" },
        { "lofi.speed", 0.5f, "0.500" },
        { "rotate.rotate", 0.0f, "0.0" },
        { "bandpass.center", 1000.0f, "1000.00" },  { "bandpass.width", 2.0f, "2.000" },
        { "cascade.time", 0.3f, "0.300" },          { "cascade.center", 1000.0f, "1000.0" },
        { "cascade.width", 4.0f, "4.00" },          { "cascade.feedback", 0.3f, "0.300" },
        { "spcomp.threshold", -30.0f, "-30.00" },   { "spcomp.ratio", 4.0f, "4.00" },
        { "spcomp.attack", 10.0f, "10.0" },         { "spcomp.release", 150.0f, "150.0" },
        { "spcomp.makeup", 0.0f, "0.00" },
        { "spread.amount", 0.5f, "0.500" },
        { "twist.center", 1000.0f, "1000.00" },     { "twist.amount", 0.0f, "0.000" },
        { "stretch.stretch", 4.0f, "4.000" },       { "stretch.random", 0.0f, "0.000" },
        { "smear.time", 0.5f, "0.500" },
        { "corrupt.amount", 0.3f, "0.300" },
    };
    for (const auto& c : cases)
    {
        auto& p = param (c.id);
        EXPECT_NE (dynamic_cast<juce::AudioParameterFloat*> (&p), nullptr) << c.id;
        // The default is stored normalised from 0 to 1, so it is converted back through the range
        // before comparing. The next check does the same with the current value, which shows that
        // a new parameter starts at its default.
        EXPECT_NEAR (p.convertFrom0to1 (p.getDefaultValue()), c.value, 1e-4f) << c.id;
        EXPECT_NEAR (p.convertFrom0to1 (p.getValue()), c.value, 1e-4f) << c.id;
        // A maximum length of 0 means the text is not shortened.
        EXPECT_EQ (p.getText (p.getDefaultValue(), 0), c.text) << c.id;
    }
}

TEST_F (SpectralParameters, RangesAndTheirMidTravelValues)
{
    // The middle value follows from the others as start + (end - start) * 0.5^(1 / skew), then
    // snapped to the interval. For "bandpass.width" the skew 0.5 gives 0.1 + 9.9 * 0.25 = 2.575;
    // for "spcomp.ratio" the skew 0.4 gives 1 + 19 * 0.1768, about 4.359, which snaps to 4.36.
    // Snapping moves a value by at most half a step, hence the tolerance of 0.51 intervals. The
    // skews are written to four decimals and compared to match.
    struct Case { const char* id; float start, end, interval, skew, middle; };
    const Case cases[] = {
        { "spshift.scale", 0.25f, 4.0f, 0.0001f, 0.4307f, 1.0f },
        { "spshift.translate", -5000.0f, 5000.0f, 0.1f, 1.0f, 0.0f },
        { "mirror.pivot", 20.0f, 20000.0f, 0.01f, 0.2299f, 1000.0f },
        { "scatter.time", 0.0f, 1.0f, 0.001f, 0.5f, 0.25f },
        { "scatter.feedback", 0.0f, 0.95f, 0.001f, 1.0f, 0.475f },
        { "spreverb.decay", 0.1f, 20.0f, 0.001f, 0.3599f, 3.0f },
        { "lofi.factor", 0.0f, 0.99f, 0.001f, 1.0f, 0.495f },
        { "rotate.rotate", -10000.0f, 10000.0f, 0.1f, 1.0f, 0.0f },
        { "bandpass.center", 20.0f, 20000.0f, 0.01f, 0.2299f, 1000.0f },
        { "bandpass.width", 0.1f, 10.0f, 0.001f, 0.5f, 2.575f },
        { "cascade.time", 0.0f, 1.0f, 0.001f, 0.5f, 0.25f },
        { "cascade.center", 20.0f, 20000.0f, 0.1f, 0.2299f, 1000.0f },
        { "cascade.width", 0.25f, 10.0f, 0.01f, 1.0f, 5.125f },
        { "spcomp.threshold", -80.0f, 0.0f, 0.01f, 1.0f, -40.0f },
        { "spcomp.ratio", 1.0f, 20.0f, 0.01f, 0.4f, 4.36f },
        { "spcomp.attack", 1.0f, 500.0f, 0.1f, 0.4f, 89.2f },
        { "spcomp.release", 10.0f, 2000.0f, 0.1f, 0.4f, 361.8f },
        { "spcomp.makeup", 0.0f, 24.0f, 0.01f, 1.0f, 12.0f },
        { "twist.center", 20.0f, 20000.0f, 0.01f, 0.2299f, 1000.0f },
        { "twist.amount", -1.0f, 1.0f, 0.001f, 1.0f, 0.0f },
        { "stretch.stretch", 1.0f, 32.0f, 0.001f, 0.2968f, 4.0f },
        { "smear.time", 0.01f, 8.0f, 0.001f, 0.2483f, 0.5f },
    };
    for (const auto& c : cases)
    {
        auto& p = floatParam (c.id);
        const auto& r = p.range;
        EXPECT_FLOAT_EQ (r.start, c.start) << c.id;
        EXPECT_FLOAT_EQ (r.end, c.end) << c.id;
        EXPECT_FLOAT_EQ (r.interval, c.interval) << c.id;
        EXPECT_NEAR (r.skew, c.skew, 1e-4f) << c.id;
        EXPECT_FALSE (r.symmetricSkew) << c.id;
        // What a host reads at mid-travel, after snapping to the interval.
        EXPECT_NEAR (p.convertFrom0to1 (0.5f), c.middle, c.interval * 0.51f) << c.id;
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (0.0f), c.start) << c.id;
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (1.0f), c.end) << c.id;
    }
}

TEST_F (SpectralParameters, EdgeTextsAndTypedValues)
{
    // The input is the normalised position, so 0 and 1 ask for the two ends of the range.
    // "smear.time" at 0 reads "0.010" because its range starts at 0.01, not at zero.
    struct Case { const char* id; float normalised; const char* text; };
    const Case cases[] = {
        { "spcomp.threshold", 0.0f, "-80.00" }, { "spshift.translate", 0.0f, "-5000.0" },
        { "spshift.scale", 1.0f, "4.0000" },    { "cascade.center", 1.0f, "20000.0" },
        { "mirror.pivot", 0.0f, "20.00" },      { "smear.time", 0.0f, "0.010" },
        { "lofi.factor", 1.0f, "0.990" },       { "spcomp.release", 1.0f, "2000.0" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (param (c.id).getText (c.normalised, 0), c.text) << c.id;

    // Typed text comes back as a normalised value, so it is converted again before comparing. The
    // pivot is allowed an error of 0.01, one step of its interval.
    auto& width = param ("bandpass.width");
    EXPECT_NEAR (width.convertFrom0to1 (width.getValueForText ("2.5")), 2.5f, 1e-4f);
    auto& pivot = param ("mirror.pivot");
    EXPECT_NEAR (pivot.convertFrom0to1 (pivot.getValueForText ("440")), 440.0f, 1e-2f);
}

TEST_F (SpectralParameters, SwitchesAndTheModeChoice)
{
    auto* mode = dynamic_cast<juce::AudioParameterChoice*> (&param ("corrupt.mode"));
    ASSERT_NE (mode, nullptr);
    EXPECT_EQ (mode->choices, juce::StringArray ({ "Loudest", "Quietest" }));
    EXPECT_EQ (mode->getIndex(), 0);
    // Asks for the text at the far end without moving the parameter; with two choices, 1 is the
    // second.
    EXPECT_EQ (param ("corrupt.mode").getText (1.0f, 0), "Quietest");

    // The fatal check inside leaves only this lambda, so one wrong switch does not keep the later
    // ones from being tested. Default and current value are both compared, as 1 for on and 0 for
    // off.
    auto expectSwitch = [this] (const juce::String& id, bool on)
    {
        auto& p = param (id);
        auto* s = dynamic_cast<SnappedBool*> (&p);
        ASSERT_NE (s, nullptr) << id;
        EXPECT_EQ (p.getDefaultValue(), on ? 1.0f : 0.0f) << id;
        EXPECT_EQ (s->get(), on ? 1.0f : 0.0f) << id;
        EXPECT_FLOAT_EQ (s->range.interval, 1.0f) << id;
    };
    // Freeze is the one switch expected to start off; each type's own "enabled" starts on, so an
    // effect works as soon as it is chosen.
    expectSwitch ("spreverb.freeze", false);
    for (int type = firstSpectral; type <= lastSpectral; ++type)
        expectSwitch (juce::String (effectKey (type)) + ".enabled", true);
}
