/*
 * Checks the chorus, flanger and phaser, which share one class and differ by mode: LFO rate and
 * phase, feedback tail, delay sweep, phaser notch and mono handling. The static functions are
 * called directly with worked numbers; the rest goes through ModRig, which applies the settings
 * first and then makes effects on its parameters and tempo. The LFO phase is read back from the
 * slot's indicator after each block, and the swept delay from the output of a ramp.
 */
#include "effects/classic/Modulation.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;
constexpr double twoPi = juce::MathConstants<double>::twoPi;

// The position in this array is also the number cast to ModulationMode, so its order must match
// that enum.
const EffectType types[] = { pid::chorus, pid::flanger, pid::phaser };

struct ModRig
{
    ModRig (int modeIndex, std::initializer_list<std::pair<const char*, float>> settings)
        : rig (types[modeIndex], 0, rate), mode (modeIndex)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
    }
    // Each call gives a separate effect on the same parameters, with its own LFO and signal state.
    std::unique_ptr<Modulation> make() { return rig.make<Modulation> (rig.processor.tempo, (ModulationMode) mode); }
    float published() { return rig.engine().indicators[(size_t) rig.slot].values[0].load(); }

    EffectRig rig;
    int mode;
};

juce::AudioBuffer<float> sine (double hz, int numSamples)
{
    juce::AudioBuffer<float> b (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (twoPi * hz * i / rate));
    return b;
}
} // namespace

TEST (Modulation, SyncedRatesFollowTheDivisionAndTempoWithinTheirLimits)
{
    struct Case { float rate; bool sync; int division; double bpm; float hz; };
    // Division 13 is one cycle in four beats: 12 s at 20 BPM, and 5 BPM is treated as 20. Division
    // 99, out of range, gives four beats as well: 0.25 Hz at 60 BPM. Division 0 at 999 BPM stops
    // at 12 Hz.
    const Case cases[] = { { 1.2f, false, 8, 120.0, 1.2f }, { 3.0f, true, 8, 120.0, 2.0f }, { 3.0f, true, 0, 999.0, 12.0f },
                           { 3.0f, true, 13, 20.0, 1.0f / 12.0f }, { 3.0f, true, 13, 5.0, 1.0f / 12.0f },
                           { 3.0f, true, 4, 90.0, 4.5f }, { 3.0f, true, 99, 60.0, 0.25f } };
    for (const auto& c : cases)
        EXPECT_NEAR (Modulation::lfoRateHz (c.rate, c.sync, c.division, c.bpm), c.hz, 1.0e-5f) << c.division << " at " << c.bpm;
}

TEST (Modulation, PublishedPhaseAdvancesAtTheLfoRateInEveryMode)
{
    // Free 1.2 Hz, and synced "1/4" at 120 BPM (2 Hz); the phaser steps four samples at a time by four samples' worth.
    struct Case { bool sync; double hz; };
    for (int mode = 0; mode < 3; ++mode)
        for (const auto& c : { Case { false, 1.2 }, Case { true, 2.0 } })
        {
            ModRig m (mode, { { "sync", c.sync ? 1.0f : 0.0f }, { "division", 8.0f } });
            auto effect = m.make();
            juce::AudioBuffer<float> buffer (2, 512);
            double expected = 0.0;
            for (int block = 0; block < 100; ++block)
            {
                buffer.clear();
                effect->process (buffer);
                // At 1.2 Hz a block adds 0.0128 of a cycle, so a hundred blocks make 1.28 cycles
                // and cross the wrap at two pi.
                expected = std::fmod (expected + twoPi * c.hz * 512.0 / rate, twoPi);
                // A float phase summed sample by sample drifts by a few rounding steps per thousand samples.
                const double error = std::remainder (m.published() - expected, twoPi);
                // The remainder folds the difference into half a cycle either way, so a phase just
                // below two pi counts as close to one just above zero.
                EXPECT_NEAR (error, 0.0, 1.0e-2) << mode << " block " << block;
            }
            const float before = m.published();
            effect->reset();
            EXPECT_EQ (m.published(), before) << "reset publishes nothing until the next block";
            effect->process (buffer);
            EXPECT_NEAR (m.published(), twoPi * c.hz * 512.0 / rate, 1.0e-5);
        }
}

TEST (Modulation, TailIsTheModesLoopWithItsFeedbackCeiling)
{
    // The phaser's pass is its six stages' delay at the lowest centre the default sweep reaches, 1200 Hz less 0.4.
    const double lowest = Modulation::centreFrequency (Modulation::centrePosition (1200.0f, rate) - 0.4f, rate);
    const double phaserLoop = 6.0 / (juce::MathConstants<double>::twoPi * lowest);
    struct Case { int mode; float feedback; double tail; };
    // Chorus feedback of 0.95 is held at 0.6: 0.02 * (13.52 + 1) = 0.2904 s, where 0.95 itself
    // would give about 2.71 s. Zero feedback leaves a single pass.
    const Case cases[] = { { 0, 0.95f, 0.2904 }, { 1, 0.95f, 0.4192 },
                           { 2, 0.95f, phaserLoop * (std::log (0.001) / std::log (0.95) + 1.0) },
                           { 0, 0.0f, 0.02 }, { 1, 0.0f, 0.005 }, { 2, 0.0f, phaserLoop },
                           { 0, 0.3f, 0.02 * (std::log (0.001) / std::log (0.3) + 1.0) } };
    for (const auto& c : cases)
    {
        ModRig m (c.mode, { { "feedback", c.feedback } });
        EXPECT_NEAR (m.make()->getTailSeconds(), c.tail, 1.0e-4) << c.mode << " at " << c.feedback;
    }
    EXPECT_FLOAT_EQ (Modulation::maxFeedback (0), 0.6f);
    EXPECT_FLOAT_EQ (Modulation::maxFeedback (1), 0.92f);
    // An index beyond the three modes still gets a ceiling under 1.
    EXPECT_FLOAT_EQ (Modulation::maxFeedback (7), 0.95f);
}

TEST (Modulation, SweptDelaySpansItsRangeWithTheRightChannelAQuarterCycleAhead)
{
    // A slow ramp in reads back its own delay exactly, since the line interpolates linearly.
    struct Case { int mode; float depth; double lowMs, highMs; };
    // The chorus centres on 12 ms and swings by 8 ms times the depth, the flanger on 3 ms by 2 ms:
    // 12 - 0.4 * 8 = 8.8 and 12 + 0.4 * 8 = 15.2.
    const Case cases[] = { { 0, 0.4f, 8.8, 15.2 }, { 1, 0.4f, 2.2, 3.8 }, { 0, 1.0f, 4.0, 20.0 }, { 1, 1.0f, 1.0, 5.0 },
                           { 0, 0.0f, 12.0, 12.0 } };
    constexpr double slope = 1.0e-5;
    const int n = (int) (rate / 1.2) + 2000;   // one LFO cycle after the line has filled
    for (const auto& c : cases)
    {
        ModRig m (c.mode, { { "depth", c.depth } });
        auto effect = m.make();
        juce::AudioBuffer<float> ramp (2, n);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                ramp.setSample (ch, i, (float) (slope * i));
        const auto out = m.rig.render (*effect, ramp);

        int lowest[2] {};
        for (int ch = 0; ch < 2; ++ch)
        {
            double lo = 1.0e9, hi = -1.0e9;
            for (int i = 2000; i < n; ++i)
            {
                // The output at i is slope * (i - delay), so i less the output over the slope is
                // the delay in samples; 576 of them are 12 ms. Starting at 2000 clears the longest
                // delay, 960 samples.
                const double ms = (i - out.getSample (ch, i) / slope) / rate * 1000.0;
                if (ms < lo)
                    lowest[ch] = i;
                // lo must change after the comparison above, or ms < lo would not hold and the
                // position of the minimum would be lost.
                lo = std::min (lo, ms);
                hi = std::max (hi, ms);
            }
            EXPECT_NEAR (lo, c.lowMs, 0.02) << c.mode << " depth " << c.depth << " channel " << ch;
            EXPECT_NEAR (hi, c.highMs, 0.02) << c.mode << " depth " << c.depth << " channel " << ch;
        }
        // At depth 0 the delay stands still and has no lowest point to compare.
        if (c.depth > 0.0f)
        {
            // The left channel is shortest a quarter cycle after the right one (or three quarters before it).
            const double cycle = rate / 1.2;
            // fmod keeps the sign of its first argument, and the left minimum can come up to a
            // cycle before the right one, so two cycles are added to keep it positive. A quarter
            // cycle is 10,000 samples.
            const double ahead = std::fmod (lowest[0] - lowest[1] + 2.0 * cycle, cycle);
            EXPECT_NEAR (ahead, cycle / 4.0, 0.01 * cycle) << c.mode;
        }
    }
}

TEST (Modulation, PhaserNotchCancelsAtTheCentreWhereTheChainTurnsHalfACycle)
{
    // Unswept (depth 0) at 1 kHz every stage turns 90 degrees there: 2, 6 and 10 stages make 180 and cancel the
    // input, 4, 8 and 12 make a whole turn and double it. Without the notch the chain passes every frequency whole.
    for (int stages = 0; stages < 6; ++stages)
    {
        // The stages parameter is an index, 0 to 5 for 2 to 12 stages, so even indexes turn the
        // tone by an odd multiple of 180 degrees.
        ModRig m (2, { { "depth", 0.0f }, { "center", 1000.0f }, { "stages", (float) stages }, { "notch", 1.0f } });
        const auto out = m.rig.render (*m.make(), sine (1000.0, 24000));
        const double gain = amplitudeAt (out, 0, 1000.0, rate, 12000) / 0.5;
        EXPECT_NEAR (gain, stages % 2 == 0 ? 0.0 : 2.0, 0.01) << 2 + 2 * stages << " stages";

        ModRig plain (2, { { "depth", 0.0f }, { "center", 1000.0f }, { "stages", (float) stages } });
        for (double hz : { 100.0, 1000.0, 7000.0 })
            EXPECT_NEAR (amplitudeAt (plain.rig.render (*plain.make(), sine (hz, 24000)), 1, hz, rate, 12000) / 0.5, 1.0,
                         1.0e-3) << hz;
    }
}

TEST (Modulation, CentreMapsLogarithmicallyOntoTwentyHertzToTheTop)
{
    struct Case { float hz; double rate; float position; };
    // The position is log (hz / 20) / log (20000 / 20): 1200 Hz gives 4.094 / 6.908 = 0.5927. 50
    // Hz and 9000 Hz are first held to 100 and 8000.
    const Case cases[] = { { 1200.0f, 44100.0, 0.5927f }, { 50.0f, 44100.0, 0.23299f }, { 9000.0f, 48000.0, 0.86735f } };
    for (const auto& c : cases)
    {
        EXPECT_NEAR (Modulation::centrePosition (c.hz, c.rate), c.position, 1.0e-4f) << c.hz;
        EXPECT_NEAR (Modulation::centreFrequency (Modulation::centrePosition (c.hz, c.rate), c.rate),
                     juce::jlimit (100.0f, 8000.0f, c.hz), 0.05f);
    }
    // A step of 0.2 is a factor of 1000^0.2 = 3.98, which takes 1200 Hz down to 301 and up to
    // 4777.
    EXPECT_NEAR (Modulation::centreFrequency (0.5927f - 0.2f, 44100.0), 301.0f, 1.0f);
    EXPECT_NEAR (Modulation::centreFrequency (0.5927f + 0.2f, 44100.0), 4777.0f, 3.0f);
    EXPECT_FLOAT_EQ (Modulation::centreFrequency (1.4f, 44100.0), 20000.0f);
    // The top is 20 kHz or 0.49 of the sample rate, whichever is lower: 0.49 * 32000 = 15680.
    EXPECT_FLOAT_EQ (Modulation::centreFrequency (1.4f, 32000.0), 15680.0f);
    EXPECT_EQ (Modulation::stageChoices().size(), 6);
}

TEST (Modulation, AMonoBufferRunsChannelZeroOnly)
{
    for (int mode = 0; mode < 3; ++mode)
    {
        ModRig m (mode, {});
        // Both effects start fresh from the same settings, so their left channels must match
        // exactly; a difference would mean that channel 0 depends on channel 1 being there.
        auto stereo = m.make();
        auto mono = m.make();
        const auto both = sine (440.0, 4800);
        juce::AudioBuffer<float> one (1, 4800);
        one.copyFrom (0, 0, both, 0, 0, 4800);
        const auto a = m.rig.render (*stereo, both);
        const auto b = m.rig.render (*mono, one);
        for (int i = 0; i < 4800; ++i)
            ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << mode << " at " << i;
    }
}
