#include "effects/time/VocoderEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

float indicator (EffectRig& rig, int i) { return rig.engine().indicators[(size_t) rig.slot].values[(size_t) i].load(); }
} // namespace

TEST (Vocoder, BandLevelsPackAndUnpackInWholeDecibels)
{
    const float levels[] = { -72.0f, -9.0f, -40.0f, -23.0f };
    const float packed = VocoderEffect::packBandLevels (levels);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (VocoderEffect::unpackBandLevel (packed, i), levels[i]) << i;

    // Outside the travel the levels stop at its ends; a half decibel rounds away from zero.
    const float outside[] = { -120.0f, 0.0f, -40.4f, -39.5f };
    const float clipped = VocoderEffect::packBandLevels (outside);
    const float expected[] = { -72.0f, -9.0f, -40.0f, -39.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (VocoderEffect::unpackBandLevel (clipped, i), expected[i]) << i;

    EXPECT_EQ (VocoderEffect::unpackBandLevel (-5.0f, 0), -72.0f);
    EXPECT_EQ (VocoderEffect::unpackBandLevel (1.0e9f, 3), -9.0f);
    EXPECT_EQ (VocoderEffect::unpackBandLevel (packed, 9), levels[3]);
    EXPECT_EQ (VocoderEffect::unpackBandLevel (packed, -1), levels[0]);
}

TEST (Vocoder, SilenceInIsSilenceOutAndTheBandsFallSilentAfterTheVoice)
{
    EffectRig rig (pid::vocoder, 0, rate);
    rig.set ("breath", 0.5f);
    auto vocoder = rig.make<VocoderEffect>();
    const auto silence = makeSignal (Signal::silence, 9600, rate);
    const auto out = rig.render (*vocoder, silence);
    EXPECT_EQ (out.getMagnitude (0, 0, out.getNumSamples()), 0.0f);
    EXPECT_EQ (out.getMagnitude (1, 0, out.getNumSamples()), 0.0f);

    // A voice opens the bands and lights the groups; a second of silence after it lets them all fall again.
    const auto voiced = rig.render (*vocoder, makeSignal (Signal::noise, 9600, rate, 0.0, 0.5f));
    EXPECT_GT (rms (voiced, 0, 4800), 0.01f);
    EXPECT_GT (VocoderEffect::unpackBandLevel (indicator (rig, 0), 0), -72.0f);
    const auto after = rig.render (*vocoder, makeSignal (Signal::silence, 48000, rate));
    EXPECT_LT (rms (after, 0, 38400), 1.0e-5f);
    for (int i = 0; i < 4; ++i)
        for (int g = 0; g < 4; ++g)
            EXPECT_EQ (VocoderEffect::unpackBandLevel (indicator (rig, i), g), -72.0f) << i << " " << g;
}

TEST (Vocoder, UnisonPlaysThePitchAsANoteNumber)
{
    struct Case { float pitch; double hz; };
    for (const auto& c : { Case { 69.0f, 440.0 }, Case { 57.0f, 220.0 }, Case { 48.4f, 130.8128 } })
    {
        SCOPED_TRACE (c.pitch);
        EffectRig rig (pid::vocoder, 0, rate);
        rig.set ("pitch", c.pitch);
        rig.set ("noise", 0.0f);
        auto vocoder = rig.make<VocoderEffect>();
        const auto out = rig.render (*vocoder, makeSignal (Signal::noise, 48000, rate, 0.0, 0.5f));
        // A sawtooth: the fundamental and its harmonics, and little between them.
        const double fundamental = amplitudeAt (out, 0, c.hz, rate, 24000);
        EXPECT_GT (fundamental, 5.0 * amplitudeAt (out, 0, c.hz * 1.5, rate, 24000));
        EXPECT_GT (fundamental, 5.0 * amplitudeAt (out, 0, c.hz * std::exp2 (1.0 / 12.0), rate, 24000));
        EXPECT_GT (amplitudeAt (out, 0, 2.0 * c.hz, rate, 24000), 5.0 * amplitudeAt (out, 0, c.hz * 2.5, rate, 24000));
    }
}

TEST (Vocoder, ShapeHalfwayMakesASquare)
{
    EffectRig rig (pid::vocoder, 0, rate);
    rig.set ("pitch", 57.0f);
    rig.set ("noise", 0.0f);
    rig.set ("shape", 0.5f);
    auto vocoder = rig.make<VocoderEffect>();
    const auto out = rig.render (*vocoder, makeSignal (Signal::noise, 48000, rate, 0.0, 0.5f));
    // Odd harmonics only: the second is far below the first and third.
    const double second = amplitudeAt (out, 0, 440.0, rate, 24000);
    EXPECT_GT (amplitudeAt (out, 0, 220.0, rate, 24000), 10.0 * second);
    EXPECT_GT (amplitudeAt (out, 0, 660.0, rate, 24000), 3.0 * second);
}

TEST (Vocoder, FewBandsLightFewGroupsAndMonoIsTheLeftOfAStereoPair)
{
    EffectRig rig (pid::vocoder, 0, rate);
    rig.set ("bands", 0.0f);   // 8 bands
    auto vocoder = rig.make<VocoderEffect>();
    const auto stereo = rig.render (*vocoder, makeSignal (Signal::noise, 9600, rate, 0.0, 0.5f));
    for (int g = 0; g < 8; ++g)
        EXPECT_GT (VocoderEffect::unpackBandLevel (indicator (rig, g / 4), g % 4), -72.0f) << g;
    for (int g = 8; g < 16; ++g)
        EXPECT_EQ (VocoderEffect::unpackBandLevel (indicator (rig, g / 4), g % 4), -72.0f) << g;
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i)) << i;

    auto mono = rig.make<VocoderEffect>();
    const auto one = rig.render (*mono, makeSignal (Signal::noise, 9600, rate, 0.0, 0.5f, 1));
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (one.getSample (0, i), stereo.getSample (0, i)) << i;
}
