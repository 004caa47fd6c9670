/*
 * Checks three effects on simple signals whose output can be worked out by hand: Duck on constant
 * levels, Ensemble on a click and a sine, Octaver on a sine and a click. A final test drives
 * Octaver and a slower reference, written here voice by voice on DelayRing and Rotor, through the
 * same blocks and demands bit-identical output. Both read their parameters from the same rig, so
 * one change of setting reaches them together. The reference carries rings, phases and level
 * glides from block to block, so it must see the same chunk sizes and channel counts in the same
 * order as the effect.
 */
#include "dsp/DelayRing.h"
#include "dsp/Rotor.h"
#include "effects/echo/DuckEffect.h"
#include "effects/echo/EnsembleEffect.h"
#include "effects/echo/OctaverEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 48000.0;

// Fed with the value 1, an effect that only scales its input returns its gain curve directly,
// which is how the Duck tests read it.
juce::AudioBuffer<float> constant (float value, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), value, numSamples);
    return b;
}

juce::AudioBuffer<float> sine (double frequency, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
    return b;
}

// Without a side-chain argument the effect gets a null pointer, which the tests also use on
// purpose to check that case.
std::unique_ptr<DuckEffect> makeDuck (EffectRig& rig, SidechainInput* sidechain = nullptr)
{
    return rig.make<DuckEffect> (rig.processor.tempo, sidechain);
}
} // namespace

TEST (Duck, BeatModeDucksOnEveryDivisionAndHoldsForTheHoldTime)
{
    EffectRig rig (pid::duck, 2, rate);
    rig.set ("attack", 0.1f);
    rig.set ("release", 10.0f);
    auto& t = rig.processor.tempo;
    // At 120 bpm and 48 kHz a beat lasts 24000 samples, so the 72000-sample render covers three.
    // The transport is stopped, and the dips are still expected from sample 0 on.
    t.bpm = 120.0;
    t.playing = false;
    auto duck = makeDuck (rig);
    const auto out = rig.render (*duck, constant (1.0f, 72000));
    // A dip at 0, 24,000 and 48,000: down by the amount (-18 dB) within the 1,441-sample hold.
    for (int beat : { 0, 24000, 48000 })
    {
        // The input is 1, so the sample is the gain: -18 dB is about 0.126. Sample 1400 lies
        // inside the hold, and the next check comes 2000 samples after its end, when the gain must
        // be back above 0.9.
        EXPECT_NEAR (20.0f * std::log10 (out.getSample (0, beat + 1400)), -18.0f, 0.5f) << beat;
        EXPECT_GT (out.getSample (0, beat + 1441 + 2000), 0.9f) << beat;
    }
    EXPECT_GT (out.getSample (0, 12000), 0.99f);

    rig.set ("amount", 0.0f);
    // Made after amount is set to 0, so it starts with no ducking to recover from; the output must
    // then equal the input exactly.
    auto none = makeDuck (rig);
    const auto in = constant (0.5f, 48000);
    EXPECT_EQ (maxAbsDifference (rig.render (*none, in), in), 0.0f);
}

TEST (Duck, TheSideChainDucksWithHysteresisAndWithoutOneNothingHappens)
{
    EffectRig rig (pid::duck, 0, rate);
    rig.set ("source", 1.0f);
    rig.set ("attack", 0.1f);
    const auto in = constant (1.0f, 4800);
    {
        auto duck = makeDuck (rig, nullptr);
        // With the side-chain chosen as source but none connected, the signal has to pass
        // unchanged.
        EXPECT_EQ (maxAbsDifference (rig.render (*duck, in), in), 0.0f);
    }
    // -24 dB threshold: a key at -20 dBFS opens the gate; one at -26 dBFS, between the levels, opens nothing.
    for (auto [keyDb, ducks] : { std::pair { -20.0f, true }, { -26.0f, false } })
    {
        // The key is a steady level: -20 dB gives 0.1 and -26 dB about 0.05, on either side of the
        // threshold at about 0.063. SidechainInput holds bare pointers into this vector, so it
        // must live until process returns.
        std::vector<float> key (4800, std::pow (10.0f, keyDb / 20.0f));
        SidechainInput side;
        side.left = key.data();
        side.right = key.data();
        side.numSamples = 4800;
        auto duck = makeDuck (rig, &side);
        juce::AudioBuffer<float> out (in);
        // One call covers all 4800 samples, the length the key was given, so key and signal line
        // up sample for sample.
        duck->process (out);
        // 0.5 separates the two outcomes by a wide margin: a ducked sample sits near 0.126, an
        // untouched one at 1.
        EXPECT_EQ (out.getSample (0, 4000) < 0.5f, ducks) << keyDb;
    }
}

TEST (Ensemble, ThreeTapsTenMillisecondsLateWithTheirPans)
{
    EffectRig rig (pid::ensemble, 0, rate);
    // With depth and shimmer at 0 the taps stand still, so the click comes out at one known
    // sample: 10 ms is 480 samples.
    rig.set ("depth", 0.0f);
    rig.set ("shimmer", 0.0f);
    auto ensemble = rig.make<EnsembleEffect>();
    juce::AudioBuffer<float> click (2, 1024);
    click.clear();
    click.setSample (0, 0, 1.0f);
    click.setSample (1, 0, 1.0f);
    const auto out = rig.render (*ensemble, click);
    // About 0.620. Each side should then show g * 1.707, about 1.059, which fits one tap panned
    // fully to that side, a centred one at 0.707, and a third that adds nothing there.
    const float g = std::pow (3.0f, -0.75f) * juce::MathConstants<float>::sqrt2;
    EXPECT_NEAR (out.getSample (0, 480), g * (1.0f + 0.70710678f), 1e-5f);
    EXPECT_NEAR (out.getSample (1, 480), g * (1.0f + 0.70710678f), 1e-5f);
    EXPECT_EQ (out.getSample (0, 479), 0.0f);
    EXPECT_NEAR (ensemble->getTailSeconds(), 0.0144, 1e-9);

    rig.set ("width", 0.0f);
    auto narrow = rig.make<EnsembleEffect>();
    const auto mono = rig.render (*narrow, sine (300.0, 4800));
    // With no width the channels must be equal to the last bit. ASSERT stops at the first sample
    // that differs instead of reporting thousands.
    for (int i = 0; i < 4800; ++i)
        ASSERT_EQ (mono.getSample (0, i), mono.getSample (1, i)) << i;
}

TEST (Octaver, TheSubVoiceHalvesASinesPitchOverTheDrySignal)
{
    EffectRig rig (pid::octaver, 0, rate);
    rig.set ("dry", 0.0f);
    auto octaver = rig.make<OctaverEffect>();
    const auto out = rig.render (*octaver, sine (440.0, 48000));
    // Skips the first 0.2 s. The remaining 38400 samples hold 176 whole periods of 220 Hz and 352
    // of 440 Hz, so neither tone leaks into the measurement of the other.
    const double sub = amplitudeAt (out, 0, 220.0, rate, 9600);
    EXPECT_GT (sub, 0.1);
    // With dry at 0, what is left at 440 Hz is unshifted residue; it must lie at least 12 dB below
    // the sub.
    EXPECT_GT (sub, 4.0 * amplitudeAt (out, 0, 440.0, rate, 9600));
}

TEST (Octaver, UnisonIntervalIsAFixedDelayAfterReset)
{
    EffectRig rig (pid::octaver, 0, rate);
    for (const char* name : { "sub", "sub2", "up", "dry" })
        rig.set (name, 0.0f);
    rig.set ("voice", 1.0f);
    // Interval 0 means a pitch ratio of 1, at which the read position does not drift, so the voice
    // acts as a plain delay.
    rig.set ("interval", 0.0f);
    rig.set ("tone", 12000.0f);
    auto octaver = rig.make<OctaverEffect>();
    juce::AudioBuffer<float> click (1, 4096);
    click.clear();
    click.setSample (0, 0, 1.0f);
    const auto out = rig.render (*octaver, click);
    const auto* y = out.getReadPointer (0);
    // Finds the largest sample by absolute value, so a negative peak would count too. The expected
    // place is 960 + 2, with 960 being half of the 0.04 s window the reference below gives this
    // voice.
    const int at = (int) (std::max_element (y, y + 4096, [] (float a, float b) { return std::abs (a) < std::abs (b); }) - y);
    EXPECT_NEAR (at, (int) (0.02 * rate) + 2, 2);
}

namespace
{
/** The octaver one voice at a time through the ring's own voice, as it was before its voices ran side by side in
    lanes; it reads the same published values as the effect. */
class OctaverOneVoiceAtATime
{
public:
    // Keeps pointers to the rig's atomic values, so the rig must outlive this object. The order of
    // the ids matters: 0 to 3 are voice levels that share their index with the windows, rings and
    // ratios, 4 is the dry level, 5 the interval and 6 the tone.
    OctaverOneVoiceAtATime (EffectRig& rig) : sampleRate (rig.sampleRate())
    {
        for (const char* id : { "sub", "sub2", "up", "voice", "dry", "interval", "tone" })
            values.push_back (&rig.engine().findTarget (rig.prefix + id)->value);
        constexpr double windows[4] = { 0.05, 0.07, 0.03, 0.04 };
        for (auto& channel : rings)
            for (int v = 0; v < 4; ++v)
            {
                channel[v].prepare (0.08 * sampleRate);
                channel[v].setWindow (windows[v] * sampleRate);
            }
        // Level changes glide over 20 ms, which is 960 samples at 48 kHz.
        for (auto& level : levels)
            level.reset ((int) std::floor (0.02 * sampleRate));
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        const int channels = juce::jmin (buffer.getNumChannels(), 2);
        juce::ScopedNoDenormals noDenormals;
        for (int k = 0; k < 5; ++k)
        {
            // The first block starts right at the set levels; only later changes glide.
            if (! started)
                levels[k].setCurrentAndTargetValue (values[(size_t) k]->load());
            levels[k].setTargetValue (values[(size_t) k]->load());
        }
        started = true;
        // The interval is rounded to whole semitones: 12 gives a ratio of 2, -12 gives 0.5.
        const double q = std::pow (2.0, std::round (values[5]->load()) / 12.0);
        const double ratios[4] = { 0.5, 0.25, 2.0, q };
        // Coefficient of the one-pole low-pass. Its corner is capped at 0.45 of the sample rate:
        // at 22050 Hz a tone of 12000 becomes 9922.5 Hz and a is about 0.059.
        const float a = (float) std::exp (-juce::MathConstants<double>::twoPi * std::min (0.45 * sampleRate, (double) values[6]->load()) / sampleRate);
        constexpr double pi = juce::MathConstants<double>::pi;
        std::vector<Rotor> fades;
        // Restarts each fade from its ring's current phase at every block, so the block boundaries
        // affect the last bits of the result. All eight are built even for mono, as they are
        // indexed by ch * 4 + v. For the sub at 48 kHz the step is pi * 0.5 / 2400, so the angle
        // covers pi in 4800 samples.
        for (int ch = 0; ch < 2; ++ch)
            for (int v = 0; v < 4; ++v)
                fades.emplace_back (pi * rings[ch][v].phase, pi * (1.0 - ratios[v]) / rings[ch][v].window);
        auto* const* data = buffer.getArrayOfWritePointers();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            float level[5];
            // Taken once per sample and outside the channel loop; inside it, stereo blocks would
            // glide twice as fast as mono ones.
            for (int k = 0; k < 5; ++k)
                level[k] = levels[k].getNextValue();
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = data[ch][i];
                float sum = 0.0f;
                for (int v = 0; v < 4; ++v)
                {
                    // Stepped before the level is tested, so the fade keeps pace with the ring's
                    // phase even while the voice is silent.
                    const auto s0 = (float) fades[(size_t) (ch * 4 + v)].nextSin();
                    auto& ring = rings[ch][v];
                    if (level[v] == 0.0f)
                    {
                        // A silent voice still records its input and moves its phase, so it has
                        // the right history when its level rises again.
                        ring.write (x);
                        ring.advance (ratios[v]);
                        continue;
                    }
                    sum += level[v] * ring.processVoice (x, ratios[v], s0 * s0);
                }
                // Only the sum of the voices is filtered; the dry signal is added afterwards at
                // full bandwidth. Regrouping these terms could change the rounding and break the
                // bit-exact comparison.
                lowPass[ch] += (sum - lowPass[ch]) * (1.0f - a);
                data[ch][i] = lowPass[ch] + x * level[4];
            }
        }
    }

private:
    double sampleRate;
    std::vector<const std::atomic<float>*> values;
    DelayRing rings[2][4];
    float lowPass[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levels[5];
    bool started = false;
};

// The fixed seed makes every run the same. Channels are filled one after the other from a single
// generator, so left and right differ and a mix-up between them would show.
juce::AudioBuffer<float> whiteNoise (int channels, int numSamples, float amplitude, juce::int64 seed)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            b.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}
} // namespace

// Every clone of the lane-wise loop is built without contraction, so all of them must give the very floats of the
// voice-at-a-time form: over ring and phase wraps, through level glides that land on 0, across chunk sizes and
// channel counts that change from block to block.
TEST (Octaver, VoicesInLanesMatchTheVoiceAtATimeFormExactly)
{
    struct Setting { const char* id; float value; };
    struct Case
    {
        const char* name;
        double rate;
        std::vector<Setting> settings;
        std::vector<Setting> later;        // set half way through
        std::vector<int> channelsPerBlock; // cycled block by block
        int chunk;
    };
    // Chunks such as 37, 100 and 333 do not divide the length evenly into lanes or windows, so
    // wraps and glide ends fall at varied places within a block.
    const std::vector<Case> cases = {
        { "defaults", 48000.0, {}, {}, { 2 }, 512 },
        { "all voices", 48000.0, { { "sub2", 0.5f }, { "up", 0.5f }, { "voice", 0.5f } }, {}, { 2 }, 512 },
        { "unison voice", 48000.0, { { "voice", 1.0f }, { "interval", 0.0f }, { "tone", 12000.0f } }, {}, { 2 }, 256 },
        { "octave up voice, dark", 44100.0, { { "voice", 0.8f }, { "interval", 12.0f }, { "tone", 300.0f } }, {}, { 2 }, 100 },
        { "octave down voice, no dry", 96000.0, { { "voice", 1.0f }, { "interval", -12.0f }, { "dry", 0.0f }, { "up", 1.0f } }, {}, { 2 }, 1000 },
        { "tone above its limit", 22050.0, { { "interval", -5.0f }, { "voice", 0.3f }, { "sub2", 1.0f }, { "tone", 12000.0f } }, {}, { 2 }, 64 },
        { "levels glide to and from 0", 48000.0, { { "sub2", 0.5f }, { "up", 0.0f }, { "voice", 0.4f } },
          { { "sub", 0.0f }, { "sub2", 0.0f }, { "up", 0.9f }, { "interval", 3.0f } }, { 2 }, 37 },
        { "mono", 48000.0, { { "sub2", 0.5f }, { "up", 0.5f }, { "voice", 0.5f } }, {}, { 1 }, 512 },
        { "mono and stereo blocks", 48000.0, { { "sub2", 0.7f }, { "up", 0.2f }, { "voice", 0.5f }, { "interval", -7.0f } },
          { { "interval", 5.0f } }, { 2, 1, 1, 2, 1 }, 333 },
        { "single samples", 48000.0, { { "up", 0.6f }, { "voice", 0.5f } }, {}, { 2 }, 1 },
    };
    constexpr int length = 24000;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectRig rig (pid::octaver, 0, c.rate);
        for (const auto& s : c.settings)
            ASSERT_TRUE (rig.set (s.id, s.value));
        auto octaver = rig.make<OctaverEffect>();
        OctaverOneVoiceAtATime reference (rig);
        const auto input = whiteNoise (2, length, 0.5f, 17);
        juce::AudioBuffer<float> out (input), expected (input);
        size_t block = 0;
        for (int start = 0; start < length; start += c.chunk, ++block)
        {
            // True for exactly one block, the first that starts at or past the middle: with chunks
            // of 37 that is sample 12025. Both loops then pick up the new values in the same
            // block.
            if (start >= length / 2 && start < length / 2 + c.chunk)
            {
                for (const auto& s : c.later)
                    ASSERT_TRUE (rig.set (s.id, s.value));
            }
            const int channels = c.channelsPerBlock[block % c.channelsPerBlock.size()];
            const int n = juce::jmin (c.chunk, length - start);
            // The views refer to the memory of out and expected, so processing writes straight
            // into them. In a mono block only channel 0 is touched and channel 1 keeps its input
            // in both buffers.
            juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), channels, start, n);
            juce::AudioBuffer<float> expectedView (expected.getArrayOfWritePointers(), channels, start, n);
            octaver->process (view);
            reference.process (expectedView);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            int mismatches = 0, first = -1;
            // Compares bytes, not values, so even 0 against -0 counts as a mismatch. The count
            // goes on after the first one, and both numbers are reported once per channel.
            for (int i = 0; i < length; ++i)
                if (std::memcmp (out.getReadPointer (ch, i), expected.getReadPointer (ch, i), sizeof (float)) != 0)
                    first = first < 0 ? i : first, ++mismatches;
            EXPECT_EQ (mismatches, 0) << "channel " << ch << ", first at sample " << first;
        }
    }
}
