#include "dsp/FastTrig.h"
#include "effects/time/DubEchoEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

struct DubRig
{
    explicit DubRig (std::initializer_list<std::pair<const char*, float>> settings) : rig (pid::dubecho, 0, rate)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
    }
    std::unique_ptr<DubEchoEffect> make() { return rig.make<DubEchoEffect> (rig.processor.tempo); }

    EffectRig rig;
};

juce::AudioBuffer<float> pulse (int numSamples, float left, float right)
{
    juce::AudioBuffer<float> b (2, numSamples);
    b.clear();
    b.setSample (0, 0, left);
    b.setSample (1, 0, right);
    return b;
}

int firstNonZero (const juce::AudioBuffer<float>& b, int ch, int from = 0)
{
    for (int i = from; i < b.getNumSamples(); ++i)
        if (std::abs (b.getSample (ch, i)) > 1.0e-7f)
            return i;
    return -1;
}
} // namespace

TEST (DubEcho, FirstEchoIsTheSaturatedInputAtTheSyncedTime)
{
    // 120 BPM, "1/8D": 375 ms, 18000 samples at 48 kHz; the first echo is tanh (J x) / J with J = 1 + 4 x drive,
    // before any filter.
    for (float drive : { 0.0f, 0.3f, 1.0f })
    {
        DubRig d ({ { "wow", 0.0f }, { "drive", drive } });
        auto echo = d.make();
        EXPECT_FLOAT_EQ (echo->delayTargetSamples(), 18000.0f);
        const auto out = d.rig.render (*echo, pulse (20000, 0.5f, 0.25f));
        const float j = 1.0f + 4.0f * drive;
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (firstNonZero (out, ch), 18000) << ch;
            EXPECT_NEAR (out.getSample (ch, 18000), std::tanh (j * (ch == 0 ? 0.5f : 0.25f)) / j, 1.0e-6f) << ch;
        }
    }
}

TEST (DubEcho, TimesAndTailsFollowSyncAndTempo)
{
    struct Case { float sync, division, time; double bpm, seconds, tail; };
    const Case cases[] = {
        { 1.0f, 6.0f, 375.0f, 120.0, 0.375, (std::log (0.001) / std::log (0.6) + 1.0) * 0.375 },
        { 1.0f, 13.0f, 375.0f, 60.0, 2.0, (std::log (0.001) / std::log (0.6) + 1.0) * 2.0 },   // 4 s held at 2 s
        { 1.0f, 8.0f, 375.0f, 5.0, 2.0, (std::log (0.001) / std::log (0.6) + 1.0) * 2.0 },     // 20 BPM at the least
        { 0.0f, 6.0f, 20.0f, 120.0, 0.02, (std::log (0.001) / std::log (0.6) + 1.0) * 0.02 },
    };
    for (const auto& c : cases)
    {
        DubRig d ({ { "sync", c.sync }, { "division", c.division }, { "time", c.time } });
        d.rig.processor.tempo.bpm = c.bpm;
        auto echo = d.make();
        EXPECT_NEAR (echo->delayTargetSamples(), c.seconds * rate, 1.0e-2) << c.division << " at " << c.bpm;
        EXPECT_NEAR (echo->getTailSeconds(), c.tail, 1.0e-4);
    }
    EXPECT_NEAR ((std::log (0.001) / std::log (0.6) + 1.0) * 0.375, 5.45, 0.01);
}

TEST (DubEcho, DuckerLowersTheEchoesByItsCurveOnASteadyInput)
{
    // A steady input of mean-square -20 dB: at 100 % it is 27.1 dB over the threshold and the echoes come down by
    // 17.5 dB; at 50 % it sits 3.1 dB into the knee, 2.525 dB. The ducker acts on the output only, so the ratio to
    // the unducked output is its gain.
    juce::AudioBuffer<float> steady (2, (int) rate);
    for (int ch = 0; ch < 2; ++ch)
        juce::FloatVectorOperations::fill (steady.getWritePointer (ch), 0.1f, steady.getNumSamples());
    DubRig plain ({ { "wow", 0.0f } });
    const auto reference = plain.rig.render (*plain.make(), steady);

    struct Case { float duck; double reductionDb; };
    for (const auto& c : { Case { 100.0f, 17.4795 }, Case { 50.0f, 2.5252 }, Case { 1.0f, 0.0 } })
    {
        DubRig d ({ { "wow", 0.0f }, { "duck", c.duck } });
        const auto out = d.rig.render (*d.make(), steady);
        for (int ch = 0; ch < 2; ++ch)
        {
            const int at = (int) rate - 1;
            const double gain = out.getSample (ch, at) / reference.getSample (ch, at);
            EXPECT_NEAR (20.0 * std::log10 (gain), -c.reductionDb, 0.01) << c.duck << " channel " << ch;
        }
    }
}

TEST (DubEcho, DuckerFollowsTheExactCurveSampleBySampleOnNoise)
{
    // The ducker's levels and gains come from fast log2 and exp2: on noise its gain stays within 1e-4 dB of the
    // curve worked out with the library's log10 and pow in double precision, at every sample.
    juce::AudioBuffer<float> noise (2, 48000);
    juce::Random random (5);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.4f * (2.0f * random.nextFloat() - 1.0f) * (i < 30000 ? 1.0f : 0.05f));
    DubRig plain ({ { "wow", 0.0f }, { "feedback", 0.0f } });
    const auto reference = plain.rig.render (*plain.make(), noise);

    for (float duck : { 20.0f, 50.0f, 100.0f })
    {
        DubRig d ({ { "wow", 0.0f }, { "feedback", 0.0f }, { "duck", duck } });
        const auto out = d.rig.render (*d.make(), noise);

        const auto coefficient = [] (double seconds) { return (double) (float) (1.0 - std::exp (-1.0 / (seconds * rate))); };
        const double threshold = (1.0 - duck * 0.01) * 48.0 - 47.1;
        double level = 0.0, reduction = 0.0, worst = 0.0;
        for (int i = 0; i < noise.getNumSamples(); ++i)
        {
            const double l = noise.getSample (0, i), r = noise.getSample (1, i);
            const double power = 0.5 * (l * l + r * r);
            level += (power - level) * coefficient (power > level ? 0.001 : 0.005);
            const double over = 10.0 * std::log10 (level + 1.0e-12) - threshold;
            const double target = over <= -8.3 ? 0.0 : over < 8.3 ? 0.645 * (over + 8.3) * (over + 8.3) / 33.2 : 0.645 * over;
            reduction += (target - reduction) * coefficient (target > reduction ? 0.002 : 0.13);
            for (int ch = 0; ch < 2; ++ch)
                if (std::abs (reference.getSample (ch, i)) > 1.0e-3f)
                    worst = std::max (worst, std::abs (20.0 * std::log10 (out.getSample (ch, i) / reference.getSample (ch, i))
                                                       + reduction));
        }
        EXPECT_LT (worst, 1.0e-4) << duck;
    }
}

TEST (DubEcho, PingPongSendsTheMonoSumLeftThenAlternates)
{
    DubRig d ({ { "wow", 0.0f }, { "pingpong", 1.0f }, { "sync", 0.0f }, { "time", 100.0f }, { "lowCut", 20.0f } });
    for (const auto& [left, right] : { std::pair { 1.0f, 0.0f }, std::pair { 0.0f, 1.0f } })
    {
        const auto out = d.rig.render (*d.make(), pulse (5 * 4800 + 500, left, right));
        EXPECT_EQ (firstNonZero (out, 0), 4800);
        EXPECT_EQ (firstNonZero (out, 1), 2 * 4800);
        EXPECT_GT (std::abs (out.getSample (0, 4800)), 0.1f);
        EXPECT_LT (out.getMagnitude (1, 0, 2 * 4800), 1.0e-7f);
        EXPECT_GT (out.getMagnitude (1, 2 * 4800, 400), 0.02f);
        EXPECT_GT (out.getMagnitude (0, 3 * 4800, 400), 0.01f);
    }
}

TEST (DubEcho, FreezeHoldsTheLoopUntilTheSlotIsSwitchedOff)
{
    DubRig d ({ { "wow", 0.0f }, { "sync", 0.0f }, { "time", 100.0f }, { "feedback", 0.5f } });
    auto echo = d.make();
    juce::AudioBuffer<float> noise (2, 4800);
    juce::Random random (3);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4800; ++i)
            noise.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    d.rig.render (*echo, noise);
    d.rig.set ("freeze", 1.0f);
    EXPECT_EQ (echo->getTailSeconds(), 1000000.0);

    // Frozen, the line repeats unchanged and new input no longer enters.
    const auto first = d.rig.render (*echo, noise);
    const auto later = d.rig.render (*echo, noise);
    const auto laterStill = d.rig.render (*echo, noise);
    EXPECT_GT (later.getRMSLevel (0, 0, 4800), 0.05f);
    EXPECT_LT (maxAbsDifference (later, laterStill), 1.0e-4f);
    EXPECT_GT (maxAbsDifference (first, later), 0.0f);

    // Switched off, freeze no longer holds: the tail is finite and the loop dies away.
    echo->setBypassed (true);
    EXPECT_NEAR (echo->getTailSeconds(), (std::log (0.001) / std::log (0.5) + 1.0) * 0.1, 1.0e-6);
    juce::AudioBuffer<float> silence (2, 4800);
    float lastRms = 1.0e9f;
    for (int k = 0; k < 10; ++k)
    {
        silence.clear();
        d.rig.render (*echo, silence);
        lastRms = silence.getRMSLevel (0, 0, 4800);
    }
    EXPECT_LT (lastRms, 1.0e-3f);
}

TEST (DubEcho, FeedbackAboveOneSustainsUnderTheSaturatorButRingsOutWhenSwitchedOff)
{
    DubRig d ({ { "wow", 0.0f }, { "sync", 0.0f }, { "time", 50.0f }, { "feedback", 1.2f }, { "drive", 1.0f },
                { "lowCut", 20.0f }, { "highCut", 12000.0f } });
    auto echo = d.make();
    EXPECT_EQ (echo->getTailSeconds(), 1000000.0);
    auto out = d.rig.render (*echo, pulse ((int) rate * 3, 0.5f, 0.5f));
    // The loop grows until the saturator holds each repeat near 1 / J.
    EXPECT_GT (out.getMagnitude (0, (int) rate * 2, (int) rate), 0.1f);
    EXPECT_LE (out.getMagnitude (0, 0, out.getNumSamples()), 0.2f + 1.0e-6f);
    EXPECT_EQ (countNonFinite (out), 0);

    echo->setBypassed (true);
    const double tail = echo->getTailSeconds();
    EXPECT_NEAR (tail, (std::log (0.001) / std::log (0.95) + 1.0) * 0.05, 1.0e-5);
    juce::AudioBuffer<float> silence (2, (int) (rate * tail) + 4800);
    silence.clear();
    out = d.rig.render (*echo, silence);
    EXPECT_LT (out.getMagnitude (0, out.getNumSamples() - 4800, 4800), 2.0e-4f);
}

TEST (DubEcho, AMonoBufferFeedsBothLinesAndHearsTheLeft)
{
    DubRig d ({ { "wow", 0.0f } });
    juce::AudioBuffer<float> mono (1, 20000);
    mono.clear();
    mono.setSample (0, 0, 0.5f);
    const auto out = d.rig.render (*d.make(), mono);
    EXPECT_EQ (firstNonZero (out, 0), 18000);
    EXPECT_NEAR (out.getSample (0, 18000), std::tanh (2.2f * 0.5f) / 2.2f, 1.0e-6f);
}

// The echo loop works through a block in chunks no longer than the shortest delay in them, so that no read meets
// a sample the chunk has yet to write; a block of one sample is one chunk of one. At delays shorter than a chunk
// (down to the 2-sample floor, where full wow takes the read) the long blocks must sound as the one-sample ones:
// exactly without wow, and within the wow oscillators' rounding (restarted every block) with it. A read of a sample
// not yet written would be off by the size of the signal.
TEST (DubEcho, ShortDelaysSoundTheSameInLongBlocksAsInOneSampleBlocks)
{
    juce::AudioBuffer<float> noise (2, 24000);
    juce::Random random (7);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            noise.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f) * (i < 12000 ? 1.0f : 0.0f));

    struct Case { double bpm; float sync, time, wow, pingpong, duck; float tolerance; };
    const Case cases[] = {
        { 6000.0, 1.0f, 375.0f, 0.0f, 0.0f, 0.0f, 0.0f },    // held at 1 ms, 48 samples
        { 6000.0, 1.0f, 375.0f, 0.0f, 1.0f, 50.0f, 0.0f },
        { 6000.0, 1.0f, 375.0f, 1.0f, 0.0f, 0.0f, 1.0e-3f }, // swings down to 2 samples
        { 120.0, 0.0f, 20.0f, 1.0f, 1.0f, 100.0f, 1.0e-3f },
    };
    for (const auto& c : cases)
    {
        const auto render = [&] (int block)
        {
            DubRig d ({ { "sync", c.sync }, { "division", 0.0f }, { "time", c.time }, { "wow", c.wow },
                        { "pingpong", c.pingpong }, { "duck", c.duck }, { "feedback", 0.5f } });
            d.rig.processor.tempo.bpm = c.bpm;
            auto echo = d.make();
            EXPECT_LT (echo->delayTargetSamples(), c.sync > 0.5f ? 64.0f : 1000.0f);
            return d.rig.render (*echo, noise, block);
        };
        const auto longBlocks = render (512), oneSample = render (1);
        EXPECT_GT (longBlocks.getRMSLevel (0, 0, 24000), 0.003f);
        EXPECT_LE (maxAbsDifference (longBlocks, oneSample), c.tolerance) << c.bpm << " BPM, wow " << c.wow;
    }
}

// The wow and flutter run in float by rotation, restarted every 32 samples from the block's exact phase (kept in
// double and wrapped once a block). Their part of the read position, at full wow, stays within a hundredth of a
// sample of the exact double sines (1e-3 at worst, at 192 kHz), at every rate and block length.
TEST (DubEcho, FloatOscillatorsStayWithinAHundredthOfASample)
{
    using V = FloatLanes4;
    constexpr double twoPi = 6.283185307179586, quarter = 1.5707963267948966;
    const struct { double sampleRate; int block; } cases[] = {
        { 44100.0, 32 }, { 48000.0, 512 }, { 48000.0, 4096 }, { 96000.0, 1000 }, { 192000.0, 8192 },
    };
    for (const auto& c : cases)
    {
        const double wowStep = twoPi * 0.55 / c.sampleRate, flutterStep = twoPi * 6.5 / c.sampleRate;
        const double wowDepth = (float) (0.004 * c.sampleRate), flutterDepth = (float) (0.0003 * c.sampleRate);
        const float wowC = (float) std::cos (wowStep), wowS = (float) std::sin (wowStep);
        const float flutterC = (float) std::cos (flutterStep), flutterS = (float) std::sin (flutterStep);
        const V rotateCos { wowC, wowC, flutterC, flutterC }, rotateSin { wowS, -wowS, flutterS, -flutterS };
        const V step { (float) wowStep, (float) wowStep, (float) flutterStep, (float) flutterStep };

        double wowPhase = 0.0, flutterPhase = 0.0, worst = 0.0;
        const std::int64_t total = (std::int64_t) (40.0 * c.sampleRate);
        for (std::int64_t start = 0; start < total; start += c.block)
        {
            const double w0 = std::fmod (wowPhase + wowStep, twoPi), f0 = std::fmod (flutterPhase + flutterStep, twoPi);
            const V phase0 { (float) w0, (float) (w0 + quarter), (float) f0, (float) (f0 + quarter) };
            V osc {};
            for (int i = 0; i < c.block; ++i)
            {
                if ((i & 31) == 0)
                    osc = sinFastLanes (phase0 + (float) i * step);
                const std::int64_t n = start + i + 1;
                // The exact phases, reduced in double from the sample count.
                const double we = std::fmod ((double) n * wowStep, twoPi), fe = std::fmod ((double) n * flutterStep, twoPi);
                const double exactL = wowDepth * std::sin (we) + flutterDepth * std::sin (fe);
                const double exactR = wowDepth * std::cos (we) + flutterDepth * std::cos (fe);
                const float gotL = osc[2] * (float) flutterDepth + osc[0] * (float) wowDepth;
                const float gotR = osc[3] * (float) flutterDepth + osc[1] * (float) wowDepth;
                worst = std::max ({ worst, std::abs (gotL - exactL), std::abs (gotR - exactR) });
                osc = osc * rotateCos + __builtin_shufflevector (osc, osc, 1, 0, 3, 2) * rotateSin;
            }
            wowPhase = std::fmod (wowPhase + c.block * wowStep, twoPi);
            flutterPhase = std::fmod (flutterPhase + c.block * flutterStep, twoPi);
        }
        EXPECT_LT (worst, 0.01) << c.sampleRate << " Hz, blocks of " << c.block;
    }
}

