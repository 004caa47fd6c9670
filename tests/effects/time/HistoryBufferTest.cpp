#include "effects/time/HistoryBuffer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;

namespace
{
// The cubic as the record's reads define it, to check the interpolated reads against.
float cubic (float p0, float p1, float p2, float p3, float t)
{
    return ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 + (0.5f * (p3 - p0) + 1.5f * (p1 - p2)) * t) * t + 0.5f * (p2 - p0)) * t
           + p1;
}

HistoryBuffer filled (int capacity, std::initializer_list<float> values)
{
    HistoryBuffer h;
    h.resize (capacity);
    for (float v : values)
        h.push (v, -v);
    return h;
}
} // namespace

TEST (HistoryBuffer, ReadsBeforeAnyPushAreSilent)
{
    HistoryBuffer unsized;
    EXPECT_EQ (unsized.read (0, 0.0), 0.0f);
    EXPECT_EQ (unsized.sampleAt (1, 3), 0.0f);

    auto h = filled (16, {});
    for (double x : { -3.5, 0.0, 0.25, 7.0, 100.0 })
        for (int ch : { 0, 1 })
            EXPECT_EQ (h.read (ch, x), 0.0f) << x;
}

TEST (HistoryBuffer, ReadsClampEachPointIntoTheRetainedWindow)
{
    auto h = filled (16, { 1.0f, 2.0f, 4.0f, 8.0f, 16.0f });
    EXPECT_EQ (h.getWritten(), 5);

    // The newest sample unchanged; beyond it the missing points repeat it.
    EXPECT_EQ (h.read (0, 4.0), 16.0f);
    EXPECT_EQ (h.read (1, 4.0), -16.0f);
    EXPECT_NEAR (h.read (0, 4.5), cubic (8.0f, 16.0f, 16.0f, 16.0f, 0.5f), 1.0e-5f);
    EXPECT_EQ (h.read (0, 9.0), 16.0f);
    // Position -1 reads 0, so a read at 0.5 sees 0 before the first sample.
    EXPECT_EQ (h.read (0, 0.0), 1.0f);
    EXPECT_NEAR (h.read (0, 0.5), cubic (0.0f, 1.0f, 2.0f, 4.0f, 0.5f), 1.0e-6f);
    EXPECT_NEAR (h.read (0, 1.25), cubic (1.0f, 2.0f, 4.0f, 8.0f, 0.25f), 1.0e-5f);
    EXPECT_EQ (h.sampleAt (0, -1), 0.0f);

    // Both channels at once give the single reads.
    float l = 0.0f, r = 0.0f;
    h.read (2.75, l, r);
    EXPECT_EQ (l, h.read (0, 2.75));
    EXPECT_EQ (r, h.read (1, 2.75));
}

TEST (HistoryBuffer, AWrappedRecordKeepsOneFewerPositionThanItsCapacity)
{
    auto h = filled (2, { 10.0f, 20.0f, 30.0f, 40.0f });   // resized to the least capacity, 4
    EXPECT_EQ (h.getCapacity(), 4);

    // Position 0's slot still holds 10 but is the next one overwritten: the window starts at 1.
    EXPECT_EQ (h.sampleAt (0, 0), 20.0f);
    EXPECT_EQ (h.sampleAt (0, 1), 20.0f);
    EXPECT_EQ (h.sampleAt (0, 3), 40.0f);
    // Older than the window: each point repeats the oldest retained sample.
    EXPECT_NEAR (h.read (0, 1.5), cubic (20.0f, 20.0f, 30.0f, 40.0f, 0.5f), 1.0e-5f);
    EXPECT_NEAR (h.read (0, 0.5), cubic (0.0f, 20.0f, 20.0f, 30.0f, 0.5f), 1.0e-5f);   // position -1 still reads 0

    for (float v : { 50.0f, 60.0f, 70.0f })
        h.push (v, -v);
    EXPECT_EQ (h.sampleAt (0, 3), 50.0f);   // 40 was overwritten; the window is 4..6
    EXPECT_EQ (h.sampleAt (1, 6), -70.0f);
    float l = 0.0f, r = 0.0f;
    h.read (4.5, l, r);   // points 3..6 wrap around the end of the arrays
    EXPECT_NEAR (l, cubic (50.0f, 50.0f, 60.0f, 70.0f, 0.5f), 1.0e-5f);
    EXPECT_NEAR (r, -l, 1.0e-5f);

    // Four retained points that straddle the arrays' end.
    auto five = filled (5, { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f });
    five.read (4.5, l, r);
    EXPECT_NEAR (l, cubic (4.0f, 5.0f, 6.0f, 7.0f, 0.5f), 1.0e-5f);
    EXPECT_EQ (l, five.read (0, 4.5));
    EXPECT_EQ (r, five.read (1, 4.5));

    h.clear();
    EXPECT_EQ (h.getWritten(), 0);
    EXPECT_EQ (h.getCapacity(), 4);
    EXPECT_EQ (h.read (0, 0.0), 0.0f);
}

TEST (HistoryBuffer, GridIndexCountsABeatAHairShortOfABoundaryAsTheNextCell)
{
    EXPECT_EQ (gridIndex (1.0, 0.25), 4);
    EXPECT_EQ (gridIndex (1.0 - 1.0e-12, 0.25), 4);
    EXPECT_EQ (gridIndex (0.1 + 0.2 + 0.7 - 1.0e-15, 0.25), 4);
    EXPECT_EQ (gridIndex (0.99, 0.25), 3);
    EXPECT_EQ (gridIndex (-0.01, 0.25), -1);
    EXPECT_EQ (gridIndex (-0.25, 0.25), -1);
    EXPECT_EQ (gridIndex (13.0, 1.0 / 6.0), 78);
}

TEST (HistoryBuffer, TheOwnBeatClockCountsEveryBlockAlsoWhileTheHostPlays)
{
    TempoProvider tempo;
    tempo.bpm = 120.0;
    tempo.playing = true;
    tempo.ppqValid = true;
    tempo.ppq = 100.0;
    double own = 0.0;
    const double perSample = 120.0 / (60.0 * 48000.0);

    auto b = blockBeats (own, tempo, 48000.0, 512);
    EXPECT_EQ (b.startBeat, 100.0);
    EXPECT_DOUBLE_EQ (b.beatsPerSample, perSample);

    tempo.playing = false;   // the host stops: the own clock has counted the first block
    b = blockBeats (own, tempo, 48000.0, 512);
    EXPECT_DOUBLE_EQ (b.startBeat, 512 * perSample);

    tempo.playing = true;
    tempo.ppqValid = false;   // no valid position is no position
    tempo.bpm = 5.0;          // and a tempo below 20 counts as 20
    b = blockBeats (own, tempo, 48000.0, 100);
    EXPECT_DOUBLE_EQ (b.startBeat, 1024 * perSample);
    EXPECT_DOUBLE_EQ (b.beatsPerSample, 20.0 / (60.0 * 48000.0));
    EXPECT_DOUBLE_EQ (own, 1024 * perSample + 100 * b.beatsPerSample);
}

TEST (HistoryBuffer, CrossfadeGainsAreAComplementaryRaisedCosine)
{
    EXPECT_EQ (fadeInGain (0.0f), 0.0f);
    EXPECT_EQ (fadeInGain (1.0f), 1.0f);
    EXPECT_NEAR (fadeInGain (0.5f), 0.5f, 1.0e-7f);
    EXPECT_NEAR (fadeInGain (0.25f), 0.5f - 0.5f * std::cos (0.25f * 3.1415927f), 1.0e-7f);
    EXPECT_EQ (fadeInGain (-2.0f), 0.0f);
    EXPECT_EQ (fadeInGain (3.0f), 1.0f);
    for (float x : { 0.0f, 0.1f, 0.5f, 0.9f, 1.0f })
        EXPECT_EQ (fadeOutGain (x), 1.0f - fadeInGain (x));
}
