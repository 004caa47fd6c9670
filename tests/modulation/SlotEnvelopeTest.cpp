#include "modulation/ModulationEngine.h"
#include "modulation/SlotEnvelope.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
using Node = SlotEnvelope::CurveNode;

constexpr double fs = 48000.0;
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();
constexpr float infinity = std::numeric_limits<float>::infinity();

constexpr int rateOneBar = 10;
constexpr int rateQuarter = 20;   // "1/4"
constexpr int rateFree = 36;

float triangle (double phase) { return (float) (phase < 0.5 ? 2.0 * phase : 2.0 - 2.0 * phase); }

// (e^(kt) - 1) / (e^k - 1) in double, the plain form of the exponential segment.
double plainExp (double t, double k) { return (std::exp (k * t) - 1.0) / (std::exp (k) - 1.0); }

/** Envelope B of slot 2, bound to a fresh processor's parameters and transport. */
class SlotEnvelopeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        env.bind (2, 1, p->modulation, p->tempo);
        env.prepare (fs, 512);
    }

    void set (const juce::String& suffix, float value)
    {
        auto* param = p->stateTree.getParameter (slotEnvelopePrefix (2, true) + suffix);
        ASSERT_NE (param, nullptr) << suffix;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
        p->modulation.process (0, true);
    }

    void transport (double bpm, double ppq, bool playing, bool valid = true, double beatsPerBar = 4.0)
    {
        p->tempo.bpm = bpm;
        p->tempo.ppq = ppq;
        p->tempo.playing = playing;
        p->tempo.ppqValid = valid;
        p->tempo.beatsPerBar = beatsPerBar;
    }

    /** Runs the envelope over the given samples in sub-blocks, with fixed detector levels. */
    void render (int samples, int block, float followerLevel = 0.0f)
    {
        for (int done = 0; done < samples; done += block)
            env.process (std::min (block, samples - done), followerLevel, trigger);
    }

    std::unique_ptr<LumvarAudioProcessor> p = std::make_unique<LumvarAudioProcessor>();
    SlotEnvelope env;
    TriggerInput trigger;
};
} // namespace

TEST_F (SlotEnvelopeTest, BindsItsOwnParametersAndStartsWithTheTriangle)
{
    EXPECT_EQ (env.getSlot(), 2);
    EXPECT_EQ (env.getEnvelopeIndex(), 1);
    ASSERT_EQ (env.nodeCount(), 3);
    const auto nodes = env.getNodes();
    ASSERT_EQ (nodes.size(), 3u);
    const float xs[] = { 0.0f, 0.5f, 1.0f }, ys[] = { 0.0f, 1.0f, 0.0f };
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (nodes[i].x, xs[i]);
        EXPECT_EQ (nodes[i].y, ys[i]);
        EXPECT_EQ (nodes[i].curve, 0.0f);
        EXPECT_EQ (nodes[i].type, 0);
    }
    EXPECT_EQ (env.getNode (3).y, 0.0f);
    EXPECT_EQ (env.getNode (-1).x, 0.0f);

    EXPECT_EQ (env.getMode(), SlotEnvelope::drawMode);
    set ("mode", 4.0f);
    EXPECT_EQ (env.getMode(), SlotEnvelope::adsrMode);

    ASSERT_NE (env.polarityValue(), nullptr);
    ASSERT_NE (env.scaleValue(), nullptr);
    set ("polarity", 2.0f);
    set ("scale", 9.0f);
    EXPECT_EQ (env.polarityValue()->load(), 2.0f);
    EXPECT_EQ (env.scaleValue()->load(), 9.0f);

    // The neighbouring envelope's parameters do not move this one.
    auto* otherMode = p->stateTree.getParameter (slotEnvelopePrefix (2, false) + "mode");
    otherMode->setValueNotifyingHost (otherMode->convertTo0to1 (3.0f));
    EXPECT_EQ (env.getMode(), SlotEnvelope::adsrMode);

    SlotEnvelope unbound;
    EXPECT_EQ (unbound.getMode(), 0);
    EXPECT_EQ (unbound.polarityValue(), nullptr);
    EXPECT_EQ (unbound.scaleValue(), nullptr);
    EXPECT_EQ (unbound.nodeCount(), 0);
}

TEST_F (SlotEnvelopeTest, DrawFollowsTheHostPositionAtEachRate)
{
    struct Case
    {
        int rate;
        double bpm, beatsPerBar, ppq;
        double phase;
        float freeHz = 0.5f;
    };
    const Case cases[] = {
        { rateOneBar, 120.0, 4.0, 0.0, 0.0 },
        { rateOneBar, 120.0, 4.0, 2.0, 0.5 },
        { rateOneBar, 120.0, 4.0, 5.0, 0.25 },      // the second bar
        { rateOneBar, 120.0, 0.0, 0.5, 0.5 },       // fewer than 1 beat per bar counts as 1
        { rateQuarter, 90.0, 4.0, 2.25, 0.25 },
        { 18, 120.0, 3.0, 0.25, 0.25 },             // "1/3" of a bar of 3 is one beat
        { 0, 120.0, 4.0, 128.0, 0.25 },             // "128 bars"
        { 37, 120.0, 4.0, 24.0, 0.5 },              // "12 bars", last in the list
        { rateFree, 120.0, 4.0, 1.25, 0.25, 2.0f }, // 0.625 s at 2 Hz
        { rateFree, 60.0, 4.0, 1.25, 0.5, 2.0f },   // 1.25 s at 2 Hz
    };
    for (const auto& c : cases)
    {
        set ("rate", (float) c.rate);
        set ("freeRate", c.freeHz);
        transport (c.bpm, c.ppq, false, true, c.beatsPerBar);
        env.process (32, 0.0f, trigger);

        const auto label = "rate " + std::to_string (c.rate) + " ppq " + std::to_string (c.ppq);
        EXPECT_NEAR (env.getPhase(), c.phase, 1.0e-5) << label;
        EXPECT_NEAR (env.getOutput(), triangle (c.phase), 1.0e-4) << label;
        EXPECT_EQ (env.getCyclesPerSample(), 0.0) << label << ": stopped";
        EXPECT_NEAR (env.getBlockStartPosition() - std::floor (env.getBlockStartPosition()), c.phase, 1.0e-5) << label;
    }

    // Playing, the curve is read where the host is, and the speed is published for per-sample readers.
    set ("rate", (float) rateOneBar);
    for (const double ppq : { 0.0, 1.0, 2.0, 3.0 })
    {
        transport (120.0, ppq, true);
        env.process (480, 0.0f, trigger);
        EXPECT_NEAR (env.getOutput(), triangle (ppq / 4.0), 1.0e-5) << ppq;
        EXPECT_DOUBLE_EQ (env.getCyclesPerSample(), 1.0 / (2.0 * fs));
    }
}

TEST_F (SlotEnvelopeTest, DrawRunsFreeWithoutAHostPositionOrWhenFreeRunIsOn)
{
    // Free at 2 Hz with free run on ignores a playing host: an eighth of a second is a quarter cycle.
    set ("rate", (float) rateFree);
    set ("freeRate", 2.0f);
    set ("freeRun", 1.0f);
    transport (120.0, 37.3, true);
    for (int done = 0; done < 6000; done += 64)
    {
        p->tempo.ppq = 37.3 + done * 0.01;
        env.process (std::min (64, 6000 - done), 0.0f, trigger);
    }
    EXPECT_NEAR (env.getPhase(), 0.25, 1.0e-5);
    EXPECT_NEAR (env.getOutput(), 0.5f, 1.0e-4);
    render (12000, 100);
    EXPECT_NEAR (env.getPhase(), 0.75, 1.0e-5);
    EXPECT_NEAR (env.getOutput(), 0.5f, 1.0e-4);

    // Without a valid position the rate runs at the host tempo; below 20 BPM it is raised to 20.
    struct Case
    {
        double bpm;
        int samples;
        double phase;
    };
    const Case cases[] = {
        { 120.0, 24000, 0.25 },   // 1 bar = 2 s
        { 10.0, 24000, 1.0 / 24.0 },   // 1 bar at 20 BPM = 12 s
    };
    set ("freeRun", 0.0f);
    set ("rate", (float) rateOneBar);
    for (const auto& c : cases)
    {
        env.reset();
        transport (c.bpm, 5.0, true, false);
        render (c.samples, 480);
        EXPECT_NEAR (env.getPhase(), c.phase, 1.0e-5) << c.bpm;
        EXPECT_NEAR (env.getBlockStartPosition(), c.phase - 480.0 * c.phase / c.samples, 1.0e-6) << c.bpm;
    }

    // With no transport at all: 120 BPM in 4.
    SlotEnvelope bare;
    bare.bind (2, 1, p->modulation, nullptr);
    bare.prepare (fs);
    for (int i = 0; i < 100; ++i)
        bare.process (480, 0.0f, trigger);
    EXPECT_NEAR (bare.getPhase(), 0.5, 1.0e-5);
    EXPECT_NEAR (bare.getOutput(), 1.0f, 1.0e-4);
}

TEST_F (SlotEnvelopeTest, DrawnCurveShapesTheOutput)
{
    // A fast-rising bend up to the peak, then a sine back down.
    env.setNodes ({ { 0.0f, 0.0f, 0.5f, 0 }, { 0.5f, 1.0f, 0.0f, 2 }, { 1.0f, 0.0f, 0.0f, 0 } });
    set ("rate", (float) rateOneBar);
    struct Case
    {
        double phase;
        double expected;
    };
    const Case cases[] = {
        { 0.25, 1.0 - plainExp (0.5, 6.24) },
        { 0.125, 1.0 - plainExp (0.75, 6.24) },
        { 0.625, 0.5 + 0.5 * std::cos (juce::MathConstants<double>::pi * 0.25) },
        { 0.5, 1.0 },
    };
    for (const auto& c : cases)
    {
        transport (120.0, c.phase * 4.0, false);
        env.process (64, 0.0f, trigger);
        EXPECT_NEAR (env.getOutput(), c.expected, 1.0e-4) << c.phase;
        EXPECT_NEAR (env.valueAt ((float) c.phase), c.expected, 1.0e-4) << c.phase;
    }
}

TEST (SlotEnvelopeCurves, SegmentShapes)
{
    struct Case
    {
        float t, curve;
        int type;
        double expected;
    };
    const Case cases[] = {
        { 0.3f, 0.0f, 0, 0.3 },
        { 0.3f, 0.00005f, 1, 0.3 },                    // too small a bend is straight
        { 0.25f, 0.9f, 2, 0.5 - 0.5 * std::cos (juce::MathConstants<double>::pi * 0.25) },   // sine ignores the bend
        { 0.5f, 0.5f, 0, 1.0 - plainExp (0.5, 6.24) },  // rises fast, then flattens
        { 0.5f, -0.5f, 0, plainExp (0.5, 6.24) },       // starts flat, rises late
        { 0.5f, 1.0f, 0, 1.0 - plainExp (0.5, 150.0) }, // steepest bend stays finite
        { 0.5f, -1.0f, 0, plainExp (0.5, 150.0) },
        { 0.25f, -0.5f, 1, 0.125 },                     // S-curve, p = 2
        { 0.75f, -0.5f, 1, 0.875 },
        { 0.25f, 0.5f, 1, 0.375 },
        { 0.75f, 0.5f, 1, 0.625 },
        { 1.7f, 0.3f, 0, 1.0 },                         // t is limited first
        { -0.2f, 0.3f, 1, 0.0 },
        { 0.4f, notANumber, 0, 0.4 },                          // a bend that is not a number is straight
        { notANumber, 0.3f, 0, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (segmentShape (c.t, c.curve, c.type), c.expected, 2.0e-5)
            << "t " << c.t << " curve " << c.curve << " type " << c.type;

    EXPECT_FLOAT_EQ (expShape (0.3f, 0.0005f), 0.3f);
    EXPECT_TRUE (std::isfinite (expShape (0.999f, 150.0f)));
}

TEST (SlotEnvelopeCurves, BendMappings)
{
    struct Pair
    {
        float in, out;
    };
    for (const auto& c : { Pair { 0.0f, 0.0f }, Pair { 0.2f, 1.78f }, Pair { 0.5f, 6.24f }, Pair { 0.8f, 34.7f },
                           Pair { 0.9f, 34.7f + (0.1f / 0.18f) * 85.3f }, Pair { 1.0f, 150.0f },
                           Pair { -1.0f, 0.0f }, Pair { 2.0f, 150.0f } })
        EXPECT_NEAR (curveSteepness (c.in), c.out, 1.0e-3) << c.in;

    for (const auto& c : { Pair { 6.24f, 0.5f }, Pair { 1.78f, 0.2f }, Pair { 0.0f, 0.0f }, Pair { -3.0f, 0.0f },
                           Pair { 150.0f, 1.0f }, Pair { 200.0f, 1.0f }, Pair { notANumber, 0.0f } })
        EXPECT_NEAR (curveAmountMap (c.in), c.out, 1.0e-6) << c.in;

    const float bend08 = 0.2f + 0.3f * (2.0f * std::log (4.0f) - 1.78f) / (6.24f - 1.78f);
    for (const auto& c : { Pair { 0.5f, 0.0f }, Pair { 0.8f, bend08 }, Pair { 0.2f, -bend08 }, Pair { notANumber, 0.0f } })
        EXPECT_NEAR (curveFromBend (c.in), c.out, 1.0e-5) << c.in;

    for (const auto& c : { Pair { 0.0f, 0.0f }, Pair { 1.0f, 0.5216f }, Pair { -1.0f, -0.5216f }, Pair { 3.0f, 0.5216f },
                           Pair { notANumber, 0.0f } })
        EXPECT_NEAR (curveFromLegacyBend (c.in), c.out, 1.0e-4) << c.in;
}

TEST (SlotEnvelopeCurves, CoincidentAndBrokenNodesStayFinite)
{
    // A vertical step: nodes closer than a millionth take the segment's starting value inside the gap.
    const Node step[] = { { 0.0f, 0.2f, 0.0f, 0 }, { 0.5f, 0.2f, 0.0f, 0 }, { 0.5000004f, 0.9f, 0.0f, 0 }, { 1.0f, 0.9f, 0.0f, 0 } };
    EXPECT_FLOAT_EQ (evaluateCurve (step, 4, 0.5000002f), 0.2f);
    EXPECT_FLOAT_EQ (evaluateCurve (step, 4, 0.75f), 0.9f);

    const Node same[] = { { 0.3f, 0.1f, 0.7f, 1 }, { 0.3f, 0.8f, -0.7f, 0 }, { 0.3f, 0.4f, 0.0f, 2 } };
    const Node broken[] = { { 0.0f, notANumber, 0.5f, 0 }, { notANumber, 0.5f, infinity, 1 }, { 0.6f, infinity, -infinity, 0 }, { 1.0f, -infinity, notANumber, 7 } };
    const Node unordered[] = { { 0.0f, 0.0f, 0.0f, 0 }, { 0.8f, 1.0f, 0.0f, 0 }, { 0.2f, 0.5f, 0.0f, 0 }, { 1.0f, 0.3f, 0.0f, 0 } };
    for (int i = 0; i <= 100; ++i)
    {
        const float x = (float) i / 100.0f;
        for (const auto* nodes : { same, broken, unordered })
        {
            const float v = evaluateCurve (nodes, nodes == same ? 3 : 4, x);
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << x;
        }
    }
    EXPECT_EQ (evaluateCurve (broken, 4, notANumber), 0.0f);
    EXPECT_EQ (evaluateCurve (nullptr, 4, 0.5f), 0.0f);
    EXPECT_EQ (evaluateCurve (same, 0, 0.5f), 0.0f);
    EXPECT_FLOAT_EQ (evaluateCurve (same, 1, 0.9f), 0.1f);
}

TEST_F (SlotEnvelopeTest, SetNodesKeepsOnlyFiniteCurves)
{
    // Values and bends that are not numbers read as 0; a node without a position is dropped.
    env.setNodes ({ { 0.0f, notANumber, infinity, 0 }, { 0.3f, 0.6f, 0.2f, 1 }, { notANumber, 1.0f, 0.0f, 0 }, { infinity, 1.0f, 0.0f, 0 }, { 1.0f, -infinity, notANumber, 2 } });
    const auto kept = env.getNodes();
    ASSERT_EQ (kept.size(), 3u);
    EXPECT_EQ (kept[0].y, 0.0f);
    EXPECT_EQ (kept[0].curve, 0.0f);
    EXPECT_EQ (kept[1].x, 0.3f);
    EXPECT_EQ (kept[1].type, 1);
    EXPECT_EQ (kept[2].x, 1.0f);
    EXPECT_EQ (kept[2].y, 0.0f);
    EXPECT_EQ (kept[2].curve, 0.0f);

    for (const int mode : { SlotEnvelope::drawMode, SlotEnvelope::triggerMode })
    {
        set ("mode", (float) mode);
        for (int i = 0; i <= 64; ++i)
        {
            transport (120.0, i / 16.0, false);
            trigger.level = (i % 8) < 4 ? 0.5f : 0.0f;
            env.process (480, 0.0f, trigger);
            const float v = env.getOutput();
            EXPECT_TRUE (std::isfinite (v) && v >= 0.0f && v <= 1.0f) << "mode " << mode << " step " << i;
        }
    }

    // Fewer than two placeable nodes change nothing.
    env.setNodes ({ { 0.5f, 0.5f, 0.0f, 0 } });
    env.setNodes ({ { notANumber, 0.5f, 0.0f, 0 }, { 0.2f, 0.5f, 0.0f, 0 } });
    env.setNodes (nullptr, 5);
    EXPECT_EQ (env.nodeCount(), 3);
    EXPECT_EQ (env.getNode (1).x, 0.3f);

    // Longer lists keep their first 256 nodes.
    std::vector<Node> many (500);
    for (size_t i = 0; i < many.size(); ++i)
        many[i] = { (float) i / 499.0f, 0.5f, 0.0f, 0 };
    env.setNodes (many);
    EXPECT_EQ (env.nodeCount(), 256);
    EXPECT_EQ (env.getNode (255).x, many[255].x);
    env.setNodes (many.data(), 300);
    EXPECT_EQ (env.nodeCount(), 256);
}

TEST_F (SlotEnvelopeTest, FollowAttackAndReleaseOnALevelStep)
{
    set ("mode", (float) SlotEnvelope::followMode);
    set ("attack", 10.0f);
    set ("release", 100.0f);

    render (480, 48, 0.5f);   // one attack time
    EXPECT_NEAR (env.getOutput(), 0.5f * (1.0f - std::exp (-1.0f)), 1.0e-3);
    render (96000, 48, 0.5f);
    EXPECT_NEAR (env.getOutput(), 0.5f, 1.0e-4);
    render (4800, 48, 0.0f);  // one release time
    EXPECT_NEAR (env.getOutput(), 0.5f * std::exp (-1.0f), 1.0e-3);

    // One long sub-block steps as far as many short ones.
    SlotEnvelope coarse;
    coarse.bind (2, 1, p->modulation, p->tempo);
    coarse.prepare (fs);
    coarse.process (480, 0.5f, trigger);
    env.reset();
    render (480, 48, 0.5f);
    EXPECT_NEAR (coarse.getOutput(), env.getOutput(), 1.0e-4);
}

TEST_F (SlotEnvelopeTest, FollowLawsSettle)
{
    struct Case
    {
        int law;
        float gainDb, thresholdDb, input;
        float expected;
    };
    const Case cases[] = {
        { 1, 0.0f, -60.0f, 0.5f, (20.0f * std::log10 (0.5f) + 36.0f) / 30.0f },   // about 0.999
        { 1, 0.0f, -60.0f, 0.01f, 0.0f },                                          // -40 dB reads 0
        { 1, 12.0f, -60.0f, 0.01f, 8.0f / 30.0f },
        { 0, 6.0f, -60.0f, 0.25f, 0.25f * std::pow (10.0f, 0.3f) },
        { 0, 48.0f, -60.0f, 0.25f, 1.0f },
        { 2, 0.0f, -20.0f, 0.5f, 0.4f },                                           // gain after the threshold
        { 2, 6.0f, -20.0f, 0.5f, 0.4f * std::pow (10.0f, 0.3f) },
        { 2, 0.0f, -20.0f, 0.05f, 0.0f },
    };
    set ("mode", (float) SlotEnvelope::followMode);
    for (const auto& c : cases)
    {
        set ("followLaw", (float) c.law);
        set ("followGain", c.gainDb);
        set ("followThreshold", c.thresholdDb);
        env.reset();
        render (96000, 48, c.input);
        EXPECT_NEAR (env.getOutput(), c.expected, 1.0e-3) << "law " << c.law << " input " << c.input;
    }
}

TEST_F (SlotEnvelopeTest, DetectorLevelsThatAreNotNumbersCountAsSilence)
{
    // A twin fed silence wherever the other is fed a broken level must stay in step with it, sample for sample.
    struct Case
    {
        int mode, law;
        float bad;
    };
    const Case cases[] = {
        { SlotEnvelope::followMode, 0, notANumber },  { SlotEnvelope::followMode, 0, infinity },
        { SlotEnvelope::followMode, 1, notANumber },  { SlotEnvelope::followMode, 2, infinity },
        { SlotEnvelope::followMode, 2, -infinity },   { SlotEnvelope::adsrMode, 0, notANumber },
        { SlotEnvelope::adsrMode, 0, infinity },      { SlotEnvelope::triggerMode, 0, notANumber },
        { SlotEnvelope::triggerMode, 0, infinity },
    };
    SlotEnvelope twin;
    twin.bind (2, 1, p->modulation, p->tempo);
    twin.prepare (fs);
    for (const auto& c : cases)
    {
        set ("mode", (float) c.mode);
        set ("followLaw", (float) c.law);
        set ("followThreshold", -20.0f);
        env.reset();
        twin.reset();
        for (int block = 0; block < 300; ++block)
        {
            const bool broken = block >= 100 && block < 110;
            const float level = block < 200 ? 0.5f : 0.0f;
            TriggerInput fed { broken ? c.bad : level, 6.0f, 0.0f };
            TriggerInput silent { broken ? 0.0f : level, 6.0f, 0.0f };
            env.process (48, fed.level, fed);
            twin.process (48, silent.level, silent);
            ASSERT_TRUE (std::isfinite (env.getOutput())) << "mode " << c.mode << " law " << c.law << " block " << block;
            ASSERT_EQ (env.getOutput(), twin.getOutput()) << "mode " << c.mode << " law " << c.law << " block " << block;
            ASSERT_EQ (env.getPhase(), twin.getPhase()) << "mode " << c.mode << " block " << block;
        }
    }
}

TEST_F (SlotEnvelopeTest, TriggerStartsOnePassWithHysteresis)
{
    set ("mode", (float) SlotEnvelope::triggerMode);
    set ("rate", (float) rateFree);
    set ("freeRate", 4.0f);   // a pass lasts 250 ms
    trigger = { 0.0f, 6.0f, 0.0f };
    const float loud = 0.1f, justBelow = 0.0224f /* -33 dB */, quiet = 0.01f /* -40 dB */;
    auto run = [&] (float level, int milliseconds)
    {
        trigger.level = level;
        render (48 * milliseconds, 48);
    };

    run (0.0f, 10);
    EXPECT_EQ (env.getOutput(), 0.0f);   // the triangle's end value before any trigger
    EXPECT_EQ (env.getPhase(), 1.0f);

    run (loud, 1);
    EXPECT_NEAR (env.getPhase(), 0.004f, 1.0e-6);
    EXPECT_NEAR (env.getOutput(), 0.008f, 1.0e-5);
    run (loud, 124);
    EXPECT_NEAR (env.getOutput(), 1.0f, 1.0e-3);
    run (loud, 200);   // the pass ends and a level that stays up starts no other
    EXPECT_EQ (env.getOutput(), 0.0f);
    EXPECT_EQ (env.getPhase(), 1.0f);

    run (justBelow, 20);   // not below threshold minus hysteresis: not armed again
    run (loud, 5);
    EXPECT_EQ (env.getPhase(), 1.0f);

    run (quiet, 1);
    run (loud, 1);
    EXPECT_NEAR (env.getPhase(), 0.004f, 1.0e-6);
}

TEST_F (SlotEnvelopeTest, TriggerWaitsForTheHoldOff)
{
    set ("mode", (float) SlotEnvelope::triggerMode);
    set ("rate", (float) rateFree);
    set ("freeRate", 4.0f);
    trigger = { 0.1f, 6.0f, 100.5f };

    std::vector<float> phases;
    for (int block = 0; block < 130; ++block)
    {
        trigger.level = (block >= 10 && block < 12) ? 0.001f : 0.1f;   // re-armed early, loud again at once
        env.process (48, 0.0f, trigger);
        phases.push_back (env.getPhase());
    }
    EXPECT_NEAR (phases[0], 0.004f, 1.0e-6);
    EXPECT_NEAR (phases[100], 0.404f, 1.0e-4);   // 100 ms after the start: still waiting
    EXPECT_NEAR (phases[101], 0.004f, 1.0e-6);   // the hold-off has passed
}

TEST_F (SlotEnvelopeTest, TriggerRestsAtTheCurveEnd)
{
    struct Case
    {
        std::vector<Node> nodes;
        float rest;
    };
    const Case cases[] = {
        { { { 0.0f, 0.1f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 }, { 0.99999f, 0.6f, 0.0f, 0 }, { 1.0f, 0.2f, 0.0f, 0 } }, 0.6f },
        { { { 0.0f, 0.3f, 0.0f, 0 }, { 0.8f, 0.9f, 0.0f, 0 } }, 0.9f },
        { { { 0.0f, 0.3f, 0.0f, 0 }, { 1.0f, 1.7f, 0.0f, 0 } }, 1.0f },
    };
    set ("mode", (float) SlotEnvelope::triggerMode);
    for (const auto& c : cases)
    {
        env.setNodes (c.nodes);
        env.process (32, 0.0f, trigger);
        EXPECT_FLOAT_EQ (env.getOutput(), c.rest);
    }
}

TEST_F (SlotEnvelopeTest, RandomHoldsEachCycleAndKeepsItsWindow)
{
    set ("mode", (float) SlotEnvelope::randomMode);
    set ("rate", (float) rateQuarter);   // one cycle per beat: the cycle is the whole ppq
    auto at = [&] (double ppq)
    {
        transport (120.0, ppq, true);
        env.process (64, 0.0f, trigger);
        return env.getOutput();
    };

    const float first = at (0.1);
    EXPECT_EQ (at (0.9), first);
    std::vector<float> predicted;
    for (int c = 0; c < 16; ++c)
        predicted.push_back (env.randomValueAt (c));
    EXPECT_EQ (predicted[0], first);

    int changes = 0;
    for (int c = 1; c < 16; ++c)
    {
        const float v = at (c + 0.5);
        EXPECT_EQ (v, predicted[(size_t) c]) << "a cycle's value is fixed once drawn";
        EXPECT_TRUE (v >= 0.0f && v < 1.0f);
        changes += v != predicted[(size_t) c - 1] ? 1 : 0;
    }
    EXPECT_GT (changes, 10);

    struct Jump
    {
        double toPpq;
        int entriesKept;
    };
    const Jump jumps[] = {
        { 30.5, 1 },   // 15 cycles on: only the entry of the new cycle stays
        { 46.5, 0 },   // 16 on: all refilled
        { 20.5, 0 },   // back: all refilled
        { 21.5, 15 },
    };
    for (const auto& j : jumps)
    {
        const auto before = env.getRandomWindow();
        at (j.toPpq);
        const auto after = env.getRandomWindow();
        int kept = 0;
        for (size_t i = 0; i < before.size(); ++i)
            kept += before[i] == after[i] ? 1 : 0;
        EXPECT_EQ (kept, j.entriesKept) << j.toPpq;
        EXPECT_EQ (env.getRandomCycle(), (std::int64_t) std::floor (j.toPpq));
    }
}

TEST_F (SlotEnvelopeTest, RandomSmoothingGlidesWithinTheCycle)
{
    set ("mode", (float) SlotEnvelope::randomMode);
    set ("rate", (float) rateQuarter);   // 0.5 s per cycle at 120 BPM
    transport (120.0, 0.0, false, false);

    struct Case
    {
        float smooth;
        double seconds;
    };
    for (const auto& c : { Case { 0.0f, 0.0 }, Case { 1.5f, 0.25 }, Case { 3.0f, 0.5 } })
    {
        set ("smooth", c.smooth);
        env.reset();
        render (480 * 25, 480);   // half a cycle
        EXPECT_NEAR (env.getRandomSmoothSeconds(), c.seconds, 1.0e-6);
        const float target = env.getRandomValue();
        const float expected = c.seconds > 0.0 ? target * (1.0f - (float) std::exp (-0.25 / c.seconds)) : target;
        EXPECT_NEAR (env.getOutput(), expected, 1.0e-5) << c.smooth;
    }
}

TEST_F (SlotEnvelopeTest, AdsrStagesAndTimings)
{
    set ("mode", (float) SlotEnvelope::adsrMode);
    trigger.level = 0.1f;   // above the -30 dB gate

    // Attack 1 ms at 48 kHz in 32-sample steps: two thirds, then full, held by sustain 1.
    env.process (32, 0.0f, trigger);
    EXPECT_NEAR (env.getOutput(), 2.0f / 3.0f, 1.0e-5);
    env.process (32, 0.0f, trigger);
    EXPECT_EQ (env.getOutput(), 1.0f);
    render (3200, 32);
    EXPECT_EQ (env.getOutput(), 1.0f);

    set ("adsrAttack", 10.0f);
    set ("adsrDecay", 20.0f);
    set ("adsrSustain", 0.5f);
    set ("adsrRelease", 40.0f);
    env.reset();
    render (32 * 7, 32);
    EXPECT_NEAR (env.getOutput(), 7.0f / 15.0f, 1.0e-4);
    render (32 * 8, 32);    // the whole attack time
    EXPECT_NEAR (env.getOutput(), 1.0f, 1.0e-5);
    render (32 * 15, 32);   // half the decay time
    EXPECT_NEAR (env.getOutput(), 0.75f, 0.02f);
    render (32 * 100, 32);
    EXPECT_EQ (env.getOutput(), 0.5f);

    // The held peak keeps the gate open about 15 ms after the input stops; release from 0.5 takes half of 40 ms.
    trigger.level = 0.0f;
    render (32 * 20, 32);
    EXPECT_EQ (env.getOutput(), 0.5f);
    render (32 * 18, 32);
    EXPECT_NEAR (env.getOutput(), 0.25f, 0.06f);

    // A new attack starts from where the release is.
    const float before = env.getOutput();
    trigger.level = 0.1f;
    env.process (32, 0.0f, trigger);
    EXPECT_NEAR (env.getOutput(), before + 32.0f / 480.0f, 1.0e-5);

    // The held peak carries that attack on to full level and into the decay before the release takes it to 0.
    trigger.level = 0.0f;
    render (32 * 22, 32);
    EXPECT_GT (env.getOutput(), 0.75f);
    render (32 * 60, 32);
    EXPECT_EQ (env.getOutput(), 0.0f);

    // Between the closing and the opening level, a closed gate stays closed and an open one stays open.
    trigger.level = 0.025f;
    render (4800, 32);
    EXPECT_EQ (env.getOutput(), 0.0f);
    trigger.level = 0.1f;
    render (4800, 32);
    trigger.level = 0.025f;
    render (4800, 32);
    EXPECT_EQ (env.getOutput(), 0.5f);
}

TEST_F (SlotEnvelopeTest, ResetClearsRunStateButKeepsTheCurve)
{
    set ("mode", (float) SlotEnvelope::triggerMode);
    env.setNodes ({ { 0.0f, 0.0f, 0.0f, 0 }, { 1.0f, 1.0f, 0.0f, 0 } });
    trigger.level = 0.5f;
    render (4800, 48);
    ASSERT_GT (env.getOutput(), 0.0f);
    ASSERT_LT (env.getOutput(), 1.0f);

    env.reset();
    EXPECT_EQ (env.getOutput(), 0.0f);
    EXPECT_EQ (env.nodeCount(), 2);
    // Armed again: the level that is still up starts a fresh pass at once.
    env.process (48, 0.0f, trigger);
    EXPECT_LT (env.getPhase(), 0.01f);
    EXPECT_NEAR (env.valueAt (0.25f), 0.25f, 1.0e-6);

    // A free-running position starts over after prepare; a sample rate of 0 keeps the previous one.
    set ("mode", 0.0f);
    transport (120.0, 0.0, false, false);
    env.prepare (0.0);
    render (24000, 480);   // a quarter bar at 48 kHz
    EXPECT_NEAR (env.getPhase(), 0.25, 1.0e-5);
    EXPECT_TRUE (std::isfinite (env.getOutput()));
}

TEST_F (SlotEnvelopeTest, ProcessAllocatesNothingInAnyMode)
{
    transport (120.0, 0.0, true);
    set ("rate", (float) rateQuarter);
    set ("smooth", 1.0f);
    for (int mode = 0; mode <= 4; ++mode)
    {
        set ("mode", (float) mode);
        env.setNodes ({ { 0.0f, 0.0f, 0.4f, 1 }, { 0.6f, 1.0f, -0.3f, 0 }, { 1.0f, 0.2f, 0.0f, 2 } });   // a hand-over is pending
        ScopedAllocationCounter counter;
        for (int i = 0; i < 200; ++i)
        {
            p->tempo.ppq = i * 0.37;
            trigger.level = (i / 20) % 2 == 0 ? 0.5f : 0.0f;
            env.process (32, trigger.level, trigger);
        }
        EXPECT_EQ (counter.count(), 0u) << "mode " << mode;
    }
}

TEST (SlotEnvelopeRates, NearestRateIndex)
{
    struct Case
    {
        double bars;
        int index;
    };
    const Case cases[] = {
        { 1.0, 10 },  { 12.0, 3 },         { 200.0, 0 },  { 0.0, 35 },   { -4.0, 35 }, { 1.0 / 3.0, 18 },
        { 0.2, 21 },  { 0.0078125, 35 },   { 1.4, 9 },    { 128.0, 0 },  { std::nan (""), 10 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (SlotEnvelope::nearestRateIndex (c.bars), c.index) << c.bars;
}
