#include "effects/spectral/SpectralMirror.h"
#include "effects/spectral/SpectralRotate.h"
#include "effects/spectral/SpectralShift.h"
#include "effects/spectral/SpectralTwist.h"
#include "SpectralProbe.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
struct RemapCase
{
    const char* name;
    EffectType type;
    std::vector<std::pair<const char*, float>> settings;
    double inputHz;
    double outputHz;   // where the mapping sends it
};

// 48 kHz, FFT 2048: bins every 23.4375 Hz. Inputs sit on bins; outputs are the mapped frequencies.
const RemapCase remapCases[] = {
    { "mirror 750 Hz about 1 kHz", pid::mirror, { { "pivot", 1000.0f } }, 750.0, 1.0e6 / 750.0 },
    { "mirror 500 Hz about 1 kHz", pid::mirror, { { "pivot", 1000.0f } }, 515.625, 1.0e6 / 515.625 },
    { "twist 1500 Hz by 1 about 1 kHz", pid::twist, { { "center", 1000.0f }, { "amount", 1.0f } }, 1500.0, 2250.0 },
    { "twist 750 Hz by -1 about 1 kHz", pid::twist, { { "center", 1000.0f }, { "amount", -1.0f } }, 750.0,
      1000.0 * std::sqrt (0.75) },
    { "shift by scale 2", pid::spshift, { { "scale", 2.0f } }, 750.0, 1500.0 },
    { "shift by scale 0.5 and 300 Hz", pid::spshift, { { "scale", 0.5f }, { "translate", 300.0f } }, 1500.0, 1050.0 },
    { "rotate by 1 kHz", pid::rotate, { { "rotate", 1000.0f } }, 750.0, 1750.0 },
    { "rotate past Nyquist wraps", pid::rotate, { { "rotate", 1000.0f } }, 23437.5, 437.5 },
    { "rotate down", pid::rotate, { { "rotate", -500.0f } }, 1500.0, 1000.0 },
};
} // namespace

TEST (SpectralRemap, MovesASinesPeakToTheBinOfItsMappedFrequency)
{
    for (const auto& c : remapCases)
    {
        SCOPED_TRACE (c.name);
        EffectRig rig (c.type, 0, 48000.0, 512);
        for (const auto& [name, value] : c.settings)
            ASSERT_TRUE (rig.set (name, value)) << name;
        auto effect = rig.create();

        const double binHz = 48000.0 / 2048.0;
        const auto output = rig.render (*effect, sine (2, 48000, c.inputHz, 48000.0, 0.5f));
        const int expectedBin = (int) std::lround (c.outputHz / binHz);
        for (int ch = 0; ch < 2; ++ch)
        {
            EXPECT_EQ (strongestBin (output, ch, 24000, 2048), expectedBin) << "channel " << ch;
            // The partial arrives whole at its new frequency and is gone from the old one.
            const double moved = amplitudeAt (output, ch, c.outputHz, 48000.0, 12000, 32768);
            EXPECT_GT (moved, 0.35) << "channel " << ch;
            EXPECT_LT (moved, 0.5 * 1.02) << "channel " << ch;
            EXPECT_LT (amplitudeAt (output, ch, c.inputHz, 48000.0, 12000, 32768), 0.01) << "channel " << ch;
        }
    }
}

TEST (SpectralRemap, MirrorDropsPartialsWhoseImageLiesAtOrAboveNyquist)
{
    EffectRig rig (pid::mirror, 0, 48000.0, 512);
    ASSERT_TRUE (rig.set ("pivot", 20000.0f));   // 750 Hz would go to 533 kHz
    auto effect = rig.create();
    const auto output = rig.render (*effect, sine (2, 24000, 750.0, 48000.0, 0.5f));
    EXPECT_LT (output.getMagnitude (0, 4096, 20000), 1.0e-5f);
}

TEST (SpectralRemap, NeutralSettingsPassTheFrameUnchanged)
{
    struct Case { EffectType type; std::vector<std::pair<const char*, float>> settings; };
    const Case cases[] = { { pid::spshift, { { "scale", 1.0f }, { "translate", 0.04f } } },
                           { pid::rotate, { { "rotate", 0.0f } } },
                           { pid::twist, { { "amount", 0.0f } } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (effectKey (c.type));
        EffectRig rig (c.type, 0, 48000.0, 512);
        for (const auto& [name, value] : c.settings)
            rig.set (name, value);
        auto effect = rig.create();
        const auto input = whiteNoise (2, 12000, 0.5f, 5);
        const auto output = rig.render (*effect, input);
        EXPECT_LT (delayedCopyError (output, input, 0, 2048), 1.0e-4f);
    }
}

/** Measures each frame's energy before and after the remap. */
template <typename E>
struct EnergyWatch : E
{
    using E::E;
    void processSpectrum (SpectralFrame& frame) override
    {
        double before[2] {}, after[2] {};
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < this->numBins; ++k)
                before[c] += std::norm (frame.channels[(size_t) c][k]);
        E::processSpectrum (frame);
        for (int c = 0; c < 2; ++c)
        {
            for (int k = 0; k < this->numBins; ++k)
                after[c] += std::norm (frame.channels[(size_t) c][k]);
            if (before[c] > 0.0)
                worstRatio = std::max (worstRatio, after[c] / before[c]);
        }
        ++frames;
    }
    double worstRatio = 0.0;
    int frames = 0;
};

template <typename E>
void expectNoFrameGainsEnergy (EffectType type, std::vector<std::pair<const char*, float>> settings)
{
    SCOPED_TRACE (effectKey (type));
    EffectRig rig (type, 0, 48000.0, 512);
    for (const auto& [name, value] : settings)
        ASSERT_TRUE (rig.set (name, value)) << name;
    EnergyWatch<E> watch (rig.engine(), rig.prefix);
    watch.prepare (48000.0, 512);

    // A chord over noise: many peaks, and maps that pile regions onto each other.
    auto input = whiteNoise (2, 48000, 0.05f, 9);
    for (double hz : { 220.0, 330.0, 440.0, 1234.0, 5000.0 })
    {
        const auto tone = sine (2, 48000, hz, 48000.0, 0.2f);
        for (int ch = 0; ch < 2; ++ch)
            input.addFrom (ch, 0, tone, ch, 0, 48000);
    }
    rig.render (watch, input);
    ASSERT_GT (watch.frames, 80);
    EXPECT_LE (watch.worstRatio, 1.0 + 1.0e-4);
    EXPECT_GT (watch.worstRatio, 0.0);
}

TEST (SpectralRemap, NoFrameGainsEnergy)
{
    expectNoFrameGainsEnergy<SpectralShift> (pid::spshift, { { "scale", 0.25f } });
    expectNoFrameGainsEnergy<SpectralShift> (pid::spshift, { { "scale", 3.0f }, { "translate", -2000.0f } });
    expectNoFrameGainsEnergy<SpectralMirror> (pid::mirror, { { "pivot", 300.0f } });
    expectNoFrameGainsEnergy<SpectralRotate> (pid::rotate, { { "rotate", 7000.0f } });
    expectNoFrameGainsEnergy<SpectralTwist> (pid::twist, { { "amount", -1.0f }, { "center", 2000.0f } });
}

TEST (SpectralRemap, AFrameWithoutPeaksBecomesSilence)
{
    // Bins falling steadily from DC have no peak, so mirror (always active) gives nothing back.
    EffectRig rig (pid::mirror, 0, 48000.0, 512);
    FrameProbe<SpectralMirror> probe (rig.engine(), rig.prefix);
    probe.prepare (48000.0, 512);
    std::vector<std::complex<float>> falling ((size_t) probe.bins());
    for (size_t k = 0; k < falling.size(); ++k)
        falling[k] = { 100.0f / (1.0f + (float) k), 0.0f };
    for (int frame = 0; frame < 3; ++frame)
        for (const auto& b : probe.feed (falling))
            ASSERT_EQ (b, std::complex<float>());
}
