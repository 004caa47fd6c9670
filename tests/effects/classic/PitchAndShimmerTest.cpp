#include "effects/classic/PitchShift.h"
#include "effects/classic/Shimmer.h"
#include "dsp/DelayRing.h"
#include "support/EffectRig.h"
#include "TailMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 44100.0;

juce::AudioBuffer<float> sine (double hz, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return b;
}

/** The frequency of the strongest component on a 1 Hz grid between low and high. */
double strongestBetween (const juce::AudioBuffer<float>& b, int ch, double low, double high, int start)
{
    double best = low, bestLevel = 0.0;
    for (double hz = low; hz <= high; hz += 1.0)
        if (const double level = amplitudeAt (b, ch, hz, rate, start, 22050); level > bestLevel)
        {
            best = hz;
            bestLevel = level;
        }
    return best;
}

template <typename EffectClass>
struct Rig
{
    Rig (EffectType type, std::initializer_list<std::pair<const char*, float>> settings) : rig (type, 0, rate)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
    }
    std::unique_ptr<EffectClass> make() { return rig.make<EffectClass>(); }
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& in) { auto e = make(); return rig.render (*e, in); }

    EffectRig rig;
};
} // namespace

TEST (PitchShift, Shifts440HzToTheIntervalItIsSet)
{
    // With a 50 ms window each crossfade swaps taps half a window (11 whole cycles of 440 Hz) apart, so the
    // shifted tone lands on the interval exactly. At the default 60 ms the taps are 13.2 cycles apart and every
    // crossfade slips a fifth of a cycle: the peak sits some 7 Hz under the octave, as two-tap shifters do.
    struct Case { float pitch, fine, spread, window; double left, right, tolerance; };
    const Case cases[] = { { 12.0f, 0.0f, 0.0f, 50.0f, 880.0, 880.0, 1.0 }, { -12.0f, 0.0f, 0.0f, 50.0f, 220.0, 220.0, 1.0 },
                           { 7.0f, 0.0f, 0.0f, 50.0f, 659.3, 659.3, 1.0 }, { 0.0f, 100.0f, 0.0f, 50.0f, 466.2, 466.2, 1.0 },
                           { 12.0f, 0.0f, 50.0f, 50.0f, 892.8, 867.3, 1.0 },   // +-25 cents about the octave
                           { 12.0f, 0.0f, 0.0f, 60.0f, 880.0, 880.0, 10.0 } };
    for (const auto& c : cases)
    {
        Rig<PitchShift> p (pid::pitch, { { "pitch", c.pitch }, { "fine", c.fine }, { "spread", c.spread }, { "window", c.window } });
        const auto out = p.render (sine (440.0, 44100));
        EXPECT_NEAR (strongestBetween (out, 0, c.left - 60.0, c.left + 60.0, 11025), c.left, c.tolerance) << c.pitch << ", " << c.window;
        EXPECT_NEAR (strongestBetween (out, 1, c.right - 60.0, c.right + 60.0, 11025), c.right, c.tolerance) << c.pitch << ", " << c.window;
        // What is left of the unshifted tone is far below the shifted one.
        EXPECT_LT (amplitudeAt (out, 0, 440.0, rate, 11025, 22050), 0.1 * amplitudeAt (out, 0, c.left, rate, 11025, 22050));
    }
}

TEST (PitchShift, UnshiftedIsTheInputHalfAWindowAndTwoSamplesLaterAndTailsFollowFeedback)
{
    // 60 ms at 44.1 kHz is a 2646-sample window: the resting tap sits 1323 + 2 samples back.
    Rig<PitchShift> p (pid::pitch, { { "pitch", 0.0f } });
    const auto out = p.render (unitImpulse (4000));
    EXPECT_EQ (firstNonZero (out, 0), 1325);
    EXPECT_FLOAT_EQ (out.getSample (0, 1325), 1.0f);
    EXPECT_NEAR (p.make()->getTailSeconds(), 0.0600454, 1.0e-6);

    Rig<PitchShift> loud (pid::pitch, { { "feedback", 0.9f } });
    EXPECT_NEAR (loud.make()->getTailSeconds(), 2.058, 0.001);
}

/** The shifter in its plain per-sample form, one `DelayRing` voice per channel, for comparison with the effect. */
struct PlainPitchShift
{
    PlainPitchShift (double sampleRate, float windowMs) : rate (sampleRate)
    {
        for (auto& voice : voices)
            voice.prepare (0.2 * rate);
        smoothedWindow.reset ((int) std::floor (0.05 * rate));
        smoothedWindow.setCurrentAndTargetValue (windowMs);
    }

    void process (juce::AudioBuffer<float>& buffer, float pitch, float fine, float spread, float windowMs, float feedback)
    {
        const double cents = pitch * 100.0 + fine;
        const double ratio[2] = { std::pow (2.0, (cents + spread * 0.5) / 1200.0), std::pow (2.0, (cents - spread * 0.5) / 1200.0) };
        smoothedWindow.setTargetValue (windowMs);
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            const double w = smoothedWindow.getNextValue() * 0.001 * rate;
            for (int c = 0; c < juce::jmin (2, buffer.getNumChannels()); ++c)
            {
                voices[c].setWindow (w);
                const float y = voices[c].processVoice (feedback * memory[c] + buffer.getSample (c, i), ratio[c]);
                memory[c] = y;
                buffer.setSample (c, i, y);
            }
        }
    }

    double rate;
    DelayRing voices[2];
    float memory[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedWindow;
};

TEST (PitchShift, MatchesThePlainTwoTapVoicesSampleForSample)
{
    // Noise through every shift, spread and feedback; the window glides to a new length halfway, mid-block.
    struct Case { float pitch, fine, spread, window, feedback, nextWindow; int channels, chunk; };
    const Case cases[] = { { 12.0f, 0.0f, 0.0f, 60.0f, 0.0f, 60.0f, 2, 512 },
                           { 12.0f, 0.0f, 50.0f, 200.0f, 0.9f, 200.0f, 2, 512 },
                           { -24.0f, -100.0f, 50.0f, 10.0f, 0.5f, 200.0f, 2, 300 },
                           { 24.0f, 100.0f, 13.3f, 150.0f, 0.9f, 10.0f, 2, 77 },
                           { 0.0f, 0.0f, 0.0f, 60.0f, 0.3f, 35.0f, 2, 512 },
                           { -5.0f, 30.0f, 50.0f, 47.0f, 0.9f, 90.0f, 1, 512 } };
    for (const auto& c : cases)
    {
        Rig<PitchShift> p (pid::pitch, { { "pitch", c.pitch }, { "fine", c.fine }, { "spread", c.spread },
                                         { "window", c.window }, { "feedback", c.feedback } });
        const auto value = [&] (const char* name) { return p.rig.engine().findTarget (p.rig.prefix + name)->value.load(); };
        auto effect = p.make();
        PlainPitchShift plain (rate, value ("window"));

        auto input = noiseThenSilence (88200, 88200 + 44100, 0.25f);
        if (c.channels == 1)
            input.setSize (1, input.getNumSamples(), true);
        auto expected = input;
        for (int start = 0; start < input.getNumSamples(); start += c.chunk)
        {
            if (start >= 44100 && value ("window") != c.nextWindow)
                p.rig.set ("window", c.nextWindow);
            const int n = juce::jmin (c.chunk, input.getNumSamples() - start);
            juce::AudioBuffer<float> view (input.getArrayOfWritePointers(), c.channels, start, n);
            juce::AudioBuffer<float> reference (expected.getArrayOfWritePointers(), c.channels, start, n);
            effect->process (view);
            plain.process (reference, value ("pitch"), value ("fine"), value ("spread"), value ("window"), value ("feedback"));
        }
        EXPECT_EQ (maxAbsDifference (input, expected), 0.0f) << c.pitch << ", " << c.window << ", " << c.channels;
    }
}

TEST (PitchShift, ProcessingBeforePrepareLeavesTheBufferAlone)
{
    Rig<PitchShift> p (pid::pitch, {});
    PitchShift unprepared (p.rig.engine(), p.rig.prefix);
    const auto input = sine (440.0, 512);
    auto buffer = input;
    unprepared.process (buffer);
    EXPECT_EQ (maxAbsDifference (buffer, input), 0.0f);

    Rig<Shimmer> s (pid::shimmer, {});
    Shimmer unpreparedShimmer (s.rig.engine(), s.rig.prefix);
    unpreparedShimmer.process (buffer);
    EXPECT_EQ (maxAbsDifference (buffer, input), 0.0f);
}

TEST (Shimmer, TailsCoverTheSlowestInputWithoutFarOutlastingIt)
{
    // The slowest input differs by setting: a low tone where the loop damps the highs, a near-unison shift that
    // keeps both halves of the crossfade alike, a tone falling through the damping into the DC blocker. The
    // reported tail outlasts each of them, and is not far beyond the slowest.
    struct Case { float size, decay, damping, amount, pitch; };
    const Case cases[] = {
        { 1.0f, 0.75f, 18000.0f, 0.5f, 12.0f },  { 1.0f, 0.75f, 18000.0f, 0.5f, -0.05f }, { 1.0f, 0.5f, 18000.0f, 0.25f, 0.01f },
        { 1.0f, 0.75f, 18000.0f, 1.0f, 12.0f },  { 1.0f, 0.75f, 18000.0f, 1.0f, 0.02f },  { 1.0f, 0.666f, 500.0f, 1.0f, -4.16f },
        { 0.5f, 1.0f, 1000.0f, 1.0f, -12.0f },   { 0.0f, 0.9f, 500.0f, 1.0f, -0.2f },     { 0.3f, 0.8f, 2000.0f, 1.0f, -1.0f },
    };
    const int burst = (int) (0.75 * rate);
    juce::AudioBuffer<float> noise (2, burst);
    juce::Random random (11);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < burst; ++i)
            noise.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
    std::vector<std::pair<const char*, juce::AudioBuffer<float>>> inputs { { "noise", noise } };
    for (const double hz : { 20.0, 100.0, 300.0 })
    {
        auto tone = sine (hz, burst);
        tone.applyGain (2.0f);
        inputs.emplace_back (hz == 20.0 ? "20 Hz" : hz == 100.0 ? "100 Hz" : "300 Hz", tone);
    }

    for (const auto& c : cases)
    {
        Rig<Shimmer> s (pid::shimmer, { { "size", c.size }, { "decay", c.decay }, { "damping", c.damping },
                                        { "shimmer", c.amount }, { "pitch", c.pitch } });
        const double tail = s.make()->getTailSeconds();
        EXPECT_NEAR (tail, Shimmer::tailSeconds (c.size, c.decay, c.amount, c.pitch, c.damping), 1.0e-3);
        double slowest = 0.0;
        for (const auto& [name, input] : inputs)
        {
            auto effect = s.make();
            auto buffer = input;
            effect->process (buffer);
            const float peak = std::max (buffer.getMagnitude (0, 0, burst), buffer.getMagnitude (1, 0, burst));
            juce::AudioBuffer<float> silence (2, (int) ((tail + 1.0) * rate));
            silence.clear();
            const auto out = s.rig.render (*effect, silence);
            int last = -1;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < out.getNumSamples(); ++i)
                    if (std::abs (out.getSample (ch, i)) > 1.0e-3f * peak)
                        last = std::max (last, i);
            const double decay = (last + 1) / rate;
            EXPECT_LE (decay, tail) << name << " at pitch " << c.pitch << ", amount " << c.amount;
            slowest = std::max (slowest, decay);
        }
        EXPECT_LE (tail, 2.5 * slowest) << "pitch " << c.pitch << ", amount " << c.amount << ", damping " << c.damping;
    }
}

TEST (Shimmer, UnshiftedTonesDieAwayWithinTheReportedTail)
{
    // The mixed lines ring longer at some pitches than the mean line would have them: 100 Hz and 300 Hz here.
    for (const double hz : { 100.0, 300.0 })
    {
        Rig<Shimmer> s (pid::shimmer, { { "size", 1.0f }, { "decay", 0.8f }, { "damping", 18000.0f }, { "shimmer", 0.0f } });
        auto effect = s.make();
        const double tail = effect->getTailSeconds();
        const int burst = (int) rate, total = burst + (int) ((tail + 1.0) * rate);
        auto in = sine (hz, total);
        for (int ch = 0; ch < 2; ++ch)
            in.clear (ch, burst, total - burst);
        const auto out = s.rig.render (*effect, in);
        const float peak = out.getMagnitude (0, 0, total);
        int last = 0;
        for (int i = 0; i < total; ++i)
            if (std::abs (out.getSample (0, i)) > 1.0e-3f * peak)
                last = i;
        EXPECT_LE ((last - burst) / rate, tail) << hz << " Hz";
        EXPECT_GT ((last - burst) / rate, 10.9) << hz << " Hz";
    }
}

TEST (Shimmer, AfterTheInputStopsEachSecondIsQuieterAndTheTailClimbs)
{
    for (float decay : { 0.3f, 0.75f })
    {
        Rig<Shimmer> s (pid::shimmer, { { "decay", decay } });
        const auto out = s.render (noiseThenSilence ((int) rate / 2, (int) (rate * 5.5)));
        ASSERT_EQ (countNonFinite (out), 0);
        const auto levels = rmsPerSecond (out, (int) rate / 2, rate);
        ASSERT_EQ (levels.size(), 5u);
        for (size_t k = 1; k < levels.size(); ++k)
            EXPECT_LT (levels[k], levels[k - 1]) << decay << " second " << k;
    }

    // A 300 Hz tone in: an octave up builds in the tail, and without the amount nothing shifted enters the loop.
    for (float amount : { 0.0f, 1.0f })
    {
        Rig<Shimmer> s (pid::shimmer, { { "shimmer", amount }, { "damping", 18000.0f } });
        auto input = sine (300.0, (int) rate * 2);
        input.applyGain ((int) rate, (int) rate, 0.0f);
        const auto out = s.render (input);
        const double octave = amplitudeAt (out, 0, 600.0, rate, (int) rate + 4410, 22050);
        const double fundamental = amplitudeAt (out, 0, 300.0, rate, (int) rate + 4410, 22050);
        if (amount > 0.0f)
            EXPECT_GT (octave, 0.3 * fundamental);
        else
            EXPECT_LT (octave, 0.01 * fundamental);
    }
}

TEST (Shimmer, UnshiftedShiftersDelayByHalfAWindowAndAMonoBufferHearsTheEvenLines)
{
    // Pitch 0: each shifter is its mixed signal 1764 + 2 samples late, so the first answer through the loop
    // comes one line plus that after the first read.
    // Size 0.333 (factor 0.9995): the shortest line is 37.1 ms, 1635 whole samples; the input reaches it unshifted.
    Rig<Shimmer> s (pid::shimmer, { { "pitch", 0.0f }, { "size", 0.333f }, { "shimmer", 1.0f } });
    const auto out = s.render (unitImpulse (12000, 1));
    EXPECT_EQ (firstNonZero (out, 0), 1635);
    EXPECT_FLOAT_EQ (out.getSample (0, 1635), 0.5f);
    // With the whole amount shifted, nothing comes back through the loop before a line, the resting shifter (1764 + 2) and a line again: until
    // then the left output holds only the even lines' direct answers, 0.5 each, four of them.
    int answers = 0;
    for (int i = 0; i < 1635 + 1766 + 1635; ++i)
        if (const float y = out.getSample (0, i); y != 0.0f)
        {
            EXPECT_FLOAT_EQ (y, 0.5f) << i;
            ++answers;
        }
    EXPECT_EQ (answers, 4);
}

TEST (Shimmer, AnOffsetInTheInputDoesNotBuildUpInTheLoop)
{
    // The loop would pass 0 Hz at its whole gain, up to 65 times at the longest decay, so an offset under the input
    // (a second of noise has one of about a thousandth) would come out that much larger. The same noise with and
    // without an offset: what the offset adds is no more than the lines' direct answers give it, 2 on each side.
    Rig<Shimmer> s (pid::shimmer, { { "decay", 1.0f }, { "size", 1.0f }, { "shimmer", 0.0f } });
    const auto in = makeSignal (Signal::noise, 3 * (int) rate, rate, 0.0, 1.0f);
    auto offset = in;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < in.getNumSamples(); ++i)
            offset.setSample (ch, i, in.getSample (ch, i) + 0.01f);
    const auto a = s.render (in), b = s.render (offset);
    double added = 0.0;
    for (int i = 2 * (int) rate; i < 3 * (int) rate; ++i)
        added += b.getSample (0, i) - a.getSample (0, i);
    EXPECT_LT (std::abs (added / rate), 2.05 * 0.01);
}
