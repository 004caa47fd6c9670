#include "ui/icons/UtilityIcons.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
/** The topmost and bottommost inked rows of a column. */
std::pair<int, int> inkSpan (const juce::Image& image, int x, float minAlpha = 0.5f)
{
    int top = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        if (inkAt (image, x, y) >= minAlpha)
        {
            if (top < 0)
                top = y;
            bottom = y;
        }
    return { top, bottom };
}
} // namespace

TEST (UtilityIcons, GainTriangleSpansWithTheTotalGain)
{
    struct Case
    {
        float gain, level, halfHeight;
    };
    // Half-height e: 0.08 h at -60 dB or below, 0.45 h at +24 dB; a level of 0.5 takes 6 dB off.
    for (auto c : { Case { 24.0f, 1.0f, 0.45f }, Case { -60.0f, 1.0f, 0.08f }, Case { -60.0f, 0.1f, 0.08f },
                    Case { 0.0f, 1.0f, (60.0f / 84.0f) * 0.37f + 0.08f },
                    Case { 6.02f, 0.5f, (60.0f / 84.0f) * 0.37f + 0.08f } })
    {
        IconRig rig;
        rig.set (pid::gain, "gain", c.gain);
        rig.set (pid::gain, "level", c.level);
        auto icon = rig.make (pid::gain);
        auto* gain = iconAs<GainIcon> (icon);
        EXPECT_NEAR (gain->base + gain->modOffset, GainIcon::totalDb (c.gain, c.level), 0.01f);
        EXPECT_FALSE (icon->tick (1.0f / 60.0f));

        const int h = 200;
        const auto image = IconRig::paint (*icon, 200, h);
        // The triangle's left edge, at 32 % of the width, runs from cy - e to cy + e.
        const auto [top, bottom] = inkSpan (image, 64);
        EXPECT_NEAR ((float) (bottom - top + 1), 2.0f * c.halfHeight * (float) h + 1.5f, 2.0f) << c.gain << " " << c.level;
    }
}

TEST (UtilityIcons, GainMeterFillsWithTheOutputAndEmptiesWhenItStalls)
{
    IconRig rig;
    auto icon = rig.make (pid::gain);
    auto* gain = iconAs<GainIcon> (icon);
    EXPECT_EQ (gain->meter, 0.0f);
    for (int i = 0; i < 60; ++i)
    {
        rig.setLevels (-20.0f, -30.0f + 0.001f * (float) (i % 2));
        icon->tick (1.0f / 60.0f);
    }
    EXPECT_NEAR (gain->meter, 0.5f, 0.003f) << "-30 dB fills half the height";

    const auto image = IconRig::paint (*icon, 200, 200);
    // Inside the triangle near its bottom corner the fill shows; near the top it does not.
    const float e = ((60.0f / 84.0f) * 0.37f + 0.08f) * 200.0f;
    EXPECT_GT (inkAt (image, 80, (int) (100.0f + 0.5f * e)), 0.2f);
    EXPECT_LT (inkAt (image, 80, (int) (100.0f - 0.5f * e)), 0.1f);

    // The same output sixteen times over is a stalled slot: the meter falls with its 120 ms release.
    int frames = 0;
    while (gain->meter > 0.0f && frames < 200)
    {
        icon->tick (1.0f / 60.0f);
        ++frames;
    }
    EXPECT_GT (frames, 16 + 10);
    EXPECT_LT (frames, 16 + 60);
    EXPECT_FALSE (icon->tick (1.0f / 60.0f));
}

TEST (UtilityIcons, PanPointerAndConstantPowerArcs)
{
    struct Case
    {
        float pan;
        bool left, right;
    };
    for (auto c : { Case { -1.0f, true, false }, Case { 0.0f, true, true }, Case { 1.0f, false, true } })
    {
        IconRig rig;
        rig.set (pid::pan, "pan", c.pan);
        auto icon = rig.make (pid::pan);
        ASSERT_NE (iconAs<PanIcon> (icon), nullptr);
        EXPECT_FALSE (icon->tick (1.0f / 60.0f));
        const int w = 300, h = 200;
        const auto image = IconRig::paint (*icon, w, h);
        const float cx = 150.0f, cy = 0.52f * h, r = 0.3f * h;
        const float a = 0.75f * juce::MathConstants<float>::pi * c.pan;
        EXPECT_TRUE (inkNear (image, cx + std::sin (a) * 0.6f * r, cy - std::cos (a) * 0.6f * r)) << c.pan;
        // Arcs at 1.45 r, at 9 and 3 o'clock; strength 0.707 each at the centre, 1 and 0 at the ends.
        EXPECT_EQ (inkNear (image, cx - 1.45f * r, cy, 0.3f), c.left) << c.pan;
        EXPECT_EQ (inkNear (image, cx + 1.45f * r, cy, 0.3f), c.right) << c.pan;
    }

    // Modulation glides on its own offset; a stalled display leaves the offset where it is.
    IconRig rig;
    rig.set (pid::pan, "pan", 0.0f);
    auto icon = rig.make (pid::pan);
    auto* pan = iconAs<PanIcon> (icon);
    rig.setDisplay (pid::pan, "pan", 0.5f);
    IconRig::settle (*icon);
    EXPECT_FLOAT_EQ (pan->base, 0.0f);
    EXPECT_FLOAT_EQ (pan->modOffset, 0.5f);
}

TEST (UtilityIcons, StereoCloudFollowsMidAndSide)
{
    struct Case
    {
        float mid, side, cross;
        bool xZero, yZero;
    };
    for (auto c : { Case { 0.1f, 0.0f, 0.0f, true, false }, Case { 0.0f, 0.1f, 0.0f, false, true },
                    Case { 0.1f, 0.05f, 0.03f, false, false } })
    {
        IconRig rig;
        auto icon = rig.make (pid::utility);
        auto* stereo = iconAs<StereoIcon> (icon);
        EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << "stale until the effect publishes";
        for (int i = 0; i < 60; ++i)
        {
            rig.setIndicator (0, c.mid);
            rig.setIndicator (1, c.side);
            rig.setIndicator (2, c.cross);
            rig.setIndicator (3, (float) (i + 1));
            EXPECT_TRUE (icon->tick (1.0f / 60.0f));
        }
        // 240 spawn events a second, three dots each, living 0.2 s: about 144 alive.
        EXPECT_NEAR (stereo->particleCount, 144, 3);
        bool allX = true, allY = true;
        for (int i = 0; i < stereo->particleCount; ++i)
        {
            const auto& p = stereo->particles[(size_t) i];
            allX &= p.x == 0.0f;
            allY &= p.y == 0.0f;
            EXPECT_LE (std::abs (p.x) + std::abs (p.y), 0.94f + 1e-5f);
        }
        EXPECT_EQ (allX, c.xZero);
        EXPECT_EQ (allY, c.yZero);

        // A small tile shows only the primary third of the cloud.
        const auto small = IconRig::paint (*icon, 43, 28);
        const auto large = IconRig::paint (*icon, 300, 200);
        EXPECT_GT (inkCount (large, large.getBounds(), 0.3f), 0);
        EXPECT_GT (inkCount (small, small.getBounds(), 0.3f), 0);

        // Once the counter stops, the cloud stops growing and is gone within 0.2 s after the fresh window.
        int frames = 0;
        while (icon->tick (1.0f / 60.0f) && frames < 100)
            ++frames;
        EXPECT_EQ (stereo->particleCount, 0);
        EXPECT_LE (frames, 16 + 13);
    }
}

TEST (UtilityIcons, StereoCloudsRepeatWithTheSameSeed)
{
    IconRig rig;
    auto a = rig.make (pid::utility), b = rig.make (pid::utility);
    a->setSeed (1234);
    b->setSeed (1234);
    for (int i = 0; i < 20; ++i)
    {
        rig.setIndicator (0, 0.2f);
        rig.setIndicator (1, 0.1f);
        rig.setIndicator (2, -0.05f);
        rig.setIndicator (3, (float) (i + 1));
        a->tick (1.0f / 60.0f);
        b->tick (1.0f / 60.0f);
    }
    const auto ia = IconRig::paint (*a, 160, 120), ib = IconRig::paint (*b, 160, 120);
    int differing = 0;
    for (int y = 0; y < 120; ++y)
        for (int x = 0; x < 160; ++x)
            differing += ia.getPixelAt (x, y) != ib.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}
