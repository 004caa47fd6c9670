/*
 * Steps the level follower, the onset tracker and the beat clock by hand with chosen time steps,
 * so no result depends on real time. The first two read a shared pair of levels through a pointer,
 * and the tests write that pair before an update as the audio side would. A reading that repeats
 * for 15 updates means the slot has stopped publishing, so tests that want a running slot must
 * change a level each time. The beat clock reads a transport instead. Each one is also run with
 * its pointer left unset.
 */
#include "ui/icons/IconTrackers.h"

#include "core/TempoProvider.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace lumvar;
using lumvar::ui::BeatClock;
using lumvar::ui::LevelFollower;
using lumvar::ui::OnsetTracker;

namespace
{
constexpr float frame = 1.0f / 60.0f;

/** A slot's level pair that the test writes as the audio graph would. */
struct Levels
{
    SlotLevels pair;
    void set (float in, float out)
    {
        pair.inputDb.store (in);
        pair.outputDb.store (out);
    }
};
} // namespace

TEST (IconTrackers, ActivityRisesOnFreshLevelsAndFadesWhenTheyStall)
{
    Levels l;
    LevelFollower f;
    f.levelPair = &l.pair;

    // Fresh levels at -59 dB: full activity within 0.1 s (six frames).
    for (int i = 0; i < 6; ++i)
    {
        // The input alternates between -59 and -58.99 dB because a repeated reading would count
        // towards the stall. The output stands still, so a change on one side is enough.
        l.set (-59.0f + 0.01f * (float) (i % 2), -59.0f);
        EXPECT_TRUE (f.update (frame, 0.5f));
    }
    EXPECT_NEAR (f.activity, 1.0f, 1e-5f);

    // A loud value that stops changing is a slot no longer publishing: after 15 updates activity falls, over 0.3 s.
    l.set (-6.0f, -6.0f);
    int falling = -1;
    for (int i = 0; i < 40 && falling < 0; ++i)
    {
        f.update (frame, 0.5f);
        if (f.activity < 1.0f)
            falling = i;
    }
    // Update 0 is the one that sees the new value, so index 15 is its fifteenth repeat.
    EXPECT_EQ (falling, 15);
    // Starts at 1 because the update that ended the loop above already took the first step of the
    // fade.
    int frames = 1;
    while (f.activity > 0.0f && frames < 100)
    {
        f.update (frame, 0.5f);
        ++frames;
    }
    EXPECT_EQ (frames, 18) << "0.3 s at 60 frames per second";
    EXPECT_FALSE (f.update (frame, 0.5f)) << "at rest nothing changes";
    EXPECT_LT (f.inDb, -6.0f + 0.06f);

    // At -60 dB the slot counts as silent even with fresh values.
    LevelFollower g;
    g.levelPair = &l.pair;
    g.activity = 1.0f;
    for (int i = 0; i < 18; ++i)
    {
        // The output changes on each update, so the -60 dB input and not staleness drives this
        // fade.
        l.set (-60.0f, -30.0f - (float) i);
        g.update (frame, 0.5f);
    }
    EXPECT_EQ (g.activity, 0.0f);
    EXPECT_EQ (g.inDb, -120.0f) << "levels keep their last values while silent";

    LevelFollower none;
    EXPECT_FALSE (none.update (frame, 0.5f));
    EXPECT_EQ (none.activity, 0.0f);
}

TEST (IconTrackers, OnsetsNeedARiseAndAGapAndCarryTheirStrength)
{
    struct Case
    {
        float gap;
        bool second;
    };
    for (auto c : { Case { 0.05f, false }, Case { 0.07f, true } })
    {
        Levels l;
        OnsetTracker t;
        t.levelPair = &l.pair;
        l.set (-20.0f, -20.0f);
        ASSERT_TRUE (t.update (0.01f));
        const double first = t.lastHitTime;
        // A second rise needs a fall first. The fall comes 0.03 s after the first hit and the next
        // rise after the full gap, so the two cases bracket the shortest allowed spacing between
        // 0.05 and 0.07 s.
        l.set (-70.0f, -70.0f);
        EXPECT_FALSE (t.update (0.03f));
        l.set (-10.0f, -10.0f);
        EXPECT_EQ (t.update (c.gap - 0.03f), c.second) << c.gap;
        EXPECT_EQ (t.nextHit, c.second ? 2 : 1);
        EXPECT_EQ (t.lastHitTime == first, ! c.second);
    }

    struct Strength
    {
        float db, strength;
    };
    // The last two cases fit (dB + 40) / 34, which gives 34 / 34 at -6 dB and 20 / 34 at -20 dB.
    // At -44 dB that would be negative, and the strength is held at 0.25.
    for (auto s : { Strength { -44.0f, 0.25f }, Strength { -6.0f, 1.0f }, Strength { -20.0f, 20.0f / 34.0f } })
    {
        Levels l;
        OnsetTracker t;
        t.levelPair = &l.pair;
        l.set (s.db, s.db);
        ASSERT_TRUE (t.update (frame)) << s.db;
        EXPECT_NEAR (t.hits[0].strength, s.strength, 1e-5f) << s.db;
        EXPECT_NEAR (t.presence, std::clamp ((s.db + 45.0f) / 45.0f, 0.0f, 1.0f), 1e-6f);
    }

    // Never-written entries read as long past; a slot outside 0..8 never records, but its clock still runs.
    OnsetTracker none;
    EXPECT_FALSE (none.update (0.5f));
    EXPECT_DOUBLE_EQ (none.clock, 0.5);
    EXPECT_GT (none.ageOf (none.hits[3]), 100.0);
    EXPECT_FALSE (none.active);
}

TEST (IconTrackers, OnsetRingWrapsAndStaleInputGoesQuiet)
{
    Levels l;
    OnsetTracker t;
    t.levelPair = &l.pair;
    for (int i = 0; i < 17; ++i)
    {
        // Rises lie 0.6 s apart, so the gap rule drops none of them.
        l.set (-20.0f, 0.0f);
        ASSERT_TRUE (t.update (0.1f)) << i;
        l.set (-90.0f, 0.0f);
        t.update (0.5f);
    }
    EXPECT_EQ (t.nextHit, 1);
    EXPECT_NEAR (t.hits[0].time, t.lastHitTime, 1e-9) << "the 17th onset overwrote the first";

    l.set (-10.0f, 0.0f);
    t.update (frame);
    EXPECT_TRUE (t.active);
    for (int i = 0; i < 15; ++i)
        t.update (frame);
    EXPECT_FALSE (t.active) << "15 unchanged readings are a slot that stopped publishing";
    EXPECT_EQ (t.presence, 0.0f);
}

TEST (IconTrackers, ClocksKeepTheirStepAfterDaysOpen)
{
    OnsetTracker t;
    // Three days are 259200 s, where neighbouring floats lie 1/64 s apart and a step of 1/60 s
    // would be rounded. The clock has to be a double.
    t.clock = 3.0 * 86400.0;
    const double before = t.clock;
    t.update (frame);
    EXPECT_NEAR (t.clock - before, (double) frame, 1e-9);

    BeatClock b;
    b.beats = 3.0 * 86400.0 * 4.0;
    const double beatsBefore = b.beats;
    b.update (frame, true);
    EXPECT_NEAR (b.beats - beatsBefore, frame * 2.0, 1e-7);
}

TEST (IconTrackers, BeatClockFollowsTheHostAndClampsItsTempo)
{
    TempoProvider tempo;
    BeatClock b;
    b.tempo = &tempo;

    tempo.playing = true;
    tempo.ppqValid = true;
    tempo.ppq = 17.5;
    for (float dt : { 0.0f, 0.1f, 0.016f })
    {
        b.update (dt, true);
        EXPECT_EQ (b.beats, 17.5);
    }

    struct Case
    {
        double bpm;
        double beatsPerSecond;
    };
    tempo.playing = false;
    // Tempo is held to 20..999 BPM, so half a second at 10 BPM adds 0.5 * 20 / 60, about 0.167
    // beats. The position is still marked valid here, so a stopped transport alone ends the
    // following.
    for (auto c : { Case { 10.0, 20.0 / 60.0 }, Case { 120.0, 2.0 }, Case { 2000.0, 999.0 / 60.0 } })
    {
        tempo.bpm = c.bpm;
        b.beats = 0.0;
        b.update (0.5f, true);
        EXPECT_NEAR (b.beats, 0.5 * c.beatsPerSecond, 1e-9) << c.bpm;
        b.update (0.5f, false);
        EXPECT_NEAR (b.beats, 0.5 * c.beatsPerSecond, 1e-9) << "not free-running: the clock stays";
    }

    BeatClock unbound;
    unbound.update (1.0f, true);
    EXPECT_DOUBLE_EQ (unbound.beats, 2.0) << "no transport runs at 120 BPM";
}
