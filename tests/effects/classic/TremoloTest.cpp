/*
 * Measures the gain of a tremolo and auto-pan effect by feeding it constant ones, so that, with no
 * filtering in the path, the output samples are the gains themselves. The rig picks the plugin
 * identity from the mode, applies the settings and builds the effect on request; the host clock it
 * plays is the one handed to the effect. Some tests call the static shape and position functions
 * directly, while others render and read channel levels or the published phase.
 */
#include "effects/classic/Tremolo.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> ones (int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), 1.0f, numSamples);
    return b;
}

struct TremoloRig
{
    // The identity is chosen from the mode argument, not the member of the same name, which is not
    // yet initialised while the rig is being built.
    explicit TremoloRig (int mode, std::initializer_list<std::pair<const char*, float>> settings = {}, int slot = 0)
        : rig (mode == 0 ? pid::tremolo : pid::autopan, slot, rate), mode (mode)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
    }

    // Kept apart from the constructor so that a test can still change parameters before the effect
    // exists.
    std::unique_ptr<Tremolo> make() { return rig.make<Tremolo> (rig.processor.tempo, (TremoloMode) mode); }
    // Sets a fixed host position; rendering does not move it. A test that needs a later position
    // has to set it again.
    void play (double ppq, double bpm = 120.0)
    {
        auto& t = rig.processor.tempo;
        t.bpm = bpm;
        t.ppq = ppq;
        t.playing = true;
        t.ppqValid = true;
    }
    float published() { return rig.engine().indicators[(size_t) rig.slot].values[0].load(); }

    EffectRig rig;
    int mode;
};
} // namespace

TEST (Tremolo, ShapesStartAtTheirTopAndRunAsDrawn)
{
    struct Case { int shape; double phase; float value; };
    // Phase runs from 0 to 1 over a cycle. Shape 2 is tested on both sides of its edge: still 1 at
    // 0.49, already 0 at 0.5. Shapes 3 and 4 mirror each other, giving 0.3 and 0.7 at phase 0.3.
    const Case cases[] = { { 0, 0.0, 1.0f }, { 0, 0.5, 0.0f }, { 1, 0.0, 1.0f }, { 1, 0.25, 0.5f }, { 1, 0.75, 0.5f },
                           { 2, 0.49, 1.0f }, { 2, 0.5, 0.0f }, { 3, 0.3, 0.3f }, { 4, 0.3, 0.7f }, { 7, 0.25, 0.5f } };
    for (const auto& c : cases)
        EXPECT_NEAR (Tremolo::lfoShape (c.shape, c.phase), c.value, 1e-6f) << c.shape << " at " << c.phase;
}

TEST (Tremolo, DepthZeroIsUnityAndAMonoBufferPasses)
{
    for (int mode : { 0, 1 })
    {
        TremoloRig t (mode, { { "depth", 0.0f }, { "sync", 0.0f } });
        auto trem = t.make();
        const auto out = t.rig.render (*trem, ones (4800));
        // The last sample is read so that any glide in the gain has had 100 ms to finish.
        EXPECT_NEAR (out.getSample (0, 4799), 1.0f, 1e-6f) << mode;
        EXPECT_NEAR (out.getSample (1, 4799), 1.0f, 1e-6f) << mode;

        // A marker value is planted first. After the mono render it must still be there, which
        // shows that a mono buffer leaves both the audio and the display alone.
        t.rig.engine().indicators[0].values[0].store (0.25f);
        const auto mono = ones (256, 1);
        EXPECT_EQ (maxAbsDifference (t.rig.render (*trem, mono), mono), 0.0f);
        EXPECT_EQ (t.published(), 0.25f);
    }
}

TEST (Tremolo, StereoHalfCycleAlternatesTheSquareBetweenChannels)
{
    // 2 Hz free square, fastest smoothing: one channel at 1 while the other is at 1 - depth.
    TremoloRig t (0, { { "sync", 0.0f }, { "rate", 2.0f }, { "shape", 2.0f }, { "depth", 0.75f }, { "stereo", 180.0f },
                       { "smooth", 0.0f } });
    auto trem = t.make();
    const auto out = t.rig.render (*trem, ones (24000));
    // A cycle at 2 Hz lasts 24000 samples, so the square flips at 12000. The sampled points keep
    // at least 1000 samples away from the edges, where the smoothing is still moving.
    for (int i : { 1000, 10000 })
    {
        EXPECT_NEAR (out.getSample (0, i), 1.0f, 1e-4f) << i;
        EXPECT_NEAR (out.getSample (1, i), 0.25f, 1e-4f) << i;
    }
    for (int i : { 13000, 23000 })
    {
        EXPECT_NEAR (out.getSample (0, i), 0.25f, 1e-4f) << i;
        EXPECT_NEAR (out.getSample (1, i), 1.0f, 1e-4f) << i;
    }
}

TEST (Tremolo, SyncedPhaseLocksToThePlayingHostAndRunsOnWhenStopped)
{
    TremoloRig t (0, { { "division", 5.0f } });   // 1/8: half a beat
    auto trem = t.make();
    t.play (5.3);
    t.rig.render (*trem, ones (100));
    // Phase gained per sample: 120 / (0.5 x 60 x 48000) is about 0.0000833 cycles. Position 5.3 is
    // 10.6 half-beats, so the phase starts at 0.6 and is published after 100 samples as about
    // 0.6083.
    const double increment = 120.0 / (0.5 * 60.0 * rate);
    EXPECT_NEAR (t.published(), 0.6 + 100 * increment, 1e-6);

    // Stopped: it runs on from there at the host's tempo, at least 20 BPM.
    t.rig.processor.tempo.playing = false;
    // Below the floor on purpose, so the expected advance is worked out with 20 BPM instead of 5.
    t.rig.processor.tempo.bpm = 5.0;
    const float before = t.published();
    t.rig.render (*trem, ones (100));
    EXPECT_NEAR (t.published(), before + 100 * 20.0 / (0.5 * 60.0 * rate), 1e-6);
}

TEST (Tremolo, ClassicAutoPanSwingsBetweenTheSidesAndResetStartsAtUnity)
{
    TremoloRig t (1, { { "sync", 0.0f }, { "rate", 0.05f }, { "depth", 1.0f }, { "smooth", 0.0f } });
    auto pan = t.make();
    // At phase 0 the sine is at its top: fully right.
    const auto out = t.rig.render (*pan, ones (480));
    // At 0.05 Hz, 480 samples cover 0.0005 of a cycle, so the pan is still at its top. The far
    // side reaches the square root of 2, which keeps the sum of the squared gains at 2, the same
    // as for two channels at 1.
    EXPECT_NEAR (out.getSample (0, 479), 0.0f, 1e-3f);
    EXPECT_NEAR (out.getSample (1, 479), 1.4142135f, 1e-3f);

    pan->reset();
    // A single sample is rendered because the glide would soon reach the left channel's target of
    // 0 and hide where it started.
    const auto first = t.rig.render (*pan, ones (1));
    EXPECT_GT (first.getSample (0, 0), 0.5f);   // gliding from 1, not jumping to silence
}

TEST (Tremolo, MotionSweepsStepsAndPatternsPlaceThePan)
{
    // Width 7/6, morph 1, both ways, no steps: fully right from 0.464 to 0.536, fully left around the wrap.
    for (double x : { 0.465, 0.5, 0.535 })
        EXPECT_FLOAT_EQ (Tremolo::sweepPosition (x, 0, 0, 1.0f, 7.0f / 6.0f, 0.0f), 1.0f) << x;
    for (double x : { 0.965, 0.0, 0.035 })
        EXPECT_FLOAT_EQ (Tremolo::sweepPosition (x, 0, 0, 1.0f, 7.0f / 6.0f, 0.0f), -1.0f) << x;
    EXPECT_LT (Tremolo::sweepPosition (0.45, 0, 0, 1.0f, 7.0f / 6.0f, 0.0f), 1.0f);

    // Steps: right with 4 visits -1, -1/3, 1/3, 1; both with 4 folds back; steps 1 sweeps as steps 0.
    const float right[] = { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f };
    // Sampled in the middle of each step, at 0.125, 0.375 and so on, so that rounding at a step
    // edge cannot select the neighbour.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR (Tremolo::sweepPosition ((k + 0.5) / 4.0, 4, 2, 1.0f, 1.0f, 0.0f), right[k], 1e-6f) << k;
    // Going up and back visits the two end positions once each, so 4 steps make a cycle of 6 and
    // not 8. By the same count, 2 steps give 2 jumps.
    const float both[] = { -1.0f, -1.0f / 3.0f, 1.0f / 3.0f, 1.0f, 1.0f / 3.0f, -1.0f / 3.0f };
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR (Tremolo::sweepPosition ((k + 0.5) / 6.0, 4, 0, 1.0f, 1.0f, 0.0f), both[k], 1e-6f) << k;
    EXPECT_EQ (Tremolo::jumpsPerCycle (2, 0), 2);
    EXPECT_EQ (Tremolo::sweepPosition (0.3, 1, 0, 0.5f, 1.0f, 0.0f), Tremolo::sweepPosition (0.3, 0, 0, 0.5f, 1.0f, 0.0f));
    EXPECT_FLOAT_EQ (Tremolo::sweepPosition (0.2, 0, 1, 1.0f, 1.0f, 0.0f), -Tremolo::sweepPosition (0.2, 0, 2, 1.0f, 1.0f, 0.0f));

    float points[16] {};
    // One raised point among sixteen shows the interpolation: full at its own phase, one half
    // midway to the next point, and 0 at phase 0.5, which is point 8.
    points[3] = 1.0f;
    EXPECT_FLOAT_EQ (Tremolo::patternPosition (3.0 / 16.0, points, 1.0f, 0.0f), 1.0f);
    EXPECT_NEAR (Tremolo::patternPosition (3.5 / 16.0, points, 1.0f, 0.0f), 0.5f, 1e-6f);
    EXPECT_FLOAT_EQ (Tremolo::patternPosition (0.5, points, 1.0f, 0.0f), 0.0f);
}

TEST (Tremolo, MotionGainsOfTheCentreTheSideAndTheStages)
{
    struct Case { std::initializer_list<std::pair<const char*, float>> settings; float left, right; };
    // Equal gains of 0.69179, about -3.2 dB, are the centre level; fully to one side, that side
    // gets roughly the square root of 2 times as much. In the last case the input and output
    // stages each take off 24 dB, a factor of 0.0631, and the two multiply.
    const Case cases[] = {
        { { { "pattern", 1.0f } }, 0.69179f, 0.69179f },
        { { { "offset", 1.0f }, { "width", 0.0f } }, 0.0f, 0.97836f },
        { { { "pattern", 1.0f }, { "analog", 0.0f }, { "input", -24.0f }, { "output", -24.0f } },
          0.69179f * 0.0630957f * 0.0630957f, 0.69179f * 0.0630957f * 0.0630957f },
    };
    for (const auto& c : cases)
    {
        TremoloRig t (1, { { "voicing", 1.0f }, { "analog", 0.0f } });
        // The case's own values are laid over the common ones before the effect is built, so they
        // are in force from the first sample.
        for (const auto& [name, value] : c.settings)
            t.rig.set (name, value);
        auto pan = t.make();
        const auto out = t.rig.render (*pan, ones (4800));
        EXPECT_NEAR (out.getSample (0, 4799), c.left, 1e-4f);
        EXPECT_NEAR (out.getSample (1, 4799), c.right, 1e-4f);
    }

    // Analog on: a constant input decays through the 5 Hz high-pass.
    TremoloRig t (1, { { "voicing", 1.0f }, { "pattern", 1.0f } });
    auto pan = t.make();
    const auto out = t.rig.render (*pan, ones ((int) rate));
    // An early sample shows that the signal gets through at all; without it, a silent output would
    // also pass the decay check.
    EXPECT_GT (std::abs (out.getSample (0, 10)), 0.3f);
    EXPECT_LT (std::abs (out.getSample (0, (int) rate - 1)), 1e-3f);
}

TEST (Tremolo, MotionStepClockLocksToTheHostGrid)
{
    // Right, 4 steps, 1/4 times 2: a step every two beats.
    TremoloRig t (1, { { "voicing", 1.0f }, { "steps", 4.0f }, { "direction", 2.0f }, { "division", 8.0f },
                       { "length", 1.0f } });
    auto pan = t.make();
    t.play (11.0);
    t.rig.render (*pan, ones (1));
    const double increment = 120.0 / (2.0 * 60.0 * rate);
    // Beat 11 is step 5.5, and one rendered sample adds one increment. Over a cycle of 4 steps
    // that is 1.375, so the published phase is the fraction, just above 0.375.
    const double clock = 11.0 / 2.0 + increment;
    EXPECT_NEAR (t.published(), clock / 4.0 - std::floor (clock / 4.0), 1e-6);
}
