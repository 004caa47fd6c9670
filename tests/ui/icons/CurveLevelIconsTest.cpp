#include "ui/icons/CurveLevelIcons.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using namespace lumvar::ui;

namespace
{
template <typename T>
std::unique_ptr<T> make (IconRig& rig, int type)
{
    auto icon = rig.make (type);
    if (iconAs<T> (icon) == nullptr)
        return {};
    return std::unique_ptr<T> (static_cast<T*> (icon.release()));
}

/** The compressor at threshold -20 dB, ratio 4 and no make-up, as the curve's numbers are worked out for. */
std::unique_ptr<CurveLevelIcon> compressorAtMinus20 (IconRig& rig)
{
    rig.set (pid::comp, "threshold", -20.0f);
    rig.set (pid::comp, "ratio", 4.0f);
    rig.set (pid::comp, "makeup", 0.0f);
    return make<CurveLevelIcon> (rig, pid::comp);
}
} // namespace

TEST (CurveLevelIcons, StaticCurvesFollowTheirSettings)
{
    struct Case
    {
        int type;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<std::pair<float, float>> inOut;
    };
    const Case cases[] = {
        { pid::comp, { { "threshold", -20.0f }, { "ratio", 4.0f }, { "makeup", 0.0f } },
          { { -60.0f, -60.0f }, { -20.0f, -20.0f }, { 0.0f, -15.0f }, { 6.0f, -13.5f } } },
        { pid::comp, { { "threshold", -20.0f }, { "ratio", 1.0f }, { "makeup", 6.0f } }, { { -10.0f, -4.0f } } },
        // Flat at the ceiling from -9 dB in upwards.
        { pid::limiter, { { "input", 6.0f }, { "ceiling", -3.0f } }, { { -30.0f, -24.0f }, { -9.0f, -3.0f }, { 6.0f, -3.0f } } },
        // Opens at ((66 / 144) - 0.5) x 92.5 - 19.5 = -23.35 dB; below it lies 40 dB under the unity line.
        { pid::gate, { { "threshold", -30.0f }, { "range", -40.0f } }, { { -23.0f, -23.0f }, { -24.0f, -64.0f } } },
        { pid::gate, { { "threshold", -20.0f }, { "range", -20.0f } }, { { -15.5f, -15.5f }, { -16.0f, -36.0f } } },
        // At amount 0 the simple compressor is flat at its output gain.
        { pid::compress, { { "amount", 0.0f }, { "output", 3.0f } }, { { -40.0f, -37.0f }, { 0.0f, 3.0f } } },
        { pid::loudness, { { "amount", 0.0f }, { "mode", 0.0f } }, { { -20.0f, -20.0f } } },
        // Amount 50, Squash: threshold -18, makeup 9, ratio 3 above the 6 dB knee.
        { pid::loudness, { { "amount", 50.0f }, { "mode", 0.0f } }, { { -30.0f, -21.0f }, { 0.0f, 9.0f - 12.0f } } },
    };
    for (const auto& c : cases)
    {
        IconRig rig;
        for (auto& [name, value] : c.settings)
            rig.set (c.type, name, value);
        auto icon = make<CurveLevelIcon> (rig, c.type);
        ASSERT_NE (icon, nullptr);
        for (auto [in, out] : c.inOut)
            EXPECT_NEAR (icon->curveDb (in), out, 1e-3f) << c.type << " at " << in;
        // Settled at construction: the first frame draws the current curve and nothing moves.
        EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << c.type;
        EXPECT_FLOAT_EQ (icon->shown[60], icon->curveDb (0.0f));
    }

    // A missing parameter reads 0: a limiter without its identifiers clips at 0 dB.
    IconRig outside (9);
    auto limiter = make<CurveLevelIcon> (outside, pid::limiter);
    EXPECT_EQ (limiter->level.levelPair, nullptr);
    EXPECT_FLOAT_EQ (limiter->curveDb (-10.0f), -10.0f);
    EXPECT_FLOAT_EQ (limiter->curveDb (5.0f), 0.0f);
}

TEST (CurveLevelIcons, TheCompressorCurveIsDrawnWhereItsLevelsMap)
{
    IconRig rig;
    auto icon = compressorAtMinus20 (rig);
    const int w = 264, h = 264;
    const auto image = IconRig::paint (*icon, w, h);
    const juce::Rectangle<float> b (0.0f, 0.0f, (float) w, (float) h);
    for (auto [in, out] : { std::pair { -40.0f, -40.0f }, { -20.0f, -20.0f }, { 0.0f, -15.0f }, { 5.5f, -13.625f } })
    {
        const float x = CurveLevelIcon::inputX (b, in), y = CurveLevelIcon::outputY (b, out);
        EXPECT_NEAR (inkCentreInColumn (image, (int) x), y, 1.5f) << "input " << in;
    }
    // No audio yet: no level dot, and the unity line above the bent part is faint.
    const float xTop = CurveLevelIcon::inputX (b, 0.0f);
    EXPECT_FALSE (inkNear (image, xTop, CurveLevelIcon::outputY (b, 0.0f), 0.5f));
    EXPECT_TRUE (inkNear (image, xTop, CurveLevelIcon::outputY (b, 0.0f), 0.1f));
}

TEST (CurveLevelIcons, TheLevelDotRidesTheCurveWhileAudioFlows)
{
    IconRig rig;
    auto icon = compressorAtMinus20 (rig);

    // Fresh audible levels bring the dot in within 0.1 s.
    for (int i = 0; i < 6; ++i)
    {
        rig.setLevels (-10.0f + 0.001f * (float) (i % 2), -12.0f);
        EXPECT_TRUE (icon->tick (1.0f / 60.0f));
    }
    EXPECT_NEAR (icon->level.activity, 1.0f, 1e-5f);

    // Levels beyond the axis put the dot on the end points of the drawn curve.
    struct Case
    {
        float inDb;
        int point;
    };
    const juce::Rectangle<float> b (0.0f, 0.0f, 200.0f, 200.0f);
    const auto dotPixels = [&] (int point)
    {
        const auto image = IconRig::paint (*icon, 200, 200);
        const float x = CurveLevelIcon::inputX (b, (float) (point - 60));
        const float y = CurveLevelIcon::outputY (b, icon->shown[(size_t) point]);
        int covered = 0;
        for (int dy = -4; dy <= 4; ++dy)
            covered += inkAt (image, (int) x, (int) (y + (float) dy)) > 0.5f ? 1 : 0;
        return covered;
    };
    for (auto c : { Case { -70.0f, 0 }, Case { 10.0f, 66 }, Case { -10.0f, 50 } })
    {
        icon->level.inDb = c.inDb;
        icon->level.activity = 0.0f;
        const int line = dotPixels (c.point);
        icon->level.activity = 1.0f;
        // The dot (diameter 3.9 px at this size) covers more of the column than the 1.5 px line does.
        EXPECT_GT (dotPixels (c.point), line) << c.inDb;
    }
}

TEST (CurveLevelIcons, ModeChangeCrossFadesForOneMorphThenRests)
{
    IconRig rig;
    rig.set (pid::loudness, "amount", 60.0f);
    rig.set (pid::loudness, "mode", 0.0f);
    auto icon = make<CurveLevelIcon> (rig, pid::loudness);
    EXPECT_FALSE (icon->tick (1.0f / 60.0f));
    const float before = icon->shown[66];

    rig.set (pid::loudness, "mode", 3.0f);
    std::vector<bool> frames;
    for (int i = 0; i < 14; ++i)
        frames.push_back (icon->tick (1.0f / 60.0f));
    // 160 ms at 60 frames per second: ten frames repaint, then nothing.
    const std::vector<bool> expected { true, true, true, true, true, true, true, true, true, true, false, false, false, false };
    EXPECT_EQ (frames, expected);
    EXPECT_EQ (icon->storedKey, 3);
    EXPECT_FLOAT_EQ (icon->shown[66], icon->curveDb (6.0f));
    EXPECT_LT (icon->shown[66], before) << "Overkill squashes harder than Squash";

    // A second change half way restarts from what is shown: no jump.
    rig.set (pid::loudness, "mode", 1.0f);
    for (int i = 0; i < 5; ++i)
        icon->tick (1.0f / 60.0f);
    const float half = icon->shown[66];
    rig.set (pid::loudness, "mode", 2.0f);
    icon->tick (1.0f / 60.0f);
    EXPECT_NEAR (icon->shown[66], half, 0.5f);
}

TEST (CurveLevelIcons, LoudnessFollowsTheMeasuredOutputAndKeepsItAfterAudioStops)
{
    IconRig rig;
    rig.set (pid::loudness, "amount", 0.0f);
    auto icon = make<CurveLevelIcon> (rig, pid::loudness);
    // Output 30 dB above the static curve: the shift is limited to 24 dB and follows with a 400 ms time constant.
    float previous = 0.0f;
    for (int i = 0; i < 24; ++i)
    {
        rig.setLevels (-30.0f + 0.01f * (float) (i % 2), 0.0f);
        icon->tick (1.0f / 60.0f);
        if (icon->level.activity > 0.5f)
        {
            EXPECT_GE (icon->levelOffset, previous);
        }
        previous = icon->levelOffset;
    }
    EXPECT_GT (icon->levelOffset, 5.0f);
    EXPECT_LT (icon->levelOffset, 20.0f) << "still gliding after 0.4 s";
    for (int i = 0; i < 300; ++i)
    {
        rig.setLevels (-30.0f + 0.01f * (float) (i % 2), 0.0f);
        icon->tick (1.0f / 60.0f);
    }
    EXPECT_NEAR (icon->levelOffset, 24.0f, 0.06f);
    for (int i = 0; i < 100; ++i)
        icon->tick (1.0f / 60.0f);
    EXPECT_EQ (icon->level.activity, 0.0f);
    EXPECT_NEAR (icon->levelOffset, 24.0f, 0.06f) << "the shift stays when the audio stops";
    EXPECT_FALSE (icon->tick (1.0f / 60.0f));
}
