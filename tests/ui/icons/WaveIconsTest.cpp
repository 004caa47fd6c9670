/*
 * Checks the struck-string model behind the spring and plate pictures, first on a bare ModalString
 * and then through TimePicture, which feeds a picture parameters, onsets and frames. An onset
 * strikes the string, at once or after a pre-delay, and each frame then advances it using the
 * picture's wave parameters until it reports rest. The tests read the displacement, the levels and
 * the mode values directly, so nothing is painted here.
 */
#include "ui/icons/WaveIcons.h"

#include "ui/icons/TimePictureFixture.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
TEST (WaveIcons, TheStrikeShapeIsABumpNearOneEndOfUnitHeight)
{
    ui::ModalString string;
    string.strike (1.0f);
    float peak = 0.0f, where = 0.0f;
    for (int n = 0; n <= 400; ++n)
        if (const float d = std::abs (string.displacement ((float) n / 400.0f)); d > peak)
        {
            peak = d;
            where = (float) n / 400.0f;
        }
    EXPECT_NEAR (peak, 1.0f, 1.0e-4f);
    EXPECT_NEAR (where, 0.06f, 0.03f);
    EXPECT_EQ (ui::strikeShapeAt (0), 0.0f);
    EXPECT_EQ (ui::strikeShapeAt (40), ui::strikeShapeAt (32));
}

TEST (WaveIcons, TheSpringsPickupRisesAtTheCrossingTime)
{
    // No drip, so no dispersion: the disturbance travels at one string length per crossing time.
    TimePicture<ui::SpringIcon> p (pid::spring);
    p.make ({ { "drip", 0.0f }, { "decay", 6.0f }, { "length", 1.0f }, { "tone", 8000.0f } });
    const auto params = p.picture().waveParams();
    // The timing below is a fraction of this crossing time, so a wrong value stops the test here.
    ASSERT_NEAR (params.crossingTime, 0.6f, 1.0e-4f);
    ASSERT_EQ (params.dispersion, 0.0f);

    p.hit (-6.0f);
    // Struck at 1 in the frame of the onset, then that frame's 1/60 s of its 0.1 s decay.
    EXPECT_NEAR (p.picture().string().strikeLevel, std::exp (-1.0f / 6.0f), 1.0e-4f);

    // The moment the motion at the pickup peaks first: the right-going half of the bump arriving.
    const float dt = 1.0f / 240.0f;
    float t = 1.0f / 60.0f, previous = 0.0f, arrival = -1.0f;   // the frame of the onset already rang
    // 240 steps of 1/240 s listen for one second, well past the expected 0.528 s; without an
    // arrival the value stays -1 and fails below.
    for (int i = 0; i < 240 && arrival < 0.0f; ++i)
    {
        p.run (1, dt);
        t += dt;
        const float d = std::abs (p.picture().string().displacement (0.94f));
        // A fall shows the peak only one step late, hence t - dt. The 0.2 floor skips small
        // ripples ahead of the bump.
        if (d < previous && previous > 0.2f)
            arrival = t - dt;
        previous = d;
    }
    // The bump starts near 0.06 and the pickup sits at 0.94, so it covers 0.88 of the string: 0.88
    // * 0.6 s = 0.528 s, give or take a tenth.
    EXPECT_NEAR (arrival, 0.88f * params.crossingTime, 0.088f * params.crossingTime);
    EXPECT_GT (p.picture().string().pickupLevel, 0.6f);
}

TEST (WaveIcons, TheStringComesToRestByItself)
{
    TimePicture<ui::PlateIcon> p (pid::plate);
    p.make ({ { "decay", 0.0f }, { "preDelay", 0.0f } });
    EXPECT_FALSE (p.run (30)) << "silence";
    p.hit (-6.0f);
    EXPECT_FALSE (p.picture().string().atRest);
    int frames = 0;
    // The cap of 2000 frames, 100 s of picture time, keeps a string that never rests from hanging
    // the test.
    while (p.picture().tick (0.05f) && frames < 2000)
        ++frames;
    EXPECT_TRUE (p.picture().string().atRest);
    EXPECT_EQ (p.picture().string().pickupLevel, 0.0f);
    EXPECT_EQ (p.picture().string().strikeLevel, 0.0f);
    EXPECT_LT (frames * 0.05f, 2.0f * p.picture().waveParams().decay + 1.0f);
    EXPECT_FALSE (p.run (10));
}

TEST (WaveIcons, ThePlateHoldsAStrikeForItsPreDelay)
{
    TimePicture<ui::PlateIcon> p (pid::plate);
    p.make ({ { "preDelay", 1.0f } });
    p.hit (-6.0f);
    EXPECT_TRUE (p.picture().string().atRest);
    p.run (14);   // 0.233 s
    EXPECT_TRUE (p.picture().string().atRest);
    // Sixteen frames make 0.267 s, so the two checks lie on either side of the 0.25 s hold.
    p.run (2);
    EXPECT_FALSE (p.picture().string().atRest) << "0.25 s after the onset";

    const auto params = p.picture().waveParams();
    EXPECT_EQ (params.dispersion, 0.7f);
    TimePicture<ui::PlateIcon> endless (pid::plate);
    endless.make ({ { "decay", 1.0f }, { "plate", 4.0f } });
    EXPECT_EQ (endless.picture().waveParams().decay, 12.0f);
    EXPECT_NEAR (endless.picture().waveParams().crossingTime, 0.65f * 0.5f + 0.2f, 1.0e-6f);
}

TEST (WaveIcons, AFrameRunsSubStepsOfAtMostOneTwoHundredFortiethSecond)
{
    ui::WaveParams params;
    params.crossingTime = 0.5f;
    params.decay = 2.0f;
    ui::ModalString a, b;
    a.strike (1.0f);
    b.strike (1.0f);
    // One frame of 0.1 s must land where 24 steps of 1/240 s do; a single coarse step would drift
    // from them.
    a.step (0.1f, params);
    for (int i = 0; i < 24; ++i)
        b.step (1.0f / 240.0f, params);
    for (int j = 1; j <= ui::ModalString::numModes; ++j)
        EXPECT_NEAR (a.modeRe[(size_t) j], b.modeRe[(size_t) j], 1.0e-5) << j;

    ui::ModalString still;
    still.strike (1.0f);
    const auto before = still.modeRe;
    still.step (0.0f, params);
    EXPECT_EQ (still.modeRe, before) << "a frame of 0 s turns and decays nothing";
}
} // namespace lumvar::test
