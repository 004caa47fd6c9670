/*
 * Tests the shared curve helpers on their own, without building a picture. Exact points pin the
 * frequency axis, the dB-to-height mappers and the biquad magnitude. The morph is then driven by
 * hand in the order it needs: set the key, fill the target, advance the time, blend into the shown
 * curve. Last, a flat curve is drawn at two heights to find when the fill appears.
 */
#include "ui/icons/ResponseCurves.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

TEST (ResponseCurves, AxisMappersAndBiquadMagnitude)
{
    EXPECT_FLOAT_EQ (response::pointHz (0), 20.0f);
    EXPECT_NEAR (response::pointHz (96), 20000.0f, 0.05f);
    // The points are spaced by ratio, so the middle one is 20 * sqrt(1000) = 632.456 Hz.
    EXPECT_NEAR (response::pointHz (48), 632.456f, 0.01f);
    EXPECT_NEAR (response::xOfHz (response::hzAtX (0.3f)), 0.3f, 1e-6f);
    EXPECT_FLOAT_EQ (response::pointX (96), 0.95f);

    struct Case
    {
        float (*map) (float);
        float dB, y;
    };
    // Heights run downwards as fractions. In eqCurveY 18 dB moves the line up by 0.4; at that
    // slope 60 dB would leave the picture, so it is held at 0.05.
    for (auto c : { Case { eqCurveY, 0.0f, 0.5f }, Case { eqCurveY, 18.0f, 0.1f }, Case { eqCurveY, 60.0f, 0.05f },
                    Case { singleBandCurveY, -24.0f, 0.9f }, Case { toneEqCurveY, 15.0f, 0.05f },
                    Case { filterCurveY, -200.0f, 0.95f }, Case { notchCurveY, 0.0f, 0.3f } })
        EXPECT_NEAR (c.map (c.dB), c.y, 1e-6f) << c.dB;

    const float identity[5] = { 1.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_NEAR (biquadMagnitudeDb (identity, 1000.0), 0.0f, 1e-6f);
    const float halfGain[5] = { 0.5f, 0.0f, 0.0f, 0.0f, 0.0f };
    EXPECT_NEAR (biquadMagnitudeDb (halfGain, 5000.0), -6.0206f, 1e-3f);
    // Two zeros at Nyquist: a null there floors at -240 dB rather than failing.
    const float nyquistNull[5] = { 0.25f, 0.5f, 0.25f, 0.0f, 0.0f };
    EXPECT_NEAR (biquadMagnitudeDb (nyquistNull, 24000.0), -240.0f, 1e-3f);
    // At 0 Hz the three taps add up to 1, which is 0 dB; at Nyquist they cancel, as 0.25 - 0.5 +
    // 0.25.
    EXPECT_NEAR (biquadMagnitudeDb (nyquistNull, 0.0), 0.0f, 1e-5f);
}

TEST (ResponseCurves, MorphFadesAlongARaisedCosineAndRestartsFromWhatIsShown)
{
    CurveMorph<1> m;
    m.target[0].fill (0.0f);
    m.settle();
    EXPECT_FALSE (m.advance (1.0f / 60.0f, 160.0f, false)) << "settled and unmoved: no repaint";
    EXPECT_FALSE (m.setKey (0));

    ASSERT_TRUE (m.setKey (1));
    m.target[0].fill (10.0f);
    ASSERT_TRUE (m.advance (0.04f, 160.0f, false));
    m.blend();
    // 40 of 160 ms is a quarter of the fade, and the cosine turns that into 0.146, so the line
    // stands at about 1.46.
    EXPECT_NEAR (m.shown[0][10], 10.0f * (0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * 0.25f)), 1e-4f);

    // Half way, the key changes again: the new fade starts from the half-blended line.
    m.advance (0.04f, 160.0f, false);
    m.blend();
    const float half = m.shown[0][10];
    EXPECT_NEAR (half, 5.0f, 1e-4f);
    ASSERT_TRUE (m.setKey (2));
    m.target[0].fill (-10.0f);
    EXPECT_EQ (m.old[0][10], half);
    int frames = 0;
    while (m.advance (0.01f, 160.0f, false))
    {
        m.blend();
        ++frames;
        ASSERT_LE (m.shown[0][10], half + 1e-4f) << "never jumps past where it started";
    }
    // 160 ms in steps of 10: the sixteenth step reaches the end and still returns true, the next
    // returns false.
    EXPECT_EQ (frames, 16);
    EXPECT_FLOAT_EQ (m.shown[0][10], -10.0f);

    // A floor applies to both ends of the blend.
    m.target[0].fill (-300.0f);
    m.blend (-40.0f);
    EXPECT_FLOAT_EQ (m.shown[0][0], -40.0f);
}

TEST (ResponseCurves, TheFillShowsOnlyAboveEightyPixels)
{
    response::Curve flat;
    flat.fill (0.0f);
    for (int h : { 60, 120 })
    {
        juce::Image image (juce::Image::ARGB, 200, h, true, juce::SoftwareImageType());
        {
            juce::Graphics g (image);
            drawResponseCurve (g, image.getBounds().toFloat(), juce::Colours::white, flat.data(), eqCurveY);
        }
        const float mid = 0.5f * (float) h;
        EXPECT_NEAR (inkCentreInColumn (image, 100), mid, 1.5f) << h;
        // The counted area starts 4 pixels below the line to leave out its stroke, and the low
        // threshold lets a faint fill count.
        const int below = inkCount (image, { 20, (int) mid + 4, 160, h - (int) mid - 8 }, 0.02f);
        EXPECT_EQ (below > 0, h > 80) << h;
    }
}
