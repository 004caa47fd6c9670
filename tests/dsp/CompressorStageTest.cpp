#include "dsp/CompressorStage.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double fs = 48000.0;

/** A prepared stage whose amount ramp has settled, reset to a clean state. */
struct Rig
{
    CompressorStage stage;
    int index, mode;
    float amount;

    Rig (int latencyIndex, int m, float a, int capacity = 8192, bool loudness = false)
        : index (latencyIndex), mode (m), amount (a)
    {
        stage.prepare (fs, capacity);
        stage.loudnessVoicing = loudness;
        juce::AudioBuffer<float> warmUp (2, 2048);
        warmUp.clear();
        stage.process (warmUp, index, mode, amount);
        stage.reset();
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int block = 512)
    {
        juce::AudioBuffer<float> out (input);
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            const int n = juce::jmin (block, out.getNumSamples() - start);
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
            stage.process (view, index, mode, amount);
        }
        return out;
    }

    int lookAhead() const { return stage.latency[index]; }
};

float toDb (double ratio) { return (float) (20.0 * std::log10 (ratio)); }

/** Sine on the left, cosine on the right: the mean square over the channels is the same at every sample,
    so the detectors see a steady level and the gain can be read sample by sample. */
juce::AudioBuffer<float> steadyPower (int length, double hz, const std::vector<std::pair<int, float>>& levels)
{
    juce::AudioBuffer<float> b (2, length);
    size_t segment = 0;
    for (int i = 0; i < length; ++i)
    {
        while (segment + 1 < levels.size() && i >= levels[segment + 1].first)
            ++segment;
        const double phase = juce::MathConstants<double>::twoPi * hz * i / fs;
        b.setSample (0, i, levels[segment].second * (float) std::sin (phase));
        b.setSample (1, i, levels[segment].second * (float) std::cos (phase));
    }
    return b;
}

/** Gain in dB that the detector computed at sample n for a steadyPower input: it meets the audio of
    sample n - delay, because the audio is delayed by the look-ahead and the detector is not. */
float gainAt (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int n, int delay)
{
    const int i = n - delay;
    const double inPower = juce::square ((double) in.getSample (0, i)) + juce::square ((double) in.getSample (1, i));
    const double outPower = juce::square ((double) out.getSample (0, n)) + juce::square ((double) out.getSample (1, n));
    return toDb (std::sqrt (outPower / inPower));
}


float levelGainDb (const juce::AudioBuffer<float>& in, const juce::AudioBuffer<float>& out, int start, int length,
                   int delay)
{
    return toDb (rms (out, 0, start + delay, length) / rms (in, 0, start, length));
}
} // namespace

TEST (CompressorStage, LatencyIsTheLookAheadAndNoneInLowLatency)
{
    struct Case
    {
        double rate;
        int expected;
    };
    for (const auto& c : { Case { 44100.0, 88 }, Case { 48000.0, 96 } })
    {
        CompressorStage stage;
        stage.prepare (c.rate, 8192);
        EXPECT_EQ (stage.latency[0], c.expected);
        EXPECT_EQ (stage.latency[1], 0);
    }

    juce::AudioBuffer<float> impulse (2, 1024);
    impulse.clear();
    impulse.setSample (0, 100, 0.5f);
    impulse.setSample (1, 100, 0.5f);
    for (int mode : { CompressorStage::squash, CompressorStage::maximizer })
        for (int index : { 0, 1 })
        {
            SCOPED_TRACE (compressorModeNames()[mode] + " index " + juce::String (index));
            Rig rig (index, mode, 0.0f);
            const auto out = rig.render (impulse);
            int loudest = 0;
            for (int i = 0; i < out.getNumSamples(); ++i)
                if (std::abs (out.getSample (0, i)) > std::abs (out.getSample (0, loudest)))
                    loudest = i;
            EXPECT_EQ (loudest, 100 + rig.lookAhead());
        }
}

TEST (CompressorStage, MaximizerStartsAtUnityAfterEveryReset)
{
    // Below its ceiling and without drive the maximizer is a pure delay from the very first sample.
    const auto input = makeSignal (Signal::sine, 9600, fs, 440.0, 0.5f);
    struct Case
    {
        const char* name;
        bool loudBefore;
        int index;
        void (*before) (CompressorStage&);
    };
    const Case cases[] = {
        { "after the first prepare", false, 0, [] (CompressorStage&) {} },
        { "after a host reset", true, 0, [] (CompressorStage& s) { s.reset(); } },
        { "after switching to low latency", true, 1, [] (CompressorStage& s) { s.reset(); } },
        { "after preparing again", true, 0, [] (CompressorStage& s) { s.prepare (fs, 8192); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CompressorStage stage;
        stage.prepare (fs, 8192);
        if (c.loudBefore)
        {
            auto loud = makeSignal (Signal::sine, 4800, fs, 440.0, 3.0f);
            stage.process (loud, 0, CompressorStage::maximizer, 0.5f); // leaves the gain well below unity
        }
        c.before (stage);

        auto out = input;
        stage.process (out, c.index, CompressorStage::maximizer, 0.5f);
        const int delay = stage.latency[c.index];
        EXPECT_LT (maxAbsDifference (input, out, delay), 1.0e-6f);
        EXPECT_LT (peak (out, 0) - 0.5f, 1.0e-6f);
    }
}

TEST (CompressorStage, MaximizerHoldsItsCeilingAndDrivesAboveHalfAmount)
{
    struct Case
    {
        float amount, amplitude, expectedGainDb;
    };
    const Case cases[] = {
        { 0.0f, 0.3f, 0.0f },  { 0.5f, 0.3f, 0.0f },  { 0.75f, 0.03f, 10.0f },
        { 1.0f, 0.03f, 20.0f }, { 1.0f, 0.6f, -1000.0f }, { 0.5f, 1.5f, -1000.0f },
    };
    for (const auto& c : cases)
        for (int index : { 0, 1 })
        {
            SCOPED_TRACE (juce::String (c.amount) + " " + juce::String (c.amplitude) + " index " + juce::String (index));
            Rig rig (index, CompressorStage::maximizer, c.amount);
            const auto in = makeSignal (Signal::sine, 24000, fs, 440.0, c.amplitude);
            const auto out = rig.render (in);
            EXPECT_LE (peak (out, 0), 0.9886f);
            EXPECT_LE (peak (out, 1), 0.9886f);
            if (c.expectedGainDb > -1000.0f)
                EXPECT_NEAR (levelGainDb (in, out, 12000, 9600, rig.lookAhead()), c.expectedGainDb, 0.05f);
            else
                EXPECT_GT (peak (out, 0), 0.95f);
        }
}

TEST (CompressorStage, CurveLiftsQuietAndHoldsLoudLevels)
{
    CompressorStage::CurveParams plain { 0.0f, -20.0f, 0.25f, 1.0f };
    // 20 dB over a -20 dB threshold at 4:1 comes out 15 dB, less the knee's smoothing.
    EXPECT_NEAR (CompressorStage::curveGain (0.0f, plain), -15.4733f, 1.0e-3f);
    // 30 dB below the compression line the knee still takes 6 ln (1 + e^-5), about 0.04 dB;
    // with mix 0 the curve does nothing at all.
    EXPECT_NEAR (CompressorStage::curveGain (-60.0f, plain), -60.0403f, 1.0e-3f);
    EXPECT_FLOAT_EQ (CompressorStage::curveGain (0.0f, { 0.0f, -20.0f, 0.25f, 0.0f }), 0.0f);
    // The lift fades out below -75 dB and is gone below -90 dB.
    EXPECT_NEAR (CompressorStage::curveGain (-82.5f, { 10.0f, 20.0f, 0.0f, 1.0f }), -77.5f, 1.0e-3f);
    EXPECT_NEAR (CompressorStage::curveGain (-100.0f, { 10.0f, 20.0f, 0.0f, 1.0f }), -100.0f, 1.0e-3f);

    // The band curves fade in over the first eighth of the amount, from the 1/8 settings.
    const auto half = CompressorStage::curveParams (CompressorStage::multiband, 0, 0.0625f);
    EXPECT_FLOAT_EQ (half.mix, 0.5f);
    EXPECT_FLOAT_EQ (half.lift, 15.07f);
    EXPECT_FLOAT_EQ (CompressorStage::curveParams (CompressorStage::overkill, 2, 0.0f).mix, 0.0f);
    EXPECT_FLOAT_EQ (CompressorStage::curveParams (CompressorStage::squash, 0, 0.0f).mix, 1.0f);
    EXPECT_FLOAT_EQ (CompressorStage::curveParams (CompressorStage::overkill, 1, 1.0f).threshold, -15.65f);
}

TEST (CompressorStage, SquashGainAtKnownLevels)
{
    // Levels read as mean square minus 3 dB; expected gains worked out from the Squash curve by hand.
    struct Case
    {
        float amount, amplitude, expectedDb;
    };
    const Case cases[] = {
        { 0.0f, 0.1f, -0.2527f },   // about -0.25 dB at normal levels
        { 0.0f, 1.0f, -0.3249f },   // nearer the 20 dB threshold the knee takes a little more
        { 0.5f, 0.1f, 16.0632f },   // quiet material lifted
        { 0.5f, 1.0f, -2.9178f },   // loud material held down
        { 0.5f, 0.01f, 29.4797f },
        { 1.0f, 0.1f, 16.4242f },
    };
    for (const auto& c : cases)
        for (int index : { 0, 1 })
        {
            SCOPED_TRACE (juce::String (c.amount) + " " + juce::String (c.amplitude) + " index " + juce::String (index));
            Rig rig (index, CompressorStage::squash, c.amount);
            const auto in = steadyPower (24000, 1000.0, { { 0, c.amplitude } });
            const auto out = rig.render (in);
            EXPECT_NEAR (levelGainDb (in, out, 14400, 9600 - 96, rig.lookAhead()), c.expectedDb, 0.02f);
        }

    // Silence reads as -123 dB and stays silent and finite.
    Rig rig (0, CompressorStage::squash, 1.0f);
    juce::AudioBuffer<float> silence (2, 4800);
    silence.clear();
    const auto out = rig.render (silence);
    EXPECT_EQ (countNonFinite (out), 0);
    EXPECT_EQ (peak (out, 0), 0.0f);
}

TEST (CompressorStage, SquashAttacksInMillisecondsAndReleasesOverTwoHundred)
{
    // A level step up then down; the gain is predicted from a one-pole follower of the mean square
    // with the 2 ms attack and 200 ms release, through the same curve.
    const int up = 24000, down = 48000, length = 96000;
    const float quiet = 0.01f, loud = 0.5f;
    const auto in = steadyPower (length, 700.0, { { 0, quiet }, { up, loud }, { down, quiet } });
    Rig rig (0, CompressorStage::squash, 1.0f);
    const auto out = rig.render (in);
    const auto params = CompressorStage::curveParams (CompressorStage::squash, 0, 1.0f);

    auto predicted = [&] (float from, float to, double ms, int elapsed)
    {
        const double pFrom = from * from * 0.5, pTo = to * to * 0.5;
        const double env = pTo + (pFrom - pTo) * std::exp (-(elapsed + 1) / (ms * 0.001 * fs));
        const float level = (float) (10.0 * std::log10 (env + 1.0e-12)) - 3.0f;
        return CompressorStage::curveGain (level, params) - level;
    };
    const int delay = rig.lookAhead();

    for (int elapsed : { 24, 48, 96, 288, 960 })
        EXPECT_NEAR (gainAt (in, out, up + elapsed, delay), predicted (quiet, loud, 2.0, elapsed), 0.2f)
            << "attack, " << elapsed << " samples in";
    for (int elapsed : { 960, 4800, 9600, 28800 })
        EXPECT_NEAR (gainAt (in, out, down + elapsed, delay), predicted (loud, quiet, 200.0, elapsed), 0.2f)
            << "release, " << elapsed << " samples in";

    // Roughly: the attack is over within 10 ms, the release still far from done after 50 ms.
    const float quietGain = gainAt (in, out, up - 10, delay), loudGain = gainAt (in, out, down - 10, delay);
    ASSERT_GT (quietGain, loudGain + 20.0f);
    EXPECT_NEAR (gainAt (in, out, up + 480, delay), loudGain, 0.5f);
    EXPECT_LT (gainAt (in, out, down + 2400, delay), loudGain + 3.0f);
    // The look-ahead lowers the gain before the loud audio arrives, so its start is not overshot.
    EXPECT_LT (peak (out, 0), loud * 2.0f);
}

TEST (CompressorStage, BandModesSumFlatWhenNotCompressing)
{
    for (int mode : { CompressorStage::multiband, CompressorStage::overkill })
        for (bool loudness : { false, true })
            for (double hz : { 40.0, 90.0, 150.0, 500.0, 2000.0, 2600.0, 8000.0, 15000.0 })
            {
                SCOPED_TRACE (compressorModeNames()[mode] + (loudness ? " loudness " : " ") + juce::String (hz));
                Rig rig (0, mode, 0.0f, 8192, loudness);
                const auto in = makeSignal (Signal::sine, 48000, fs, hz, 0.5f);
                const auto out = rig.render (in);
                EXPECT_NEAR (levelGainDb (in, out, 24000, 19200, rig.lookAhead()), 0.0f, 0.05f);
            }
}

TEST (CompressorStage, EveryCompressingModeNarrowsTheDynamicRange)
{
    for (int mode : { CompressorStage::squash, CompressorStage::multiband, CompressorStage::overkill })
    {
        SCOPED_TRACE (compressorModeNames()[mode]);
        float gain[2];
        for (int k = 0; k < 2; ++k)
        {
            Rig rig (0, mode, 1.0f);
            const auto in = steadyPower (48000, 1000.0, { { 0, k == 0 ? 0.01f : 0.7f } });
            gain[k] = levelGainDb (in, rig.render (in), 24000, 19200, rig.lookAhead());
        }
        EXPECT_GT (gain[0], 10.0f);
        EXPECT_GT (gain[0], gain[1] + 15.0f);
    }
}

TEST (CompressorStage, LoudnessVoicingChangesOnlyTheBandModes)
{
    const auto noise = makeSignal (Signal::noise, 24000, fs, 0.0, 0.4f);
    for (int mode = 0; mode < CompressorStage::numModes; ++mode)
    {
        SCOPED_TRACE (compressorModeNames()[mode]);
        Rig plain (0, mode, 1.0f), voiced (0, mode, 1.0f, 8192, true);
        const float difference = maxAbsDifference (plain.render (noise), voiced.render (noise));
        if (mode == CompressorStage::squash || mode == CompressorStage::maximizer)
            EXPECT_EQ (difference, 0.0f);
        else
            EXPECT_GT (difference, 0.01f);
    }

    // At full amount the voicing lifts the low band and tilts the top down: "Multiband" by 4.3 and 7.4 dB,
    // "Overkill" by 3 and 6.5 dB.
    struct Case
    {
        int mode;
        float lowDb, topDb;
    };
    const auto program = makeSignal (Signal::noise, 96000, fs, 0.0, 0.3f);
    for (const auto& c : { Case { CompressorStage::multiband, 4.3f, -7.4f },
                           Case { CompressorStage::overkill, 3.0f, -6.5f } })
    {
        SCOPED_TRACE (compressorModeNames()[c.mode]);
        Rig plain (0, c.mode, 1.0f), voiced (0, c.mode, 1.0f, 8192, true);
        const auto a = plain.render (program), b = voiced.render (program);
        auto ratioDb = [&] (float cornerHz, bool high)
        { return toDb (std::sqrt (bandEnergy (b, 48000, cornerHz, high, fs) / bandEnergy (a, 48000, cornerHz, high, fs))); };
        const float low = ratioDb (40.0f, false);
        const float top = ratioDb (10000.0f, true);
        // The low band's slower 300 ms attack also reads noise lower, so the curve lifts it further still.
        EXPECT_GT (low, c.lowDb - 0.5f);
        EXPECT_LT (low, c.lowDb + 5.0f);
        EXPECT_NEAR (top, c.topDb, 1.0f);
    }
}

TEST (CompressorStage, ExtremeInputStaysFinite)
{
    juce::AudioBuffer<float> square (2, 4096), tiny (2, 4096), hot (2, 4096), silence (2, 4096);
    silence.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 4096; ++i)
        {
            square.setSample (ch, i, (i / 50) % 2 == 0 ? 1.0f : -1.0f);
            tiny.setSample (ch, i, i % 2 == 0 ? 1.0e-30f : -1.0e-30f);
            hot.setSample (ch, i, 1000.0f * (float) std::sin (0.05 * i));
        }
    const juce::AudioBuffer<float>* inputs[] = { &silence, &square, &tiny, &hot };

    for (int mode = 0; mode < CompressorStage::numModes; ++mode)
        for (int index : { 0, 1 })
            for (float amount : { 0.0f, 0.5f, 1.0f })
            {
                Rig rig (index, mode, amount);
                for (const auto* in : inputs)
                {
                    SCOPED_TRACE (compressorModeNames()[mode] + " index " + juce::String (index) + " amount "
                                  + juce::String (amount));
                    const auto out = rig.render (*in);
                    EXPECT_EQ (countNonFinite (out), 0);
                    if (in == &silence)
                    {
                        EXPECT_LT (peak (out, 0), 1.0e-6f);
                    }
                    if (mode == CompressorStage::maximizer)
                    {
                        EXPECT_LE (peak (out, 0), 0.9886f);
                    }
                }
            }
}

TEST (CompressorStage, BlockLongerThanTheCapacityRunsInChunks)
{
    const auto input = makeSignal (Signal::noise, 1000, fs, 0.0, 0.8f);
    for (int mode = 0; mode < CompressorStage::numModes; ++mode)
        for (int index : { 0, 1 })
        {
            SCOPED_TRACE (compressorModeNames()[mode] + " index " + juce::String (index));
            Rig whole (index, mode, 0.9f, 256), pieces (index, mode, 0.9f, 256);
            const auto once = whole.render (input, 1000);
            const auto chunked = pieces.render (input, 256);
            EXPECT_EQ (countNonFinite (once), 0);
            EXPECT_GT (rms (once, 0, 744), 0.01f); // samples beyond the capacity are processed, not dropped
            EXPECT_EQ (maxAbsDifference (once, chunked), 0.0f);
        }
}

TEST (CompressorStage, ProcessingDoesNotAllocate)
{
    CompressorStage stage;
    stage.prepare (fs, 512);
    auto block = makeSignal (Signal::noise, 1500, fs, 0.0, 0.5f);

    ScopedAllocationCounter allocations;
    for (bool loudness : { false, true })
    {
        stage.loudnessVoicing = loudness;
        for (int mode = 0; mode < CompressorStage::numModes; ++mode)
            for (int index : { 0, 1 })
                stage.process (block, index, mode, 0.7f);
    }
    stage.reset();
    EXPECT_EQ (allocations.count(), 0u);
}
