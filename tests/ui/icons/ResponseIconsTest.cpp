/*
 * Drives the EQ, tone and filter pictures through a rig and reads their curves, handles and fades
 * directly, turning to painted pixels only for layout. Settings made before a picture is built are
 * its starting state and cause no motion; settings made afterwards are picked up by tick, which
 * returns true while something still moves. The tests count those true results to pin the length
 * of fades, and settle the picture where only the end state matters.
 */
#include "ui/icons/EqIcons.h"
#include "ui/icons/FilterIcon.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
constexpr float frame = 1.0f / 60.0f;

/** Pixels that are opaque but dark: the black rings under the EQ handles. */
int darkPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // The alpha test has to come with the brightness test, because a fully transparent
            // pixel also reads as dark.
            n += p.getFloatAlpha() > 0.5f && p.getBrightness() < 0.3f ? 1 : 0;
        }
    return n;
}
} // namespace

TEST (ResponseIcons, AFlatEqDrawsTheMiddleRowAndItsDetailOnlyWhenLarge)
{
    for (int h : { 60, 120 })
    {
        IconRig rig;
        for (int b = 0; b < 4; ++b)
            rig.set (pid::eq, "band" + juce::String (b) + ".gain", 0.0f);
        auto icon = rig.make (pid::eq);
        auto* eq = iconAs<EqIcon> (icon);
        EXPECT_FALSE (icon->tick (frame)) << "settled at construction";
        for (float v : eq->curve)
            EXPECT_EQ (v, 0.0f);

        const int w = 240;
        const auto image = IconRig::paint (*icon, w, h);
        // The curve's ends lie at 0.05 and 0.95 of the width, so the columns outside them and
        // right at the ends are left out.
        for (int x = (int) (0.05f * w) + 1; x < (int) (0.95f * w) - 1; ++x)
            EXPECT_NEAR (inkCentreInColumn (image, x), 0.5f * (float) h, 1.5f) << "column " << x << " at " << h;

        // Fill under the curve and the band handles appear only above 80 px.
        const int fill = inkCount (image, { w / 4, h / 2 + 8, w / 2, h / 2 - 12 }, 0.02f);
        // The counted area begins 8 pixels under the middle row and ends 4 above the bottom edge,
        // clear of the line itself.
        EXPECT_EQ (fill > 0, h > 80) << h;
        EXPECT_EQ (darkPixels (image) > 0, h > 80) << h;
    }
}

TEST (ResponseIcons, EqBandsShapeTheCurveAndFadeWhenSwitchedOff)
{
    IconRig rig;
    rig.set (pid::eq, "band1.freq", 1000.0f);
    rig.set (pid::eq, "band1.gain", 12.0f);
    rig.set (pid::eq, "band1.q", 1.0f);
    rig.set (pid::eq, "band3.freq", 20000.0f);
    auto icon = rig.make (pid::eq);
    auto* eq = iconAs<EqIcon> (icon);
    // Finds the curve point nearest to 1 kHz: 96 * ln(50) / ln(1000) is 54.4, so point 54, at
    // about 974 Hz. That small offset from the band's centre is covered by the 0.3 dB tolerance.
    const auto at1k = [&] { return eq->curve[(size_t) std::lround (96.0 * std::log (1000.0 / 20.0) / std::log (1000.0))]; };
    EXPECT_NEAR (at1k(), 12.0f, 0.3f);
    EXPECT_NEAR (eq->handles[1].level, 12.0f, 0.3f);
    EXPECT_FLOAT_EQ (eq->handles[3].position, 1.0f) << "a band at the top of the axis sits on the last point";
    EXPECT_FLOAT_EQ (eq->handles[3].level, eq->curve[96]);

    rig.set (pid::eq, "band1.enabled", 0.0f);
    int frames = 0;
    float previous = at1k();
    while (icon->tick (frame) && frames < 100)
    {
        EXPECT_LE (at1k(), previous + 1e-4f);
        previous = at1k();
        ++frames;
    }
    // 160 ms is 9.6 frames at 60 per second, so the tenth tick finishes the fade and still returns
    // true. The limit of 100 in the loop keeps a fade that never ends from hanging the test.
    EXPECT_EQ (frames, 10) << "a linear 160 ms fade";
    EXPECT_NEAR (at1k(), 0.0f, 1e-4f);
    EXPECT_EQ (eq->handles[1].alpha, 0.0f);
}

TEST (ResponseIcons, SingleBandsUseTheirOwnDesign)
{
    struct Case
    {
        int type, band;
        float lowDb, highDb;
    };
    // The curve's two ends tell the shapes apart: a low shelf lifts only 20 Hz, a high shelf only
    // 20 kHz, and a bell neither.
    for (auto c : { Case { pid::lowshelf, 0, 9.0f, 0.0f }, Case { pid::bell, 1, 0.0f, 0.0f }, Case { pid::highshelf, 2, 0.0f, 9.0f } })
    {
        IconRig rig;
        rig.set (c.type, "freq", 1000.0f);
        rig.set (c.type, "gain", 9.0f);
        auto icon = rig.make (c.type);
        auto* band = iconAs<SingleBandIcon> (icon);
        EXPECT_EQ (band->mode, c.band);
        EXPECT_NEAR (band->curve[0], c.lowDb, 0.3f) << c.type;
        EXPECT_NEAR (band->curve[96], c.highDb, 0.3f) << c.type;
        EXPECT_FALSE (icon->tick (frame));

        // Modulation that pushes q below its floor is held at 0.05 rather than breaking the design.
        rig.setDisplay (c.type, "q", -3.0f);
        EXPECT_TRUE (IconRig::settle (*icon));
        for (float v : band->curve)
            EXPECT_TRUE (std::isfinite (v));
    }
}

TEST (ResponseIcons, ToneEqIsFlatAtRestAndCrossFadesItsSwitches)
{
    IconRig rig;
    auto icon = rig.make (pid::toneeq);
    auto* tone = iconAs<ToneEqIcon> (icon);
    for (float v : tone->morph.shown[0])
        EXPECT_NEAR (v, 0.0f, 1e-3f);
    const auto image = IconRig::paint (*icon, 200, 60);
    // The 0 dB line of this picture lies at 0.42 of the height, not in the middle, which is row 25
    // of 60.
    EXPECT_NEAR (inkCentreInColumn (image, 100), 0.42f * 60.0f, 1.5f);

    rig.set (pid::toneeq, "highCut", 2000.0f);
    EXPECT_TRUE (IconRig::settle (*icon));
    // Point 90 is about 13 kHz, some 2.7 octaves above the cut, far enough for the two slopes to
    // differ clearly. The soft value must be read before the switch is changed.
    const float soft = tone->morph.shown[0][90];
    rig.set (pid::toneeq, "highHard", 1.0f);
    // Twelve ticks are run and ten report motion, so the count also shows that the picture rests
    // after the fade.
    EXPECT_EQ (IconRig::tick (*icon, 12), 10);
    EXPECT_EQ (tone->discreteKey(), 4);
    EXPECT_LT (tone->morph.shown[0][90], soft) << "a hard high cut falls more steeply";
    EXPECT_GE (tone->morph.shown[0][96], -40.0f) << "the fade is floored at -40 dB";
}

TEST (ResponseIcons, FilterModelShapesPerType)
{
    struct Case
    {
        int type;
        float kneeDb, bumpDb, lossDb;
    };
    // At the cutoff a low-pass stands at -3.01 / k dB before the bump; full resonance adds the bump and takes the loss.
    for (auto c : { Case { pid::filterclean, -0.75f, 23.9f, 0.0f }, Case { pid::filterladder, -5.02f, 23.9f, 6.0f },
                    Case { pid::filterdiode, -3.34f, 23.9f, 3.0f }, Case { pid::filtersk, -3.01f, 18.0f, 0.0f },
                    Case { pid::filter101, -2.51f, 23.9f, 1.5f } })
    {
        const auto m = FilterIcon::modelFor (c.type);
        EXPECT_NEAR (FilterIcon::responseDb (m, 1000.0f, 1000.0f, 0.0f, 0, 4), c.kneeDb, 0.02f) << c.type;
        // For the ladder this is -5.02 + 23.9 - 6.0 = 12.88 dB.
        EXPECT_NEAR (FilterIcon::responseDb (m, 1000.0f, 1000.0f, 1.0f, 0, 4), c.kneeDb + c.bumpDb - c.lossDb, 0.02f);
        // Far from the cutoff: 6.02 dB per octave per pole.
        const float a = FilterIcon::responseDb (m, 4000.0f, 1000.0f, 0.0f, 0, 4);
        const float b = FilterIcon::responseDb (m, 8000.0f, 1000.0f, 0.0f, 0, 4);
        // One octave, from 4 to 8 kHz, with four poles: 4 * 6.02 = 24.08 dB.
        EXPECT_NEAR (a - b, 24.08f, 0.1f);
        // A band-pass is 0 dB at the cutoff.
        EXPECT_NEAR (FilterIcon::responseDb (m, 1000.0f, 1000.0f, 0.0f, 2, 2), 0.0f, 1e-4f);
    }
}

TEST (ResponseIcons, FilterShowsTheSecondChannelOnlyWithASpread)
{
    IconRig rig;
    rig.set (pid::filterladder, "cutoff", 1000.0f);
    auto icon = rig.make (pid::filterladder);
    auto* filter = iconAs<FilterIcon> (icon);
    EXPECT_EQ (filter->type, pid::filterladder);
    EXPECT_EQ (filter->splitVisibility, 0.0f);
    EXPECT_FALSE (icon->tick (frame));
    EXPECT_EQ (filter->morph.shown[0], filter->morph.shown[1]);

    // A spread of one octave between the channels fades the second curve in.
    rig.setStereo (pid::filterladder, "cutoff", 707.1f, 1414.2f);
    EXPECT_TRUE (IconRig::settle (*icon));
    // Offsets are in octaves from the centre of the two cutoffs: log2(707.1 / 1000) is -0.5. The
    // base stays at 1000 Hz because the channels lie evenly around it.
    EXPECT_NEAR (filter->leftOffset, -0.5f, 0.003f);
    EXPECT_NEAR (filter->rightOffset, 0.5f, 0.003f);
    EXPECT_EQ (filter->splitVisibility, 1.0f);

    // A new picture of a slot already spread starts with the rule tick uses: no drop on the first frame.
    rig.setStereo (pid::filterladder, "cutoff", 1000.0f, 1030.0f);
    auto again = rig.make (pid::filterladder);
    auto* second = iconAs<FilterIcon> (again);
    const float start = second->splitVisibility;
    // 1000 to 1030 Hz is a spread of about 0.04 octaves, which shows the second curve only in
    // part. That makes a wrong starting value visible, as it would change on the first tick.
    EXPECT_GT (start, 0.0f);
    EXPECT_LT (start, 1.0f);
    EXPECT_FALSE (again->tick (frame));
    EXPECT_EQ (second->splitVisibility, start);
}

TEST (ResponseIcons, SettledPicturesRestAndRawModeChangesFadeForOneMorph)
{
    IconRig rig;
    for (int type : { (int) pid::eq, (int) pid::filterclean, (int) pid::comp, (int) pid::toneeq, (int) pid::lowshelf })
    {
        auto icon = rig.make (type);
        EXPECT_EQ (IconRig::tick (*icon, 30), 0) << type;
    }

    auto icon = rig.make (pid::filterclean);
    // The mode has to change after the picture is built; a picture made with the new mode would
    // start settled and have no fade to measure.
    rig.set (pid::filterclean, "mode", 1.0f);
    std::vector<bool> frames;
    for (int i = 0; i < 14; ++i)
        frames.push_back (icon->tick (frame));
    const std::vector<bool> expected { true, true, true, true, true, true, true, true, true, true, false, false, false, false };
    EXPECT_EQ (frames, expected);

    // The slope's change fades too, and a cutoff sweep glides without a fade.
    rig.set (pid::filterclean, "slope", 3.0f);
    EXPECT_EQ (IconRig::tick (*icon, 14), 10);
    auto* filter = iconAs<FilterIcon> (icon);
    EXPECT_EQ (filter->poles, 8);
    rig.set (pid::filterclean, "cutoff", 4000.0f);
    // A glide outlasts the ten frames of a fade but must still come to rest within two seconds.
    const int gliding = IconRig::tick (*icon, 120);
    EXPECT_GT (gliding, 10);
    EXPECT_LT (gliding, 120);
    // The picture keeps the cutoff as a base 2 logarithm, so it is turned back into Hz here; the
    // tolerance is 8 Hz.
    EXPECT_NEAR (std::exp2 (filter->baseLog2Cutoff), 4000.0f, 4000.0f * 0.002f);
}
