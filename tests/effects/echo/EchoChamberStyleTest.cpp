#include "effects/echo/EchoChamberEffect.h"
#include "effects/echo/EchoChamberKernels.h"
#include "effects/echo/EchoStyles.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using E = EchoChamberEffect;

// The saturation curve's wide vectors stay inside inlined functions: the calling-convention note does not apply.
#pragma GCC diagnostic ignored "-Wpsabi"

TEST (EchoChamberStyles, StyleValuesComeFromTheTableAndRestTheMakeupControls)
{
    struct Case
    {
        int style, index;
        float value;
    };
    const Case cases[] = {
        { 0, 0, 0.36f },    { 0, 21, 7.0f },     { 0, 22, 2492.1f }, { 0, 25, -44.6f }, { 1, 10, 0.84f },
        { 5, 22, 221.1f },  { 7, 16, 2.0f },     { 12, 15, 1.0f },   { 23, 30, 8.0f },  { 27, 28, 2924.0f },
        { 27, 29, 3.0f },   { 31, 11, 0.5f },    { 14, 24, 1016.9f }, { 24, 26, 93.0f }, { 4, 12, 1.0f },
        { 3, 32, 0.73f },   { 3, 31, 0.0f },     { 3, 34, 0.0f },    { 3, 37, 0.0f },   { 3, 38, 0.0f },
        { -4, 0, 0.36f },   { 40, 0, 0.5f },
    };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (E::styleValue (c.style, c.index), c.value) << c.style << " " << c.index;

    // The voicing's last curve points are the hcFreq .. lcDepth presets; the preset's type is the style's own.
    for (int s = 0; s < numEchoStyles; ++s)
    {
        const auto& st = echoStyles[s];
        EXPECT_EQ (st.highCutHz[2], E::styleValue (s, 22)) << s;
        EXPECT_EQ (st.highCutDb[2], E::styleValue (s, 23)) << s;
        EXPECT_EQ (st.lowCutHz[2], E::styleValue (s, 24)) << s;
        EXPECT_EQ (st.lowCutDb[2], E::styleValue (s, 25)) << s;
        EXPECT_EQ ((float) st.ownSatType(), E::styleValue (s, 21)) << s;
        EXPECT_TRUE (st.lowCutStages == 1 || st.lowCutStages == 2) << s;
    }
    EXPECT_STREQ (echoStyles[20].name, "AM Radio");
    EXPECT_EQ (echoStyles[8].filterCount, 4);
    EXPECT_FLOAT_EQ (echoStyles[8].filters[1].gainDb, 14.65f);
}

TEST (EchoChamberStyles, StyleZeroIsEveryAdvancedDefault)
{
    LumvarAudioProcessor p;
    const auto& ids = advancedParameterIds();
    for (int i = 0; i < ids.size(); ++i)
    {
        auto* param = test::findParameter (p, "slot.3.echochamber." + ids[i]);
        ASSERT_NE (param, nullptr) << ids[i];
        EXPECT_NEAR (param->convertFrom0to1 (param->getDefaultValue()), E::styleValue (0, i), 1.0e-3f) << ids[i];
    }
}

TEST (EchoChamberStyles, ApplyingAStyleSetsItsValuesAndEditsMarkItUntilMovedBack)
{
    LumvarAudioProcessor p;
    const juce::String prefix = "slot.2.echochamber.";
    test::setParameter (p, prefix + "mkRate", 2.0f);
    test::setParameter (p, prefix + "satClip", 5.0f);

    p.styleMemory.apply (2, 27);
    EXPECT_FLOAT_EQ (test::parameterValue (p, prefix + "style"), 27.0f);
    EXPECT_NEAR (test::parameterValue (p, prefix + "bandHigh"), 2924.0f, 0.05f);
    EXPECT_NEAR (test::parameterValue (p, prefix + "wobRate"), 1.0f, 1.0e-6f);
    EXPECT_NEAR (test::parameterValue (p, prefix + "mkRate"), 0.73f, 1.0e-4f);
    EXPECT_EQ (test::parameterValue (p, prefix + "satClip"), 0.0f);
    EXPECT_FALSE (p.echoChamberStyleEdited (2));
    EXPECT_EQ (p.styleMemory.remembered (2).size(), 38u);

    const float hc = test::parameterValue (p, prefix + "hcFreq");
    test::setParameter (p, prefix + "hcFreq", hc + 0.1f);
    EXPECT_TRUE (p.echoChamberStyleEdited (2));
    EXPECT_FALSE (p.echoChamberStyleEdited (1));
    test::setParameter (p, prefix + "hcFreq", hc);
    EXPECT_FALSE (p.echoChamberStyleEdited (2));

    // The main controls never count.
    test::setParameter (p, prefix + "time", 900.0f);
    test::setParameter (p, prefix + "feedback", 0.9f);
    EXPECT_FALSE (p.echoChamberStyleEdited (2));

    // A slot move takes its memory along.
    test::setParameter (p, prefix + "lowGain", 0.9f);
    EXPECT_TRUE (p.echoChamberStyleEdited (2));
    p.moveSlot (2, 6);
    EXPECT_TRUE (p.echoChamberStyleEdited (6));
    EXPECT_FALSE (p.echoChamberStyleEdited (2));
}

TEST (EchoChamberStyles, TheSoftKneeHoldsItsCeilingForLoudInputsAndSteepKnees)
{
    // "Fuzz 1" has a knee exponent of 30: the power form overflows there and gave 0 for the loudest samples.
    for (const auto& curve : { satCurves[14], satCurves[13], satCurves[0], styleSatCurves[0] })
    {
        const auto shape = echochamber::SatShape::from (curve, 0.0f);
        float previous = 0.0f;
        for (float x = 0.001f; x < 2000.0f; x *= 1.05f)
        {
            const float y = shape.curve (x);
            ASSERT_TRUE (std::isfinite (y)) << x;
            EXPECT_GE (y, previous * (1.0f - 1.0e-6f)) << curve.knee << " " << x;
            EXPECT_LE (y, shape.ceiling * (1.0f + 1.0e-6f)) << x;
            EXPECT_EQ (shape.curve (-x), -y);
            // Same curve as x / (1 + (x / c)^n)^(1 / n), evaluated in double where it does not overflow.
            const double c = shape.ceiling, n = curve.knee;
            const double reference = x / std::pow (1.0 + std::pow (x / c, n), 1.0 / n);
            EXPECT_NEAR (y, reference, 1.0e-5 * std::max (1.0, reference)) << x;
            previous = y;
        }
        EXPECT_NEAR (shape.curve (1000.0f), shape.ceiling, 1.0e-3f * shape.ceiling);
    }
    const auto fuzz = echochamber::SatShape::from (satCurves[14], 0.0f);
    EXPECT_EQ (fuzz.curve (0.01f), 0.01f);
}

TEST (EchoChamberStyles, TheFourLaneCurveFollowsTheScalarOne)
{
    // Every curve of both tables, with clip settings that move the ceiling, over the whole range of levels.
    for (int table = 0; table < 2; ++table)
        for (int i = 0; i < (table == 0 ? numSatTypes : numEchoStyles); ++i)
            for (float clip : { -24.0f, 0.0f, 24.0f })
            {
                const auto& curve = table == 0 ? satCurves[i] : styleSatCurves[i];
                const auto shape = echochamber::SatShape::from (curve, clip);
                for (float x = 1.0e-6f; x < 4000.0f; x *= 1.003f)
                {
                    // Lanes far apart, so that one vector mixes the quiet and the loud forms.
                    const FloatLanes4 in { x, -37.0f * x, x / 53.0f, -1000.0f * x };
                    const auto out = shape.curveLanes (in);
                    for (int l = 0; l < 4; ++l)
                    {
                        const float exact = shape.curve (in[l]);
                        if (exact == in[l])
                        {
                            ASSERT_EQ (out[l], exact) << i << " " << in[l];
                        }
                        ASSERT_EQ (std::signbit (out[l]), std::signbit (exact)) << i << " " << in[l];
                        const double error = std::abs ((double) out[l] - (double) exact) / std::abs ((double) exact);
                        ASSERT_LE (error, 2.0e-6) << table << " " << i << " " << clip << " " << in[l];
                        // Against the curve in double precision (in its overflow-free form) the vector form is
                        // within a few float steps: the series and the fast powers add nothing audible.
                        if (exact != in[l] && shape.ceiling > 0.0f)
                        {
                            const double a = std::abs ((double) in[l]), c = shape.ceiling, n = curve.knee;
                            const double y = a <= c ? a / std::pow (1.0 + std::pow (a / c, n), 1.0 / n)
                                                    : c / std::pow (1.0 + std::pow (c / a, n), 1.0 / n);
                            ASSERT_LE (std::abs (std::abs ((double) out[l]) - y) / y, 5.0e-7)
                                << table << " " << i << " " << clip << " " << in[l];
                        }
                    }
                }
            }
}

TEST (EchoChamberStyles, TheBlockCurveGivesEachValueTheVectorCurvesFloats)
{
    // The block form splits the curve into passes over the whole buffer, at the vector width the processor
    // suits; every value must come out as the one-vector form gives it, at either width and whatever its
    // neighbours (quiet and loud values mixed within each vector).
    for (const auto& curve : { styleSatCurves[0], satCurves[14], satCurves[0], styleSatCurves[8] })
    {
        const auto shape = echochamber::SatShape::from (curve, 0.0f);
        alignas (64) float in[256], out[3][256], scratch[256];
        for (int e = 0; e < 256; ++e)
            in[e] = (e % 2 == 0 ? 1.0f : -1.0f) * 1.0e-4f * std::pow (1.09f, (float) ((e * 37) % 160));
        shape.curveBlock (in, out[0], scratch, 256);
        shape.curvePasses<FloatLanes8> (in, out[1], scratch, 256);
        shape.curvePasses<FloatLanes16> (in, out[2], scratch, 256);
        for (int e = 0; e < 256; e += 4)
        {
            const auto lanes = shape.curveLanes (FloatLanes4 { in[e], in[e + 1], in[e + 2], in[e + 3] });
            for (int l = 0; l < 4; ++l)
                for (int form = 0; form < 3; ++form)
                    ASSERT_EQ (out[form][e + l], lanes[l]) << form << " " << curve.knee << " " << in[e + l];
        }
    }
}

TEST (EchoChamberStyles, TheLaneChainGivesEachLaneItsSectionsPerSampleValues)
{
    // The vector passes group sections and shorten first-order recurrences; per lane they must still give what
    // Section::process gives sample by sample, across run boundaries and coefficient changes.
    using namespace echochamber;
    constexpr double sr = 48000.0;
    const auto lowShelf = makeLowShelf (26.6, -40.0, sr), highShelf = makeHighShelf (2000.0, -2.0, sr);
    const auto peak = makePeak (47.0, 1.03, 2.9, sr), highPass = makeHighPass (120.0, 3.0, sr);
    const auto onePole = makeOnePoleLowPass (3000.0, sr), flat = SectionDesign {};
    struct Case
    {
        const char* name;
        std::vector<SectionDesign> lanes[4];
        int changeLane = -1;          // from the middle run on, this lane's first section becomes `later`
        SectionDesign later {};
    };
    const Case cases[] = {
        { "first-order shelves", { { lowShelf, highShelf }, { lowShelf }, { highShelf, onePole }, { onePole } } },
        { "loop tone", { { lowShelf, peak, highShelf }, { lowShelf, peak, highShelf }, { lowShelf, peak, highShelf }, {} } },
        { "five stages in one lane", { { highPass, peak, lowShelf, highShelf, onePole }, { onePole, highPass }, {}, {} } },
        { "second order becomes first", { { peak, onePole }, { lowShelf }, {}, {} }, 0, onePole },
        { "first order becomes second", { { onePole }, { highShelf }, { lowShelf }, {} }, 0, highPass },
        { "a band turns flat with state left", { { highShelf, lowShelf }, { peak }, {}, {} }, 0, flat },
    };
    for (const auto& c : cases)
    {
        Section chained[4][5], reference[4][5];
        for (int l = 0; l < 4; ++l)
            for (size_t j = 0; j < c.lanes[l].size(); ++j)
                chained[l][j].set (c.lanes[l][j]), reference[l][j].set (c.lanes[l][j]);
        LaneChain chain;
        FloatLanes4 v[256];
        juce::Random random (3);
        const int runs[] = { 1, 3, 256, 17, 100, 2, 256, 64 };
        for (size_t r = 0; r < std::size (runs); ++r)
        {
            if (r == std::size (runs) / 2 && c.changeLane >= 0)
                chained[c.changeLane][0].set (c.later), reference[c.changeLane][0].set (c.later);
            const int n = runs[r];
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < 4; ++l)
                    v[k][l] = random.nextFloat() - 0.5f + (r % 3 == 0 ? 0.0f : 0.25f);
            FloatLanes4 expected[256];
            std::copy (v, v + n, expected);
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < 4; ++l)
                    for (size_t j = 0; j < c.lanes[l].size(); ++j)
                        expected[k][l] = reference[l][j].process (expected[k][l], 0);
            chain.begin();
            for (int l = 0; l < 4; ++l)
                for (size_t j = 0; j < c.lanes[l].size(); ++j)
                    chain.add (l, chained[l][j], 0);
            chain.run (v, n);
            for (int k = 0; k < n; ++k)
                for (int l = 0; l < 4; ++l)
                    ASSERT_EQ (v[k][l], expected[k][l]) << c.name << " run " << r << " sample " << k << " lane " << l;
        }
    }
}

TEST (EchoChamberStyles, AdvancingAPhaseInRunsGivesTheSumsOneAtATime)
{
    // The wobble at depth 0 steps its phases in runs; every phase must be the one the additions one at a time give,
    // across binade tops, steps below half an ulp, steps that round halfway and phases near 0 and 1.
    const double tie = std::ldexp (1.0, -53) * 1.5;   // 1.5 ulps of [0.5, 1): halfway between two multiples
    struct Case
    {
        const char* name;
        double phase, step;
        int n;
    };
    const Case cases[] = {
        { "default rate", 0.3, 0.99 / 48000.0, 256 },
        { "across a binade top", 0.499999, 1.0e-7, 256 },
        { "to the top of the last binade", 1.0 - 1.0e-6, 3.3e-8, 512 },
        { "fast rate", 0.01, 50.0 / 8000.0, 300 },
        { "step below half an ulp", 0.75, std::ldexp (1.0, -55), 100 },
        { "step halfway between ulps", 0.75, tie, 64 },
        { "step halfway, odd start", 0.75 + std::ldexp (1.0, -53), tie, 64 },
        { "from a tiny phase", std::ldexp (1.0, -40), 1.0e-9, 256 },
        { "from zero", 0.0, 2.0e-5, 256 },
        { "one step", 0.6, 1.0e-5, 1 },
    };
    for (const auto& c : cases)
    {
        double expected = c.phase, phase = c.phase;
        int done = 0;
        while (done < c.n)
        {
            const int k = echochamber::advancePhase (phase, c.step, c.n - done);
            ASSERT_GE (k, 0) << c.name;
            for (int j = 0; j < k; ++j)
                expected += c.step;
            ASSERT_EQ (phase, expected) << c.name << " after " << done + k;
            done += k;
            if (done < c.n)
            {
                expected += c.step, phase += c.step, ++done;
                if (phase >= 1.0)
                    phase -= 1.0, expected -= 1.0;
            }
        }
        EXPECT_LT (phase, 1.0) << c.name;
    }
    juce::Random random (17);
    for (int trial = 0; trial < 2000; ++trial)
    {
        double phase = random.nextDouble(), expected = phase;
        const double step = std::exp (-random.nextDouble() * 30.0);
        const int n = 1 + random.nextInt (600);
        const int k = echochamber::advancePhase (phase, step, n);
        ASSERT_LE (k, n);
        for (int j = 0; j < k; ++j)
            expected += step;
        ASSERT_EQ (phase, expected) << trial;
        ASSERT_LT (phase, 1.0) << trial;
    }
}
