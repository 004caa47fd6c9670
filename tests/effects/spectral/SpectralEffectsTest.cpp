/*
 * Tests the spectral effects on two levels. A FrameProbe feeds one spectrum per call and returns
 * the processed one, so that bins, frame counts and envelopes can be checked exactly;
 * EffectRig::render sends audio through the whole effect, where the output lags the input by 2048
 * samples. In both cases the rig comes first, its parameters are set, and then the probe or effect
 * is made from it. Parameters changed later act on the running effect. State carries over from
 * frame to frame, so the order and number of feed calls are part of what is tested.
 */
#include "dsp/DspMath.h"
#include "effects/spectral/SpectralBandpass.h"
#include "effects/spectral/SpectralCascade.h"
#include "effects/spectral/SpectralCompress.h"
#include "effects/spectral/SpectralCorrupt.h"
#include "effects/spectral/SpectralLofi.h"
#include "effects/spectral/SpectralReverb.h"
#include "effects/spectral/SpectralScatter.h"
#include "effects/spectral/SpectralSmear.h"
#include "effects/spectral/SpectralSpread.h"
#include "effects/spectral/SpectralStretch.h"
#include "SpectralProbe.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using Spectrum = std::vector<std::complex<float>>;

// Sizing the vector value-initialises its elements, so each bin starts as an exact 0 + 0i.
Spectrum silentSpectrum (int bins) { return Spectrum ((size_t) bins); }

// Builds a probe on the rig's engine and parameter prefix, so that values set through the rig
// reach it. The low latency choice is made before prepare because it changes the frame size and
// with it the number of bins.
template <typename E>
std::unique_ptr<FrameProbe<E>> probeFor (EffectRig& rig, bool lowLatency = false)
{
    auto p = std::make_unique<FrameProbe<E>> (rig.engine(), rig.prefix);
    p->setLowLatency (lowLatency);
    p->prepare (rig.sampleRate(), rig.blockSize());
    return p;
}

void applySettings (EffectRig& rig, const std::vector<std::pair<const char*, float>>& settings)
{
    // A failed ASSERT_TRUE leaves only this function, not the test that called it. The test then
    // runs on with the remaining settings at their defaults, so the name reported here explains
    // failures that follow.
    for (const auto& [name, value] : settings)
        ASSERT_TRUE (rig.set (name, value)) << name;
}
} // namespace

//==============================================================================
TEST (SpectralBandpass, KeepsExactlyTheBinsInsideItsInclusiveEdges)
{
    struct Case
    {
        const char* name;
        double rate;
        bool lowLatency;
        float centre, width;
        int firstKept, lastKept;
    };
    // An edge lies half the width from the centre, and a bin on an edge is kept. With 2048 points
    // at 44.1 kHz bins are 21.53 Hz apart: 500 Hz is bin 23.2 and 2000 Hz bin 92.9, so 24 to 92
    // stay. At low latency the spacing is 86.13 Hz, and only bin 12, at 1033.6 Hz, falls between
    // 965.9 and 1035.3 Hz. In the last row the upper edge is far above Nyquist, and the band ends
    // at the top bin.
    const Case cases[] = {
        { "defaults at 44.1 kHz", 44100.0, false, 1000.0f, 2.0f, 24, 92 },
        { "a tenth of an octave", 44100.0, false, 1000.0f, 0.1f, 45, 48 },
        { "a tenth of an octave, low latency", 44100.0, true, 1000.0f, 0.1f, 12, 12 },
        { "20 kHz and ten octaves", 44100.0, false, 20000.0f, 10.0f, 30, 1024 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectRig rig (pid::bandpass, 0, c.rate, 512);
        applySettings (rig, { { "center", c.centre }, { "width", c.width } });
        auto probe = probeFor<SpectralBandpass> (rig, c.lowLatency);
        const auto out = probe->feed (Spectrum ((size_t) probe->bins(), { 1.0f, 1.0f }));
        for (int k = 0; k < probe->bins(); ++k)
            EXPECT_EQ (std::abs (out[(size_t) k]) > 0.0f, k >= c.firstKept && k <= c.lastKept) << "bin " << k;
    }

    const auto edges = SpectralBandpass::bandEdges (1000.0f, 2.0f);
    EXPECT_FLOAT_EQ (edges.low, 500.0f);
    EXPECT_FLOAT_EQ (edges.high, 2000.0f);
    // Negative input must not give a negative or inverted band: both edges come out at 1 Hz.
    const auto floor = SpectralBandpass::bandEdges (-5.0f, -1.0f);
    EXPECT_FLOAT_EQ (floor.low, 1.0f);
    EXPECT_FLOAT_EQ (floor.high, 1.0f);
}

TEST (SpectralBandpass, DefaultsPassOneKilohertzAtUnityAndRejectAnOctaveOutsideTheBand)
{
    EffectRig rig (pid::bandpass, 0, 48000.0, 512);
    auto effect = rig.create();
    struct Tone { double hz; double minDb, maxDb; };
    // The band is 500 Hz to 2 kHz; an octave beyond either edge only the window's far side lobes remain.
    const Tone tones[] = { { 1000.0, -0.05, 0.05 }, { 250.0, -400.0, -60.0 }, { 4000.0, -400.0, -60.0 } };
    // One effect serves the three tones, so it is reset before each of them; otherwise the end of
    // one tone would still be in the frames of the next. The lower limit of -400 dB leaves the
    // rejected tones practically unbounded downwards.
    for (const auto& t : tones)
    {
        effect->reset();
        const auto out = rig.render (*effect, sine (1, 36000, t.hz, 48000.0, 0.5f));
        const double db = toDb (amplitudeAt (out, 0, t.hz, 48000.0, 8192) / 0.5);
        EXPECT_GE (db, t.minDb) << t.hz << " Hz";
        EXPECT_LE (db, t.maxDb) << t.hz << " Hz";
    }
}

//==============================================================================
TEST (SpectralCompress, ASteadyBinTenDecibelsBelowFullScaleSettlesFifteenDecibelsLower)
{
    EffectRig rig (pid::spcomp, 0, 44100.0, 512);   // threshold -30 dB, ratio 4 by default
    auto probe = probeFor<SpectralCompress> (rig);
    const int bin = 100;
    auto spectrum = silentSpectrum (probe->bins());
    // rawMagnitudeFor turns a level in dB re full scale into the raw magnitude of a bin. The quiet
    // neighbour shows that bins are compressed independently: the loud bin beside it must not pull
    // it down.
    spectrum[bin] = { rawMagnitudeFor (-10.0f, probe->levelScale()), 0.0f };
    spectrum[bin + 1] = { rawMagnitudeFor (-40.0f, probe->levelScale()), 0.0f };   // below the threshold

    // After a reset the envelope rises from -180 dB with the 10 ms attack, one step per frame.
    const float a = std::exp (-probe->hopSeconds() / 0.010f);
    float envelope = -180.0f;
    Spectrum out;
    for (int frame = 0; frame < 40; ++frame)
    {
        out = probe->feed (spectrum);
        // The envelope closes in on the target of -10 dB, keeping the share a of its distance per
        // frame. With a hop of 11.6 ms a is 0.313, so it goes from -180 to -63.2 and then to -26.7
        // dB.
        envelope = (envelope + 10.0f) * a - 10.0f;
        // 0.75 is 1 - 1 / ratio for the ratio of 4. The first frame is still under the threshold
        // and passes unchanged; in the second the envelope is 3.3 dB over, which gives -12.5 dB.
        const float expectedDb = -10.0f - 0.75f * std::max (envelope + 30.0f, 0.0f);
        // Six frames cover the visible part of the attack: after them the envelope is within 0.2
        // dB of its target. The settled level is checked once after the loop.
        if (frame < 6)
            EXPECT_NEAR (toDb (std::abs (out[bin]) * probe->levelScale()), expectedDb, 0.01) << "frame " << frame;
        EXPECT_NEAR (toDb (std::abs (out[bin + 1]) * probe->levelScale()), -40.0, 0.001);
        EXPECT_EQ (out[bin + 2], std::complex<float>());
    }
    // Settled, the bin is 20 dB over the threshold and loses 0.75 * 20 = 15 dB.
    EXPECT_NEAR (toDb (std::abs (out[bin]) * probe->levelScale()), -25.0, 0.01);
}

TEST (SpectralCompress, RatioOneIsTransparentAndMakeupRaisesQuietBins)
{
    struct Case { float ratio, makeup, gainDb; };
    // At ratio 1 there is no reduction, so even 0.9, far above the threshold, must keep its level.
    // In the other rows 0.01 is -40 dB, below the threshold of -20 dB, and only the makeup gain
    // acts.
    const Case cases[] = { { 1.0f, 0.0f, 0.0f }, { 4.0f, 6.0f, 6.0f }, { 20.0f, 24.0f, 24.0f } };
    for (const auto& c : cases)
    {
        EffectRig rig (pid::spcomp, 0, 48000.0, 512);
        applySettings (rig, { { "ratio", c.ratio }, { "makeup", c.makeup }, { "threshold", -20.0f } });
        auto effect = rig.create();
        const float amplitude = c.ratio == 1.0f ? 0.9f : 0.01f;   // ratio 1 leaves even loud signals alone
        const auto out = rig.render (*effect, sine (1, 24000, 1000.0, 48000.0, amplitude));
        EXPECT_NEAR (toDb (amplitudeAt (out, 0, 1000.0, 48000.0, 8192) / amplitude), c.gainDb, 0.05) << c.ratio;
    }
}

namespace
{
/** The compressor as a per-bin loop with the library's log10 and pow: what its fast level and gain are held to. */
struct ExactSpectralCompress
{
    // Threshold and makeup are in dB, attack and release in milliseconds.
    float threshold, ratio, attack, release, makeup;
    // One level in dB per bin, carried from call to call. It needs as many elements as the spectra
    // have bins before process runs, since process indexes it without resizing it.
    std::vector<float> envelopes;

    /** Returns each bin's gain in dB (as the curve has it, before the silence floor) and applies the gain. */
    std::vector<float> process (Spectrum& left, Spectrum& right, float scale, float hopSeconds)
    {
        // The share of the old envelope kept after one hop. Times are held to at least 0.1 ms,
        // which keeps the division valid for a time of 0. A 10 ms attack with a 10.67 ms hop gives
        // exp (-1.067), about 0.34.
        const auto coefficient = [&] (float ms) { return std::exp (-hopSeconds / std::max (ms * 0.001f, 0.0001f)); };
        const float a = coefficient (attack), r = coefficient (release);
        // Negative, so that multiplying it by the overshoot yields a reduction: -0.75 for a ratio
        // of 4. Ratios below 1 count as 1, so the curve never expands.
        const float slope = -(1.0f - 1.0f / std::max (ratio, 1.0f));
        std::vector<float> dbs (left.size());
        for (size_t i = 0; i < left.size(); ++i)
        {
            // The louder of the two channels sets the level, and both receive the same gain below,
            // which keeps their balance in the bin unchanged.
            const float level = std::max (std::max (0.0f, std::sqrt (std::norm (left[i])) * scale),
                                          std::sqrt (std::norm (right[i])) * scale);
            // The floor of 1e-9 turns silence into -180 dB instead of minus infinity, which would
            // stay in the envelope for good.
            const float levelDb = 20.0f * std::log10 (std::max (level, 1.0e-9f));
            envelopes[i] = follow (envelopes[i], levelDb, a, r);
            const float over = envelopes[i] - threshold;
            dbs[i] = (over > 0.0f ? slope * over : 0.0f) + makeup;
            const float gain = dbToGainOrSilence (dbs[i]);
            left[i] *= gain;
            right[i] *= gain;
        }
        return dbs;
    }
};
} // namespace

TEST (SpectralCompress, GainsStayWithinATenThousandthOfADecibelOfTheLibrarysForm)
{
    struct Case { float threshold, ratio, attack, release, makeup; };
    const Case cases[] = { { -30.0f, 4.0f, 10.0f, 150.0f, 0.0f },   { -80.0f, 20.0f, 1.0f, 10.0f, 24.0f },
                           { 0.0f, 1.5f, 1.0f, 2000.0f, 3.0f },   { -50.0f, 1.0f, 20.0f, 300.0f, 12.0f },
                           { -12.5f, 8.0f, 2.0f, 2000.0f, 0.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "threshold " << c.threshold << ", ratio " << c.ratio);
        EffectRig rig (pid::spcomp, 0, 48000.0, 512);
        applySettings (rig, { { "threshold", c.threshold }, { "ratio", c.ratio }, { "attack", c.attack },
                              { "release", c.release }, { "makeup", c.makeup } });
        auto probe = probeFor<SpectralCompress> (rig);
        // The envelopes start at -180 dB to match the state of a freshly prepared effect. With
        // another starting value the two would differ during the first attack.
        ExactSpectralCompress exact { c.threshold, c.ratio, c.attack, c.release, c.makeup,
                                      std::vector<float> ((size_t) probe->bins(), -180.0f) };

        // Levels from -150 dB to +10 dB re full scale, moving frame to frame so that attack and release both act;
        // every tenth bin silent.
        juce::Random random (23);
        // Bins 0, 10, 20 and so on are skipped and keep the zero they were created with. The seed
        // is fixed, so each run sees the same spectra.
        const auto randomSpectrum = [&] {
            Spectrum s ((size_t) probe->bins());
            for (size_t i = 0; i < s.size(); ++i)
                if (i % 10 != 0)
                    s[i] = std::polar (rawMagnitudeFor (-150.0f + 160.0f * random.nextFloat(), probe->levelScale()),
                                       6.2831853f * random.nextFloat());
            return s;
        };
        double worstDb = 0.0;
        for (int frame = 0; frame < 40; ++frame)
        {
            auto left = randomSpectrum(), right = randomSpectrum();
            // feed and process both overwrite the spectra they are given, so the reference needs
            // its own copies, made before the effect runs.
            auto exactLeft = left, exactRight = right;
            probe->feed (left, right);
            const auto dbs = exact.process (exactLeft, exactRight, probe->levelScale(), probe->hopSeconds());
            for (size_t i = 0; i < left.size(); ++i)
            {
                // At a gain of -100 dB the gain switches to exact silence. A tiny difference in
                // the computed dB can put the two sides on different sides of that step, so zeros
                // are not compared within 0.001 dB of it.
                const bool nearTheFloor = std::abs (dbs[i] + 100.0f) < 1.0e-3f;
                for (const auto& [fast, reference] : { std::pair (left[i], exactLeft[i]), std::pair (right[i], exactRight[i]) })
                {
                    // The ratio below has no finite value in dB if either side is 0, so zeros are
                    // handled separately: away from the floor both sides must be zero together.
                    if (std::abs (reference) == 0.0f || std::abs (fast) == 0.0f)
                    {
                        if (! nearTheFloor)
                            ASSERT_EQ (fast, reference) << "frame " << frame << ", bin " << i;
                        continue;
                    }
                    worstDb = std::max (worstDb, std::abs (20.0 * std::log10 ((double) std::abs (fast)
                                                                            / (double) std::abs (reference))));
                }
            }
        }
        // 0.0001 dB is a relative difference in gain of about 0.0000115.
        EXPECT_LT (worstDb, 1.0e-4);
    }
}

//==============================================================================
TEST (SpectralCascade, TheCentreBinPassesAndBinsAWidthAwayTakeTheFullTimeWithFeedback)
{
    EffectRig rig (pid::cascade, 0, 48000.0, 512);
    // Centre on bin 32 (750 Hz); 4 octaves up is bin 512. 0.3 s at 512 / 48000 s a frame is 28.125 frames: 28.
    applySettings (rig, { { "center", 750.0f }, { "width", 4.0f }, { "time", 0.3f }, { "feedback", 0.5f } });
    auto probe = probeFor<SpectralCascade> (rig);

    auto impulse = silentSpectrum (probe->bins());
    // The three bins have different values and phases, so an echo landing in the wrong bin or
    // turned in phase would not compare equal.
    impulse[32] = { 1.0f, 0.0f };
    impulse[512] = { 0.0f, 1.0f };
    impulse[64] = { 2.0f, 0.0f };   // one octave up: a quarter of the time, 7.03 frames: 7
    std::vector<Spectrum> outs;
    outs.push_back (probe->feed (impulse));
    for (int f = 1; f < 60; ++f)
        outs.push_back (probe->feed (silentSpectrum (probe->bins())));

    for (int f = 0; f < 60; ++f)
    {
        EXPECT_EQ (outs[(size_t) f][32], f == 0 ? std::complex<float> (1.0f, 0.0f) : std::complex<float>()) << f;
        // The first echo comes back at full level, and only later ones are scaled by the feedback:
        // 1 at frame 28, then 0.5 at frame 56.
        const std::complex<float> far = f == 28 ? std::complex<float> (0.0f, 1.0f)
                                        : f == 56 ? std::complex<float> (0.0f, 0.5f) : std::complex<float>();
        EXPECT_EQ (outs[(size_t) f][512], far) << f;
        // Seven frames apart and halved each time, starting from the impulse of 2. The list ends
        // at frame 28; the next echo, 0.125, is due at 35, so the comparison stops before it.
        const std::complex<float> near = f == 7 ? 2.0f : f == 14 ? 1.0f : f == 21 ? 0.5f : f == 28 ? 0.25f : 0.0f;
        if (f <= 30)
            EXPECT_EQ (outs[(size_t) f][64], near) << f;
    }
}

TEST (SpectralCascade, TailCountsTheEchoesUntilTheFeedbackHasFallenBySixtyDecibels)
{
    struct Case { float time, feedback; double tail; };
    // The number of echoes is ln (0.001) / ln (feedback), rounded up. For 0.5 that is 9.97, so 10
    // echoes of 0.3 s. For 0.95 it is 135, and the resulting 135 s are capped at 30. A time of 0
    // has no echoes to count, whatever the feedback.
    const Case cases[] = { { 1.0f, 0.95f, 30.0 }, { 0.3f, 0.5f, 0.3 * 10.0 }, { 0.5f, 0.001f, 0.5 }, { 0.0f, 0.9f, 0.0 } };
    for (const auto& c : cases)
    {
        EffectRig rig (pid::cascade, 0, 48000.0, 512);
        applySettings (rig, { { "time", c.time }, { "feedback", c.feedback } });
        auto effect = rig.create();
        EXPECT_NEAR (effect->getTailSeconds(), c.tail + 2048.0 / 48000.0, 1.0e-5) << c.time << " s, " << c.feedback;
    }
}

TEST (SpectralCascade, TimeZeroOnlyDelaysByTheLatency)
{
    EffectRig rig (pid::cascade, 0, 48000.0, 512);
    // The high feedback is deliberate: with no delay time it must not build up or colour the
    // signal.
    applySettings (rig, { { "time", 0.0f }, { "feedback", 0.95f } });
    auto effect = rig.create();
    const auto input = whiteNoise (2, 12000, 0.5f, 3);
    const auto out = rig.render (*effect, input);
    EXPECT_LT (delayedCopyError (out, input, 1, 2048), 1.0e-4f);
}

//==============================================================================
TEST (SpectralScatter, SpeedZeroKeepsThePatternAndTheFrameCountIsPublished)
{
    EffectRig rig (pid::scatter, 0, 48000.0, 512);
    applySettings (rig, { { "speed", 0.0f }, { "feedback", 0.0f }, { "time", 1.0f } });
    auto probe = probeFor<SpectralScatter> (rig);
    // A reference to the live value. The count need not start at 0, so the test remembers it and
    // checks only the advance.
    auto& count = rig.engine().indicators[0].values[0];
    const float before = count.load();

    // Where each bin's impulse reappears is its delay; twice in a row gives the same pattern.
    auto delaysOf = [&probe]
    {
        auto impulse = Spectrum ((size_t) probe->bins(), { 1.0f, 0.0f });
        // -1 marks a bin whose impulse never came back, so it cannot be mistaken for a delay of 0.
        std::vector<int> delays ((size_t) probe->bins(), -1);
        auto first = probe->feed (impulse);
        for (size_t k = 0; k < delays.size(); ++k)
            if (first[k] != std::complex<float>())
                delays[k] = 0;
        // Together with the impulse this makes 95 frames per run. The longest delay is 94, so the
        // lines are empty again when the second run begins. With the feedback at 0 a bin answers
        // only once, and the frame noted is its delay.
        for (int f = 1; f < 95; ++f)
        {
            const auto out = probe->feed (Spectrum ((size_t) probe->bins()));
            for (size_t k = 0; k < delays.size(); ++k)
                if (out[k] != std::complex<float>())
                    delays[k] = f;
        }
        return delays;
    };
    const auto a = delaysOf();
    const auto b = delaysOf();
    EXPECT_EQ (a, b);
    // Guards against a trivial match: two runs would also be equal if no bin were delayed at all.
    EXPECT_GT (std::count_if (a.begin(), a.end(), [] (int d) { return d > 40; }), 200);
    EXPECT_EQ (*std::max_element (a.begin(), a.end()), 94);   // 93.75 frames a second: 95 held, 94 at most
    // Two runs of 95 frames advance the count by 190. It wraps at 4096, and so does the expected
    // value.
    EXPECT_FLOAT_EQ (count.load(), std::fmod (before + 190.0f, 4096.0f));
}

//==============================================================================
TEST (SpectralReverb, HeldBinsDecayBySixtyDecibelsInTheirDampedTimeAtRandomPhase)
{
    EffectRig rig (pid::spreverb, 0, 44100.0, 512);   // decay 3 s, damping 0.3
    auto probe = probeFor<SpectralReverb> (rig);
    const int top = probe->bins() - 1;

    auto impulse = silentSpectrum (probe->bins());
    impulse[0] = { 1.0f, 0.0f };
    impulse[(size_t) top] = { 0.0f, 1.0f };
    auto first = probe->feed (impulse);
    // An impulse of 1 comes out at magnitude 2 in its own frame. The decay checks below therefore
    // start from 2.
    EXPECT_FLOAT_EQ (std::abs (first[0]), 2.0f);
    EXPECT_FLOAT_EQ (std::abs (first[(size_t) top]), 2.0f);

    const float period = probe->hopSeconds();
    // 6.9078 is ln (1000), so the magnitude falls by 60 dB over the 3 s. One hop of 11.61 ms keeps
    // exp (-0.0267) = 0.9736 of it.
    const double g0 = std::exp (-6.9078 * period / 3.0);
    EXPECT_NEAR (g0, 0.9736, 0.0001);
    // Damping shortens the time with rising frequency. At the default damping the top bin loses
    // about 27 % of the 3 s, which leaves 2.19 s.
    const double topSeconds = 3.0 * (1.0 - top * 0.27 / probe->bins());
    EXPECT_NEAR (topSeconds, 2.19, 0.005);

    std::complex<float> lastPhase = first[0];
    int phaseChanges = 0;
    for (int f = 1; f <= 300; ++f)
    {
        const auto out = probe->feed (silentSpectrum (probe->bins()));
        // Checks the ratio to the expected level, so the test is as strict at frame 300, where
        // under a thousandth of the level is left, as at the start.
        EXPECT_NEAR (std::abs (out[0]) / (2.0 * std::pow (g0, f)), 1.0, 1.0e-3) << f;
        const double gTop = std::exp (-6.9078 * period / topSeconds);
        EXPECT_NEAR (std::abs (out[(size_t) top]) / (2.0 * std::pow (gTop, f)), 1.0, 1.0e-3) << f;
        phaseChanges += std::abs (std::arg (out[0]) - std::arg (lastPhase)) > 1.0e-3;
        lastPhase = out[0];
    }
    // A random phase may now and then land close to the one before it, so a few frames without a
    // visible change are allowed.
    EXPECT_GT (phaseChanges, 290);
}

TEST (SpectralReverb, FreezeHoldsTheSpectrumUnlessTheSlotIsOff)
{
    EffectRig rig (pid::spreverb, 0, 44100.0, 512);
    // The shortened decay makes the hold below meaningful: unfrozen, a frame would keep only about
    // 45 % of the level, and nothing would remain after 100 frames.
    ASSERT_TRUE (rig.set ("decay", 0.1f));
    auto probe = probeFor<SpectralReverb> (rig);
    auto tone = silentSpectrum (probe->bins());
    tone[50] = { 3.0f, 0.0f };
    probe->feed (tone);

    ASSERT_TRUE (rig.set ("freeze", 1.0f));
    auto louder = silentSpectrum (probe->bins());
    louder[50] = { 30.0f, 0.0f };
    louder[60] = { 30.0f, 0.0f };
    for (int f = 0; f < 100; ++f)
    {
        const auto out = probe->feed (louder);   // frozen: new input does not enter
        EXPECT_FLOAT_EQ (std::abs (out[50]), 6.0f);
        EXPECT_EQ (out[60], std::complex<float>());
    }

    // "freeze" is still on here. Bypassing alone must let the held spectrum decay, or a
    // switched-off slot would sound on for ever.
    probe->setBypassed (true);
    for (int f = 0; f < 100; ++f)
        probe->feed (silentSpectrum (probe->bins()));
    EXPECT_LT (std::abs (probe->feed (silentSpectrum (probe->bins()))[50]), 6.0f * 0.001f);
    // The reported tail still follows the decay time, plus the latency, although "freeze" is set.
    EXPECT_NEAR (probe->getTailSeconds(), 0.1 + 2048.0 / 44100.0, 1.0e-6);
}

//==============================================================================
TEST (SpectralLofi, SilencesItsShareOfTheQuietestBinsAndHoldsTheSelectionForItsSpeed)
{
    EffectRig rig (pid::lofi, 0, 44100.0, 512);
    applySettings (rig, { { "factor", 0.6f }, { "randomness", 0.0f }, { "speed", 0.0f } });
    auto probe = probeFor<SpectralLofi> (rig);
    auto& tick = rig.engine().indicators[0].values[0];
    const float before = tick.load();

    // Every bin a different level, rising with the bin: the lowest 615 of 1025 go.
    Spectrum rising ((size_t) probe->bins());
    // The levels run from -100 dB to about -8 dB in steps of 0.09 dB, so there are no ties and the
    // quietest 60 % are exactly the bins below 1025 * 0.6 = 615.
    for (size_t k = 0; k < rising.size(); ++k)
        rising[k] = { rawMagnitudeFor (-100.0f + 0.09f * (float) k, probe->levelScale()), 0.0f };
    const auto out = probe->feed (rising);
    for (int k = 0; k < probe->bins(); ++k)
        ASSERT_EQ (out[(size_t) k] == std::complex<float>(), k < 615) << k;

    // Reversed levels are not selected anew for 32 frames at speed 0.
    Spectrum falling (rising.rbegin(), rising.rend());
    // Bin 0 is now the loudest but stays silent because the old selection still applies. The frame
    // above and these 31 make up the 32 for which it is held.
    for (int f = 1; f < 32; ++f)
        ASSERT_EQ (probe->feed (falling)[0], std::complex<float>()) << f;
    const auto renewed = probe->feed (falling);
    // The 33rd frame selects again, and the roles swap: bin 0 passes, and the last bin, now the
    // quietest, is silenced.
    EXPECT_NE (renewed[0], std::complex<float>());
    EXPECT_EQ (renewed[(size_t) probe->bins() - 1], std::complex<float>());
    EXPECT_FLOAT_EQ (tick.load(), std::fmod (before + 33.0f, 4096.0f));
}

TEST (SpectralLofi, SpeedOneSelectsEveryFrameAndFactorZeroPassesAll)
{
    EffectRig rig (pid::lofi, 0, 44100.0, 512);
    applySettings (rig, { { "factor", 0.5f }, { "randomness", 1.0f }, { "speed", 1.0f } });
    auto probe = probeFor<SpectralLofi> (rig);
    const Spectrum flat ((size_t) probe->bins(), { 1.0f, 0.0f });
    // The levels are equal, so only the randomness decides which bins go. At speed 1 the second
    // frame must choose a different set.
    const auto a = probe->feed (flat), b = probe->feed (flat);
    EXPECT_EQ (std::count (a.begin(), a.end(), std::complex<float>()), 512);   // 512.5 rounds to even
    EXPECT_NE (a, b);

    // Changed while the probe is running. The next frame already follows it, without another
    // prepare, and returns the input exactly.
    ASSERT_TRUE (rig.set ("factor", 0.0f));
    EXPECT_EQ (probe->feed (flat), flat);
}

//==============================================================================
TEST (SpectralCorrupt, SilencesItsShareOfTheAudibleBinsLoudestOrQuietestFirst)
{
    struct Case
    {
        const char* name;
        int mode;
        float amount;
        int audible;
        int silenced;
    };
    // The share is 98 % of the amount, rounded to the nearest bin. 0.3 of 100 gives 29.4, so 29;
    // with a single bin, 0.98 rounds to 1 and 0.49 to 0. Even at full amount 2 of 100 bins
    // survive.
    const Case cases[] = {
        { "loudest 0.3 of 100", 0, 0.3f, 100, 29 },
        { "quietest 0.3 of 100", 1, 0.3f, 100, 29 },
        { "all of one", 0, 1.0f, 1, 1 },
        { "half of one", 0, 0.5f, 1, 0 },
        { "none", 1, 0.0f, 100, 0 },
        { "at most 98 %", 1, 1.0f, 100, 98 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectRig rig (pid::corrupt, 0, 44100.0, 512);
        applySettings (rig, { { "mode", (float) c.mode }, { "amount", c.amount } });
        auto probe = probeFor<SpectralCorrupt> (rig);

        // Bins 200 onward audible and rising in level; the rest at -95 dBFS are never counted or removed.
        Spectrum spectrum ((size_t) probe->bins(), { rawMagnitudeFor (-95.0f, probe->levelScale()), 0.0f });
        for (int j = 0; j < c.audible; ++j)
            spectrum[(size_t) (200 + j)] = { rawMagnitudeFor (-80.0f + 0.5f * (float) j, probe->levelScale()), 0.0f };
        const auto out = probe->feed (spectrum);

        for (int k = 0; k < probe->bins(); ++k)
        {
            const int j = k - 200;
            const bool audible = j >= 0 && j < c.audible;
            // Levels rise with j, so the loudest bins are at the end and the quietest at the
            // start. With 29 of 100, mode 0 clears j 71 to 99, which are bins 271 to 299, and mode
            // 1 clears j 0 to 28.
            const bool gone = audible && (c.mode == 0 ? j >= c.audible - c.silenced : j < c.silenced);
            ASSERT_EQ (out[(size_t) k] == std::complex<float>(), gone) << "bin " << k;
        }
    }
}

//==============================================================================
TEST (SpectralStretch, OneTimesWithoutRandomnessIsTransparentAndTheTailFollowsTheStretch)
{
    EffectRig rig (pid::stretch, 0, 44100.0, 512);
    applySettings (rig, { { "stretch", 1.0f }, { "random", 0.0f } });
    auto effect = rig.create();
    const auto input = whiteNoise (2, 12000, 0.5f, 4);
    const auto out = rig.render (*effect, input);
    EXPECT_LT (delayedCopyError (out, input, 0, 2048), 1.0e-4f);
    EXPECT_NEAR (effect->getTailSeconds(), 2048.0 / 44100.0, 1.0e-9);

    // Randomness alone does not lengthen the tail; only a stretch above 1 does, by 4 s at 1.5. The
    // effect reports the new value without being created again.
    rig.set ("random", 0.5f);
    EXPECT_NEAR (effect->getTailSeconds(), 2048.0 / 44100.0, 1.0e-9);
    rig.set ("stretch", 1.5f);
    EXPECT_NEAR (effect->getTailSeconds(), 4.0 + 2048.0 / 44100.0, 1.0e-9);
}

TEST (SpectralStretch, ASlowedToneKeepsItsPitchAndOutlastsTheInput)
{
    EffectRig rig (pid::stretch, 0, 48000.0, 512);
    applySettings (rig, { { "stretch", 8.0f } });
    auto effect = rig.create();
    // Half a second of 750 Hz, then silence: slowed eight times it still sounds two seconds later.
    auto input = sine (1, 4 * 48000, 750.0, 48000.0, 0.5f);
    input.clear (0, 24000, input.getNumSamples() - 24000);
    const auto out = rig.render (*effect, input);
    // Two seconds into the stretched sound, after the latency. The input stopped 1.5 s earlier,
    // while its half second, slowed eight times, lasts about 4 s.
    const int late = 2048 + 2 * 48000;
    EXPECT_GT (amplitudeAt (out, 0, 750.0, 48000.0, late, 8192), 0.1);
    // A 2048 point frame at 48 kHz has bins 23.4375 Hz apart, so bin 32 is 750 Hz: the tone is
    // longer but not lower.
    EXPECT_EQ (strongestBin (out, 0, late, 2048), 32);
}

//==============================================================================
TEST (SpectralSmear, ASteadyToneBuildsUpAndDiesAwayWithTheTimeConstant)
{
    EffectRig rig (pid::smear, 0, 48000.0, 512);
    applySettings (rig, { { "time", 0.2f } });
    auto effect = rig.create();
    // The tail is seven time constants, 7 * 0.2 s, plus the latency.
    EXPECT_NEAR (effect->getTailSeconds(), 1.4 + 2048.0 / 48000.0, 1.0e-6);

    auto input = sine (1, 3 * 48000, 750.0, 48000.0, 0.5f);
    input.clear (0, 2 * 48000, 48000);
    const auto out = rig.render (*effect, input);
    // The level over a tenth of a second: bins that rose as the tone stopped ring on at nearby frequencies and beat.
    auto levelAt = [&out] (double seconds)
    {
        // Moves the window by the latency, so that the times given are times in the input. A
        // window is 0.1 s long and its level belongs to its middle: levelAt (0.15) stands for 0.2
        // s, one time constant.
        const int start = 2048 + (int) (seconds * 48000.0);
        return out.getRMSLevel (0, start, 4800) / (0.5 / std::sqrt (2.0));
    };
    // One time constant after the onset about 1 - 1/e of the level, after seven all of it; on the way down still
    // sounding a time constant after the stop (about 1/e, give or take the beating) and gone after a few.
    EXPECT_NEAR (levelAt (0.15), 0.63, 0.1);
    EXPECT_NEAR (levelAt (1.8), 1.0, 0.05);
    // Centred on 2.2 s, one time constant after the tone stops at 2.0 s, where 1/e is about 0.37.
    // The beating makes the level uneven, hence the wide limits.
    EXPECT_GT (levelAt (2.15), 0.15);
    EXPECT_LT (levelAt (2.15), 0.6);
    // Centred on 2.8 s, four time constants after the stop, where e^-4 is about 0.018.
    EXPECT_LT (levelAt (2.75), 0.03);
}

TEST (SpectralSmear, TheShortestTimeFollowsTheInputWithTheStatedFrameCoefficient)
{
    // 0.01 s at 44.1 kHz with hop 512: exp (-1.161), about 0.31 per frame.
    EffectRig rig (pid::smear, 0, 44100.0, 512);
    applySettings (rig, { { "time", 0.01f } });
    auto probe = probeFor<SpectralSmear> (rig);
    auto tone = silentSpectrum (probe->bins());
    tone[40] = { 8.0f, 0.0f };
    const auto first = probe->feed (tone);
    // A bin keeps the coefficient's share of its old level and takes the rest from the input. From
    // silence the first frame reaches 8 * (1 - 0.313), about 5.5.
    EXPECT_NEAR (std::abs (first[40]), 8.0f * (1.0f - std::exp (-1.161f)), 0.01f);
    // With silence as input only the kept share is left, so the ratio of two frames is the
    // coefficient itself.
    const auto second = probe->feed (silentSpectrum (probe->bins()));
    EXPECT_NEAR (std::abs (second[40]) / std::abs (first[40]), 0.313, 0.002);
}

//==============================================================================
TEST (SpectralSpread, ASineSpreadsIntoABandThatWidensWithTheAmount)
{
    // Returns the level at 1.2 times the tone's frequency, 2812.5 Hz or bin 120. That is well away
    // from the tone but inside the band reached at full amount. Each call uses its own rig, so
    // nothing carries over between amounts.
    auto bandAround = [] (float amount)
    {
        EffectRig rig (pid::spread, 0, 48000.0, 512);
        rig.set ("amount", amount);
        auto effect = rig.create();
        // Bin 100: at full amount its neighbours out to bins 70 and 130 share its energy.
        const auto out = rig.render (*effect, sine (1, 36000, 2343.75, 48000.0, 0.5f));
        return amplitudeAt (out, 0, 2343.75 * 1.2, 48000.0, 8192);
    };
    EXPECT_LT (bandAround (0.0f), 0.002);   // only the measurement's own leakage of the tone
    const double narrow = bandAround (0.2f), wide = bandAround (1.0f);
    EXPECT_GT (wide, 0.01);
    // The ratio shows that the band widens: at 0.2 hardly any energy may have reached bin 120 yet.
    EXPECT_GT (wide, 10.0 * narrow);
}
