/*
 * Checks a tape effect through a rig that applies parameters, builds the effect for a given sample
 * rate and reads back the values it publishes for display. Output is compared with a hand-built
 * reference chain, with levels worked out from the settings, or with silence. The effect keeps its
 * state between renders, which the stop test uses to follow one brake over several buffers.
 */
#include "effects/classic/Tape.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The seed is fixed, so repeated runs see the same input.
juce::AudioBuffer<float> noise (int numSamples, int channels = 2, float amplitude = 0.5f)
{
    juce::Random random (7);
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

struct TapeRig
{
    explicit TapeRig (double rate, std::initializer_list<std::pair<const char*, float>> settings = {})
        : rig (pid::tape, 1, rate)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        tape = rig.make<Tape>();
    }

    // The index 1 is the slot the rig is built on; the two must change together or the reads come
    // from another slot.
    float display (int index) { return rig.engine().indicators[1].values[(size_t) index].load(); }

    EffectRig rig;
    std::unique_ptr<Tape> tape;
};
} // namespace

TEST (Tape, LatencyIsFourMilliseconds)
{
    // At 44.1 kHz, 4 ms is 176.4 samples, reported as the whole number 176.
    for (auto [rate, latency] : { std::pair { 44100.0, 176 }, { 48000.0, 192 }, { 96000.0, 384 } })
        EXPECT_EQ (TapeRig (rate).tape->getLatencySamples(), latency) << rate;
}

TEST (Tape, NeutralSettingsAreTheDelayedSaturatedInputLowPassed)
{
    const double rate = 48000.0;
    TapeRig t (rate, { { "wow", 0.0f }, { "flutter", 0.0f }, { "drive", 0.0f }, { "tone", 20000.0f } });
    const auto in = noise (4096);
    const auto out = t.rig.render (*t.tape, in);

    juce::dsp::IIR::Filter<float> reference (juce::dsp::IIR::Coefficients<float>::makeLowPass (rate, 20000.0f));
    float worst = 0.0f;
    for (int i = 0; i < 4096; ++i)
    {
        // The first 192 samples are silent because the latency at 48 kHz has not yet passed. The
        // saturation comes before the low-pass; the reverse order would give a different signal.
        const float x = i >= 192 ? std::tanh (in.getSample (0, i - 192)) : 0.0f;
        worst = std::max (worst, std::abs (reference.processSample (x) - out.getSample (0, i)));
    }
    EXPECT_LT (worst, 2e-5f);
}

TEST (Tape, StopBrakesToSilenceAndReleaseFadesBackIn)
{
    const double rate = 48000.0;
    TapeRig t (rate, { { "stop", 1.0f } });
    juce::AudioBuffer<float> tone (2, 48000);
    for (int i = 0; i < 48000; ++i)
        for (int ch = 0; ch < 2; ++ch)
            tone.setSample (ch, i, 0.5f * (float) std::sin (0.05 * i));

    // 800 ms at 48 kHz: 38,400 samples from speed 1 to 0.
    juce::AudioBuffer<float> firstPart;
    firstPart.makeCopyOf (tone);
    // The true flag keeps the samples already copied while the buffer shrinks to half the braking
    // time, hence the expected speed of 0.5.
    firstPart.setSize (2, 19200, true);
    t.rig.render (*t.tape, firstPart);
    EXPECT_NEAR (t.display (0), 0.5f, 1e-3f);
    const auto stopped = t.rig.render (*t.tape, tone);
    EXPECT_EQ (t.display (0), 0.0f);
    // Braking ends 19200 samples into this second render, so the window from 40000 on must be
    // wholly silent.
    EXPECT_EQ (stopped.getMagnitude (0, 40000, 8000), 0.0f);

    t.rig.set ("stop", 0.0f);
    const auto restarted = t.rig.render (*t.tape, tone);
    // 10 ms of crossfade from silence, then the running tape at speed 1.
    EXPECT_LT (std::abs (restarted.getSample (0, 0)), 0.01f);
    EXPECT_GT (restarted.getMagnitude (0, 1000, 2000), 0.3f);
    EXPECT_EQ (t.display (0), 1.0f);
}

TEST (Tape, HissAtFullIsMinusThirtyDecibelNoise)
{
    TapeRig t (48000.0, { { "hiss", 1.0f }, { "tone", 20000.0f } });
    juce::AudioBuffer<float> silence (2, 48000);
    silence.clear();
    const auto out = t.rig.render (*t.tape, silence);
    // Noise spread evenly between plus and minus a peak has an RMS of that peak over the square
    // root of 3. A peak of -30 dB is 0.0316, so about 0.0183 is expected.
    const float expectedRms = 0.0316228f / std::sqrt (3.0f);
    EXPECT_NEAR (rms (out, 0, 1000), expectedRms, 0.1f * expectedRms);
    EXPECT_NEAR (rms (out, 1, 1000), expectedRms, 0.1f * expectedRms);
}

TEST (Tape, MonoIsProcessedOnItsChannelAndDisplaysTrackTheMotion)
{
    TapeRig t (44100.0, { { "wow", 1.0f }, { "flutter", 1.0f } });
    auto in = noise (8192, 1);
    const auto out = t.rig.render (*t.tape, in);
    EXPECT_GT (rms (out, 0, 1000), 0.1f);
    EXPECT_LE (std::abs (t.display (1)), 1.0f);
    // A reading of exactly zero would also meet the range check above, so this one proves that the
    // motion is really published.
    EXPECT_NE (t.display (1), 0.0f);
    EXPECT_EQ (t.display (2), 16.0f);   // 8192 samples in blocks of 512
}
