/*
 * Checks the parameters that the master section, the LFOs and the slot envelopes add to a layout:
 * ids, order, names, defaults, ranges, choices and texts. Each maker fills the layout of a small
 * tree with a host of its own, so no full processor is built and only that maker's parameters are
 * present. Expected values are written in the parameter's own units, and the helpers convert them
 * to and from the 0 to 1 scale that JUCE uses. Tables of entries are compared position by
 * position, so reordering a maker's parameters fails as surely as renaming one.
 */
#include "graph/MasterSection.h"
#include "modulation/ModulationEngine.h"
#include "modulation/SlotEnvelope.h"
#include "processor/EffectParameterHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace lumvar;

namespace
{
/** What one maker adds, held by a tree of its own. */
class MadeTree
{
public:
    // Lets the maker fill an empty layout, then moves it into the tree, whose constructor
    // registers the parameters with the host in layout order. The maker runs only during this
    // call, so it need not outlive it.
    explicit MadeTree (const std::function<void (params::Layout&)>& make)
    {
        params::Layout layout;
        make (layout);
        tree = std::make_unique<juce::AudioProcessorValueTreeState> (host, nullptr, "Test", std::move (layout));
    }

    // Reads from the host and not from the tree, because the host's list keeps the order of
    // registration. A parameter without an id is skipped and then shows up as a wrong count in
    // expectEntries.
    std::vector<juce::String> ids() const
    {
        std::vector<juce::String> result;
        for (auto* p : host.getParameters())
            if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*> (p))
                result.push_back (withId->getParameterID());
        return result;
    }

    // Returns null for an id the tree does not hold. The three helpers below use the result
    // directly, so they need an id that exists.
    juce::RangedAudioParameter* get (const juce::String& id) const { return tree->getParameter (id); }

    // JUCE reports the default on the 0 to 1 scale. Converting it back lets a table say 120 for a
    // frequency, or 8 for the ninth choice.
    float defaultValue (const juce::String& id) const
    {
        auto* p = get (id);
        return p->convertFrom0to1 (p->getDefaultValue());
    }

    // The value travels through its normalised position before it is turned into text, as it does
    // when a host asks. Clamping and float rounding on that way therefore affect the text, which
    // matters for values right at a formatting limit.
    juce::String textOf (const juce::String& id, float value) const
    {
        auto* p = get (id);
        return p->getText (p->convertTo0to1 (value), 0);
    }

    // The way back from typed text: the parse gives a normalised position, which is converted to
    // the parameter's own units so it can be compared with a plain number.
    float valueOf (const juce::String& id, const juce::String& text) const
    {
        auto* p = get (id);
        return p->convertFrom0to1 (p->getValueForText (text));
    }

    // Must stay declared before the tree, which keeps a reference to it. Members are destroyed in
    // reverse order, so the tree goes first while its host still exists.
    EffectParameterHost host;
    std::unique_ptr<juce::AudioProcessorValueTreeState> tree;
};

// Returned as a temporary, so the object is built in place in the caller. That matters because the
// tree refers to the host at its address and the object cannot be moved afterwards.
MadeTree master() { return MadeTree ([] (params::Layout& l) { MasterSection::addParameters (l); }); }

enum class Kind { toggle, choice, number };

// Sorts by concrete class, with number as the remainder. A boolean parameter that is not a
// SnappedBool would therefore come out as a number and fail its toggle entry.
Kind kindOf (juce::RangedAudioParameter* p)
{
    if (dynamic_cast<SnappedBool*> (p) != nullptr)
        return Kind::toggle;
    if (dynamic_cast<juce::AudioParameterChoice*> (p) != nullptr)
        return Kind::choice;
    return Kind::number;
}

struct Entry
{
    juce::String id;
    juce::String name;
    Kind kind;
    float defaultValue;   // in the parameter's own units; the index of a choice
    // The unit as the host sees it, apart from the value text. Many entries leave it empty even
    // though their text ends in a unit.
    const char* label;
};

void expectEntries (const MadeTree& made, const std::vector<Entry>& entries)
{
    const auto ids = made.ids();
    // Has to be an ASSERT, since the loop indexes ids by the table's length. It returns from this
    // helper only, and the calling test goes on.
    ASSERT_EQ (ids.size(), entries.size());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        const auto& e = entries[i];
        SCOPED_TRACE (e.id.toStdString());
        EXPECT_EQ (ids[i], e.id) << i;
        auto* p = made.get (e.id);
        // Stops before defaultValue looks up the same id and uses the pointer.
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getName (100), e.name);
        EXPECT_EQ ((int) kindOf (p), (int) e.kind);
        EXPECT_NEAR (made.defaultValue (e.id), e.defaultValue, 1e-4f);
        EXPECT_EQ (p->getLabel(), e.label);
        // JUCE uses the version hint to order parameters in Audio Units, so a different hint could
        // move a parameter there even if the layout order stays the same.
        EXPECT_EQ (p->getVersionHint(), 1);
    }
}

// Checks the length of the list and a sample of its entries, not each name. The length together
// with the last entries catches insertions, which would shift the meaning of stored indices.
void expectChoices (const MadeTree& made, const juce::String& id, int size, std::vector<std::pair<int, juce::String>> texts)
{
    auto* p = dynamic_cast<juce::AudioParameterChoice*> (made.get (id));
    ASSERT_NE (p, nullptr) << id;
    EXPECT_EQ (p->choices.size(), size) << id;
    // An index past the end gives an empty string from StringArray, so a list that is too short
    // fails the comparison instead of reading out of bounds.
    for (const auto& [index, text] : texts)
        EXPECT_EQ (p->choices[index], text) << id << " " << index;
}

// juce::String expects plain ASCII from a bare char pointer, so names with other characters have
// to be marked as UTF-8.
juce::String utf8 (const char* text) { return juce::String (juce::CharPointer_UTF8 (text)); }
} // namespace

TEST (MasterParameters, FourteenInTheirFixedOrder)
{
    const auto made = master();
    // The default of a choice is its index, so 0 means the first entry of its list. The order of
    // the rows is part of what is tested: a new parameter changes both the count and the positions
    // after it.
    expectEntries (made, {
        { "master.drive.on",       "Master Drive On",       Kind::toggle, 0.0f,   "" },
        { "master.drive.mode",     "Master Drive Mode",     Kind::choice, 0.0f,   "" },
        { "master.drive.amount",   "Master Drive",          Kind::number, 50.0f,  "%" },
        { "master.drive.tone",     "Master Drive Tone",     Kind::number, 0.0f,   "" },
        { "master.drive.position", "Master Drive Position", Kind::choice, 0.0f,   "" },
        { "master.comp.on",        "Master Compress On",    Kind::toggle, 0.0f,   "" },
        { "master.comp.mode",      "Master Compress Mode",  Kind::choice, 0.0f,   "" },
        { "master.comp.amount",    "Master Compress",       Kind::number, 50.0f,  "%" },
        { "master.bass.on",        "Clean Bass On",         Kind::toggle, 0.0f,   "" },
        { "master.bass.freq",      "Clean Bass",            Kind::number, 120.0f, "Hz" },
        { "master.bass.solo",      "Clean Bass Solo",       Kind::toggle, 0.0f,   "" },
        { "master.mix",            "Master Mix",            Kind::number, 100.0f, "%" },
        { "master.mixlaw",         "Master Mix Law",        Kind::choice, 0.0f,   "" },
        { "magnitude",             "Magnitude",             Kind::number, 100.0f, "%" },
    });
}

TEST (MasterParameters, ChoiceLists)
{
    const auto made = master();
    expectChoices (made, "master.drive.mode", 12, { { 0, "Overdrive" }, { 3, "Adaptive" }, { 6, "X-Over" }, { 11, "Degrade" } });
    expectChoices (made, "master.comp.mode", 4, { { 0, "Squash" }, { 1, "Maximizer" }, { 2, "Multiband" }, { 3, "Overkill" } });
    expectChoices (made, "master.drive.position", 2,
                   { { 0, utf8 ("Drive \xe2\x86\x92 Effects") }, { 1, utf8 ("Effects \xe2\x86\x92 Drive") } });
    expectChoices (made, "master.mixlaw", 3, { { 0, "-6 dB" }, { 1, "-3 dB" }, { 2, "0 dB" } });
}

TEST (MasterParameters, RangesAndTexts)
{
    const auto made = master();
    struct Case { const char* id; float value; const char* text; };
    // Percent texts are rounded to whole numbers, so 33.4 shows as 33% and 99.6 as 100%. The tone
    // is rounded as well, and its sign picks the word: -12.3 becomes "Dark 12" and 57 becomes
    // "Thin 57", while -0.4 and 0.4 both round to zero and read "Flat".
    const Case cases[] = {
        { "master.drive.amount", 50.0f, "50%" },   { "master.drive.amount", 33.4f, "33%" },
        { "master.drive.amount", 99.6f, "100%" },  { "master.comp.amount", 0.0f, "0%" },
        { "master.mix", 100.0f, "100%" },          { "magnitude", 12.5f, "12%" },   // halves to even
        { "master.bass.freq", 120.0f, "120 Hz" },  { "master.bass.freq", 40.0f, "40 Hz" },
        { "master.bass.freq", 1000.0f, "1000 Hz" },
        { "master.drive.tone", 0.0f, "Flat" },     { "master.drive.tone", -0.4f, "Flat" },
        { "master.drive.tone", 0.4f, "Flat" },     { "master.drive.tone", -12.3f, "Dark 12" },
        { "master.drive.tone", -100.0f, "Dark 100" },
        { "master.drive.tone", 57.0f, "Thin 57" }, { "master.drive.tone", 100.0f, "Thin 100" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (made.textOf (c.id, c.value), c.text) << c.id << " " << c.value;

    // 200 Hz sits at the middle of the Clean Bass knob.
    auto* bass = made.get ("master.bass.freq");
    EXPECT_NEAR (bass->convertFrom0to1 (0.5f), 200.0f, 0.01f);
    // The skew follows from placing 200 Hz at the middle: (200 - 40) / (1000 - 40) is 1/6 of the
    // range, and 1/6 raised to the skew must give 0.5. That makes the skew about 0.387.
    EXPECT_NEAR (bass->getNormalisableRange().skew, std::log (0.5f) / std::log (1.0f / 6.0f), 1e-5f);
    EXPECT_FLOAT_EQ (bass->convertFrom0to1 (0.0f), 40.0f);
    EXPECT_FLOAT_EQ (bass->convertFrom0to1 (1.0f), 1000.0f);

    struct RangeCase { const char* id; float start, end; };
    for (const auto& r : { RangeCase { "master.drive.amount", 0.0f, 100.0f }, RangeCase { "master.drive.tone", -100.0f, 100.0f },
                           RangeCase { "master.comp.amount", 0.0f, 100.0f }, RangeCase { "master.mix", 0.0f, 100.0f },
                           RangeCase { "magnitude", 0.0f, 100.0f } })
    {
        const auto& range = made.get (r.id)->getNormalisableRange();
        EXPECT_FLOAT_EQ (range.start, r.start) << r.id;
        EXPECT_FLOAT_EQ (range.end, r.end) << r.id;
        // The step of 0.01 is finer than the whole numbers shown, so a stored value can differ
        // from its text.
        EXPECT_FLOAT_EQ (range.interval, 0.01f) << r.id;
        EXPECT_FLOAT_EQ (range.skew, 1.0f) << r.id;
    }
}

TEST (MasterParameters, ToneTextsReadBack)
{
    const auto made = master();
    struct Case { const char* text; float value; };
    // "Dark" makes the number negative and "Thin" keeps it positive, the reverse of the display. A
    // bare number is read with its own sign, so "-7" needs no word.
    const Case cases[] = { { "Flat", 0.0f }, { "Dark 20", -20.0f }, { "Thin 35", 35.0f }, { "-7", -7.0f }, { "12", 12.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (made.valueOf ("master.drive.tone", c.text), c.value, 0.01f) << c.text;
}

TEST (LfoParameters, SixPerLfoUnderItsOwnNumber)
{
    // The first and the eighth LFO show that the index reaches both ids and names. Ids count from
    // 0 and names from 1, so index 7 gives "lfo7.rate" and "LFO 8 Rate".
    for (int index : { 0, 7 })
    {
        SCOPED_TRACE (index);
        const MadeTree made ([index] (params::Layout& l) { ModulationEngine::addLfoParameters (l, index); });
        const auto id = "lfo" + juce::String (index) + ".";
        const auto name = "LFO " + juce::String (index + 1) + " ";
        expectEntries (made, {
            { id + "shape",      name + "Shape",      Kind::choice, 0.0f, "" },
            { id + "rate",       name + "Rate",       Kind::number, 1.0f, "" },
            { id + "sync",       name + "Sync",       Kind::toggle, 0.0f, "" },
            { id + "division",   name + "Division",   Kind::choice, 8.0f, "" },
            { id + "depth",      name + "Depth",      Kind::number, 1.0f, "" },
            { id + "phase",      name + "Phase",      Kind::number, 0.0f, "" },
        });
    }
}

TEST (LfoParameters, ChoicesRangesAndTexts)
{
    const MadeTree made ([] (params::Layout& l) { ModulationEngine::addLfoParameters (l, 0); });
    expectChoices (made, "lfo0.shape", 6, { { 0, "Sine" }, { 1, "Triangle" }, { 2, "Saw Up" }, { 3, "Saw Down" },
                                            { 4, "Square" }, { 5, "S&H" } });
    // Stored order, not order of length.
    expectChoices (made, "lfo0.division", 14, { { 0, "1/32" }, { 3, "1/16D" }, { 4, "1/8T" }, { 8, "1/4" }, { 13, "1/1" } });
    // Ties the default index 8 from the table of entries to its name, so a reordered list cannot
    // silently change the default.
    EXPECT_EQ (made.get ("lfo0.division")->getCurrentValueAsText(), "1/4");

    auto* rate = made.get ("lfo0.rate");
    EXPECT_FLOAT_EQ (rate->convertFrom0to1 (0.0f), 0.05f);
    EXPECT_FLOAT_EQ (rate->convertFrom0to1 (1.0f), 20.0f);
    // The middle of the knob lies far below the middle of the range: 0.5^2.5 is about 0.177, so
    // the rate there is 0.05 + 19.95 * 0.177, or about 3.58 Hz. The exponent 2.5 corresponds to a
    // skew of 0.4.
    EXPECT_NEAR (rate->convertFrom0to1 (0.5f), 0.05f + 19.95f * std::pow (0.5f, 2.5f), 0.001f);
    EXPECT_FLOAT_EQ (rate->getNormalisableRange().interval, 0.001f);
    EXPECT_EQ (made.textOf ("lfo0.rate", 1.0f), "1.000");
    EXPECT_EQ (made.textOf ("lfo0.depth", 1.0f), "1.000");
    EXPECT_EQ (made.textOf ("lfo0.phase", 0.25f), "0.250");
    EXPECT_FLOAT_EQ (made.get ("lfo0.phase")->convertFrom0to1 (0.5f), 0.5f);
}

namespace
{
// Both numbers count from 0. In ids the slot number stays as it is and env 0 or 1 becomes a or b,
// while in names the slot counts from 1, so slot 0 with env 1 is "Slot 1 Env B".
MadeTree envelope (int slot, int env)
{
    return MadeTree ([=] (params::Layout& l) { SlotEnvelope::addParameters (l, slot, env); });
}

// These parameters come from a maker of their own, so they have a separate order and leave the
// positions of the fourteen above untouched.
MadeTree laterEnvelope (int slot, int env)
{
    return MadeTree ([=] (params::Layout& l) { SlotEnvelope::addLaterParameters (l, slot, env); });
}
} // namespace

TEST (SlotEnvelopeParameters, FourteenInTheSlotGroup)
{
    const auto made = envelope (0, 1);
    // The defaults 10 for the rate and 7 for the grid are list indices, which the choice test
    // below resolves to "1 bar" and "16". Only the free rate carries a label; the threshold, for
    // one, puts its dB into the text instead.
    expectEntries (made, {
        { "slot.0.env.b.mode",       "Slot 1 Env B Mode",              Kind::choice, 0.0f,    "" },
        { "slot.0.env.b.polarity",   "Slot 1 Env B Polarity",          Kind::choice, 0.0f,    "" },
        { "slot.0.env.b.scale",      "Slot 1 Env B Scale",             Kind::choice, 0.0f,    "" },
        { "slot.0.env.b.rate",       "Slot 1 Env B Rate",              Kind::choice, 10.0f,   "" },
        { "slot.0.env.b.grid",       "Slot 1 Env B Grid",              Kind::choice, 7.0f,    "" },
        { "slot.0.env.b.gridSnap",   "Slot 1 Env B Grid Snap",         Kind::toggle, 1.0f,    "" },
        { "slot.0.env.b.shuffle",    "Slot 1 Env B Shuffle",           Kind::number, 0.0f,    "" },
        { "slot.0.env.b.freeRate",   "Slot 1 Env B Free Rate",         Kind::number, 0.5f,    "Hz" },
        { "slot.0.env.b.attack",     "Slot 1 Env B Follow Atk",        Kind::number, 8.0f,    "" },
        { "slot.0.env.b.release",    "Slot 1 Env B Follow Rel",        Kind::number, 120.0f,  "" },
        { "slot.0.env.b.followGain", "Slot 1 Env B Follow Gain",       Kind::number, 0.0f,    "" },
        { "slot.0.env.b.threshold",  "Slot 1 Env B Trigger Threshold", Kind::number, -30.0f,  "" },
        { "slot.0.env.b.smooth",     "Slot 1 Env B Random Smooth",     Kind::number, 0.0f,    "" },
        { "slot.0.env.b.followLaw",  "Slot 1 Env B Follow Law",        Kind::choice, 0.0f,    "" },
    });
}

TEST (SlotEnvelopeParameters, SixLaterOnes)
{
    const auto made = laterEnvelope (8, 1);
    expectEntries (made, {
        { "slot.8.env.b.freeRun",         "Slot 9 Env B Free Run",         Kind::toggle, 0.0f,   "" },
        { "slot.8.env.b.followThreshold", "Slot 9 Env B Follow Threshold", Kind::number, -60.0f, "" },
        { "slot.8.env.b.adsrAttack",      "Slot 9 Env B ADSR Attack",      Kind::number, 1.0f,   "" },
        { "slot.8.env.b.adsrDecay",       "Slot 9 Env B ADSR Decay",       Kind::number, 100.0f, "" },
        { "slot.8.env.b.adsrSustain",     "Slot 9 Env B ADSR Sustain",     Kind::number, 1.0f,   "" },
        { "slot.8.env.b.adsrRelease",     "Slot 9 Env B ADSR Release",     Kind::number, 300.0f, "" },
    });

    // The opposite corner, first slot and first envelope, guards against a number or letter that
    // is fixed in the maker.
    const auto first = laterEnvelope (0, 0);
    EXPECT_EQ (first.ids().front(), "slot.0.env.a.freeRun");
    EXPECT_EQ (first.get ("slot.0.env.a.freeRun")->getName (100), "Slot 1 Env A Free Run");
}

TEST (SlotEnvelopeParameters, ChoiceLists)
{
    const auto made = envelope (2, 0);
    expectChoices (made, "slot.2.env.a.mode", 5, { { 0, "Draw" }, { 1, "Follow" }, { 2, "Trigger" }, { 3, "Random" }, { 4, "ADSR" } });
    expectChoices (made, "slot.2.env.a.polarity", 3, { { 0, "Unipolar" }, { 1, "Bipolar" }, { 2, "Pitch" } });
    expectChoices (made, "slot.2.env.a.scale", 15, { { 0, "Chromatic" }, { 3, "Harmonic Minor" }, { 9, "Major Pentatonic" },
                                                     { 13, "Diminished 7th" }, { 14, "Whole Tone" } });
    // "Free" and "12 bars" came last and stay after "1/128".
    expectChoices (made, "slot.2.env.a.rate", 38, { { 0, "128 bars" }, { 9, "1.5 bars" }, { 10, "1 bar" }, { 11, "15/16" },
                                                    { 18, "1/3" }, { 22, "1/6" }, { 33, "3/256" }, { 35, "1/128" },
                                                    { 36, "Free" }, { 37, "12 bars" } });
    expectChoices (made, "slot.2.env.a.grid", 11, { { 0, "1" }, { 4, "6" }, { 7, "16" }, { 10, "64" } });
    expectChoices (made, "slot.2.env.a.followLaw", 3, { { 0, "Amplitude" }, { 1, "Decibels" }, { 2, "Over threshold" } });

    EXPECT_EQ (made.get ("slot.2.env.a.rate")->getCurrentValueAsText(), "1 bar");
    EXPECT_EQ (made.get ("slot.2.env.a.grid")->getCurrentValueAsText(), "16");
    EXPECT_EQ (SlotEnvelope::rateNames().size(), 38);
    // Comparing addresses shows that both calls return the same list by reference, so callers can
    // use it repeatedly without building 38 strings each time.
    EXPECT_EQ (&SlotEnvelope::rateNames(), &SlotEnvelope::rateNames());
}

TEST (SlotEnvelopeParameters, FreeRateIsLogarithmic)
{
    const auto made = envelope (0, 0);
    auto* p = made.get ("slot.0.env.a.freeRate");
    EXPECT_FLOAT_EQ (p->convertFrom0to1 (0.0f), 0.01f);
    EXPECT_NEAR (p->convertFrom0to1 (1.0f), 260.0f, 1e-3f);
    // On a logarithmic scale the middle is the geometric mean of the ends: the square root of 0.01
    // * 260, about 1.61 Hz. An arithmetic middle would be near 130 Hz.
    EXPECT_NEAR (p->convertFrom0to1 (0.5f), std::sqrt (0.01f * 260.0f), 1e-4f);
    // The position of a value is log(value / 0.01) / log(260 / 0.01). For the default of 0.5 Hz
    // that is log 50 / log 26000, about 0.385.
    EXPECT_NEAR (p->getDefaultValue(), std::log (50.0) / std::log (26000.0), 1e-5);
    EXPECT_NEAR (p->convertTo0to1 (1000.0f), 1.0f, 1e-6f);   // out of range values are clamped first
    // Zero has no logarithm, so without the clamp to 0.01 this would give minus infinity instead
    // of position 0.
    EXPECT_NEAR (p->convertTo0to1 (0.0f), 0.0f, 1e-6f);
}

TEST (SlotEnvelopeParameters, ValueTexts)
{
    const auto made = envelope (4, 0);
    const auto later = laterEnvelope (4, 0);
    // The pointer names the tree each row belongs to, because the two makers fill separate trees
    // and an id exists in only one of them.
    struct Case { const MadeTree* tree; const char* id; float value; const char* text; };
    // The number of decimals depends on the size of the value. The free rate shows three at 0.5 Hz
    // and two at 12 Hz. ADSR times show two below 10 ms, one from there up to a second, and from
    // 1000 ms on they change to seconds, so 999.9 stays "999.9 ms" while 2500 becomes "2.50 s".
    // Smooth and sustain are stored as fractions and shown in percent, so 1.5 reads "150 %".
    const Case cases[] = {
        { &made, "slot.4.env.a.freeRate", 0.5f, "0.500 Hz" },       { &made, "slot.4.env.a.freeRate", 0.01f, "0.010 Hz" },
        { &made, "slot.4.env.a.freeRate", 260.0f, "260.00 Hz" },    { &made, "slot.4.env.a.freeRate", 12.0f, "12.00 Hz" },
        { &made, "slot.4.env.a.threshold", -30.0f, "-30.0 dB" },    { &made, "slot.4.env.a.smooth", 1.5f, "150 %" },
        { &made, "slot.4.env.a.smooth", 3.0f, "300 %" },            { &made, "slot.4.env.a.smooth", 0.0f, "0 %" },
        { &later, "slot.4.env.a.followThreshold", -60.0f, "-60.0 dB" },
        { &later, "slot.4.env.a.adsrSustain", 1.0f, "100 %" },      { &later, "slot.4.env.a.adsrSustain", 0.125f, "12 %" },
        { &later, "slot.4.env.a.adsrSustain", 0.375f, "38 %" },    // halves to even
        { &later, "slot.4.env.a.adsrAttack", 1.0f, "1.00 ms" },     { &later, "slot.4.env.a.adsrRelease", 300.0f, "300.0 ms" },
        { &later, "slot.4.env.a.adsrDecay", 2500.0f, "2.50 s" },    { &later, "slot.4.env.a.adsrDecay", 999.9f, "999.9 ms" },
        { &later, "slot.4.env.a.adsrDecay", 1000.0f, "1.00 s" },    { &later, "slot.4.env.a.adsrAttack", 9.99f, "9.99 ms" },
        // 10 ms itself comes back from its normalised position a hair below 10, hence 10.01.
        { &later, "slot.4.env.a.adsrAttack", 10.01f, "10.0 ms" },   { &later, "slot.4.env.a.adsrRelease", 5000.0f, "5.00 s" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.tree->textOf (c.id, c.value), c.text) << c.id << " " << c.value;

    // Without their own text the floats show the framework's plain number.
    EXPECT_EQ (made.get ("slot.4.env.a.shuffle")->getCurrentValueAsText(), "0.000");
}

TEST (SlotEnvelopeParameters, TextsReadBackInTheirOwnUnits)
{
    const auto made = envelope (0, 0);
    const auto later = laterEnvelope (0, 0);
    struct Case { const MadeTree* tree; const char* id; const char* text; float value; float tolerance; };
    // The unit in the text decides the scale: "2.50 s" is read as 2500 and a bare "45" as
    // milliseconds. Percent texts are divided by 100 again. The tolerance is widest for the
    // longest time, since the value also passes through a skewed 0 to 1 position, where a small
    // rounding error grows with the range.
    const Case cases[] = {
        { &later, "slot.0.env.a.adsrDecay", "2.50 s", 2500.0f, 0.5f },   { &later, "slot.0.env.a.adsrDecay", "300.0 ms", 300.0f, 0.05f },
        { &later, "slot.0.env.a.adsrDecay", "45", 45.0f, 0.01f },        { &later, "slot.0.env.a.adsrSustain", "50 %", 0.5f, 1e-5f },
        { &made, "slot.0.env.a.smooth", "150 %", 1.5f, 1e-5f },          { &made, "slot.0.env.a.threshold", "-12.5 dB", -12.5f, 1e-4f },
        { &made, "slot.0.env.a.freeRate", "2.00 Hz", 2.0f, 1e-4f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (c.tree->valueOf (c.id, c.text), c.value, c.tolerance) << c.id << " " << c.text;
}

TEST (SlotEnvelopeParameters, RangesAndSkews)
{
    const auto made = envelope (0, 0);
    const auto later = laterEnvelope (0, 0);
    struct Case { const MadeTree* tree; const char* id; float start, end, interval, skew; };
    // An interval of 0 means that values are not snapped to steps, and a skew below 1 gives small
    // values more of the knob. The free rate is absent because its scale is logarithmic and has a
    // test of its own.
    const Case cases[] = {
        { &made, "slot.0.env.a.shuffle", 0.0f, 1.0f, 0.001f, 1.0f },       { &made, "slot.0.env.a.attack", 0.05f, 2500.0f, 0.0f, 0.25f },
        { &made, "slot.0.env.a.release", 0.05f, 1000.0f, 0.0f, 0.3f },     { &made, "slot.0.env.a.followGain", -12.0f, 48.0f, 0.0f, 1.0f },
        { &made, "slot.0.env.a.threshold", -60.0f, 0.0f, 0.0f, 1.0f },     { &made, "slot.0.env.a.smooth", 0.0f, 3.0f, 0.0f, 1.0f },
        { &later, "slot.0.env.a.followThreshold", -60.0f, 0.0f, 0.0f, 1.0f },
        { &later, "slot.0.env.a.adsrAttack", 0.1f, 5000.0f, 0.0f, 0.2f },  { &later, "slot.0.env.a.adsrDecay", 0.1f, 5000.0f, 0.0f, 0.2f },
        { &later, "slot.0.env.a.adsrSustain", 0.0f, 1.0f, 0.0f, 1.0f },    { &later, "slot.0.env.a.adsrRelease", 0.1f, 5000.0f, 0.0f, 0.2f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        auto* p = c.tree->get (c.id);
        // Ends the test at the first missing id, since the lines after it use the pointer.
        ASSERT_NE (p, nullptr);
        const auto& r = p->getNormalisableRange();
        EXPECT_FLOAT_EQ (r.start, c.start);
        EXPECT_FLOAT_EQ (r.end, c.end);
        EXPECT_FLOAT_EQ (r.interval, c.interval);
        EXPECT_FLOAT_EQ (r.skew, c.skew);
        // Checks the conversion itself and not just the stored numbers. For the attack with skew
        // 0.25, 0.5^4 is 1/16, so the middle is 0.05 + 2499.95 / 16, about 156.3. With skew 0.2
        // the factor is 1/32, which puts the middle of the ADSR times at about 156.3 as well.
        EXPECT_NEAR (p->convertFrom0to1 (0.5f), c.start + (c.end - c.start) * std::pow (0.5f, 1.0f / c.skew), 1e-3f);
    }
}
