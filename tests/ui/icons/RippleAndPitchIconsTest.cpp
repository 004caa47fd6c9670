#include "ui/icons/PitchWavesIcons.h"
#include "ui/icons/RippleIcons.h"

#include "ui/icons/TimePictureFixture.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
TEST (RippleIcons, DecayFollowsEachEffectsTail)
{
    struct Case
    {
        const char* label;
        float size, decay, rt60, seconds;
    } cases[] = {
        { "reverb from its loop", 0.5f, 0.5f, 0.0f, 2.57f },
        { "reverb with its RT60", 0.5f, 0.5f, 3.0f, 3.0f },
    };
    for (const auto& c : cases)
    {
        TimePicture<ui::ReverbIcon> p (pid::reverb);
        p.make ({ { "size", c.size }, { "decay", c.decay }, { "rt60", c.rt60 }, { "preDelay", 0.0f } });
        EXPECT_NEAR (p.picture().decaySeconds(), c.seconds, 0.01f) << c.label;
    }

    // The reflect stays below the 0.45 s floor, so its rings always live 0.45 s.
    TimePicture<ui::ReflectIcon> reflect (pid::reflect);
    reflect.make ({ { "size", 1.0f } });
    EXPECT_LT (reflect.picture().decaySeconds(), 0.45f);
    EXPECT_FLOAT_EQ (reflect.picture().ringLife(), 0.45f);

    TimePicture<ui::ShimmerIcon> shimmer (pid::shimmer);
    shimmer.make ({ { "size", 0.5f }, { "decay", 0.5f }, { "shimmer", 1.0f } });
    const double loop = 1.25 * 0.1173 + 0.04, g = 0.385 * 0.5 + 0.6;
    EXPECT_NEAR (shimmer.picture().decaySeconds(), (std::log (0.001) / std::log (g) + 1.0) * loop, 1.0e-3);
    EXPECT_FLOAT_EQ (shimmer.picture().innerRingLevel(), 1.0f);
}

TEST (RippleIcons, RepaintsForPreDelayAndDecayAfterTheNewestOnset)
{
    TimePicture<ui::ReverbIcon> p (pid::reverb);
    p.make ({ { "size", 0.5f }, { "decay", 0.5f }, { "rt60", 1.0f }, { "preDelay", 100.0f } });
    p.run (30);
    EXPECT_FALSE (p.run (1)) << "silence";

    p.hit (-6.0f);
    int repainting = 0;
    while (p.picture().tick (1.0f / 60.0f) && repainting < 600)
        ++repainting;
    // 0.1 s of pre-delay and 1 s of decay after the frame of the hit.
    EXPECT_NEAR ((repainting + 1) / 60.0f, 1.1f, 2.0f / 60.0f);

    // Silence draws only the centre dot.
    const auto image = p.render (120, 120);
    EXPECT_GT (rowInk (image, 66, 58, 62), 0.0f);
    EXPECT_EQ (rowInk (image, 30), 0.0f);
}

TEST (RippleIcons, ARingGrowsAndFadesOverItsLife)
{
    TimePicture<ui::ReflectIcon> p (pid::reflect);
    p.make ({ { "size", 0.0f } });
    p.hit (-6.0f);
    p.run (6);   // 0.1 s after the hit: the ring is part grown
    const auto early = p.render (300, 200);
    // Rmax = 0.25 h = 50 px; after 0.1 s the ring is at (1 - e^(-0.1 x 8.9)) of it, about 29 px, so its top is near
    // 0.55 h - 29 = 81 px.
    const int top = inkiestRow (early, 40, 105, 145, 155);
    EXPECT_NEAR (top, 110 - 29, 4);
    p.run (30);   // past 0.45 s
    EXPECT_EQ (rowInk (p.render (300, 200), top, 145, 155), 0.0f);
}

TEST (PitchWavesIcons, VoicesFollowTheSettingsAndThePhaseWrapsAtAFullTurn)
{
    TimePicture<ui::OctaverIcon> oct (pid::octaver);
    oct.make ({ { "sub", 1.0f }, { "sub2", 0.5f }, { "up", 0.0f }, { "interval", 7.0f }, { "dry", 1.0f } });
    const auto voices = oct.picture().voices();
    ASSERT_EQ (voices.size(), 3u);
    EXPECT_EQ (voices[0], (std::pair { -12.0f, 1.0f }));
    EXPECT_EQ (voices[1], (std::pair { -24.0f, 0.5f }));
    EXPECT_EQ (voices[2], (std::pair { 7.0f, 0.0f }));

    TimePicture<ui::PitchShiftIcon> p (pid::pitch);
    p.make ({ { "pitch", 12.0f }, { "fine", 50.0f } });
    EXPECT_NEAR (p.picture().voices().front().first, 12.5f, 1.0e-4f);

    // Loud input for a minute: the phase has gone round many times and stays within one turn.
    float lowest = 10.0f, highest = -1.0f;
    for (int i = 0; i < 3600; ++i)
    {
        p.feed (-3.0f, 1);
        lowest = std::min (lowest, p.picture().wavePhase());
        highest = std::max (highest, p.picture().wavePhase());
    }
    EXPECT_GE (lowest, 0.0f);
    EXPECT_LT (highest, juce::MathConstants<float>::twoPi);
    EXPECT_GT (highest, 6.0f);

    // Silence: once the input is stale the waves stand still and the picture stops repainting.
    p.run (16);
    const float rest = p.picture().wavePhase();
    EXPECT_FALSE (p.run (30));
    EXPECT_EQ (p.picture().wavePhase(), rest);
}
} // namespace lumvar::test
