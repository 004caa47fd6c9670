#include "effects/character/ThrobEffect.h"
#include "dsp/DspMath.h"
#include "modulation/ModulationEngine.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

struct ThrobRig
{
    // Digital, full depth, Square unless told otherwise, so that a steady input shows the gate's gain itself.
    explicit ThrobRig (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        rig.processor.tempo.bpm = 120.0;
        for (const auto& [name, value] : std::initializer_list<std::pair<const char*, float>> {
                 { "style", 0.0f }, { "depth", 1.0f }, { "shape", 17.0f } })
            rig.set (name, value);
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        throb = rig.make<ThrobEffect> (rig.processor.tempo);
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input) { return rig.render (*throb, input); }

    float published (int value) { return rig.engine().indicators[0].values[(size_t) value].load(); }

    EffectRig rig { pid::throb, 0, rate };
    std::unique_ptr<ThrobEffect> throb;
};

juce::AudioBuffer<float> steady (int channels, int samples, float level)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), level, samples);
    return b;
}

/** The samples at which the channel's level crosses 0.5, in either direction, after the gate's first settling
    (it starts open and the shapes start at their own level). */
std::vector<int> crossings (const juce::AudioBuffer<float>& b, int channel)
{
    std::vector<int> at;
    const float* x = b.getReadPointer (channel);
    for (int i = 200; i < b.getNumSamples(); ++i)
        if ((x[i - 1] < 0.5f) != (x[i] < 0.5f))
            at.push_back (i);
    return at;
}

float shapeAt (int shape, double position) { return ThrobEffect::shapeValue (shape, position / 256.0, nullptr, false, 64); }

// Where Square's level passes one half within a step, rising and falling.
double squareCrossing (double from, double to)
{
    const bool rising = ThrobEffect::shapeValue (17, from, nullptr, false, 64) < 0.5f;
    for (int i = 0; i < 40; ++i)
    {
        const double mid = 0.5 * (from + to);
        if ((ThrobEffect::shapeValue (17, mid, nullptr, false, 64) < 0.5f) == rising)
            from = mid;
        else
            to = mid;
    }
    return from;
}
const double squareRise = squareCrossing (0.0, 0.01), squareFall = squareCrossing (0.49, 0.51);
} // namespace

TEST (Throb, ShapeTableHoldsItsTellingValuesAndForms)
{
    struct Case { const char* name; float at[4]; int crossA, crossB; };
    const Case cases[] = {
        { "Soft Square", { 0.0003f, 1.0f, 0.9995f, 0.0f }, 13, 141 },
        { "Inv Square", { 0.2358f, 0.9999f, 0.9891f, 0.0481f }, 8, 143 },
        { "Pulse", { 0.0004f, 0.9994f, 0.0f, 0.0f }, 16, 80 },
        { "Inv Pulse", { 0.0002f, 0.9838f, 0.0f, 0.0f }, 27, 69 },
        { "Saw Up", { 0.0071f, 0.2874f, 0.5747f, 0.8619f }, 111, 240 },
        { "Saw Down", { 0.0081f, 0.8624f, 0.5752f, 0.2879f }, 16, 144 },
        { "Amp 1", { 0.1453f, 0.8605f, 0.5802f, 0.9905f }, 21, 230 },
        { "Amp 2", { 0.2816f, 0.5820f, 1.0f, 0.6410f }, 56, 202 },
        { "Amp 3", { 0.1100f, 0.6822f, 0.9505f, 0.3752f }, 49, 179 },
        { "Amp 4", { 0.0200f, 0.8803f, 0.9608f, 0.1093f }, 42, 171 },
        { "Amp 5", { 0.1000f, 1.0f, 0.8302f, 0.4653f }, 31, 188 },
        { "Amp 6", { 0.3800f, 0.7509f, 0.9882f, 0.6487f }, 38, 215 },
        { "Sine", { 0.0001f, 0.5003f, 1.0f, 0.4994f }, 63, 191 },
        { "Triangle", { 0.0048f, 0.5010f, 1.0f, 0.5038f }, 63, 192 },
        { "Ramp Up", { 0.5393f, 0.2518f, 0.5050f, 0.7583f }, 0, 126 },
        { "Ramp Down", { 0.4169f, 0.7548f, 0.5030f, 0.2512f }, 0, 128 },
        { "Trapezoid", { 0.0023f, 0.9923f, 0.9972f, 0.0072f }, 32, 160 },
        { "Square", { 0.4138f, 0.9987f, 0.6204f, 0.0003f }, 0, 128 },
    };
    ASSERT_EQ (std::size (cases), 18u);
    for (int shape = 0; shape < 18; ++shape)
    {
        const auto& c = cases[shape];
        SCOPED_TRACE (c.name);
        ASSERT_EQ (ThrobEffect::shapeNames()[shape], c.name);
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR (shapeAt (shape, 64 * k), c.at[k], 0.001f) << "at " << 64 * k;

        float top = 0.0f, bottom = 1.0f;
        std::vector<int> cross;
        for (int i = 0; i < 256; ++i)
        {
            const float v = shapeAt (shape, i), next = shapeAt (shape, i + 1);
            top = std::max (top, v);
            bottom = std::min (bottom, v);
            if ((v < 0.5f) != (next < 0.5f))
                cross.push_back (i);
        }
        EXPECT_EQ (top, 1.0f);
        EXPECT_LE (bottom, 0.4f);
        // Exactly two crossings of one half, each within two positions of where the shape's drawing puts it.
        ASSERT_EQ (cross.size(), 2u);
        for (int want : { c.crossA, c.crossB })
        {
            int nearest = 256;
            for (int got : cross)
                nearest = std::min ({ nearest, std::abs (got - want), 256 - std::abs (got - want) });
            EXPECT_LE (nearest, 2) << "crossing near " << want;
        }
    }

    for (int i = 0; i < 256; ++i)
    {
        EXPECT_NEAR (shapeAt (12, i), 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * i / 256.0), 0.0007);
        EXPECT_NEAR (shapeAt (13, i), i <= 128 ? i / 128.0 : (256 - i) / 128.0, 0.007) << i;
    }

    // The pulses' open time, and the interpolation between positions wrapping from the last to the first.
    auto mean = [] (int shape) { double m = 0; for (int i = 0; i < 256; ++i) m += shapeAt (shape, i); return m / 256; };
    EXPECT_NEAR (mean (2), 0.25, 0.01);
    EXPECT_NEAR (mean (3), 0.18, 0.01);
    EXPECT_NEAR (shapeAt (17, 255.5), 0.5f * (shapeAt (17, 255) + shapeAt (17, 0)), 1e-6f);
}

TEST (Throb, CustomShapeHoldsEachPointInStepMode)
{
    float values[256] {};
    for (int i = 0; i < 64; ++i)
        values[i] = 0.5f + 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / 64.0f);
    for (int i : { 0, 10, 33, 63 })
    {
        const float next = values[(i + 1) % 64];
        EXPECT_FLOAT_EQ (ThrobEffect::shapeValue (18, (i + 0.5) / 64.0, values, true, 64), values[i]);
        EXPECT_FLOAT_EQ (ThrobEffect::shapeValue (18, (i + 0.87) / 64.0, values, true, 64), values[i]);
        EXPECT_NEAR (ThrobEffect::shapeValue (18, (i + 0.9375) / 64.0, values, true, 64), 0.5f * (values[i] + next), 1e-5f);
        // Without step mode the points are joined by straight lines.
        EXPECT_NEAR (ThrobEffect::shapeValue (18, (i + 0.5) / 64.0, values, false, 64), 0.5f * (values[i] + next), 1e-5f);
    }
    EXPECT_EQ (ThrobEffect::shapeValue (18, 0.3, nullptr, false, 64), 1.0f);
}

TEST (Throb, ShaperCurvesHoldTheirTellingValuesThroughTheOriginWithSlopeOne)
{
    const float inputs[8] = { -8.0f, -2.0f, -1.0f, -0.5f, 0.5f, 1.0f, 2.0f, 8.0f };
    const float telling[8][8] = {
        { -0.7135f, -0.7135f, -0.6054f, -0.4032f, 0.4942f, 0.7885f, 0.9531f, 0.9993f },
        { -1.4321f, -1.1343f, -0.7922f, -0.4615f, 0.4676f, 0.8083f, 1.1596f, 1.4482f },
        { -1.0113f, -0.9864f, -0.8243f, -0.4874f, 0.4907f, 0.8305f, 0.9887f, 1.0114f },
        { -0.7336f, -0.6789f, -0.5741f, -0.4005f, 0.4062f, 0.5830f, 0.6869f, 0.7369f },
        { -0.4281f, -0.4234f, -0.3955f, -0.3232f, 0.3465f, 0.4163f, 0.4374f, 0.4424f },
        { -0.2757f, -0.2757f, -0.2757f, -0.2726f, 0.6835f, 1.5677f, 3.0629f, 4.6457f },
        { -0.1015f, -0.1015f, -0.1014f, -0.1009f, 0.1010f, 0.1015f, 0.1015f, 0.1015f },
        { -7.8931f, -2.0003f, -1.0001f, -0.5f, 0.5f, 0.9999f, 1.9997f, 7.8863f },
    };
    for (int style = 1; style <= 8; ++style)
    {
        SCOPED_TRACE (analogStyleNames()[style]);
        for (int k = 0; k < 8; ++k)
            EXPECT_NEAR (ThrobEffect::shapeStyle (style, inputs[k]), telling[style - 1][k], 0.001f) << inputs[k];
        EXPECT_EQ (ThrobEffect::shapeStyle (style, 0.0f), 0.0f);
        const float h = 1.0f / 64.0f;
        EXPECT_NEAR (ThrobEffect::shapeStyle (style, h) / h, 1.0f, 0.05f);
        EXPECT_NEAR (ThrobEffect::shapeStyle (style, -h) / -h, 1.0f, 0.05f);
        for (int n = 0; n < 1024; ++n)
            ASSERT_LE (ThrobEffect::shapeStyle (style, n / 64.0f - 8.0f), ThrobEffect::shapeStyle (style, (n + 1) / 64.0f - 8.0f)) << n;
        // Held beyond the table.
        EXPECT_EQ (ThrobEffect::shapeStyle (style, 50.0f), ThrobEffect::shapeStyle (style, 8.0f));
        EXPECT_EQ (ThrobEffect::shapeStyle (style, -50.0f), ThrobEffect::shapeStyle (style, -8.0f));
    }
}

TEST (Throb, StyleGainComputerHasASoftKnee)
{
    // Dirt: threshold 0.568 dB, ratio 2.979, knee 16.643 dB.
    EXPECT_EQ (ThrobEffect::styleGainDb (4, -20.0f), 0.0f);
    EXPECT_NEAR (ThrobEffect::styleGainDb (4, 20.568f), 20.0f / 2.979f - 20.0f, 1e-4f);
    EXPECT_NEAR (ThrobEffect::styleGainDb (4, 0.568f), (1.0f / 2.979f - 1.0f) * 8.3215f * 8.3215f / (2.0f * 16.643f), 1e-4f);
    // The knee meets both lines.
    EXPECT_NEAR (ThrobEffect::styleGainDb (4, 0.568f + 8.3215f), 8.3215f / 2.979f - 8.3215f, 1e-3f);
}

TEST (Throb, RateFactorSpeedsUpToSixAndAHalfAndSlowsToUnderAHalf)
{
    struct Case { float r, v, expected; };
    const Case cases[] = {
        { 0.0f, 1.0f, 1.0f }, { 3.0f, 0.0f, 1.0f }, { 3.0f, -0.5f, 1.0f },
        { 3.0f, 1.0f, 6.4980f }, { 6.0f, 1.0f, 6.4980f }, { -6.0f, 1.0f, 0.4665f },
        { 1.5f, 0.5f, (float) std::exp2 (1.35 * std::pow (0.5, 0.6)) },
        { -3.0f, 0.25f, (float) std::exp2 (-0.55 * std::pow (0.25, 1.1)) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (ThrobEffect::rateFactor (c.r, c.v), c.expected, 2e-4f) << c.r << ", " << c.v;
}

TEST (Throb, SyncedAndFreeRatesPutTheEdgesOnTheStepGrid)
{
    // Square opens at the start of each step and closes half way; the 0.3 ms smoothing lags each edge.
    struct Case { const char* name; bool sync; float rate; float rhythm; double stepSamples; };
    const Case cases[] = {
        { "synced 120, 1/8", true, 120.0f, 3.0f, 12000.0 },
        { "free 60, 1/8", false, 60.0f, 3.0f, 24000.0 },
        { "free 240, 1/16", false, 240.0f, 2.0f, 3000.0 },
        { "synced 120, 3/8", true, 90.0f, 5.0f, 36000.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ThrobRig t ({ { "sync", c.sync ? 1.0f : 0.0f }, { "rate", c.rate }, { "rhythm", c.rhythm } });
        const auto out = t.render (steady (1, (int) (3.2 * c.stepSamples), 1.0f));
        const auto at = crossings (out, 0);
        ASSERT_GE (at.size(), 5u);
        for (size_t k = 0; k < 5; ++k)
        {
            // Each edge: where Square itself crosses one half within its step, then the smoother's lag (14.4 samples
            // at most).
            const double within = k % 2 == 0 ? squareFall : squareRise;
            const double edge = (std::floor ((double) (k + 1) * 0.5) + within) * c.stepSamples;
            EXPECT_GE (at[k], edge - 1.0) << k;
            EXPECT_LE (at[k], edge + 15.0) << k;
        }
        EXPECT_NEAR (t.published (1), rate / c.stepSamples, 1e-3);
    }

    // The slowest step: "16 Bars" at the lowest tempo used, 20 (a host reporting 5 counts as 20).
    ThrobRig slow ({ { "rhythm", 12.0f } });
    slow.rig.processor.tempo.bpm = 5.0;
    slow.render (steady (2, 512, 1.0f));
    EXPECT_NEAR (slow.published (1), 1.0 / 192.0, 1e-7);
}

TEST (Throb, TransportLockFollowsTheHostPosition)
{
    ThrobRig t;
    t.rig.processor.tempo.playing = true;
    t.rig.processor.tempo.ppqValid = true;
    t.rig.processor.tempo.ppq = 0.25;   // half of an eighth-note step
    auto out = t.render (steady (1, 512, 1.0f));
    EXPECT_NEAR (t.published (0), 0.5f, 1e-6f);
    EXPECT_LT (out.getSample (0, 511), 0.01f);   // Square is closed in its second half

    // Stopped, the phase runs on from where it was.
    t.rig.processor.tempo.playing = false;
    t.rig.processor.tempo.ppq = 0.0;
    t.render (steady (1, 512, 1.0f));
    EXPECT_NEAR (t.published (0), 0.5f + 512.0f / 12000.0f, 1e-5f);
}

TEST (Throb, GrooveFeelWidthAndAccentMoveTheSteps)
{
    // Groove 0.25: the pair's first step lasts 1.2375 steps, the second 0.7625.
    {
        ThrobRig t ({ { "groove", 0.25f } });
        const auto at = crossings (t.render (steady (1, 30000, 1.0f)), 0);
        ASSERT_GE (at.size(), 3u);
        EXPECT_NEAR (at[0], squareFall * 1.2375 * 12000 + 7, 8);
        EXPECT_NEAR (at[1], (1.2375 + squareRise * 0.7625) * 12000 + 7, 8);
        EXPECT_NEAR (at[2], (1.2375 + squareFall * 0.7625) * 12000 + 7, 8);
    }
    // Feel 0.25 drags the pattern a quarter of a step late.
    {
        ThrobRig t ({ { "feel", 0.25f } });
        const auto at = crossings (t.render (steady (1, 30000, 1.0f)), 0);
        ASSERT_GE (at.size(), 2u);
        EXPECT_NEAR (at[0], (0.25 + squareRise) * 12000 + 7, 8);
        EXPECT_NEAR (at[1], (0.25 + squareFall) * 12000 + 7, 8);
    }
    // Width 1: the channels open alternately.
    {
        ThrobRig t ({ { "width", 1.0f } });
        const auto out = t.render (steady (2, 48000, 1.0f));
        for (int centre : { 3000, 15000, 27000 })
        {
            EXPECT_GT (out.getSample (0, centre), 0.99f);
            EXPECT_LT (out.getSample (1, centre), 0.01f);
            EXPECT_LT (out.getSample (0, centre + 6000), 0.01f);
            EXPECT_GT (out.getSample (1, centre + 6000), 0.99f);
        }
    }
    // Accent 6 lowers steps 1 to 7 of each eight and leaves step 0; -6 lowers step 0 alone.
    for (float accent : { 6.0f, -6.0f })
    {
        ThrobRig t ({ { "accent", accent } });
        const auto out = t.render (steady (1, 9 * 12000, 1.0f));
        const float lowered = dbToGain (-6.0f);
        for (int step = 0; step < 9; ++step)
        {
            const bool first = step % 8 == 0;
            const float expected = (accent > 0.0f) == first ? 1.0f : lowered;
            EXPECT_NEAR (out.getSample (0, step * 12000 + 3000), expected, 2e-3f) << "accent " << accent << " step " << step;
        }
    }
}

TEST (Throb, DepthZeroAndDigitalPassTheSignalUntouched)
{
    const auto noise = [] {
        juce::AudioBuffer<float> b (2, 20000);
        juce::Random r (7);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, r.nextFloat() * 2.0f - 1.0f);
        return b;
    }();
    ThrobRig t ({ { "depth", 0.0f }, { "width", 0.7f }, { "groove", 0.1f } });
    const auto out = t.render (noise);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < noise.getNumSamples(); ++i)
            ASSERT_EQ (out.getSample (ch, i), noise.getSample (ch, i)) << ch << ", " << i;

    // Mono follows the left channel's gain.
    ThrobRig mono ({ { "width", 1.0f } });
    EXPECT_GT (mono.render (steady (1, 4000, 1.0f)).getSample (0, 3000), 0.99f);
}

TEST (Throb, EnvelopeAndGateModesDriveTheRate)
{
    // A steady level against a -20 dB threshold, read back through the published step rate (4 steps per second
    // times the rate factor, from the previous block's envelope) with Rate Mod 3: v = 0, about 0.19, then 1.
    struct Case { float levelDb, v; };
    for (const auto& c : { Case { -20.0f, 0.0f }, Case { -7.5f, 0.1917f }, Case { 5.0f, 1.0f }, Case { 12.0f, 1.0f } })
    {
        ThrobRig t ({ { "rateMod", 3.0f }, { "attack", 0.0f }, { "release", 0.0f } });
        t.render (steady (2, 24000, dbToGain (c.levelDb) * 0.9999f));
        EXPECT_NEAR (t.published (1), 4.0f * ThrobEffect::rateFactor (3.0f, c.v), 0.01f) << c.levelDb;
    }

    // Gate mode: at the shortest times v follows the crossing almost at once, at the longest it barely moves.
    ThrobRig fast ({ { "rateMod", 3.0f }, { "dynMode", 1.0f }, { "attack", 0.0f }, { "release", 0.0f } });
    fast.render (steady (2, 1024, 0.5f));
    EXPECT_NEAR (fast.published (1), 4.0f * 6.498f, 0.01f);
    fast.render (steady (2, 1024, 0.01f));
    EXPECT_NEAR (fast.published (1), 4.0f, 0.01f);

    ThrobRig slow ({ { "rateMod", 3.0f }, { "dynMode", 1.0f }, { "attack", 1.0f }, { "release", 1.0f } });
    slow.render (steady (2, 48000, 1.0f));
    EXPECT_LT (slow.published (1), 4.0f * 2.0f);

    // Depth Mod -1 with a full envelope removes the gating while the input is loud.
    ThrobRig open ({ { "depthMod", -1.0f }, { "attack", 0.0f }, { "release", 0.0f } });
    const auto out = open.render (steady (2, 24000, 2.0f));   // 26 dB above the threshold: a full envelope
    EXPECT_NEAR (out.getMagnitude (0, 12000, 12000), 2.0f, 1e-6f);
    EXPECT_NEAR (juce::FloatVectorOperations::findMinimum (out.getReadPointer (0, 12000), 12000), 2.0f, 1e-6f);
}

TEST (Throb, StylesShapeTheSignalAndOnlyFatAndSquashDriveByOutput)
{
    auto tone = [] (float amplitude) {
        juce::AudioBuffer<float> b (2, 24000);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * i / rate));
        return b;
    };
    const auto input = tone (0.5f);
    for (int style = 1; style <= 8; ++style)
    {
        SCOPED_TRACE (analogStyleNames()[style]);
        const bool drives = style == 2 || style == 3;
        const float boost = drives ? 24.0f : 12.0f;
        ThrobRig plain ({ { "style", (float) style }, { "depth", 0.0f } });
        ThrobRig loud ({ { "style", (float) style }, { "depth", 0.0f }, { "output", boost } });
        const auto a = plain.render (input), b = loud.render (input);
        EXPECT_EQ (countNonFinite (b), 0);
        const double ratio = amplitudeAt (b, 0, 220.0, rate, 12000) / amplitudeAt (a, 0, 220.0, rate, 12000);
        if (drives)
        {
            // The knob drives the shaper; only its DC blocker follows, so the curve's limit holds the level.
            EXPECT_LT (ratio, 0.5 * dbToGain (boost));
            EXPECT_LE (b.getMagnitude (0, 0, b.getNumSamples()), ThrobEffect::shapeStyle (style, 8.0f) * 1.1f);
        }
        else
            EXPECT_NEAR (ratio, dbToGain (12.0), 0.01);
    }
}

TEST (Throb, OutputIsTheSameWhateverTheBlockSizeAndMonoFollowsTheLeftChannel)
{
    // The samples are worked out a stretch at a time; the stretches and blocks must join without a seam. Noise that
    // swells and fades keeps the followers and the envelope moving.
    const auto input = [] (int channels, bool twin) {
        juce::AudioBuffer<float> b (channels, 9000);
        juce::Random r (5);
        for (int i = 0; i < b.getNumSamples(); ++i)
        {
            const float swell = 0.9f * std::sin (juce::MathConstants<float>::pi * (float) i / 9000.0f);
            const float left = swell * (r.nextFloat() * 2.0f - 1.0f);
            for (int ch = 0; ch < channels; ++ch)
                b.setSample (ch, i, ch == 0 || twin ? left : swell * (r.nextFloat() * 2.0f - 1.0f));
        }
        return b;
    };
    struct Case { const char* name; std::initializer_list<std::pair<const char*, float>> settings; };
    const Case cases[] = {
        { "Digital, swing, accent",
          { { "style", 0.0f }, { "groove", 0.2f }, { "accent", -5.0f }, { "rhythm", 1.0f } } },
        { "Clean, custom steps, envelope",
          { { "style", 1.0f }, { "shape", 18.0f }, { "cstep", 1.0f }, { "rateMod", 3.0f }, { "depthMod", 0.5f },
            { "threshold", -18.0f }, { "attack", 0.2f }, { "release", 0.3f } } },
        { "Dirt, gate, slower",
          { { "style", 4.0f }, { "shape", 1.0f }, { "dynMode", 1.0f }, { "rateMod", -4.0f }, { "depthMod", -0.6f },
            { "threshold", -12.0f }, { "attack", 0.1f }, { "release", 0.2f } } },
        { "Fat driven by the output",
          { { "style", 2.0f }, { "output", 9.0f }, { "input", -3.0f }, { "feel", -0.2f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto render = [&c] (const juce::AudioBuffer<float>& in, float width, int chunk) {
            ThrobRig t (c.settings);
            t.rig.set ("width", width);
            t.throb = t.rig.make<ThrobEffect> (t.rig.processor.tempo);
            return t.rig.render (*t.throb, in, chunk);
        };
        const auto stereo = input (2, false);
        const auto whole = render (stereo, 0.4f, 512);
        EXPECT_EQ (countNonFinite (whole), 0);
        for (int chunk : { 1, 63, 65, 300 })
        {
            const auto split = render (stereo, 0.4f, chunk);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < stereo.getNumSamples(); ++i)
                    ASSERT_EQ (split.getSample (ch, i), whole.getSample (ch, i))
                        << chunk << ", " << ch << ", " << i;
        }

        // Without width, one channel gives what the left channel of two alike gives.
        const auto twin = render (input (2, true), 0.0f, 200), mono = render (input (1, true), 0.0f, 200);
        for (int i = 0; i < mono.getNumSamples(); ++i)
            ASSERT_EQ (mono.getSample (0, i), twin.getSample (0, i)) << i;
    }
}

TEST (Throb, ANonFiniteSampleLeavesTheFollowersBounded)
{
    // One infinite or NaN sample in the input (which the graph answers by resetting the slot, but only once it
    // shows): the followers take no more than a loud level, so the output after it stays bounded and is back to
    // what the clean input gives within the second.
    for (float bad : { std::numeric_limits<float>::infinity(), std::nanf ("") })
        for (int style = 0; style < 9; ++style)
        {
            SCOPED_TRACE ("style " + std::to_string (style) + (std::isnan (bad) ? ", NaN" : ", infinity"));
            ThrobRig t ({ { "style", (float) style }, { "depthMod", 1.0f }, { "rateMod", 3.0f }, { "release", 1.0f } });
            auto in = makeSignal (Signal::noise, 48000, rate, 0.0, 0.25f);
            in.setSample (0, 1000, bad);
            in.setSample (1, 1000, bad);
            const auto out = t.render (in);
            float after = 0.0f;
            int nonFinite = 0;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 1200; i < 48000; ++i)
                {
                    const float v = out.getSample (ch, i);
                    nonFinite += std::isfinite (v) ? 0 : 1;
                    after = std::max (after, std::abs (v));
                }
            EXPECT_EQ (nonFinite, 0);
            EXPECT_LT (after, 64.0f);
            ThrobRig clean ({ { "style", (float) style }, { "depthMod", 1.0f }, { "rateMod", 3.0f }, { "release", 1.0f } });
            const auto reference = clean.render (makeSignal (Signal::noise, 48000, rate, 0.0, 0.25f));
            EXPECT_NEAR (out.getMagnitude (0, 40000, 8000), reference.getMagnitude (0, 40000, 8000), 0.02f);
        }
}
