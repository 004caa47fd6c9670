#include "graph/MasterSection.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** What one render produced: the section's output and what the effects were handed after processInput(). */
struct Rendered
{
    juce::AudioBuffer<float> output, effectsInput;
};

/** A section bound to a processor's master parameters, driven block by block around a stand-in graph that
    returns what it was handed, delayed by the graph latency and scaled by a wet gain. */
struct Master
{
    // The section is bound to this processor's parameters, so the processor is declared first and
    // destroyed last.
    LumvarAudioProcessor processor;
    MasterSection section;
    double rate;

    explicit Master (double fs = 44100.0, int maxBlock = 512) : rate (fs)
    {
        section.bindParameters (processor.stateTree);
        section.prepare (fs, maxBlock);
    }

    // Takes the value in the parameter's own units, such as percent or Hz, and converts it, since
    // the host-facing call expects 0 to 1. An unknown id fails the test and returns before the
    // pointer is used.
    void set (const juce::String& id, float value)
    {
        auto* param = processor.stateTree.getParameter (id);
        ASSERT_NE (param, nullptr) << id;
        param->setValueNotifyingHost (param->convertTo0to1 (value));
    }

    Rendered render (const juce::AudioBuffer<float>& input, int block = 512, int graphLatency = 0,
                     float wetGain = 1.0f, float outputDb = 0.0f)
    {
        const int n = input.getNumSamples();
        const int channels = input.getNumChannels();
        Rendered r { juce::AudioBuffer<float> (channels, n), juce::AudioBuffer<float> (channels, n) };
        juce::AudioBuffer<float> work (channels, block);

        for (int start = 0; start < n; start += block)
        {
            const int len = juce::jmin (block, n - start);
            juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), channels, len);
            for (int ch = 0; ch < channels; ++ch)
                view.copyFrom (ch, 0, input, ch, start, len);

            section.processInput (view);

            for (int ch = 0; ch < channels; ++ch)
            {
                // The whole channel piece is saved before the loop below overwrites the view, so
                // the loop can read undelayed samples from the copy, even at latency 0.
                r.effectsInput.copyFrom (ch, start, view, ch, 0, len);
                for (int i = 0; i < len; ++i)
                {
                    // With a latency of 300, the first sample of the second 512-sample block is k
                    // = 512 - 300 = 212, taken from the first block. Samples before the start are
                    // silent, and a negative latency counts as none.
                    const int k = start + i - std::max (0, graphLatency);
                    view.setSample (ch, i, k >= 0 ? wetGain * r.effectsInput.getSample (ch, k) : 0.0f);
                }
            }

            // Passes the latency as given, even when negative, so that the section has to do its
            // own clamping.
            section.process (view, outputDb, graphLatency);

            for (int ch = 0; ch < channels; ++ch)
                r.output.copyFrom (ch, start, view, ch, 0, len);
        }
        return r;
    }

    /** Runs silence until every ramp has settled on the current settings, then clears the signal state. */
    void settle (int block = 512, float outputDb = 0.0f)
    {
        juce::AudioBuffer<float> silence (2, 8192);
        silence.clear();
        render (silence, block, 0, 1.0f, outputDb);
        section.reset();
    }
};

juce::AudioBuffer<float> noise (int length, float amplitude = 0.5f, int seed = 99)
{
    juce::AudioBuffer<float> b (2, length);
    juce::Random random (seed);
    // The second channel continues the random sequence, so the channels differ; values lie within
    // plus or minus the amplitude.
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < length; ++i)
            b.setSample (ch, i, amplitude * (random.nextFloat() * 2.0f - 1.0f));
    return b;
}

// Shifts the signal later by whole samples and keeps its length: the start is silent and what
// passes the end is dropped. This is the expected output for a pure delay, so most comparisons
// with it can be exact.
juce::AudioBuffer<float> delayed (const juce::AudioBuffer<float>& in, int delay, float gain = 1.0f)
{
    juce::AudioBuffer<float> out (in.getNumChannels(), in.getNumSamples());
    out.clear();
    for (int ch = 0; ch < in.getNumChannels(); ++ch)
        for (int i = delay; i < in.getNumSamples(); ++i)
            out.setSample (ch, i, gain * in.getSample (ch, i - delay));
    return out;
}

// Asks a freshly prepared stage for its delay, so the expected values follow the oversampler
// instead of repeating a fixed number.
int driveLatency (double fs)
{
    DriveStage reference;
    reference.prepare (fs, 8192);
    return reference.latency[0];
}

/** A drive stage with the section's drive settings, settled and reset the way Master::settle leaves its own. */
struct ReferenceDrive
{
    DriveStage stage;
    int mode;
    float amount;

    ReferenceDrive (double fs, int m, float a) : mode (m), amount (a)
    {
        stage.prepare (fs, 8192);
        juce::AudioBuffer<float> silence (2, 512);
        // 16 blocks of 512 give the same 8192 samples of silence as Master::settle. The buffer is
        // cleared on each pass because the stage writes its output into it.
        for (int i = 0; i < 16; ++i)
        {
            silence.clear();
            stage.process (silence, 0, mode, amount, 0.0f);
        }
        stage.reset();
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int block = 512)
    {
        juce::AudioBuffer<float> out (input);
        for (int start = 0; start < out.getNumSamples(); start += block)
        {
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), 2, start,
                                           juce::jmin (block, out.getNumSamples() - start));
            stage.process (view, 0, mode, amount, 0.0f);
        }
        return out;
    }
};
} // namespace

TEST (MasterSection, LatencyIsTheActiveStagesLookAheadAndTheDryFollowsTheWholePath)
{
    struct Case
    {
        double fs;
        bool driveOn, compOn, lowLatency;
        int expected; // -1: the drive's oversampler latency, -2: that plus the compressor's look-ahead
    };
    // The look-ahead is 2 ms in whole samples: 0.002 * 44100 = 88.2 gives 88, and 0.002 * 48000
    // gives 96. Low latency has to bring the total to 0 with both stages on.
    const Case cases[] = {
        { 44100.0, false, false, false, 0 },  { 44100.0, false, true, false, 88 }, { 48000.0, false, true, false, 96 },
        { 44100.0, false, true, true, 0 },    { 48000.0, true, false, false, -1 }, { 48000.0, true, true, false, -2 },
        { 48000.0, true, true, true, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.fs << " Hz, drive " << c.driveOn << ", comp " << c.compOn
                                         << ", low " << c.lowLatency);
        Master m (c.fs);
        const int expected = c.expected == -1   ? driveLatency (c.fs)
                             : c.expected == -2 ? driveLatency (c.fs) + (int) std::lround (0.002 * c.fs)
                                                : c.expected;
        EXPECT_EQ (m.section.getLatencySamples(), 0); // both stages are off by default
        m.set ("master.drive.on", c.driveOn ? 1.0f : 0.0f);
        m.set ("master.comp.on", c.compOn ? 1.0f : 0.0f);
        // This switch is an atomic on the section, not a parameter, so it is set directly and not
        // through set().
        m.section.lowLatencyRequested.exchange (c.lowLatency);
        EXPECT_EQ (m.section.getLatencySamples(), expected); // at once, before any block
        if (c.driveOn && ! c.lowLatency)
        {
            EXPECT_GT (expected, 0); // the 4x oversampler's delay
        }

        // Master mix 0: the output is the dry input behind the graph's 300 samples and the stages' own.
        m.set ("master.mix", 0.0f);
        // There is no settle() here, so the exact match from the first sample also requires the
        // section to begin at the mix it first finds, without a ramp. With the drive on, any trace
        // of wet signal would show.
        const auto input = noise (6000);
        const auto out = m.render (input, 512, 300).output;
        EXPECT_EQ (maxAbsDifference (out, delayed (input, 300 + expected)), 0.0f);
    }
}

TEST (MasterSection, LowLatencySwitchDropsTheLatencyAtOnceAndAppliesAtTheNextBlock)
{
    Master m (48000.0);
    m.set ("master.comp.on", 1.0f);
    m.set ("master.mix", 0.0f);
    const auto input = noise (4096);
    // Fills the dry path with noise, so that anything the switch fails to clear would appear in
    // the first 300 samples of the second render.
    m.render (input);
    EXPECT_EQ (m.section.getLatencySamples(), 96);

    m.section.lowLatencyRequested.exchange (true);
    EXPECT_EQ (m.section.getLatencySamples(), 0);
    // The switch clears the dry path, so the next block starts from silence behind the graph's latency only.
    const auto out = m.render (input, 512, 300).output;
    EXPECT_EQ (maxAbsDifference (out, delayed (input, 300)), 0.0f);
}

TEST (MasterSection, MixLawsWeighDryAgainstTheAlignedWet)
{
    struct Case
    {
        int law;
        float mixPercent, dry, wet;
    };
    // Law 1 takes the cosine and sine of a quarter turn scaled by the mix. At 25 percent that is
    // 22.5 degrees, giving about 0.924 dry and 0.383 wet.
    const float c25 = std::cos (0.25f * juce::MathConstants<float>::halfPi);
    const float s25 = std::sin (0.25f * juce::MathConstants<float>::halfPi);
    const Case cases[] = {
        { 0, 50.0f, 0.5f, 0.5f },   { 1, 50.0f, 0.70710678f, 0.70710678f }, { 2, 50.0f, 1.0f, 1.0f },
        { 0, 25.0f, 0.75f, 0.25f }, { 1, 25.0f, c25, s25 },                  { 2, 25.0f, 1.0f, 0.5f },
        { 2, 0.0f, 1.0f, 0.0f },    { 1, 100.0f, 0.0f, 1.0f },
    };

    const auto input = noise (8192);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "law " << c.law << ", mix " << c.mixPercent);
        Master m;
        m.set ("master.mixlaw", (float) c.law);
        m.set ("master.mix", c.mixPercent);
        m.settle();

        // The stand-in graph passes the signal delayed by 300 samples; with the wet scaled by 0 the output is
        // the dry weight alone, with the wet at unity the two add up coherently only when they are aligned.
        const auto dryOnly = m.render (input, 512, 300, 0.0f).output;
        // Empties the delays between the two renders but keeps the settled mix, so both start from
        // the same state.
        m.section.reset();
        const auto both = m.render (input, 512, 300, 1.0f).output;
        EXPECT_LT (maxAbsDifference (dryOnly, delayed (input, 300, c.dry)), 1.0e-6f);
        // The tolerance is twice that of the dry alone, as two weighted signals are added. A wet
        // path off by a single sample would leave noise far above it.
        EXPECT_LT (maxAbsDifference (both, delayed (input, 300, c.dry + c.wet)), 2.0e-6f);
    }
}

TEST (MasterSection, OutputGainAndMixRampLinearlyOver20ms)
{
    struct Case
    {
        const char* what;
        float fromDb, toDb, fromMix, toMix;
        float startValue, endValue; // the output for a DC input of 1 with the wet scaled by wetGain
        float wetGain;
    };
    // A change of 6.0206 dB is a factor of two, so the gains run from 1 to 0.5 and from 0.5 to 2.
    // In the last case the wet is silenced, which makes the output equal to the dry weight as it
    // rises from 0 to 1.
    const Case cases[] = {
        { "gain down", 0.0f, -6.0206f, 100.0f, 100.0f, 1.0f, 0.5f, 1.0f },
        { "gain up", -6.0206f, 6.0206f, 100.0f, 100.0f, 0.5f, 2.0f, 1.0f },
        { "mix to dry", 0.0f, 0.0f, 100.0f, 0.0f, 0.0f, 1.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Master m (44100.0);
        m.set ("master.mix", c.fromMix);
        // Settles on the starting values first; the new mix and gain then take effect together at
        // the first sample of the render, where the ramp has to begin.
        m.settle (512, c.fromDb);
        m.set ("master.mix", c.toMix);

        juce::AudioBuffer<float> dc (2, 2000);
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (dc.getWritePointer (ch), 1.0f, 2000);
        const auto out = m.render (dc, 256, 0, c.wetGain, c.toDb).output; // the ramp spans several blocks

        constexpr int ramp = 882; // floor (0.02 * 44100)
        for (int i : { 0, 100, 440, 700, 880 })
            EXPECT_NEAR (out.getSample (1, i), c.startValue + (c.endValue - c.startValue) * (float) (i + 1) / ramp,
                         1.0e-4f) << i;
        // Sample 881 takes the last step, so the end value has to be reached there and then held.
        for (int i : { ramp - 1, ramp, 1500, 1999 })
            EXPECT_NEAR (out.getSample (0, i), c.endValue, 1.0e-5f) << i;
    }
}

TEST (MasterSection, DrivePositionDecidesWhetherTheEffectsHearTheDrive)
{
    constexpr double fs = 48000.0;
    const auto input = makeSignal (Signal::sine, 6000, fs, 220.0, 0.6f);

    for (const int position : { 0, 1 })
    {
        SCOPED_TRACE (position == 0 ? "before the effects" : "after the effects");
        Master m (fs);
        m.set ("master.drive.on", 1.0f);
        m.set ("master.drive.mode", (float) DriveStage::clip);
        m.set ("master.drive.amount", 80.0f);
        m.set ("master.drive.position", (float) position);
        m.settle();

        // The amount parameter is in percent while the stage takes a fraction, so 80 becomes 0.8.
        ReferenceDrive reference (fs, DriveStage::clip, 0.8f);
        const auto driven = reference.render (input);
        // Makes sure the drive changes the signal clearly. If it did not, the comparisons below
        // would pass even with the drive in the wrong place.
        ASSERT_GT (maxAbsDifference (driven, input), 0.1f);

        const auto r = m.render (input);
        EXPECT_LT (maxAbsDifference (r.effectsInput, position == 0 ? driven : input), 1.0e-6f);
        EXPECT_LT (maxAbsDifference (r.output, driven), 1.0e-6f);

        // The dry copy is always the undriven input, behind the drive's latency.
        m.set ("master.mix", 0.0f);
        // Lets the mix finish its ramp to 0 and empties the delays, so the dry can be compared
        // exactly.
        m.settle();
        const auto dry = m.render (input).output;
        EXPECT_EQ (maxAbsDifference (dry, delayed (input, driveLatency (fs))), 0.0f);
    }
}

TEST (MasterSection, CleanBassKeepsTheDryLowBandAndSoloPlaysItAlone)
{
    struct Case
    {
        bool solo;
        float mixPercent, wetGain;
    };
    const Case cases[] = {
        { true, 30.0f, -3.0f },  // solo ignores the mix and the effects
        { false, 100.0f, 1.0f }, // low of the dry + high of the wet: flat in magnitude
        { false, 100.0f, 0.0f }, // effects that kill everything still leave the clean low band
        { false, 60.0f, -1.0f }, // mixed against the aligned dry afterwards
    };
    constexpr float cutoff = 150.0f;
    constexpr int graphLatency = 300;
    const double fs = 44100.0;
    auto input = noise (8192);
    const auto dry = delayed (input, graphLatency);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "solo " << c.solo << ", mix " << c.mixPercent << ", wet " << c.wetGain);
        Master m (fs);
        m.set ("master.bass.on", 1.0f);
        m.set ("master.bass.freq", cutoff);
        m.set ("master.bass.solo", c.solo ? 1.0f : 0.0f);
        m.set ("master.mix", c.mixPercent);
        m.settle();
        const auto out = m.render (input, 512, graphLatency, c.wetGain).output;

        // Reference filters with the section's cutoff start from zero state, as the section does
        // after settle(). They run on the already delayed dry signal, so the test also checks that
        // the bass band lines up with the wet.
        juce::dsp::LinkwitzRileyFilter<float> low, high;
        for (auto* f : { &low, &high })
        {
            f->prepare ({ fs, 8192, 2 });
            f->setCutoffFrequency (cutoff);
        }
        low.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        high.setType (juce::dsp::LinkwitzRileyFilterType::highpass);

        const float mixValue = c.mixPercent * 0.01f;
        float worst = 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < dry.getNumSamples(); ++i)
            {
                const float d = dry.getSample (ch, i);
                // processSample() moves the filter on by one sample, so each filter must see the
                // samples of a channel once and in order.
                const float lowBand = low.processSample (ch, d);
                const float processed = lowBand + high.processSample (ch, c.wetGain * d);
                // In the last case, with mix 0.6 and wet gain -1, this is 0.4 * d + 0.6 * (low -
                // high): the lows keep their sign while the highs are inverted, and the mix is
                // applied after the bands are joined.
                const float expected = c.solo ? lowBand : (1.0f - mixValue) * d + mixValue * processed;
                worst = std::max (worst, std::abs (out.getSample (ch, i) - expected));
            }
        EXPECT_LT (worst, 1.0e-5f);
    }
}

TEST (MasterSection, MaximizerNeverExceedsItsCeilingOnAHotSine)
{
    // The ceiling has to hold without the look-ahead too, so each rate runs in both latency modes.
    for (const double fs : { 44100.0, 48000.0 })
        for (const bool low : { false, true })
        {
            SCOPED_TRACE (testing::Message() << fs << " Hz, low latency " << low);
            Master m (fs);
            m.set ("master.comp.on", 1.0f);
            m.set ("master.comp.mode", (float) CompressorStage::maximizer);
            m.set ("master.comp.amount", 100.0f);
            m.section.lowLatencyRequested.exchange (low);
            m.settle();

            // A peak of 4 is about 12 dB over full scale, so the limiter has to work throughout.
            const auto hot = makeSignal (Signal::sine, 20000, fs, 110.0, 4.0f);
            const auto out = m.render (hot).output;
            // 0.9886 is about -0.1 dBFS. The small extra allowance is for rounding only.
            EXPECT_LE (std::max (peak (out, 0), peak (out, 1)), 0.9886f + 1.0e-6f);
            // A sine that just reached the ceiling would have an RMS near 0.7, so 0.5 leaves room
            // for the limiter's shaping while still catching a muted output.
            EXPECT_GT (rms (out, 0, 10000, 10000), 0.5f); // limited, not silenced
            EXPECT_LT (m.section.gainReduction.load(), -3.0f);
        }
}

TEST (MasterSection, EverythingOffIsIdentityAfterTheRamps)
{
    const auto input = noise (5000);
    for (const int graphLatency : { 0, 300 })
    {
        Master m;
        m.settle();
        const auto r = m.render (input, 512, graphLatency);
        // Exact comparison is intended: with the stages off and the gain and mix settled, not even
        // rounding may alter the samples.
        EXPECT_EQ (maxAbsDifference (r.effectsInput, input), 0.0f);
        EXPECT_EQ (maxAbsDifference (r.output, delayed (input, graphLatency)), 0.0f);
        EXPECT_EQ (m.section.gainReduction.load(), 0.0f);
    }
}

TEST (MasterSection, GainReductionReadsZeroForSilenceAndNegativeWhenSquashing)
{
    Master m;
    m.set ("master.comp.on", 1.0f);
    m.set ("master.comp.amount", 100.0f);
    m.settle();

    juce::AudioBuffer<float> silence (2, 512);
    silence.clear();
    m.render (silence);
    // Silence has to read exactly 0 even with the compressor on at full amount, so a meter rests
    // when nothing plays.
    EXPECT_EQ (m.section.gainReduction.load(), 0.0f);

    m.render (makeSignal (Signal::sine, 8192, 44100.0, 200.0, 1.0f));
    EXPECT_LT (m.section.gainReduction.load(), -1.0f);
}

TEST (MasterSection, ExtremeInputStaysFiniteInEveryMode)
{
    struct Input
    {
        const char* name;
        float level;
        bool square;
    };
    const Input inputs[] = { { "full-scale square", 1.0f, true },
                             { "square at +60 dB", 1000.0f, true },
                             { "DC at 1e6", 1.0e6f, false },
                             { "denormal square", 1.0e-40f, true } };

    for (int mode = 0; mode < DriveStage::numModes; ++mode)
    {
        // One section takes the four inputs in turn without a reset, so whatever the 1e6 DC leaves
        // in filters and envelopes is still there when the next signal arrives.
        Master m;
        m.set ("master.drive.on", 1.0f);
        m.set ("master.drive.mode", (float) mode);
        m.set ("master.drive.amount", 100.0f);
        // Tone and position alternate with the mode number, and the compressor mode wraps around
        // its own count. One loop over the drive modes thus reaches both ends of the tone range
        // and both drive positions.
        m.set ("master.drive.tone", mode % 2 == 0 ? -100.0f : 100.0f);
        m.set ("master.drive.position", (float) (mode % 2));
        m.set ("master.comp.on", 1.0f);
        m.set ("master.comp.mode", (float) (mode % CompressorStage::numModes));
        m.set ("master.comp.amount", 100.0f);
        m.set ("master.bass.on", 1.0f);
        m.set ("master.mix", 50.0f);
        m.set ("master.mixlaw", 1.0f);

        for (const auto& in : inputs)
        {
            SCOPED_TRACE (testing::Message() << "drive mode " << mode << ", " << in.name);
            juce::AudioBuffer<float> b (2, 4096);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 4096; ++i)
                    b.setSample (ch, i, in.square && (i / 37) % 2 == 1 ? -in.level : in.level);
            const auto out = m.render (b, 512, 64, 1.0f, 12.0f).output;
            EXPECT_EQ (countNonFinite (out), 0);
            EXPECT_TRUE (std::isfinite (m.section.gainReduction.load()));
        }
    }
}

TEST (MasterSection, ProcessingAllocatesNothing)
{
    Master m;
    m.set ("master.drive.on", 1.0f);
    m.set ("master.drive.mode", (float) DriveStage::adaptive);
    m.set ("master.comp.on", 1.0f);
    m.set ("master.comp.mode", (float) CompressorStage::multiband);
    m.set ("master.bass.on", 1.0f);
    m.set ("master.mix", 70.0f);
    m.settle();

    auto input = noise (20000);
    juce::AudioBuffer<float> work (2, 20000);
    std::size_t allocations = 0;
    // 20000 is longer than the section's smallest capacity of 8192, so handling an oversized block
    // must not allocate either.
    for (const int length : { 512, 20000, 64 })
    {
        m.set ("master.mix", length == 20000 ? 40.0f : 80.0f);     // mix ramp
        m.set ("master.bass.freq", length == 64 ? 300.0f : 90.0f); // crossover change
        m.set ("master.drive.position", length == 20000 ? 1.0f : 0.0f);
        m.section.lowLatencyRequested.exchange (length == 64); // stage reset on the audio thread
        for (int ch = 0; ch < 2; ++ch)
            work.copyFrom (ch, 0, input, ch, 0, length);
        juce::AudioBuffer<float> view (work.getArrayOfWritePointers(), 2, length);

        // Declared inside the loop after the parameter changes, so that only the two processing
        // calls are counted; notifying the host of a change may allocate.
        ScopedAllocationCounter counter;
        m.section.processInput (view);
        m.section.process (view, length == 512 ? -4.0f : 3.0f, 700);
        allocations += counter.count();
    }
    EXPECT_EQ (allocations, 0u);
}

TEST (MasterSection, BlockLongerThanTheCapacityEqualsTheSameSignalInPieces)
{
    // maxBlock 512 gives the minimum capacity of 8192; 20000 samples arrive as one block.
    struct Case
    {
        const char* what;
        int drivePosition;
        bool solo;
    };
    const Case cases[] = { { "drive before, mixed", 0, false }, { "drive after, mixed", 1, false },
                           { "Clean Bass solo", 0, true } };
    const auto input = noise (20000, 0.7f);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Master whole, pieces;
        // Both sections get identical settings and are settled with the same block size and output
        // gain, which leaves the block length of the render as the only difference.
        for (auto* m : { &whole, &pieces })
        {
            m->set ("master.drive.on", 1.0f);
            m->set ("master.drive.mode", (float) DriveStage::tube);
            m->set ("master.drive.position", (float) c.drivePosition);
            m->set ("master.comp.on", 1.0f);
            m->set ("master.bass.on", 1.0f);
            m->set ("master.bass.freq", 200.0f);
            m->set ("master.bass.solo", c.solo ? 1.0f : 0.0f);
            m->set ("master.mix", 60.0f);
            m->set ("master.mixlaw", 1.0f);
            m->settle (512, -3.0f);
        }

        // Here the section receives all 20000 samples in one processInput() and one process()
        // call, while the other gets pieces of 512.
        const auto a = whole.render (input, 20000, 300, 1.0f, -3.0f).output;
        const auto b = pieces.render (input, 512, 300, 1.0f, -3.0f).output;
        // Guards against a false pass, since two silent outputs would match as well.
        EXPECT_GT (rms (a, 0, 10000, 10000), 0.01f);
        EXPECT_LT (maxAbsDifference (a, b), 1.0e-5f);
    }
}

TEST (MasterSection, DryPathFollowsLongGraphLatenciesAndClampsBeyond)
{
    Master m (44100.0);
    m.set ("master.mix", 0.0f);
    const int longest = m.section.getMaxDryDelay();
    EXPECT_GE (longest, (1 << 18) + driveLatency (44100.0) + 88); // room for both stages on top

    struct Case
    {
        int graphLatency, expectedDelay;
    };
    // The longest delay itself must still be exact. One that is 5000 samples longer falls back to
    // it, and a negative latency counts as 0.
    const Case cases[] = { { 100000, 100000 }, { longest, longest }, { longest + 5000, longest }, { -50, 0 } };
    // Long enough that even the longest delay leaves 12000 samples of signal to compare, and not
    // just silence.
    const auto input = noise (longest + 12000);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.graphLatency);
        // Removes what the previous case left in the dry path; otherwise it would be heard during
        // the silent start of this one.
        m.section.reset();
        const auto out = m.render (input, 4096, c.graphLatency).output;
        EXPECT_EQ (maxAbsDifference (out, delayed (input, c.expectedDelay)), 0.0f);
    }
}

TEST (MasterSection, BlockLongerThanTheDryRingStaysInBoundsAndAlignsWhatItHolds)
{
    Master m (44100.0);
    m.set ("master.mix", 0.0f);
    const int length = 300000; // more than the ring can hold behind a 300-sample graph
    const auto input = noise (length);
    const auto out = m.render (input, length, 300).output;
    const auto expected = delayed (input, 300);

    // Finds where the output first carries signal. The part before it is silent because the ring
    // could not hold those samples. If the whole output were silent, the index would stay -1 and
    // the next check would fail.
    int firstAligned = -1;
    for (int i = 0; i < length && firstAligned < 0; ++i)
        if (out.getSample (0, i) != 0.0f)
            firstAligned = i;
    // Signal starting right at 300 would mean that the ring had held the whole block and the case
    // had not been reached.
    ASSERT_GT (firstAligned, 300);
    // 300000 - 262144 = 37856, so more than the last 262144 samples have to be present.
    ASSERT_LT (firstAligned, length - (1 << 18));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = firstAligned; i < length; ++i)
            ASSERT_EQ (out.getSample (ch, i), expected.getSample (ch, i)) << ch << " " << i;
}
