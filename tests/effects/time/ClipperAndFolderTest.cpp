/*
 * Checks the clipper and the wavefolder twice over: their static curve functions against tabulated
 * values, and whole 48 kHz renders through EffectRig by level. Most level checks skip the start of
 * the render, where the filters are still settling.
 */
#include "effects/time/ClipperEffect.h"
#include "effects/time/WavefolderEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

juce::AudioBuffer<float> sine (double frequency, int numSamples, float amplitude, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}
} // namespace

TEST (Clipper, CurveValues)
{
    struct Case { float x, ceiling, softness, y; };
    // The curve is straight up to ceiling * (1 - softness) and bends by tanh above it. For 1.0 at
    // softness 0.3 that is 0.7 + 0.3 * tanh (0.3 / 0.3) = 0.92848; softness 0 is a hard clip.
    const Case cases[] = { { 0.7f, 1.0f, 0.3f, 0.7f }, { 1.0f, 1.0f, 0.3f, 0.92848f }, { -2.0f, 1.0f, 0.3f, -0.99990f },
                           { 0.5f, 1.0f, 1.0f, 0.46212f }, { 3.0f, 0.5f, 0.0f, 0.5f }, { -3.0f, 0.5f, 0.0f, -0.5f },
                           { 0.2f, 0.5f, 0.0f, 0.2f } };
    for (const auto& c : cases)
        EXPECT_NEAR (ClipperEffect::softClip (c.x, c.ceiling, c.softness), c.y, 1e-5f) << c.x;
}

TEST (Clipper, LatencyIsTheOversamplersAndLoudSinesStayNearTheCeiling)
{
    EffectRig rig (pid::clipper, 0, rate);
    ClipperEffect unprepared (rig.engine(), rig.prefix);
    EXPECT_EQ (unprepared.getLatencySamples(), 0);

    rig.set ("input", 24.0f);
    rig.set ("softness", 0.0f);
    auto clipper = rig.make<ClipperEffect>();
    // Two channels, two doubling stages (4x), and no integer latency, so the delay is fractional
    // and has to be rounded for the comparison.
    juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, false, false);
    reference.initProcessing (512);
    EXPECT_EQ (clipper->getLatencySamples(), (int) std::lround (reference.getLatencyInSamples()));

    const auto out = rig.render (*clipper, sine (200.0, 48000, 0.5f));
    // The ceiling is left as the rig has it; -0.3 dB is an amplitude of about 0.966.
    const float ceiling = std::pow (10.0f, -0.3f / 20.0f);
    // The downsampler's ripple lets a hard-clipped peak ring a little over the ceiling; the level stays there.
    EXPECT_NEAR (out.getMagnitude (0, 4800, 43200), ceiling, 0.15f);
    // An unclipped sine peaking at the ceiling has an RMS of only 0.707 of it, so passing 0.8
    // takes a flattened wave.
    EXPECT_GT (rms (out, 0, 4800), 0.8f * ceiling);

    // A mono buffer is clipped on its channel, and an empty block changes nothing.
    juce::AudioBuffer<float> none (2, 0);
    clipper->process (none);
    const auto mono = rig.render (*clipper, sine (200.0, 4800, 0.5f, 1));
    EXPECT_GT (rms (mono, 0, 2400), 0.8f * ceiling);
}

TEST (Wavefolder, TriangleFoldsAtTheEdges)
{
    struct Case { float u, y; };
    // Between -1 and 1 the input passes unchanged; beyond 1 it is reflected as 2 - u, so 1.5 gives
    // 0.5 and 3 gives -1.
    for (const auto& c : { Case { 0.0f, 0.0f }, Case { 1.0f, 1.0f }, Case { 2.0f, 0.0f }, Case { 3.0f, -1.0f },
                           Case { -1.0f, -1.0f }, Case { 1.5f, 0.5f }, Case { 0.4f, 0.4f } })
        EXPECT_NEAR (WavefolderEffect::triangleFold (c.u), c.y, 1e-6f) << c.u;
}

TEST (Wavefolder, NeutralTrianglePassesQuietSignalsAndTheDcBlockerClearsABias)
{
    {
        // Drive 1, triangle: the folder is the identity; what is left is the oversampler's delay and the DC blocker.
        EffectRig rig (pid::wavefolder, 0, rate);
        rig.set ("fold", 0.0f);
        rig.set ("shape", 0.0f);
        auto folder = rig.make<WavefolderEffect>();
        const auto out = rig.render (*folder, sine (1000.0, 48000, 0.5f));
        // Measuring the amplitude at 1 kHz keeps the oversampler's delay out of the result.
        EXPECT_NEAR (amplitudeAt (out, 0, 1000.0, rate, 4800), 0.5, 0.01);
    }
    EffectRig rig (pid::wavefolder, 0, rate);
    rig.set ("bias", 0.5f);
    auto folder = rig.make<WavefolderEffect>();
    juce::AudioBuffer<float> silence (2, 96000);
    silence.clear();
    const auto out = rig.render (*folder, silence);
    // The bias turns silence into a constant offset. It must show at the start, proving that it is
    // applied, and have decayed after two seconds.
    EXPECT_GT (std::abs (out.getSample (0, 10)), 0.1f);
    EXPECT_LT (std::abs (out.getSample (0, 95999)), 1e-3f);
}
