/*
 * Exercises the step sequencer from row editing through snapshot lifetime to playback, with a fake
 * host tempo in place of a real transport. Edits go into one scene or into all eight, depending on
 * whether a field belongs to the pattern or to the row's settings, and a changed scene is
 * published as a new shared snapshot. Playback tests follow the block protocol: set the host
 * position, ask samplesToNextEvent how far the block may run, call advance for that many samples,
 * then read playingRows. Random choices are checked as functions of seed and counter, so repeated
 * runs must match exactly. Expected sample counts rest on 48 kHz and 120 bpm unless a test sets
 * its own tempo.
 */
#include "modulation/Sequencer.h"
#include "support/AllocationCounter.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using Row = Sequencer::Row;

constexpr float fnan = std::numeric_limits<float>::quiet_NaN();
constexpr float finf = std::numeric_limits<float>::infinity();
constexpr double rate = 48000.0;   // at 120 bpm: 24000 samples per beat

// Divisions are indices, not beat counts. Index 8 makes a step one beat long (24000 samples) and
// index 2 a quarter of a beat (6000 samples), which the expected values below rely on.
constexpr int quarter = 8;
constexpr int sixteenth = 2;

// Makes the host position valid, so the sequencer follows ppq rather than its own free-running
// position. The bar length is left as the provider had it.
void setHost (TempoProvider& tempo, double ppq, bool playing = true, double bpm = 120.0)
{
    tempo.ppq = ppq;
    tempo.ppqValid = true;
    tempo.playing = playing;
    tempo.bpm = bpm;
}

// Copies the first count cells so that a comparison can stop at or just past the row length. The
// count must not exceed the 32 cells of the array, because the iterator arithmetic is unchecked.
std::vector<float> stepsOf (const Row& r, int count)
{
    return { r.steps.begin(), r.steps.begin() + count };
}

/** Writes a whole row into every scene as the reader of saved state does. */
void writeEverywhere (Sequencer& seq, int row, const Row& r)
{
    // One setRow call stores the pattern in a single scene, so the loop is needed to make the row
    // sound the same whichever scene plays.
    for (int s = 0; s < Sequencer::numScenes; ++s)
        seq.setRow (row, r, s);
}

// The row length is taken from the number of steps given, which must not exceed 32. Cells after
// them keep the row's default.
Row valueRow (std::initializer_list<float> steps, int division = quarter)
{
    Row r;
    r.length = (int) steps.size();
    r.division = division;
    int i = 0;
    for (auto v : steps)
        r.steps[(size_t) i++] = v;
    return r;
}

// Fills the whole step array and not just the first length cells, so cells past the length are on
// as well.
Row gateRow (int length, int division = quarter)
{
    Row r;
    r.gate = true;
    r.length = length;
    r.division = division;
    r.steps.fill (1.0f);
    return r;
}

// Reads the result of the latest advance from the scene that is playing, which need not be the
// selected one. The row must exist, since the index is not checked here.
float playingValue (const Sequencer& seq, int row) { return seq.playingRows()[(size_t) row].value; }
} // namespace

//==============================================================================
TEST (SequencerRows, NewRowsTakeTheDefaultsAndAFreshSeed)
{
    Sequencer seq;
    EXPECT_EQ (seq.addRow ("slot.0.sat.drive", 12), 0);
    EXPECT_EQ (seq.addRow ("slot.1.sat.drive", 13), 1);

    const auto r = seq.getRow (0);
    EXPECT_EQ (r.dest, "slot.0.sat.drive");
    EXPECT_EQ (r.targetIndex, 12);
    EXPECT_EQ (r.length, 16);
    EXPECT_EQ (r.division, 8);
    EXPECT_FALSE (r.gate);
    EXPECT_EQ (r.gateLength, 1.0f);
    EXPECT_EQ (r.amount, 1.0f);
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (r.steps[(size_t) i], 0.0f);
        EXPECT_EQ (r.probability[(size_t) i], 1.0f);
        EXPECT_EQ (r.ratchets[(size_t) i], 1);
    }
    EXPECT_NE (r.seed, seq.getRow (1).seed);   // drawn from the generator

    // Asking for a row that does not exist yields a default row instead of failing. Its target
    // index of -1 and empty destination tell it apart from a real one.
    const auto missing = seq.getRow (5);
    EXPECT_EQ (missing.seed, Sequencer::defaultSeed);
    EXPECT_EQ (missing.targetIndex, -1);
    EXPECT_TRUE (missing.dest.isEmpty());

    EXPECT_EQ (seq.findRow ("slot.1.sat.drive"), 1);
    // The search compares whole names: a prefix of an existing destination is not a match.
    EXPECT_EQ (seq.findRow ("slot.1.sat"), -1);
}

TEST (SequencerRows, TheThirtyThirdRowIsRefusedInEveryScene)
{
    Sequencer seq;
    for (int i = 0; i < 32; ++i)
        ASSERT_EQ (seq.addRow ("r" + juce::String (i), i), i);
    // The limit is 32 rows. Refusal is reported as -1 and must leave the scenes with equal row
    // counts, because a row index means the same row in each of them.
    EXPECT_EQ (seq.addRow ("r32", 32), -1);
    EXPECT_EQ (seq.rowCount(), 32);
    for (int s = 0; s < Sequencer::numScenes; ++s)
    {
        EXPECT_EQ (seq.copyCore (s)->rows.size(), 32u) << "scene " << s;
        EXPECT_EQ (seq.getRow (31, s).dest, "r31");
    }
}

// Edits made with scene 2 selected show which fields live where: mute, steps, ties, probabilities
// and ratchets stay in scene 2, while length and swing reach all eight scenes.
TEST (SequencerRows, PatternFieldsArePerSceneAndSettingsAreShared)
{
    Sequencer seq;
    seq.addRow ("a", 0);
    seq.setSelectedScene (2);
    seq.setRowMuted (0, true);
    seq.setStepValue (0, 3, 0.5f);
    seq.setTie (0, 3, true);
    seq.setProbability (0, 3, 0.25f);
    seq.setRatchet (0, 3, 3);
    seq.setLength (0, 7);
    seq.setSwing (0, 0.2f);

    for (int s = 0; s < Sequencer::numScenes; ++s)
    {
        const auto r = seq.getRow (0, s);
        // Scenes other than 2 must still show the defaults for pattern fields, so the same loop
        // checks both the edit and the absence of leaks.
        const bool edited = s == 2;
        EXPECT_EQ (r.muted, edited) << "scene " << s;
        EXPECT_EQ (r.steps[3], edited ? 0.5f : 0.0f);
        EXPECT_EQ (r.hasTie (3), edited);
        EXPECT_EQ (r.probability[3], edited ? 0.25f : 1.0f);
        EXPECT_EQ (r.ratchets[3], edited ? 3 : 1);
        EXPECT_EQ (r.length, 7);
        EXPECT_FLOAT_EQ (r.swing, 0.2f);
    }
    seq.setTie (0, 3, false);
    EXPECT_FALSE (seq.getRow (0, 2).hasTie (3));

    // Scenes asked for outside 0..7 are clamped by getRow.
    EXPECT_TRUE (seq.getRow (0, 99).muted == seq.getRow (0, 7).muted);
    // Scene -4 is read as scene 0, which was not muted.
    EXPECT_FALSE (seq.getRow (0, -4).muted);
}

TEST (SequencerRows, SettersLimitTheirValuesAndTreatNonFiniteAsDefault)
{
    // Pairs a setter call with a reader that turns the affected field into a float, so integer and
    // float fields share one table and one comparison.
    struct Case
    {
        const char* what;
        std::function<void (Sequencer&)> edit;
        std::function<float (const Row&)> read;
        float expected;
    };
    const std::vector<Case> cases = {
        { "length 0", [] (Sequencer& s) { s.setLength (0, 0); }, [] (const Row& r) { return (float) r.length; }, 1.0f },
        { "length 40", [] (Sequencer& s) { s.setLength (0, 40); }, [] (const Row& r) { return (float) r.length; }, 32.0f },
        { "division -1", [] (Sequencer& s) { s.setDivision (0, -1); }, [] (const Row& r) { return (float) r.division; }, 0.0f },
        { "division 20", [] (Sequencer& s) { s.setDivision (0, 20); }, [] (const Row& r) { return (float) r.division; }, 13.0f },
        { "amount 2", [] (Sequencer& s) { s.setAmount (0, 2.0f); }, [] (const Row& r) { return r.amount; }, 1.0f },
        { "amount -2", [] (Sequencer& s) { s.setAmount (0, -2.0f); }, [] (const Row& r) { return r.amount; }, -1.0f },
        { "amount NaN", [] (Sequencer& s) { s.setAmount (0, fnan); }, [] (const Row& r) { return r.amount; }, 1.0f },
        { "gate length 0", [] (Sequencer& s) { s.setGateLength (0, 0.0f); }, [] (const Row& r) { return r.gateLength; }, 0.05f },
        { "gate length 3", [] (Sequencer& s) { s.setGateLength (0, 3.0f); }, [] (const Row& r) { return r.gateLength; }, 1.0f },
        { "gate length NaN", [] (Sequencer& s) { s.setGateLength (0, fnan); }, [] (const Row& r) { return r.gateLength; }, 1.0f },
        { "direction 7", [] (Sequencer& s) { s.setDirection (0, 7); }, [] (const Row& r) { return (float) r.direction; }, 3.0f },
        { "swing 0.9", [] (Sequencer& s) { s.setSwing (0, 0.9f); }, [] (const Row& r) { return r.swing; }, 0.5f },
        { "swing NaN", [] (Sequencer& s) { s.setSwing (0, fnan); }, [] (const Row& r) { return r.swing; }, 0.0f },
        { "vary -1", [] (Sequencer& s) { s.setVary (0, -1.0f); }, [] (const Row& r) { return r.vary; }, 0.0f },
        { "vary finf", [] (Sequencer& s) { s.setVary (0, finf); }, [] (const Row& r) { return r.vary; }, 0.0f },
        { "step -3", [] (Sequencer& s) { s.setStepValue (0, 5, -3.0f); }, [] (const Row& r) { return r.steps[5]; }, -1.0f },
        { "step finf", [] (Sequencer& s) { s.setStepValue (0, 5, finf); }, [] (const Row& r) { return r.steps[5]; }, 0.0f },
        { "step NaN", [] (Sequencer& s) { s.setStepValue (0, 5, fnan); }, [] (const Row& r) { return r.steps[5]; }, 0.0f },
        { "probability 1.5", [] (Sequencer& s) { s.setProbability (0, 5, 1.5f); }, [] (const Row& r) { return r.probability[5]; }, 1.0f },
        { "probability NaN", [] (Sequencer& s) { s.setProbability (0, 5, fnan); }, [] (const Row& r) { return r.probability[5]; }, 1.0f },
        { "ratchet 0", [] (Sequencer& s) { s.setRatchet (0, 5, 0); }, [] (const Row& r) { return (float) r.ratchets[5]; }, 1.0f },
        { "ratchet 9", [] (Sequencer& s) { s.setRatchet (0, 5, 9); }, [] (const Row& r) { return (float) r.ratchets[5]; }, 4.0f },
    };
    for (const auto& c : cases)
    {
        Sequencer seq;
        seq.addRow ("a", 0);
        // Cell 5 starts at 0.5, which is neither a limit nor a default. A setter that ignored NaN
        // and kept the old value would then fail: the step must become 0 and the probability 1.
        seq.setStepValue (0, 5, 0.5f);
        seq.setProbability (0, 5, 0.5f);
        c.edit (seq);
        EXPECT_FLOAT_EQ (c.read (seq.getRow (0)), c.expected) << c.what;
    }
}

TEST (SequencerRows, BadRowsAndStepsChangeNothing)
{
    Sequencer seq;
    seq.addRow ("a", 0);
    // Adding the row replaced snapshots that now wait to be freed. Two ticks empty that list, so a
    // later count above zero can come only from the calls under test.
    seq.retirementTick();
    seq.retirementTick();
    ASSERT_EQ (seq.pendingRetirements(), 0);

    // Bad indices and moves or copies onto the same place must return before a snapshot is
    // published. The pending count exposes even a publish that left the data unchanged.
    seq.setStepValue (0, 32, 1.0f);
    seq.setStepValue (0, -1, 1.0f);
    seq.setTie (1, 0, true);
    seq.setLength (-1, 4);
    seq.removeRow (1);
    seq.moveRow (0, 1);
    seq.moveRow (0, 0);
    seq.copyScene (0, 8);
    seq.copyScene (3, 3);
    seq.rotateRow (2, 1);
    seq.setRow (1, Row(), 0);
    EXPECT_EQ (seq.pendingRetirements(), 0);
    EXPECT_EQ (seq.rowCount(), 1);
}

// Rows are addressed by index across scenes, so a move or removal that missed one scene would make
// the same index mean different destinations.
TEST (SequencerRows, MoveAndRemoveApplyToEveryScene)
{
    Sequencer seq;
    for (auto* d : { "A", "B", "C", "D" })
        seq.addRow (d, 0);

    auto order = [&] (int scene) {
        juce::String s;
        for (int i = 0; i < seq.rowCount(); ++i)
            s << seq.getRow (i, scene).dest;
        return s;
    };

    // The second argument is the index the row ends up at. Moving A from 0 to 2 turns ABCD into
    // BCAD, then moving index 3 to 0 gives DBCA, and removing index 1 leaves DCA.
    seq.moveRow (0, 2);
    for (int s = 0; s < Sequencer::numScenes; ++s)
        EXPECT_EQ (order (s), "BCAD") << "scene " << s;
    seq.moveRow (3, 0);
    EXPECT_EQ (order (5), "DBCA");
    seq.removeRow (1);
    for (int s = 0; s < Sequencer::numScenes; ++s)
        EXPECT_EQ (order (s), "DCA");
    seq.setDestination (2, "Z", 44);
    EXPECT_EQ (seq.getRow (2, 6).dest, "Z");
    EXPECT_EQ (seq.getRow (2, 6).targetIndex, 44);
    seq.clearAll();
    EXPECT_EQ (seq.rowCount(), 0);
    EXPECT_EQ (seq.copyCore (7)->rows.size(), 0u);
}

// Operations differ in how far they reach. Rotation, fill, inversion and the Euclidean fill leave
// cells past the length alone, while clear wipes those too: with length 3 the 0.7 in cell 3 also
// becomes 0. The before and after lists are therefore often one cell longer than the row.
TEST (SequencerRows, PatternOperations)
{
    struct Case
    {
        const char* what;
        bool gate;
        int length;
        std::vector<float> before;
        // Bit i of the mask is the tie on step i, so 0b0001 rotated by one step becomes 0b0010.
        std::uint32_t tiesBefore;
        std::function<void (Sequencer&)> op;
        std::vector<float> after;
        std::uint32_t tiesAfter;
    };
    // Rotation wraps inside the length: by 9 on four steps equals by 1. With length 2, ties 0b101
    // become 0b110, because bit 0 moves and bit 2 lies outside. Inverting a gate row keeps ties
    // just on cells that end up on: steps 1,0,1,0 with ties 0b0111 become 0,1,0,1 with 0b0010.
    // Three pulses over eight steps land on 0, 3 and 6, and asking for more pulses than steps
    // fills the row.
    const std::vector<Case> cases = {
        { "rotate by 1", false, 4, { 1, 0, 0, 0, 0.5f }, 0b0001, [] (Sequencer& s) { s.rotateRow (0, 1); }, { 0, 1, 0, 0, 0.5f }, 0b0010 },
        { "rotate by -1", false, 4, { 1, 0, 0, 0, 0.5f }, 0b0001, [] (Sequencer& s) { s.rotateRow (0, -1); }, { 0, 0, 0, 1, 0.5f }, 0b1000 },
        { "rotate by 9", false, 4, { 1, 0.2f, 0, 0 }, 0, [] (Sequencer& s) { s.rotateRow (0, 9); }, { 0, 1, 0.2f, 0 }, 0 },
        { "rotate keeps later ties", false, 2, { 1, 0, 0 }, 0b101, [] (Sequencer& s) { s.rotateRow (0, 1); }, { 0, 1, 0 }, 0b110 },
        { "euclid 3 of 8", true, 8, { 1, 1, 1, 1, 1, 1, 1, 1, 1 }, 0b11, [] (Sequencer& s) { s.euclideanFill (0, 3); }, { 1, 0, 0, 1, 0, 0, 1, 0, 1 }, 0 },
        { "euclid too many", true, 4, { 0, 0, 0, 0 }, 0, [] (Sequencer& s) { s.euclideanFill (0, 9); }, { 1, 1, 1, 1 }, 0 },
        { "fill", false, 3, { 0, -0.5f, 0, 0 }, 0, [] (Sequencer& s) { s.fillRow (0); }, { 1, 1, 1, 0 }, 0 },
        { "clear", false, 3, { 0.3f, -0.5f, 0, 0.7f }, 0b1001, [] (Sequencer& s) { s.clearRow (0); }, { 0, 0, 0, 0 }, 0 },
        { "invert gate", true, 4, { 1, 0, 1, 0, 0 }, 0b0111, [] (Sequencer& s) { s.invertRow (0); }, { 0, 1, 0, 1, 0 }, 0b0010 },
        { "invert value", false, 3, { 0.5f, -0.25f, 0, 0.75f }, 0, [] (Sequencer& s) { s.invertRow (0); }, { -0.5f, 0.25f, 0, 0.75f }, 0 },
    };
    for (const auto& c : cases)
    {
        Sequencer seq;
        seq.addRow ("a", 0);
        // Pattern operations act on the selected scene, so the test row is written into scene 4
        // and scene 0 serves as the untouched reference.
        seq.setSelectedScene (4);
        Row r;
        r.gate = c.gate;
        r.length = c.length;
        r.ties = c.tiesBefore;
        for (size_t i = 0; i < c.before.size(); ++i)
            r.steps[i] = c.before[i];
        seq.setRow (0, r, 4);
        c.op (seq);
        const auto got = seq.getRow (0);
        EXPECT_EQ (stepsOf (got, (int) c.after.size()), c.after) << c.what;
        EXPECT_EQ (got.ties, c.tiesAfter) << c.what;
        EXPECT_EQ (seq.getRow (0, 0).steps, Row().steps) << c.what << ": other scenes untouched";
    }
}

TEST (SequencerRows, RandomisingKeepsGateRowsAudibleAndValuesInRange)
{
    Sequencer seq;
    seq.addRow ("g", 0);
    seq.addRow ("v", 1);
    // Two cells make an all-off draw as likely as a short row allows, so 200 passes would expose a
    // row left silent. The ties start fully set to show that randomising clears them.
    auto g = gateRow (2);
    g.ties = 0xffffffffu;
    writeEverywhere (seq, 0, g);

    for (int i = 0; i < 200; ++i)
    {
        const auto seedBefore = seq.getRow (0).seed;
        seq.randomiseCells (0);
        const auto r = seq.getRow (0);
        EXPECT_TRUE (r.steps[0] > 0.5f || r.steps[1] > 0.5f) << "pass " << i;
        EXPECT_EQ (r.ties, 0u);
        // New cells come with a new seed, so the probability and vary decisions change along with
        // the pattern.
        EXPECT_NE (r.seed, seedBefore);
        EXPECT_EQ (seq.getRow (0, 5).seed, r.seed);   // the seed belongs to the row, not the scene
        for (float v : r.steps)
            EXPECT_TRUE (v == 0.0f || v == 1.0f);
    }

    seq.randomiseCells (1);
    const auto seedBefore = seq.getRow (1).seed;
    // Repeated random changes of up to half the range would drift past the limits if the values
    // were not clamped. Unlike randomiseCells, this call keeps the seed.
    for (int i = 0; i < 50; ++i)
        seq.randomiseValues (1, 0.5f);
    const auto v = seq.getRow (1);
    EXPECT_EQ (v.seed, seedBefore);
    for (float x : v.steps)
        EXPECT_TRUE (x >= -1.0f && x <= 1.0f);
}

TEST (SequencerRows, SetRowWritesSettingsEverywhereAndThePatternIntoOneScene)
{
    Sequencer seq;
    seq.addRow ("a", 3);
    seq.setSelectedScene (6);

    // One row mixes valid, too large and non-finite steps: 0.5 is kept, NaN and minus infinity
    // become 0, and 2 is limited to 1.
    Row r = valueRow ({ 0.5f, fnan, 2.0f, -finf });
    // The destination and target index of an existing row are not taken from the argument, so
    // these two values must not appear in the results.
    r.dest = "ignored";
    r.targetIndex = 99;
    r.division = 40;
    r.amount = fnan;
    r.swing = finf;
    r.gateLength = 0.0f;
    r.seed = 1234;
    r.muted = true;
    r.ties = 0b10;
    r.probability[0] = fnan;
    r.probability[1] = -1.0f;
    r.ratchets[0] = 0;
    r.ratchets[1] = 200;
    // Scene -1 stands for the selected scene, here 6. This differs from getRow, where the negative
    // scene tested above reads as scene 0.
    seq.setRow (0, r, -1);

    for (int s = 0; s < Sequencer::numScenes; ++s)
    {
        const auto got = seq.getRow (0, s);
        EXPECT_EQ (got.dest, "a");
        EXPECT_EQ (got.targetIndex, 3);
        EXPECT_EQ (got.length, 4);
        EXPECT_EQ (got.division, 13);
        EXPECT_EQ (got.amount, 1.0f);
        EXPECT_EQ (got.swing, 0.0f);
        EXPECT_EQ (got.gateLength, 0.05f);
        EXPECT_EQ (got.seed, 1234u);
        // Mute travels with the pattern, so it is set in scene 6 alone although the row's settings
        // reached all the scenes.
        EXPECT_EQ (got.muted, s == 6);
    }
    const auto six = seq.getRow (0, 6);
    EXPECT_EQ (stepsOf (six, 4), (std::vector<float> { 0.5f, 0.0f, 1.0f, 0.0f }));
    EXPECT_EQ (six.ties, 0b10u);
    EXPECT_EQ (six.probability[0], 1.0f);
    EXPECT_EQ (six.probability[1], 0.0f);
    EXPECT_EQ (six.ratchets[0], 1);
    EXPECT_EQ (six.ratchets[1], 4);

    seq.setRow (0, Row(), 12);   // above 7 means scene 7
    EXPECT_EQ (seq.getRow (0, 7).steps, Row().steps);
    EXPECT_EQ (seq.getRow (0, 6).steps[0], 0.5f);
}

// Two rows are edited differently in scene 1, one by its cells and one by its mute, so a copy that
// handled just one row or one kind of field would be noticed.
TEST (SequencerRows, CopySceneCopiesOnlyThePattern)
{
    Sequencer seq;
    seq.addRow ("a", 0);
    seq.addRow ("b", 1);
    seq.setSelectedScene (1);
    seq.setStepValue (1, 2, -0.5f);
    seq.setTie (1, 2, true);
    seq.setProbability (1, 2, 0.3f);
    seq.setRatchet (1, 2, 2);
    seq.setRowMuted (0, true);

    seq.copyScene (1, 5);
    for (int row = 0; row < 2; ++row)
    {
        const auto a = seq.getRow (row, 1);
        const auto b = seq.getRow (row, 5);
        EXPECT_EQ (a.steps, b.steps);
        EXPECT_EQ (a.ties, b.ties);
        EXPECT_EQ (a.probability, b.probability);
        EXPECT_EQ (a.ratchets, b.ratchets);
        EXPECT_EQ (a.muted, b.muted);
    }
    EXPECT_TRUE (seq.getRow (0, 5).muted);
    EXPECT_FALSE (seq.getRow (0, 2).muted);
    // Scene 2 took part in neither the edit nor the copy and must still hold the default cell.
    EXPECT_EQ (seq.getRow (1, 2).steps[2], 0.0f);
}

// Neutral is decided from what the row could do, not from its current output. Zero steps with
// vary, or with a probability below 1, already count as active. Steps past the length and muted
// rows do not, and a gate row is neutral while its cells within the length stay on without
// ratchets.
TEST (SequencerRows, NeutralOnlyWhenNoUnmutedRowCanChangeAnything)
{
    struct Case
    {
        const char* what;
        std::function<Row()> make;
        bool neutral;
    };
    const std::vector<Case> cases = {
        { "zero value row", [] { return valueRow ({ 0, 0, 0, 0 }); }, true },
        { "value row with a step", [] { return valueRow ({ 0, 0.3f, 0, 0 }); }, false },
        { "step past the length", [] { auto r = valueRow ({ 0, 0 }); r.steps[5] = 1.0f; return r; }, true },
        { "vary", [] { auto r = valueRow ({ 0, 0 }); r.vary = 0.1f; return r; }, false },
        { "probability", [] { auto r = valueRow ({ 0, 0 }); r.probability[1] = 0.9f; return r; }, false },
        { "muted row with a step", [] { auto r = valueRow ({ 1, 1 }); r.muted = true; return r; }, true },
        { "gate row all on", [] { return gateRow (4); }, true },
        { "gate row with an off cell", [] { auto r = gateRow (4); r.steps[2] = 0.0f; return r; }, false },
        { "gate row with a ratchet", [] { auto r = gateRow (4); r.ratchets[1] = 2; return r; }, false },
    };
    for (const auto& c : cases)
    {
        Sequencer seq;
        // A sequencer without rows is neutral too.
        EXPECT_TRUE (seq.isNeutral());
        seq.addRow ("a", 0);
        seq.setRow (0, c.make(), 0);
        EXPECT_EQ (seq.isNeutral(), c.neutral) << c.what;
    }
}

//==============================================================================
TEST (SequencerSnapshots, ReplacedSnapshotSurvivesOneTickAndDiesAtTheNext)
{
    Sequencer seq;
    seq.addRow ("a", 0);
    auto held = seq.copyCore (3);
    held->rows[0].steps[0] = 0.75f;
    // A weak pointer observes the lifetime without extending it. The strong pointer is moved into
    // publish for the same reason: a copy kept here would stop the snapshot from expiring.
    std::weak_ptr<Sequencer::Core> watch = held;
    seq.publish (3, std::move (held));
    // These two ticks clear what publishing itself retired and also show that a snapshot still in
    // use does not age.
    seq.retirementTick();
    seq.retirementTick();
    ASSERT_FALSE (watch.expired());   // still current

    seq.setStepValue (0, 0, 0.1f);   // selected scene is 0: scene 3 keeps its snapshot
    EXPECT_FALSE (watch.expired());
    seq.setSelectedScene (3);
    // Editing copies the current snapshot and publishes the copy, so the watched object keeps its
    // 0.75 and merely becomes retired.
    seq.setStepValue (0, 0, 0.2f);   // replaces the watched snapshot

    seq.retirementTick();
    ASSERT_FALSE (watch.expired());
    // The temporary strong pointer from lock dies at the end of this statement, before the tick
    // that must free the snapshot.
    EXPECT_EQ (watch.lock()->rows[0].steps[0], 0.75f);   // intact
    seq.retirementTick();
    EXPECT_TRUE (watch.expired());
}

TEST (SequencerSnapshots, FreedOnTheMessageThreadHalfToOneSecondAfterReplacement)
{
    Sequencer seq;
    seq.addRow ("a", 0);
    bool freed = false;
    bool onMessageThread = false;
    double freedAt = 0.0;
    // The custom deleter records when and on which thread the snapshot is destroyed, then deletes
    // it itself, as a shared pointer with its own deleter does no further cleanup of the object.
    auto tracked = std::shared_ptr<Sequencer::Core> (new Sequencer::Core (*seq.copyCore (0)), [&] (Sequencer::Core* c) {
        freed = true;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        freedAt = juce::Time::getMillisecondCounterHiRes();
        delete c;
    });
    seq.publish (0, std::move (tracked));
    // Lets the message loop run before the replacement, so the edit does not fall directly on the
    // moment the sequencer was set up.
    pumpMessages (150);

    const auto replacedAt = juce::Time::getMillisecondCounterHiRes();
    seq.setStepValue (0, 1, 0.5f);
    EXPECT_TRUE (pumpUntil ([&] { return freed; }, 2000));
    // The first tick after the replacement spares the snapshot and the next comes 500 ms later, so
    // the age at release is at least one full interval. The bound leaves 10 ms for timer
    // inaccuracy.
    EXPECT_GE (freedAt - replacedAt, 490.0);
    EXPECT_LE (freedAt - replacedAt, 2500.0); // one to two 500 ms ticks; generous for a loaded machine
    EXPECT_TRUE (onMessageThread);
    EXPECT_TRUE (pumpUntil ([&] { return seq.pendingRetirements() == 0; }, 2000));
    EXPECT_EQ (seq.getRow (0).steps[1], 0.5f);
}

//==============================================================================
TEST (SequencerPlayback, StepOrderFollowsTheDirection)
{
    struct Case
    {
        int direction;
        int length;
        std::vector<int> steps;   // for counters 0, 1, 2, ...
    };
    // Direction 2 goes up and back without repeating the end steps, so its cycle is 2 * (length -
    // 1) counters: 0 1 2 3 2 1 for length 4, and counter 7 gives step 1. With length 1 that
    // formula yields 0, which needs its own handling to avoid a modulo by zero.
    const std::vector<Case> cases = {
        { 0, 4, { 0, 1, 2, 3, 0, 1, 2, 3 } },
        { 1, 4, { 3, 2, 1, 0, 3, 2, 1, 0 } },
        { 2, 4, { 0, 1, 2, 3, 2, 1, 0, 1 } },
        { 2, 1, { 0, 0, 0, 0 } },
        { 2, 2, { 0, 1, 0, 1 } },
        { 0, 3, { 0, 1, 2, 0 } },
    };
    for (const auto& c : cases)
    {
        Row r;
        r.direction = c.direction;
        r.length = c.length;
        for (size_t i = 0; i < c.steps.size(); ++i)
            EXPECT_EQ (r.stepIndex ((std::int64_t) i), c.steps[i]) << "direction " << c.direction << " length " << c.length << " counter " << i;
    }

    // The % operator of C++ keeps the sign, so a plain -1 % 4 would be -1 and index outside the
    // pattern. The result has to wrap to step 3.
    Row forward;
    forward.length = 4;
    EXPECT_EQ (forward.stepIndex (-1), 3);   // before position 0, e.g. a host pre-roll

    Row random;
    random.direction = 3;
    random.length = 5;
    std::array<int, 5> seen {};
    for (std::int64_t k = 0; k < 500; ++k)
    {
        const int s = random.stepIndex (k);
        ASSERT_TRUE (s >= 0 && s < 5);
        ++seen[(size_t) s];
        // Asking twice for the same counter must give the same step: the random direction is
        // computed from the counter, not drawn from a running generator.
        EXPECT_EQ (s, random.stepIndex (k));
    }
    for (int n : seen)
        EXPECT_GT (n, 50);
}

TEST (SequencerPlayback, ProbabilityAndVaryAreFixedPerCounter)
{
    Row r;
    r.length = 4;
    r.steps = {};
    r.steps[0] = 0.5f;
    r.probability[1] = 0.0f;
    r.probability[2] = 0.5f;

    int passed = 0;
    // Counters advance by 4, the row length, so k, k + 1 and k + 2 stay on steps 0, 1 and 2
    // through 1000 passes. Probability 1 must pass each time, 0 not once, and 0.5 about 500 times,
    // which the bounds of 400 and 600 surround.
    for (std::int64_t k = 0; k < 4000; k += 4)
    {
        EXPECT_TRUE (r.stepPasses (k, 0));
        EXPECT_FALSE (r.stepPasses (k + 1, 1));
        passed += r.stepPasses (k + 2, 2) ? 1 : 0;
    }
    EXPECT_GT (passed, 400);
    EXPECT_LT (passed, 600);

    auto other = r;
    other.seed = 17;
    int same = 0;
    // Two unrelated sequences of even chances agree on about 500 of these 1000 counters. Equal
    // seeds would agree on all of them.
    for (std::int64_t k = 2; k < 4000; k += 4)
        same += r.stepPasses (k, 2) == other.stepPasses (k, 2) ? 1 : 0;
    EXPECT_LT (same, 700);   // another seed decides differently

    r.vary = 0.5f;
    // Counters 0 and 4 are the same step on successive passes. The offset hangs on the counter, so
    // the values differ between passes, yet asking for counter 0 again repeats the first one.
    const float firstPass = r.stepValue (0);
    const float secondPass = r.stepValue (4);
    EXPECT_NE (firstPass, secondPass);   // each pass varies anew
    EXPECT_EQ (firstPass, r.stepValue (0));
    EXPECT_LE (std::abs (firstPass - 0.5f), 0.5f);

    Row gate = gateRow (4);
    gate.vary = 1.0f;   // every cell flips
    EXPECT_FALSE (gate.cellOn (0, 0));
    gate.vary = 0.0f;
    gate.steps[1] = 0.0f;
    EXPECT_FALSE (gate.cellOn (1, 1));
    EXPECT_TRUE (gate.cellOn (2, 2));
}

// Swing stretches the even step by its fraction and takes that time from the odd one, leaving the
// pair's length unchanged. At 0.5 a sixteenth pair splits into 0.25 * 1.5 = 0.375 and 0.25 * 0.5 =
// 0.125 beat, so steps begin at 0, 0.375, 0.5 and 0.875.
TEST (SequencerPlayback, SwingLengthensEvenStepsAndShortensOddOnes)
{
    Row r = valueRow ({ 0.1f, 0.2f, 0.3f, 0.4f }, sixteenth);
    r.swing = 0.5f;

    struct Case
    {
        double beats;
        int step;
    };
    const Case cases[] = { { 0.0, 0 }, { 0.3, 0 }, { 0.374, 0 }, { 0.375, 1 }, { 0.49, 1 }, { 0.5, 2 }, { 0.87, 2 }, { 0.9, 3 } };
    Sequencer seq;
    seq.addRow ("a", 0);
    writeEverywhere (seq, 0, r);
    TempoProvider tempo;
    for (const auto& c : cases)
    {
        setHost (tempo, c.beats);
        // The output belongs to the start of the block. From 0.374 beats, 64 samples reach about
        // 0.3767 and cross the boundary at 0.375, yet step 0 is still expected.
        seq.advance (rate, 64, tempo);
        EXPECT_EQ (seq.playingRows()[0].playStep, c.step) << "at " << c.beats;
        EXPECT_FLOAT_EQ (playingValue (seq, 0), 0.1f * (float) (c.step + 1)) << "at " << c.beats;
    }

    // Exactly on the swung boundary the new step has begun, and the next event is that step's end.
    setHost (tempo, 0.375);
    EXPECT_EQ (seq.samplesToNextEvent (rate, tempo, 100000), 3000);   // 0.125 beat
    setHost (tempo, 0.0);
    EXPECT_EQ (seq.samplesToNextEvent (rate, tempo, 100000), 9000);   // 0.375 beat

    // The position here is in unswung steps, not beats. Step 0 is 1.5 units long at this swing, so
    // 0.75 lies halfway through it.
    const auto t = swingSplit (r, 0.75 + 1e-7);
    EXPECT_EQ (t.counter, 0);
    EXPECT_DOUBLE_EQ (t.length, 1.5);
    EXPECT_NEAR (t.fraction, 0.5, 1e-6);
}

// A step is divided evenly among its ratchets, and the gate length is a fraction of one such part.
// Three ratchets at 0.5 open during 0 to 0.167, 0.333 to 0.5 and 0.667 to 0.833. A tie holds just
// the last part open to the end of the step, so 0.9 opens but 0.2 stays closed.
TEST (SequencerPlayback, RatchetsTiesAndGateLength)
{
    struct Case
    {
        int ratchets;
        float gateLength;
        bool tie;
        double fraction;
        bool open;
    };
    const Case cases[] = {
        { 3, 0.5f, false, 0.05, true },  { 3, 0.5f, false, 0.2, false },  { 3, 0.5f, false, 0.4, true },
        { 3, 0.5f, false, 0.55, false }, { 3, 0.5f, false, 0.7, true },   { 3, 0.5f, false, 0.9, false },
        { 3, 0.5f, true, 0.2, false },   { 3, 0.5f, true, 0.9, true },    { 3, 0.5f, true, 0.999, true },
        { 1, 1.0f, false, 0.99, true },  { 1, 0.25f, false, 0.3, false }, { 1, 0.25f, true, 0.3, true },
        { 0, 0.5f, false, 0.4, true },   { 2, 0.05f, false, 0.51, true }, { 2, 0.05f, false, 0.53, false },
    };

    TempoProvider tempo;
    for (const auto& c : cases)
    {
        Sequencer seq;
        seq.addRow ("g", 0);
        auto r = gateRow (4);   // one beat per step
        // A count of 0 is raised to 1 by setRow, so with gate length 0.5 the position 0.4 is open.
        r.ratchets[0] = (std::uint8_t) c.ratchets;
        r.gateLength = c.gateLength;
        r.ties = c.tie ? 1u : 0u;
        writeEverywhere (seq, 0, r);
        setHost (tempo, c.fraction);
        seq.advance (rate, 32, tempo);
        EXPECT_EQ (playingValue (seq, 0), c.open ? 1.0f : 0.0f)
            << c.ratchets << " ratchets, gate " << c.gateLength << (c.tie ? " tied" : "") << " at " << c.fraction;
    }

    const Row off = [] { auto r = gateRow (4); r.steps[0] = 0.0f; return r; }();
    // An off cell keeps the gate shut whatever the gate timing would allow.
    EXPECT_FALSE (off.gateOpen ({ 0, 0.0, 1.0, 0.1 }));
}

// The result is the distance to the nearest point where an output jumps, capped by the caller's
// limit. From 0.25 beats a one-beat step ends after 0.75 * 24000 = 18000 samples. With two
// ratchets at gate length 0.5, position 0.3 lies in the first gap and the next edge is at 0.5,
// which is 4800 samples away.
TEST (SequencerPlayback, SamplesToNextEventFindsStepRatchetAndGateEdges)
{
    struct Case
    {
        const char* what;
        std::function<Row()> make;
        double position;
        int expected;
    };
    // On a boundary the answer is the whole following step, not 0, as a zero-length block would
    // stall the caller. Smoothed and muted value rows have no jumps to split a block for, so they
    // return the limit.
    const std::vector<Case> cases = {
        { "value row, step end", [] { return valueRow ({ 0, 1 }); }, 0.25, 18000 },
        { "value row on a boundary", [] { return valueRow ({ 0, 1 }); }, 1.0, 24000 },
        { "smoothed value row", [] { auto r = valueRow ({ 0, 1 }); r.smoothing = true; return r; }, 0.25, 100000 },
        { "muted row", [] { auto r = valueRow ({ 0, 1 }); r.muted = true; return r; }, 0.25, 100000 },
        { "gate end", [] { auto r = gateRow (4); r.gateLength = 0.5f; return r; }, 0.0, 12000 },
        { "ratchet start", [] { auto r = gateRow (4); r.ratchets[0] = 2; r.gateLength = 0.5f; return r; }, 0.3, 4800 },
        { "second gate end", [] { auto r = gateRow (4); r.ratchets[0] = 2; r.gateLength = 0.5f; return r; }, 0.5, 6000 },
        { "sixteenths", [] { return valueRow ({ 0, 1 }, sixteenth); }, 0.0, 6000 },
    };
    TempoProvider tempo;
    for (const auto& c : cases)
    {
        Sequencer seq;
        seq.addRow ("a", 0);
        writeEverywhere (seq, 0, c.make());
        setHost (tempo, c.position);
        EXPECT_EQ (seq.samplesToNextEvent (rate, tempo, 100000), c.expected) << c.what;
        EXPECT_EQ (seq.samplesToNextEvent (rate, tempo, 100), std::min (c.expected, 100)) << c.what;
    }

    Sequencer stopped;
    stopped.addRow ("a", 0);
    writeEverywhere (stopped, 0, valueRow ({ 0, 1 }));
    // With the transport stopped the position does not move, so no event is due and the limit
    // comes back unchanged.
    setHost (tempo, 0.25, false);
    EXPECT_EQ (stopped.samplesToNextEvent (rate, tempo, 777), 777);
}

TEST (SequencerPlayback, SmoothedValueRowsGlideToTheNextStep)
{
    Sequencer seq;
    seq.addRow ("a", 0);
    auto r = valueRow ({ 0, 1 });
    r.smoothing = true;
    writeEverywhere (seq, 0, r);
    TempoProvider tempo;
    setHost (tempo, 0.5);
    // Halfway through step 0 the value is halfway from 0 to 1. At 1.25 it has gone a quarter of
    // the way from step 1 back to step 0, as the glide wraps at the end of the row: 1 - 0.25 =
    // 0.75.
    seq.advance (rate, 64, tempo);
    EXPECT_NEAR (playingValue (seq, 0), 0.5f, 1e-5f);
    EXPECT_NEAR (seq.playingRows()[0].playPosition, 0.5f, 1e-5f);
    setHost (tempo, 1.25);
    seq.advance (rate, 64, tempo);
    EXPECT_NEAR (playingValue (seq, 0), 0.75f, 1e-5f);   // back towards step 0
    // Rows fetched for editing carry the live play step as well as the stored pattern.
    EXPECT_EQ (seq.getRow (0).playStep, 1);
}

// Combines random direction, vary, probability, ratchets, ties and swing, because a hidden
// generator state in one of them would make the second run differ.
TEST (SequencerPlayback, PlaybackRepeatsExactlyAfterReset)
{
    Sequencer seq;
    TempoProvider tempo;   // no host position: the sequencer runs on its own
    tempo.bpm = 133.0;

    auto a = valueRow ({ 0.9f, -0.4f, 0.2f, 0.6f, -1.0f }, sixteenth);
    a.direction = 3;
    a.vary = 0.4f;
    a.probability[2] = 0.5f;
    auto g = gateRow (7, 3);
    g.vary = 0.3f;
    g.probability[1] = 0.6f;
    g.ratchets[4] = 3;
    g.gateLength = 0.4f;
    g.ties = 0b1000;
    g.swing = 0.3f;
    g.direction = 2;
    seq.addRow ("a", 0);
    seq.addRow ("g", 1);
    writeEverywhere (seq, 0, a);
    writeEverywhere (seq, 1, g);

    auto run = [&] {
        std::vector<float> values;
        for (int block = 0; block < 400; ++block)
        {
            // Block sizes vary from 256 to 555 samples, so events fall at changing places within
            // the blocks.
            int left = 256 + (block * 37) % 300;
            while (left > 0)
            {
                // Splits the block at events as a host callback would: advance runs no further
                // than the next edge, and the remainder is asked for again. The loop ends because
                // the returned count is at least 1.
                const int n = seq.samplesToNextEvent (rate, tempo, left);
                seq.advance (rate, n, tempo);
                values.push_back (playingValue (seq, 0));
                values.push_back (playingValue (seq, 1));
                values.push_back ((float) seq.playingRows()[1].playStep);
                left -= n;
            }
        }
        return values;
    };

    const auto first = run();
    // Rewinding the free-running position is the whole reset. The row seeds stay as they are,
    // which is what makes the second run equal.
    seq.setFreePosition (0.0);
    const auto second = run();
    EXPECT_EQ (first, second);
    // Guards against a hollow pass in which both runs are equal because nothing sounded.
    EXPECT_GT (std::count (first.begin(), first.end(), 1.0f), 10);

    // A host reporting the same span gets the same pattern.
    auto valuesAt = [&] (double beats) {
        setHost (tempo, beats, true, 133.0);
        seq.advance (rate, 1, tempo);
        return std::pair { playingValue (seq, 0), playingValue (seq, 1) };
    };
    std::vector<std::pair<float, float>> pass1, pass2;
    for (int i = 0; i < 300; ++i)
        pass1.push_back (valuesAt (0.037 * i));
    // The second pass jumps from about beat 11 back to 0, like a host loop. Output must depend on
    // the reported position, not on what was played before.
    for (int i = 0; i < 300; ++i)
        pass2.push_back (valuesAt (0.037 * i));
    EXPECT_EQ (pass1, pass2);
}

// Mode 0 waits for the next bar line, mode 1 for the next beat and mode 2 does not wait. A request
// made exactly on a line goes to the following one: from beat 8 the switch comes at 12. A stopped
// transport would not reach a line, so the switch then happens at once.
TEST (SequencerPlayback, SceneSwitchesAtTheNextBarBeatOrAtOnce)
{
    struct Case
    {
        const char* what;
        int mode;
        bool playing;
        double from;
        double switchAt;
    };
    const Case cases[] = {
        { "next bar", 0, true, 5.0, 8.0 },
        { "next bar from a bar line", 0, true, 8.0, 12.0 },
        { "next beat", 1, true, 5.2, 6.0 },
        { "next beat from a beat", 1, true, 5.0, 6.0 },
        { "immediately", 2, true, 5.3, 5.3 },
        { "host stopped", 0, false, 5.0, 5.0 },
    };
    for (const auto& c : cases)
    {
        Sequencer seq;
        TempoProvider tempo;
        setHost (tempo, c.from, c.playing);
        seq.setSwitchMode (c.mode);
        seq.setSelectedScene (4);

        // This call picks up the selection and fixes the switch position, which is why the pending
        // scene can be read straight after it. There are no rows, so the switch is the sole event:
        // from 5 to 8 beats is 72000 samples.
        const int n = seq.samplesToNextEvent (rate, tempo, 1 << 20);
        EXPECT_EQ (seq.getPendingScene(), 4) << c.what;
        EXPECT_DOUBLE_EQ (seq.getPendingPosition(), c.switchAt) << c.what;
        const bool waits = c.switchAt > c.from;
        EXPECT_EQ (n, waits ? (int) std::lround ((c.switchAt - c.from) * 24000.0) : (1 << 20)) << c.what;

        seq.advance (rate, n, tempo);
        // The block ends exactly at the switch point but began before it, so it still plays the
        // old scene. The block starting at that point is the first to play the new one.
        EXPECT_EQ (seq.getPlayingScene(), waits ? 0 : 4) << c.what;
        if (! waits)
            continue;

        setHost (tempo, c.switchAt - 0.001, c.playing);
        // Sixteen samples are about 0.0007 beat, so this block also ends before the switch, which
        // is 0.001 beat away.
        seq.advance (rate, 16, tempo);
        EXPECT_EQ (seq.getPlayingScene(), 0) << c.what;
        setHost (tempo, c.switchAt, c.playing);
        seq.advance (rate, 16, tempo);
        EXPECT_EQ (seq.getPlayingScene(), 4) << c.what;
        EXPECT_EQ (seq.getPendingScene(), -1) << c.what;
    }
}

TEST (SequencerPlayback, SceneSelectionsAndPlayingRows)
{
    Sequencer seq;
    TempoProvider tempo;
    setHost (tempo, 2.5);
    seq.addRow ("a", 0);
    seq.setSelectedScene (3);
    // Edits follow the selection immediately even though scene 0 goes on playing until the switch.
    seq.setStepValue (0, 2, 0.8f);   // scene 3's pattern only

    // A pending switch is not moved by asking again, and going back cancels it.
    seq.samplesToNextEvent (rate, tempo, 64);
    setHost (tempo, 3.0);
    seq.samplesToNextEvent (rate, tempo, 64);
    // In the starting switch mode the change waits for the bar line, which is at beat 4 for both
    // positions.
    EXPECT_DOUBLE_EQ (seq.getPendingPosition(), 4.0);
    seq.setSelectedScene (0);
    seq.samplesToNextEvent (rate, tempo, 64);
    EXPECT_EQ (seq.getPendingScene(), -1);

    // Bypasses the pending mechanism: the scene plays before another block is processed.
    seq.setSceneNow (3);
    EXPECT_EQ (seq.getPlayingScene(), 3);
    setHost (tempo, 2.5);
    // Beat 2.5 with one-beat steps falls in step 2, the cell edited in scene 3.
    seq.advance (rate, 64, tempo);
    EXPECT_FLOAT_EQ (playingValue (seq, 0), 0.8f);
    // The editor sees playback of the playing scene on rows of any scene.
    EXPECT_FLOAT_EQ (seq.getRow (0, 0).value, 0.8f);
    EXPECT_EQ (seq.getRow (0, 0).playStep, 2);

    seq.setSceneNow (-5);
    EXPECT_EQ (seq.getSelectedScene(), 0);
    seq.setSelectedScene (42);
    EXPECT_EQ (seq.getSelectedScene(), 7);
    seq.setSwitchMode (9);
    EXPECT_EQ (seq.getSwitchMode(), 2);

    // Without rows, scenes still switch.
    Sequencer empty;
    empty.setSwitchMode (2);
    empty.setSelectedScene (6);
    // A direct call to advance picks up the selection as well, without samplesToNextEvent being
    // asked first.
    empty.advance (rate, 64, tempo);
    EXPECT_EQ (empty.getPlayingScene(), 6);
}

TEST (SequencerPlayback, NonFiniteInputsNeverReachTheOutputs)
{
    const double dnan = std::numeric_limits<double>::quiet_NaN();
    const double dinf = std::numeric_limits<double>::infinity();

    Sequencer seq;
    seq.addRow ("a", 0);
    seq.addRow ("g", 1);
    // A core built by hand and published directly, as the engine does when it rewrites rows.
    auto core = seq.copyCore (0);
    auto& v = core->rows[0];
    v.length = 4;
    v.steps[0] = fnan;
    v.steps[1] = finf;
    v.swing = fnan;
    v.vary = fnan;
    v.amount = -finf;
    v.smoothing = true;
    auto& g = core->rows[1];
    g.gate = true;
    g.length = 40;   // out of range lengths must not read past the pattern
    g.steps.fill (1.0f);
    g.gateLength = fnan;
    g.probability[0] = fnan;
    g.ratchets[0] = 0;
    seq.publish (0, core);

    for (const auto& r : seq.playingRows())
    {
        EXPECT_TRUE (std::isfinite (r.amount) && std::isfinite (r.swing) && std::isfinite (r.vary) && std::isfinite (r.gateLength));
        for (int i = 0; i < 32; ++i)
            EXPECT_TRUE (std::isfinite (r.steps[(size_t) i]) && std::isfinite (r.probability[(size_t) i]));
    }

    struct Case
    {
        const char* what;
        double ppq;
        bool valid;
        double bpm;
        double beatsPerBar;
        double sampleRate;
    };
    const Case cases[] = {
        { "NaN position", dnan, true, 120.0, 4.0, rate },
        { "infinite position", dinf, true, 120.0, 4.0, rate },
        { "NaN tempo", 1.0, true, dnan, 4.0, rate },
        { "infinite tempo", 1.0, false, dinf, 4.0, rate },
        { "NaN bar", 1.0, true, 120.0, dnan, rate },
        { "zero sample rate", 1.0, false, 120.0, 4.0, 0.0 },
        { "NaN sample rate", 1.0, false, 120.0, 4.0, dnan },
    };
    for (const auto& c : cases)
    {
        TempoProvider tempo;
        tempo.ppq = c.ppq;
        tempo.ppqValid = c.valid;
        tempo.playing = true;
        tempo.bpm = c.bpm;
        tempo.beatsPerBar = c.beatsPerBar;
        // Starts each case from a finite position and leaves a scene change waiting, so the bad
        // tempo, bar length or sample rate also reaches the calculation of the switch position.
        seq.setFreePosition (1.5);
        seq.setSceneNow (0);
        seq.setSelectedScene (1);
        for (int i = 0; i < 50; ++i)
        {
            const int n = seq.samplesToNextEvent (c.sampleRate, tempo, 512);
            // A count of at least 1 matters as much as the upper limit: a caller that splits
            // blocks would loop forever on 0.
            EXPECT_TRUE (n >= 1 && n <= 512) << c.what;
            seq.advance (c.sampleRate, n, tempo);
            for (const auto& r : seq.playingRows())
            {
                EXPECT_TRUE (std::isfinite (r.value.get())) << c.what;
                EXPECT_TRUE (std::isfinite (r.playPosition.get())) << c.what;
                EXPECT_TRUE (r.playStep >= 0 && r.playStep < 32) << c.what;
            }
        }
        EXPECT_TRUE (std::isfinite (seq.getFreePosition())) << c.what;
        EXPECT_TRUE (std::isfinite (seq.positionBeats (tempo))) << c.what;
        EXPECT_TRUE (std::isfinite (seq.getPendingPosition())) << c.what;
    }

    // A bar length that is not a number falls back to 4 beats, so the switch still comes.
    TempoProvider tempo;
    setHost (tempo, 5.0);
    tempo.beatsPerBar = dnan;
    Sequencer bars;
    bars.setSelectedScene (2);
    // From beat 5 to the bar line at 8 is 3 * 24000 = 72000 samples.
    EXPECT_EQ (bars.samplesToNextEvent (rate, tempo, 1 << 20), 72000);
    EXPECT_DOUBLE_EQ (bars.getPendingPosition(), 8.0);

    // A non-finite free position is replaced by 0 when it is set, so later additions cannot carry
    // it along.
    bars.setFreePosition (dinf);
    EXPECT_EQ (bars.getFreePosition(), 0.0);
}

TEST (SequencerPlayback, AudioThreadPathsAllocateNothing)
{
    Sequencer seq;
    for (int i = 0; i < 32; ++i)
    {
        seq.addRow ("r" + juce::String (i), i);
        // Gate and value rows alternate across the full 32 rows, with all four directions and both
        // smoothing settings, so the allocation check covers the different playback branches.
        auto r = (i % 2 == 0) ? gateRow (16, sixteenth) : valueRow ({ 0.1f, 0.5f, -0.3f, 1.0f }, i % 14);
        r.ratchets[1] = 3;
        r.vary = 0.2f;
        r.direction = i % 4;
        r.smoothing = i % 3 == 0;
        writeEverywhere (seq, i, r);
    }
    TempoProvider tempo;
    setHost (tempo, 0.0);
    seq.setSwitchMode (1);

    // The counter starts after the rows are built, since adding and writing rows allocates. What
    // follows in the loop, including the scene selection, must not.
    ScopedAllocationCounter allocations;
    float sum = 0.0f;
    for (int block = 0; block < 200; ++block)
    {
        tempo.ppq = block * 0.01;
        // At block 50 the position is 0.5 beats. With mode 1 the switch falls on beat 1, around
        // block 100, so the counted span includes both the wait and the change of scene.
        if (block == 50)
            seq.setSelectedScene (5);
        const int n = seq.samplesToNextEvent (rate, tempo, 256);
        seq.advance (rate, n, tempo);
        for (const auto& r : seq.playingRows())
            sum += r.value.get();
        // Adding the results to the sum uses the values read, and the final check then confirms
        // that they stayed finite.
        sum += seq.isNeutral() ? 1.0f : 0.0f;
    }
    EXPECT_EQ (allocations.count(), 0u);
    EXPECT_TRUE (std::isfinite (sum));
    EXPECT_EQ (seq.getPlayingScene(), 5);
}
