/*
 * Tests the echo effect in two ways. Static maps such as feedback gain, band gain, tone response
 * and rhythm taps are called with plain numbers, while whole renders go through a rig that sets
 * parameters, builds the effect and feeds it impulses or seeded noise. Impulse renders show where
 * echoes land, noise renders show whether the loop stays bounded, and pairs of renders are
 * compared for exact equality. Each rig owns the tempo its effect is built with, so the rig has to
 * be declared before the effect.
 */
#include "effects/echo/EchoChamberEffect.h"
#include "dsp/FeedbackTail.h"
#include "support/AllocationCounter.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using E = EchoChamberEffect;

namespace
{
// At this rate the 375 ms echo is 16537.5 samples long, so its peak falls between two samples and
// position checks need a tolerance.
constexpr double fs = 44100.0;

// A one-sample click at the start of each channel, so the index of a peak in the output is
// directly its delay in samples.
juce::AudioBuffer<float> impulse (int length, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, length);
    // The sized constructor leaves the samples uninitialised, so without this the silence after
    // the click would hold arbitrary values.
    b.clear();
    for (int ch = 0; ch < channels; ++ch)
        b.setSample (ch, 0, 1.0f);
    return b;
}

// One generator fills the left channel and then the right, so the channels carry different noise,
// while the same seed repeats the same buffer for comparisons between two instances.
juce::AudioBuffer<float> noise (int length, float amplitude, int seed)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, (random.nextFloat() * 2.0f - 1.0f) * amplitude);
    return b;
}

/** The largest magnitude of a channel within half a window of centre, and where it is. */
std::pair<float, int> peakNear (const juce::AudioBuffer<float>& b, int ch, double centre, int halfWindow)
{
    float best = 0.0f;
    int at = -1;
    // Indices outside the buffer are skipped. The strict comparison keeps the first of equal
    // peaks, and a window of pure zeros returns level 0 at index -1.
    for (int i = (int) centre - halfWindow; i <= (int) centre + halfWindow; ++i)
        if (i >= 0 && i < b.getNumSamples() && std::abs (b.getSample (ch, i)) > best)
            best = std::abs (b.getSample (ch, i)), at = i;
    return { best, at };
}

// The largest magnitude in the half-open range from..to, cut to the buffer; an empty range gives
// 0.
float peakBetween (const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    float best = 0.0f;
    for (int i = std::max (from, 0); i < std::min (to, b.getNumSamples()); ++i)
        best = std::max (best, std::abs (b.getSample (ch, i)));
    return best;
}

// Adds a tempo the tests can change after the effect is built:
// DelaySecondsFollowsSyncTempoAndClampedDivisions writes `tempo.bpm` and expects the next call to
// follow it.
struct Rig : test::EffectRig
{
    Rig() : test::EffectRig (pid::echochamber, 0, fs, 512) {}
    // Hides the base template of the same name, which is why the call has to be qualified.
    std::unique_ptr<E> make() { return test::EffectRig::make<E> (tempo); }
    TempoProvider tempo;
};
} // namespace

TEST (EchoChamber, FeedbackGainAndBandMapsAtTheirPoints)
{
    // Knob values outside 0..1 are held at the ends. The top gain of 1.252 is above unity, so at
    // full feedback the loop cannot die away by its gain alone.
    EXPECT_FLOAT_EQ (E::feedbackGain (0.0f), 0.05f);
    EXPECT_FLOAT_EQ (E::feedbackGain (1.0f), 1.252f);
    EXPECT_FLOAT_EQ (E::feedbackGain (-0.5f), 0.05f);
    EXPECT_FLOAT_EQ (E::feedbackGain (1.5f), 1.252f);
    EXPECT_NEAR (E::feedbackGain (0.07f), 0.156f, 1.0e-6f);
    EXPECT_NEAR (E::feedbackGain (0.35f), 0.553f, 1.0e-6f);

    struct Case
    {
        float knob, low, plain;
    };
    // The plain map is straight on each side of the centre: 80 dB per unit below it (0.35 gives
    // -0.15 * 80 = -12) and 36 dB per unit above. The band map meets it at 0 and from 0.45 up, but
    // drops faster between: 0.35 gives -24 and 0.3 is already at -40.
    for (const auto& c : { Case { 0.0f, -40.0f, -40.0f }, Case { 0.3f, -40.0f, -16.0f }, Case { 0.35f, -24.0f, -12.0f },
                           Case { 0.45f, -4.0f, -4.0f }, Case { 0.5f, 0.0f, 0.0f }, Case { 1.0f, 18.0f, 18.0f } })
    {
        EXPECT_NEAR (E::bandGainDb (c.knob), c.low, 1.0e-4f) << c.knob;
        EXPECT_NEAR (E::plainGainDb (c.knob), c.plain, 1.0e-4f) << c.knob;
    }

    EXPECT_FLOAT_EQ (E::diffusionCoefficient (0.0f), 0.0f);
    // 0.3 / 0.3125 is 0.96, so a straight line through this point would end at 0.96; the value at
    // the top of the knob is 0.9 instead.
    EXPECT_NEAR (E::diffusionCoefficient (0.3125f), 0.3f, 1.0e-6f);
    EXPECT_FLOAT_EQ (E::diffusionCoefficient (1.0f), 0.9f);

    // The result is signed: 0.56 lies just above the centre and gives 15 ms late at 120 BPM, while
    // the two knob ends at 10 BPM mirror each other at a quarter of a second.
    EXPECT_NEAR (E::feelSeconds (0.56, 120.0), 0.015, 1.0e-12);
    EXPECT_DOUBLE_EQ (E::feelSeconds (1.0, 10.0), 0.25);
    EXPECT_DOUBLE_EQ (E::feelSeconds (0.0, 10.0), -0.25);
}

TEST (EchoChamber, ToneResponseIsFlatWithTheGainsCentredAndFollowsTheShelves)
{
    // lowFreq, lowGain, lowDecay, midFreq, midRes, midGain, midDecay, highFreq, highGain, highDecay
    const float centred[10] = { 0.36f, 0.5f, 0.5f, 0.16f, 0.5f, 0.5f, 0.5f, 0.44f, 0.5f, 0.5f };
    // The result must be exactly 0 dB, also at 0 Hz and at 30 kHz, which lies above the 24 kHz
    // Nyquist limit of this sample rate.
    for (int set : { 0, 1 })
        for (double hz : { 0.0, 20.0, 1000.0, 15000.0, 30000.0 })
            EXPECT_DOUBLE_EQ (E::toneResponseDb (centred, set, hz, 48000.0), 0.0) << set << " " << hz;

    float knobs[10];
    std::copy (std::begin (centred), std::end (centred), knobs);
    knobs[1] = 1.0f;   // +18 dB low shelf on the gain set only
    knobs[9] = 0.0f;   // -40 dB high shelf on the decay set only
    // Each set is read at both ends of the spectrum, so a knob that leaked into the other set
    // would show. The probes sit at 1 Hz and just below Nyquist because a shelf only approaches
    // its full gain far from its corner.
    EXPECT_NEAR (E::toneResponseDb (knobs, 0, 1.0, 48000.0), 18.0, 0.5);
    EXPECT_NEAR (E::toneResponseDb (knobs, 0, 15000.0, 48000.0), 0.0, 0.1);
    EXPECT_NEAR (E::toneResponseDb (knobs, 1, 1.0, 48000.0), 0.0, 0.01);
    EXPECT_NEAR (E::toneResponseDb (knobs, 1, 0.49 * 48000.0, 48000.0), -40.0, 1.0);
}

TEST (EchoChamber, RhythmTapsFollowLengthEchoAndRepeats)
{
    RhythmSettings s;
    s.sync = true;
    s.lengthBeatsIndex = 0;   // one beat: 0.5 s at 120 BPM
    s.repeats = 16;
    // 0.5 s holds four echoes of 0.125 s, at 0.125, 0.25, 0.375 and 0.5 s, so a tap exactly on the
    // loop length still counts. The limit of 16 repeats is not reached.
    auto taps = E::computeRhythm (s, 120.0, 0.125f, 0.0f);
    ASSERT_EQ (taps.count, 4);
    EXPECT_FLOAT_EQ (taps.loopLength, 0.5f);
    EXPECT_FALSE (taps.panned);
    for (int j = 0; j < 4; ++j)
    {
        EXPECT_NEAR (taps.leftDelay[j], 0.125f * (float) (j + 1), 1.0e-6f);
        EXPECT_EQ (taps.leftDelay[j], taps.rightDelay[j]);
        EXPECT_EQ (taps.leftGain[j], taps.rightGain[j]);
    }
    // Entries past `count` stay zero.
    EXPECT_EQ (taps.leftDelay[4], 0.0f);

    // The repeats setting allows one tap fewer than its value: 3 leaves two of the four taps that
    // would fit.
    s.repeats = 3;
    EXPECT_EQ (E::computeRhythm (s, 120.0, 0.125f, 0.0f).count, 2);

    // An echo of 0 counts as 0.5 ms; a length shorter than the echo gives no taps but keeps its loop length.
    s.sync = false;
    s.lengthMs = 100.0f;
    s.repeats = 16;
    // 100 ms / 0.5 ms would give 200 taps, so here the repeats limit decides: 16 - 1 = 15.
    EXPECT_EQ (E::computeRhythm (s, 120.0, 0.0f, 0.0f).count, 15);
    taps = E::computeRhythm (s, 120.0, 0.2f, 0.0f);
    EXPECT_EQ (taps.count, 0);
    EXPECT_FLOAT_EQ (taps.loopLength, 0.1f);
    // The loop length is capped at 5 s.
    s.lengthMs = 9000.0f;
    EXPECT_FLOAT_EQ (E::computeRhythm (s, 120.0, 0.2f, 0.0f).loopLength, 5.0f);
}

TEST (EchoChamber, RhythmWarpOffsetPrimeAndLevels)
{
    // One settings object runs through the whole test, so warp, prime and accent are put back
    // before the next check; a value left over would shift the later expectations.
    RhythmSettings s;
    s.lengthMs = 1000.0f;
    s.repeats = 16;
    constexpr float echo = 0.25f;   // four taps

    s.warp = 1.0f;   // bunched toward the start, the last tap in place
    auto taps = E::computeRhythm (s, 120.0, echo, 0.0f);
    ASSERT_EQ (taps.count, 4);
    // Tap times in units of the echo time; without warp they would be 1, 2, 3 and 4.
    const float early[] = { 0.29f, 0.86f, 1.94f, 4.0f };
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (taps.leftDelay[j] / echo, early[j], 0.006f) << j;

    s.warp = 0.0f;   // bunched toward the end
    taps = E::computeRhythm (s, 120.0, echo, 0.0f);
    EXPECT_NEAR (taps.leftDelay[3], 4.0f * echo, 1.0e-5f);
    // Late bunching means shrinking gaps, and since the last tap keeps its place the first one has
    // to come later than one echo.
    EXPECT_GT (taps.leftDelay[1] - taps.leftDelay[0], taps.leftDelay[3] - taps.leftDelay[2]);
    EXPECT_GT (taps.leftDelay[0], echo);

    s.warp = 0.5f;   // the left/right offset is shared one quarter to three quarters
    // 8 ms of offset splits into 2 ms added on the left and 6 ms on the right, so the sides end up
    // 4 ms apart.
    taps = E::computeRhythm (s, 120.0, echo, 0.008f);
    EXPECT_NEAR (taps.leftDelay[0], echo + 0.002f, 1.0e-6f);
    EXPECT_NEAR (taps.rightDelay[0], echo + 0.006f, 1.0e-6f);

    s.prime = true;   // the built-in shift, never below half a millisecond
    taps = E::computeRhythm (s, 120.0, echo, 0.0f);
    EXPECT_NEAR (taps.leftDelay[0], echo - 0.00975f, 1.0e-6f);
    // Shifting by a whole second takes even the last tap, at 1 s, down to zero, so all four land
    // on the 0.5 ms floor. The left quarter of the 4 ms offset is added after the floor, giving
    // 0.5 + 1 = 1.5 ms.
    s.primeShiftSeconds = 1.0f;
    taps = E::computeRhythm (s, 120.0, echo, 0.004f);
    for (int j = 0; j < taps.count; ++j)
        EXPECT_NEAR (taps.leftDelay[j], 0.0005f + 0.001f, 1.0e-6f);
    s.prime = false;

    // Decay at amount 0: every tap at 10 log10 (1 / Nsum) dB with Nsum = round(min(ratio, repeats)) = 4.
    s.shapeAmount = 0.0f;
    // The level is -6.02 dB, a gain of 0.5 for each of the four taps, so their squares add up to
    // 1: more taps do not raise the summed power.
    taps = E::computeRhythm (s, 120.0, echo, 0.0f);
    for (int j = 0; j < 4; ++j)
        EXPECT_NEAR (20.0f * std::log10 (taps.leftGain[j]), 10.0f * std::log10 (0.25f), 1.0e-3f);

    // Accent 1 at 120 BPM with 0.25 s taps: on-beat taps (every other) +4 dB, off-beat ones -36 dB.
    s.accent = 1.0f;
    // A beat lasts 0.5 s here, so the taps at 0.25 and 0.75 s fall between beats and those at 0.5
    // and 1 s fall on them. Index 0 is therefore an off-beat tap.
    taps = E::computeRhythm (s, 120.0, echo, 0.0f);
    const float base = 10.0f * std::log10 (0.25f);
    EXPECT_NEAR (20.0f * std::log10 (taps.leftGain[0]), base - 36.0f, 1.0e-3f);
    EXPECT_NEAR (20.0f * std::log10 (taps.leftGain[1]), base + 4.0f, 1.0e-3f);
    s.accent = 0.5f;

    // Alt 1 alternates sides, starting on the right; Center keeps both sides equal and unpanned.
    s.panShape = 6;
    taps = E::computeRhythm (s, 120.0, echo, 0.0f);
    EXPECT_TRUE (taps.panned);
    EXPECT_EQ (taps.leftGain[0], 0.0f);
    EXPECT_GT (taps.rightGain[0], 0.0f);
    EXPECT_GT (taps.leftGain[1], 0.0f);
    EXPECT_EQ (taps.rightGain[1], 0.0f);
}

TEST (EchoChamber, DelaySecondsFollowsSyncTempoAndClampedDivisions)
{
    Rig rig;
    auto fx = rig.make();
    // With sync off the milliseconds count and the division is ignored; with sync on it is the
    // other way round.
    EXPECT_NEAR (fx->delaySeconds (375.0f, 6.0f), 0.375, 1.0e-9);
    rig.set ("sync", 1.0f);
    rig.tempo.bpm = 120.0;
    EXPECT_NEAR (fx->delaySeconds (375.0f, 6.0f), 0.375, 1.0e-7);     // 1/8D
    // Division indices below the table are held at its first row.
    EXPECT_NEAR (fx->delaySeconds (0.0f, -3.0f), 0.0625, 1.0e-7);     // 1/32
    EXPECT_NEAR (fx->delaySeconds (0.0f, 25.0f), 0.09375, 1.0e-7);    // 1/32D
    EXPECT_NEAR (fx->delaySeconds (0.0f, 14.0f), 1.0 / 48.0, 1.0e-7); // 1/64T, not a longer standard row
    rig.tempo.bpm = 10.0;                                            // counts as 20
    // At 20 BPM a beat lasts 3 s, which is the quarter note asked for here; at 10 BPM it would
    // have been 6 s.
    EXPECT_NEAR (fx->delaySeconds (0.0f, 8.0f), 3.0, 1.0e-6);
    rig.tempo.bpm = 30.0;
    EXPECT_DOUBLE_EQ (fx->delaySeconds (0.0f, 13.0f), 5.0);          // 1/1 is 8 s
}

TEST (EchoChamber, AnImpulseEchoesAtTheEchoTimeEachQuieterThanTheLast)
{
    Rig rig;
    auto fx = rig.make();
    const auto out = rig.render (*fx, impulse ((int) (2.1 * fs)));
    const double spacing = 0.375 * fs;   // 16537.5 samples

    // The click itself must not reach the output: the effect returns only echoes, and the samples
    // before the first one are exactly zero. The 8 samples of margin leave room for the spread of
    // the interpolated echo.
    EXPECT_EQ (peakBetween (out, 0, 0, (int) spacing - 8), 0.0f);
    EXPECT_EQ (peakBetween (out, 1, 0, (int) spacing - 8), 0.0f);
    // Above any level expected here, so the first echo passes the falling-level check.
    float previous = 2.0f;
    for (int n = 1; n <= 5; ++n)
    {
        const auto [level, at] = peakNear (out, 0, n * spacing, 40);
        EXPECT_NEAR (at, n * spacing, 3.0) << n;
        EXPECT_LT (level, previous) << n;
        EXPECT_GT (level, 0.001f) << n;
        previous = level;
        EXPECT_EQ (peakNear (out, 1, n * spacing, 40).first, level) << n;
    }
}

TEST (EchoChamber, PingPongAlternatesChannels)
{
    Rig rig;
    rig.set ("mode", (float) E::pingPong);
    auto fx = rig.make();
    const auto out = rig.render (*fx, impulse ((int) (1.4 * fs)));
    // Left at d1, right at d1 + d2, left at 2 d1 + d2, right at 2 d1 + 2 d2.
    const struct
    {
        double seconds;
        int channel;
    } echoes[] = { { 0.375, 0 }, { 0.625, 1 }, { 1.0, 0 }, { 1.25, 1 } };
    for (const auto& e : echoes)
    {
        const auto [level, at] = peakNear (out, e.channel, e.seconds * fs, 40);
        EXPECT_GT (level, 0.01f) << e.seconds;
        EXPECT_NEAR (at, e.seconds * fs, 3.0) << e.seconds;
        // The click enters on both channels, yet the side that is not due must be practically
        // silent; this separates ping-pong from two parallel delays.
        EXPECT_LT (peakNear (out, 1 - e.channel, e.seconds * fs, 40).first, 1.0e-6f) << e.seconds;
    }
}

TEST (EchoChamber, EveryModeStaysBoundedAtFullFeedbackAndDriveThenFallsSilentAfterReset)
{
    for (int mode = 0; mode < 4; ++mode)
    {
        Rig rig;
        // Full feedback puts the loop gain above 1, so the level is held by the saturation in the
        // loop, not by decay.
        rig.set ("mode", (float) mode);
        rig.set ("feedback", 1.0f);
        rig.set ("saturation", 1.0f);
        rig.set ("fbMix", 0.5f);
        auto fx = rig.make();
        const auto out = rig.render (*fx, noise ((int) (20.0 * fs), 1.0f, 7 + mode));
        EXPECT_EQ (test::countNonFinite (out), 0) << mode;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_LE (test::peak (out, ch), 1.6f) << mode;
            EXPECT_GT (test::rms (out, ch, (int) (19.0 * fs)), 0.05f) << mode;
        }
        // A loop at or above unity gain has no finite decay time, so a very long tail is reported,
        // plus the usual 0.1 s.
        EXPECT_DOUBLE_EQ (fx->getTailSeconds(), 1.0e6 + 0.1) << mode;

        fx->reset();
        // These 2048 samples are shorter than the echo times, but that is enough: a delay line
        // that was not cleared would play its old content from the first sample.
        juce::AudioBuffer<float> silence (2, 4 * 512);
        silence.clear();
        const auto after = rig.render (*fx, silence);
        EXPECT_EQ (test::peak (after, 0), 0.0f) << mode;
        EXPECT_EQ (test::peak (after, 1), 0.0f) << mode;
    }
}

TEST (EchoChamber, TailFollowsTheLongestTimeAndTheLoopGain)
{
    Rig rig;
    auto fx = rig.make();
    const double g = E::feedbackGain (0.35f);
    EXPECT_NEAR (fx->getTailSeconds(), feedbackTailSeconds (0.25 + 0.375, g) + 0.1, 1.0e-4);
    // At a gain of 0.553, falling by 60 dB takes 11.66 passes; with one pass more, 12.66 * 0.625 s
    // + 0.1 s gives 8.01 s.
    EXPECT_NEAR (fx->getTailSeconds(), 8.01, 0.01);
    rig.set ("offset", 20.0f);
    // The second time now exceeds the first, 0.9 s against 0.375 s, and takes its place in the
    // sum; the 20 ms offset is added in full.
    rig.set ("time2", 900.0f);
    EXPECT_NEAR (fx->getTailSeconds(), feedbackTailSeconds (0.02 + 0.25 + 0.9, g) + 0.1, 1.0e-4);
    // In rhythm mode the pattern length is what repeats, so it replaces the echo times.
    rig.set ("mode", (float) E::rhythm);
    rig.set ("rhythmLength", 2000.0f);
    EXPECT_NEAR (fx->getTailSeconds(), feedbackTailSeconds (0.02 + 0.25 + 2.0, g) + 0.1, 1.0e-4);
    // Sync switches the length from milliseconds to beats: the tail now counts 4 s although
    // rhythmLength is still 2000 ms.
    rig.set ("sync", 1.0f);
    EXPECT_NEAR (fx->getTailSeconds(), feedbackTailSeconds (0.02 + 0.25 + 4.0, g) + 0.1, 1.0e-4);
}

TEST (EchoChamber, ResetRepeatsAFreshInstanceWithoutAllocating)
{
    Rig rig;
    // Wobble and diffusion keep state of their own besides the echo lines, so they are switched on
    // to make a partial reset audible.
    rig.set ("wobDepth", 0.6f);
    rig.set ("wobFB", 1.0f);
    rig.set ("wobOut", 1.0f);
    rig.set ("diffAmount", 0.5f);
    rig.set ("diffSize", 0.5f);
    rig.set ("satType", 13.0f);
    auto used = rig.make();
    rig.render (*used, noise (20000, 0.5f, 1));
    used->reset();
    auto fresh = rig.make();
    const auto input = noise (30000, 0.5f, 2);
    const auto a = rig.render (*used, input);
    const auto b = rig.render (*fresh, input);
    // Exact equality needs reset() to restore the whole state, wobble phases included; a leftover
    // phase would move the delays and change the samples.
    EXPECT_EQ (test::maxAbsDifference (a, b), 0.0f);

    // The mode changes on an instance that is already running, so whatever a mode needs must have
    // been allocated before process() is called.
    for (int mode = 0; mode < 4; ++mode)
    {
        rig.set ("mode", (float) mode);
        rig.set ("panShape", 2.0f);
        juce::AudioBuffer<float> block = noise (512, 0.5f, 3);
        // Starts counting after the noise buffer exists, so that only allocations made by
        // process() are seen.
        test::ScopedAllocationCounter counter;
        fresh->process (block);
        EXPECT_EQ (counter.count(), 0u) << mode;
    }
}

TEST (EchoChamber, AMonoBufferFeedsBothInputsAndGetsTheLeftOutput)
{
    Rig rig;
    // In dual mode left and right repeat at different times, 0.375 s and 0.25 s, so returning the
    // right output or a mix of both would not match the stereo render's left channel.
    rig.set ("mode", (float) E::dual);
    auto mono = rig.make();
    auto stereo = rig.make();
    const auto monoOut = rig.render (*mono, impulse (20000, 1));
    const auto stereoOut = rig.render (*stereo, impulse (20000, 2));
    EXPECT_GT (test::peak (monoOut, 0), 0.01f);
    EXPECT_EQ (test::maxAbsDifference (monoOut, stereoOut), 0.0f);
}

TEST (EchoChamber, EchoPositionsPerModeAndSetting)
{
    struct Echo
    {
        double seconds;
        int channel;
        // False turns the entry into a check that nothing sounds at that place.
        bool present;
    };
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Echo> echoes;
    };
    const Case cases[] = {
        // Each channel repeats at its own time.
        { "dual", { { "mode", 1.0f } }, { { 0.25, 1, true }, { 0.5, 1, true }, { 0.375, 0, true }, { 0.75, 0, true }, { 0.25, 0, false } } },
        // The wobble output line adds 2 samples that the echo reads give back.
        { "wobble output", { { "wobOut", 1.0f } }, { { 0.375, 0, true }, { 0.75, 0, true } } },
        // Feedback 0 still repeats at the 0.05 floor in single mode; dual mode fades it to nothing.
        { "single floor", { { "feedback", 0.0f }, { "time", 300.0f } }, { { 0.3, 0, true }, { 0.6, 0, true } } },
        { "dual fade", { { "mode", 1.0f }, { "feedback", 0.0f }, { "time", 300.0f } }, { { 0.3, 0, true }, { 0.6, 0, false } } },
        // Rhythm: two taps (0.375 s, 0.75 s) within the 1 s length, then the pattern again one length later.
        { "rhythm", { { "mode", 3.0f } }, { { 0.375, 0, true }, { 0.75, 1, true }, { 1.375, 0, true }, { 0.5, 0, false }, { 1.0, 0, false } } },
        // A 20 ms offset in single mode: left odd echoes 10 ms early, right ones 10 ms late.
        { "offset", { { "offset", 20.0f } }, { { 0.365, 0, true }, { 0.385, 1, true }, { 0.385, 0, false }, { 0.365, 1, false } } },
    };
    for (const auto& c : cases)
    {
        Rig rig;
        for (const auto& [name, value] : c.settings)
            rig.set (name, value);
        auto fx = rig.make();
        const auto out = rig.render (*fx, impulse ((int) (1.5 * fs)));
        for (const auto& e : c.echoes)
        {
            // The window of 30 samples is about 0.7 ms, far narrower than the 20 ms between the
            // left and right echoes of the offset case, so neighbouring echoes cannot be mistaken
            // for each other.
            const auto [level, at] = peakNear (out, e.channel, e.seconds * fs, 30);
            if (e.present)
            {
                EXPECT_GT (level, 1.0e-2f) << c.name << " " << e.seconds;
                EXPECT_NEAR (at, e.seconds * fs, 3.0) << c.name << " " << e.seconds;
            }
            else   // at most the faint tail of the tone shelves behind an earlier echo
                EXPECT_LT (level, 2.0e-3f) << c.name << " " << e.seconds;
        }
    }
}

TEST (EchoChamber, WidthZeroInSingleModeSendsTheLeftEchoesToBothSides)
{
    Rig rig;
    // The offset gives the two sides different echo times, so equal outputs can only come from
    // sharing one side's echoes.
    rig.set ("offset", 20.0f);
    rig.set ("width", 0.0f);
    auto fx = rig.make();
    auto input = impulse ((int) (0.8 * fs));
    input.setSample (1, 0, 0.0f);   // only the left input, which the right echoes would not carry
    const auto out = rig.render (*fx, input);
    // Two silent channels would also be equal; this rules that out.
    EXPECT_GT (test::peak (out, 0), 0.01f);
    for (int i = 0; i < out.getNumSamples(); ++i)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i)) << i;
}

TEST (EchoChamber, EveryControlAtEitherEndStaysFinite)
{
    for (bool top : { false, true })
        for (int mode = 0; mode < 4; ++mode)
        {
            Rig rig;
            // The sweep also overwrites the mode parameter, so the mode under test has to be set
            // after it and before the effect is made.
            for (auto* p : rig.processor.effectParameterHost.getParameters())
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
                    if (ranged->getParameterID().startsWith (rig.prefix))
                        ranged->setValueNotifyingHost (top ? 1.0f : 0.0f);
            rig.set ("mode", (float) mode);
            auto fx = rig.make();
            const auto out = rig.render (*fx, noise ((int) fs, 1.0f, 5));
            EXPECT_EQ (test::countNonFinite (out), 0) << top << " " << mode;
            // Twice the limit of the full-feedback test, since here the remaining controls stand
            // at their ends as well.
            EXPECT_LE (std::max (test::peak (out, 0), test::peak (out, 1)), 3.2f) << top << " " << mode;
        }
}

TEST (EchoChamber, SteadySettingsGiveTheSameOutputWhateverTheBlockSizes)
{
    // Block passes split the work at block, chunk, segment and line-wrap boundaries; none of that may show. At
    // 8 kHz the 6.8 s lines wrap within the render, so reads and writes cross the ends of the lines too.
    struct Case
    {
        const char* name;
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        { "single fractional", { { "time", 333.33f }, { "offset", 3.3f } } },
        { "dual cross-fed", { { "mode", 1.0f }, { "time2", 201.7f }, { "fbMix", 0.6f }, { "feedback", 0.8f } } },
        { "ping-pong wobble", { { "mode", 2.0f }, { "wobDepth", 0.7f }, { "wobFB", 1.0f }, { "wobOut", 1.0f }, { "wobShape", 2.0f } } },
        { "rhythm panned", { { "mode", 3.0f }, { "panShape", 2.0f }, { "highCut", 0.6f }, { "wobDepth", 0.5f }, { "wobFB", 1.0f } } },
        { "short diffusers", { { "diffSize", 0.005f }, { "satType", 0.0f }, { "decaySat", 0.8f } } },
        { "long diffusers in the loop", { { "mode", 1.0f }, { "fbMix", 0.5f }, { "diffSize", 0.5f }, { "diffAmount", 0.4f },
                                          { "diffLoop", 1.0f }, { "satType", 5.0f } } },
        { "one-sample diffusers", { { "diffAmount", 0.6f }, { "time", 2.0f }, { "feedback", 0.7f } } },
        { "settled delay, no diffusion", { { "diffSize", 0.5f }, { "time", 50.0f } } },
    };
    for (const auto& c : cases)
    {
        test::EffectRig rig (pid::echochamber, 0, 8000.0, 512);
        TempoProvider tempo;
        // Settings are in place before either instance is made, so no parameter changes during a
        // render. The assertion catches a misspelled parameter name, which would otherwise leave a
        // case running on defaults.
        for (const auto& [name, value] : c.settings)
            ASSERT_TRUE (rig.set (name, value)) << name;
        const auto input = noise (60000, 0.5f, 9);
        auto whole = rig.make<E> (tempo);
        const auto reference = rig.render (*whole, input);

        auto cut = rig.make<E> (tempo);
        juce::AudioBuffer<float> output (input);
        // One cycle adds up to 1154 samples, which is no multiple of a power of two above 2, so
        // block starts keep moving against internal chunk boundaries. The sizes stay below the 512
        // the rig is built with.
        const int sizes[] = { 1, 3, 256, 17, 300, 64, 511, 2 };
        for (int start = 0, n = 0; start < output.getNumSamples(); ++n)
        {
            const int length = std::min (sizes[n % 8], output.getNumSamples() - start);
            // The view refers to the samples of `output` without copying, so process() replaces
            // the input in place and the finished render collects there.
            juce::AudioBuffer<float> view (output.getArrayOfWritePointers(), 2, start, length);
            cut->process (view);
            start += length;
        }
        // Guards the comparison below, which two silent renders would pass too.
        EXPECT_GT (test::rms (reference, 0, 8000), 1.0e-3) << c.name;
        EXPECT_EQ (test::maxAbsDifference (reference, output), 0.0f) << c.name;
    }
}
