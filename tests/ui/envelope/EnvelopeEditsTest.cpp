#include "ui/envelope/CurveEditor.h"
#include "ui/envelope/DetectorControls.h"
#include "ui/envelope/EnvelopeClipboard.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::ui;

namespace
{
using Node = SlotEnvelope::CurveNode;

CurveNodes triangle() { return { { 0.0f, 0.0f, 0.0f, 0 }, { 0.5f, 1.0f, 0.0f, 0 }, { 1.0f, 0.0f, 0.0f, 0 } }; }

juce::String describe (const CurveNodes& list)
{
    juce::String s;
    for (const auto& n : list)
        s << "(" << n.x << ", " << n.y << ", " << n.curve << ", " << (int) n.type << ") ";
    return s;
}

void expectNodes (const CurveNodes& got, const CurveNodes& want, float tolerance = 1.0e-6f)
{
    ASSERT_EQ (got.size(), want.size()) << describe (got);
    for (size_t i = 0; i < got.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (got[i].x, want[i].x, tolerance);
        EXPECT_NEAR (got[i].y, want[i].y, tolerance);
        EXPECT_NEAR (got[i].curve, want[i].curve, tolerance);
        EXPECT_EQ (got[i].type, want[i].type);
    }
}
} // namespace

// The flat step of the pencil in the first, a middle and the last cell of a 16-step grid over the triangle.
TEST (EnvelopePencilStep, FirstMiddleAndLastCell)
{
    const float w = 1.0f / 16.0f;
    struct Case
    {
        const char* name;
        float a, b;
        CurveNodes want;
    };
    const Case cases[] = {
        // No hold node before a step at 0; the old curve resumes at b.
        { "first", 0.0f, w, { { 0, 0.8f }, { w - 0.001f, 0.8f }, { w, 2.0f * w }, { 0.5f, 1 }, { 1, 0 } } },
        // The old curve holds up to 0.001 before the step; the peak inside the cell goes.
        { "middle", 0.5f, 0.5f + w,
          { { 0, 0 }, { 0.499f, 0.998f }, { 0.5f, 0.8f }, { 0.5f + w - 0.001f, 0.8f }, { 0.5f + w, 1.0f - 2.0f * w }, { 1, 0 } } },
        // A step to the end ends at x = 1 and keeps no old node after it.
        { "last", 1.0f - w, 1.0f, { { 0, 0 }, { 0.5f, 1 }, { 1.0f - w - 0.001f, 2.0f * (w + 0.001f) }, { 1.0f - w, 0.8f }, { 1, 0.8f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        expectNodes (nodesWithStep (triangle(), c.a, c.b, 0.8f), c.want, 1.0e-5f);
    }

    // Too narrow a cell, or too short a list, changes nothing.
    expectNodes (nodesWithStep (triangle(), 0.5f, 0.502f, 0.8f), triangle());
    const CurveNodes single { { 0.5f, 0.5f } };
    expectNodes (nodesWithStep (single, 0.0f, 0.5f, 0.8f), single);
}

TEST (EnvelopeClipboardText, WritesFiveDecimalsAndTheTypeOnlyWhenNotZero)
{
    juce::Random rng;
    EXPECT_EQ (envelopeClipboardText ({ { 0, 0 }, { 1, 1 } }), "LumvarEnvelope:0.00000,0.00000,0.00000;1.00000,1.00000,0.00000");
    EXPECT_EQ (envelopeClipboardText (buildShape (0, 8, rng, 0.0f)),
               "LumvarEnvelope:0.00000,0.00000,0.00000,2;0.50000,1.00000,0.00000,2;1.00000,0.00000,0.00000");
    EXPECT_EQ (envelopeClipboardText ({ { 0.123456f, 0.5f, -0.25f, 1 }, { 1, 0, -1.0e-7f } }),
               "LumvarEnvelope:0.12346,0.50000,-0.25000,1;1.00000,0.00000,-0.00000");
}

TEST (EnvelopeClipboardText, ParsesWhatItWritesAndRejectsEveryMalformedText)
{
    const CurveNodes ramp { { 0, 0 }, { 1, 1 } };
    struct Case
    {
        juce::String text;
        CurveNodes want;   // empty: rejected
    };
    const juce::String p ("LumvarEnvelope:");
    const Case cases[] = {
        { p + "0,0,0;1,1,0", ramp },
        { "  \t" + p + "0,0,0;1,1,0 \n", ramp },
        { "lumvarenvelope:0,0,0;1,1,0", {} },
        { p + "0,0,0;1,1,0;", {} },              // a trailing separator gives an empty piece
        { p + "0,0;1,1,0", {} },                 // a piece of two fields
        { p + "0,0,0,0,0;1,1,0", {} },           // a piece of five
        { p, {} },
        { p + "0,0,0", {} },                     // one node
        { p + "0.5,0,0;0.4,1,0", {} },           // x runs back
        { p + "0.5,0,0;0.5,1,0", { { 0.5f, 0 }, { 0.5f, 1 } } },
        { p + "0,0,0,7;1.5,1,0,-1", { { 0, 0, 0, 2 }, { 1, 1, 0, 0 } } },
        { p + " 0.25abc,x,-3;1,2,0, 1", { { 0.25f, 0, -1, 0 }, { 1, 1, 0, 1 } } },
        // Non-finite fields reject the whole text rather than reach the envelope.
        { p + "nan,0,0;1,1,0", {} },
        { p + "0,inf,0;1,1,0", {} },
        { p + "0,0,-inf;1,1,0", {} },
        { p + "0,0,0;1,1e999,0", {} },
        { p + "0,0,0;NaN,1,0", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.toStdString());
        expectNodes (nodesFromEnvelopeText (c.text), c.want);
    }

    // 256 nodes are taken, 257 are not.
    auto many = [] (int n) {
        CurveNodes list;
        for (int i = 0; i < n; ++i)
            list.push_back ({ (float) i / (float) (n - 1), 0.5f });
        return envelopeClipboardText (list);
    };
    EXPECT_EQ (nodesFromEnvelopeText (many (256)).size(), 256u);
    EXPECT_TRUE (nodesFromEnvelopeText (many (257)).empty());

    // A text over 16 KB is refused before it is read, even when what it holds would be valid.
    const auto padded = juce::String::repeatedString (" ", maxEnvelopeTextLength) + p + "0,0,0;1,1,0";
    EXPECT_TRUE (nodesFromEnvelopeText (padded).empty());
    EXPECT_EQ (nodesFromEnvelopeText (padded.substring (padded.length() - maxEnvelopeTextLength)).size(), 2u);

    // A round trip keeps every node to five decimals and every segment's shape.
    juce::Random rng;
    for (int shape = 0; shape < shapeNames().size(); ++shape)
    {
        const auto list = buildShape (shape, 16, rng, 0.3f);
        expectNodes (nodesFromEnvelopeText (envelopeClipboardText (list)), list, 0.0000051f);
    }
}

TEST (EnvelopeShapes, MirrorReversesTheCurveAndTwiceIsTheIdentity)
{
    juce::Random rng;
    const auto decay = buildShape (6, 8, rng, 0.0f);
    expectNodes (mirrorNodes (decay), { { 0, 0, -0.5f, 0 }, { 1, 1, 0, 0 } });
    expectNodes (mirrorNodes (mirrorNodes (decay)), decay);

    const CurveNodes mixed { { 0, 0.1f, 0.3f, 0 }, { 0.25f, 0.9f, -0.5f, 1 }, { 0.5f, 0.4f, 0, 2 }, { 0.75f, 0.6f, -0.7f, 0 }, { 1, 0.2f } };
    expectNodes (mirrorNodes (mirrorNodes (mixed)), mixed, 0.0f);
    const auto once = mirrorNodes (mixed);
    EXPECT_EQ (once[0].type, 0);
    EXPECT_FLOAT_EQ (once[0].curve, 0.7f);   // a power curve's bend is negated
    EXPECT_EQ (once[2].type, 1);
    EXPECT_FLOAT_EQ (once[2].curve, -0.5f);  // an S-curve keeps its own
}

TEST (EnvelopeShapes, TableShapesAndRandomStepsOnTheShuffledGrid)
{
    juce::Random rng;
    ASSERT_EQ (shapeNames().size(), 9);
    expectNodes (buildShape (4, 8, rng, 0.0f), { { 0, 1 }, { 0.499f, 1 }, { 0.5f, 0 }, { 1, 0 } });
    expectNodes (buildShape (7, 8, rng, 0.0f), { { 0, 0, 0.35f }, { 0.06f, 1, 0.4f }, { 0.3f, 0.6f }, { 0.65f, 0.6f, 0.4f }, { 1, 0 } });
    EXPECT_TRUE (buildShape (9, 8, rng, 0.0f).empty());
    EXPECT_TRUE (buildShape (-1, 8, rng, 0.0f).empty());

    struct Case
    {
        int steps;
        float shuffle;
        size_t nodes;
        float secondCellStart;
    };
    for (const auto& c : { Case { 16, 0.5f, 32, 1.0f / 16.0f * 1.25f }, Case { 16, 0.0f, 32, 1.0f / 16.0f },
                           Case { 8, 1.0f, 16, 1.0f / 8.0f * 1.5f }, Case { 1, 0.0f, 4, 0.5f }, Case { 40, 0.0f, 32, 1.0f / 16.0f } })
    {
        SCOPED_TRACE (c.steps);
        const auto list = buildShape (8, c.steps, rng, c.shuffle);
        ASSERT_EQ (list.size(), c.nodes);
        EXPECT_EQ (list.front().x, 0.0f);
        EXPECT_EQ (list.back().x, 1.0f);
        EXPECT_NEAR (list[2].x, c.secondCellStart, 1.0e-6f);
        EXPECT_NEAR (list[1].x, c.secondCellStart - 0.001f, 1.0e-6f);
        for (size_t i = 0; i < list.size(); i += 2)
            EXPECT_EQ (list[i].y, list[i + 1].y) << "one level per cell";
        for (size_t i = 1; i < list.size(); ++i)
            EXPECT_LE (list[i - 1].x, list[i].x);
    }
}

TEST (DetectorPanelText, FormatsAndParsesTheBandValues)
{
    EXPECT_EQ (FollowFilterPanel::frequencyText (999.6), "Freq 1000 Hz");
    EXPECT_EQ (FollowFilterPanel::frequencyText (1000.0), "Freq 1.00 kHz");
    EXPECT_EQ (FollowFilterPanel::frequencyText (12345.0), "Freq 12.35 kHz");
    EXPECT_EQ (FollowFilterPanel::widthText (0.5), "Width 0.50 oct");
    EXPECT_EQ (FollowFilterPanel::widthText (10.0), "Width 10.0 oct");
    EXPECT_DOUBLE_EQ (FollowFilterPanel::parsePlain ("12.5ms"), 12.5);
    EXPECT_DOUBLE_EQ (FollowFilterPanel::parsePlain ("Re-arm 6.5 dB"), 6.5);
    EXPECT_DOUBLE_EQ (FollowFilterPanel::parseFrequency ("2.5k"), 2500.0);
    EXPECT_DOUBLE_EQ (FollowFilterPanel::parseFrequency ("Freq 1.2 KHz"), 1200.0);
    EXPECT_DOUBLE_EQ (FollowFilterPanel::parseFrequency ("440 Hz"), 440.0);
}
