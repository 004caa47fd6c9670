/*
 * Checks NodeProcessor, which blends an effect's output with the dry signal, against two models:
 * the mix laws in double precision, compared within a small tolerance, and a per-sample model that
 * must agree bit for bit. Each test prepares a node and an effect, then sends noise through them
 * in place, chunk by chunk, with settings that hold for a whole chunk. Ramps, delay lines and
 * sleep state carry over between chunks, so model and node must see the same chunks in the same
 * order. The last test reads the meters and the scope instead of the audio.
 */
#include "graph/NodeProcessor.h"
#include "support/ProcessorRig.h"
#include "support/TestEffects.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The ramp step of 1/240 used below means 5 ms at this rate only; the two must change together.
constexpr double rate = 48000.0;

/** The mix laws in double precision: dry and wet gains at mix m. */
std::pair<double, double> lawGains (MixLaw law, double m)
{
    // The ends return exact gains, since a cosine at a quarter turn does not come out as exactly
    // 0.
    if (m <= 0.0)
        return { 1.0, 0.0 };
    if (m >= 1.0)
        return { 0.0, 1.0 };
    const double angle = m * juce::MathConstants<double>::halfPi;
    switch (law)
    {
        case MixLaw::equalPower: return { std::cos (angle), std::sin (angle) };
        // One side stays at full gain in each half: mix 0.25 gives dry 1 and wet 0.5, mix 0.6
        // gives dry 0.8 and wet 1.
        case MixLaw::fullDry: return { std::min (2.0 * (1.0 - m), 1.0), std::min (2.0 * m, 1.0) };
        case MixLaw::linear: break;
    }
    return { 1.0 - m, m };
}

/** Runs a node over the signal in chunks of the given lengths (cycled), with the settings of each chunk. */
template <typename SettingsOf>
juce::AudioBuffer<float> runChunks (NodeProcessor& node, Effect& effect, const juce::AudioBuffer<float>& input,
                                    const std::vector<int>& lengths, SettingsOf&& settingsOf)
{
    auto out = input;
    int start = 0;
    for (size_t k = 0; start < out.getNumSamples(); ++k)
    {
        // The last chunk is cut to what is left. The lengths must be positive, or the loop would
        // not advance.
        const int n = std::min (lengths[k % lengths.size()], out.getNumSamples() - start);
        // The view shares the memory of `out`, so the node writes its result straight into the
        // returned buffer.
        juce::AudioBuffer<float> view (out.getArrayOfWritePointers(), out.getNumChannels(), start, n);
        const auto [active, settings] = settingsOf (start);
        node.process (view, effect, active, settings);
        start += n;
    }
    return out;
}

/**
    The node's per-sample definition, written out plainly: every sample moves each ramp, looks up the mix of
    `latency` samples ago and weighs dry and wet by the law. The node's block-wise shortcuts must give exactly this.
*/
class ReferenceNode
{
public:
    // Starts awake, switched on and fully wet, with a history of 1s. The run counter begins at the
    // latency, so the fully wet path is open from the first chunk.
    ReferenceNode (int maxBlockSize, int latencySamples)
        : maxBlock (maxBlockSize), latency (latencySamples), history ((size_t) latencySamples, 1.0f),
          dry (2, maxBlockSize), wetGains ((size_t) maxBlockSize, 1.0f)
    {
        dryDelay.prepare (rate, maxBlock, std::max (latency, 1));
        dryDelay.setDelay (latency);
        fullWetRun = latency;
    }

    void process (juce::AudioBuffer<float>& buffer, Effect& effect, bool active, const MixSettings& s)
    {
        const int channels = std::min (buffer.getNumChannels(), 2);
        const int n = std::min (buffer.getNumSamples(), maxBlock);
        if (asleep)
        {
            // Asleep, the settings jump instead of ramping, and the history is overwritten so that
            // waking does not weigh by mixes from before the sleep.
            mix = s.mix;
            gain = s.gain;
            std::fill (history.begin(), history.end(), mix);
            if (! active)
            {
                // The dry delay keeps running while the effect rests, so the dry signal stays late
                // by the latency and has no gap on waking.
                dryDelay.process (buffer, n);
                return;
            }
            asleep = false;
            fade = 1.0f;
        }
        // The shortcut is valid only after `latency` fully wet samples: by then the history holds
        // only 1s and the dry delay has taken in only zero-weighted samples, so skipping both
        // loses nothing.
        if (active && mix >= 1.0f && s.mix >= 1.0f && gain == 1.0f && s.gain == 1.0f && enable >= 1.0f
            && fullWetRun >= latency && fade >= 1.0f)
        {
            effect.process (buffer);
            return;
        }
        // A far target is approached at 1/240 per sample, a near one is spread over the chunk: 0.1
        // over 64 samples moves by about 0.0016 each, while 0.7 is held to 0.0042.
        const float mixStep = std::min (step, std::abs (s.mix - mix) / (float) n);
        // Scaled by the larger gain, so a fall from 2 starts at up to 2/240 per sample, not twice
        // as slowly.
        const float gainStep = std::min (step * std::max ({ 1.0f, gain, s.gain }), std::abs (s.gain - gain) / (float) n);
        const float e = active ? 1.0f : 0.0f;
        for (int i = 0; i < n; ++i)
        {
            enable = toward (enable, e, step);
            mix = toward (mix, s.mix, mixStep);
            gain = toward (gain, s.gain, gainStep);
            fullWetRun = (enable >= 1.0f && mix >= 1.0f) ? fullWetRun + 1 : 0;
            offSamples = enable <= 0.0f ? offSamples + 1.0 : 0.0;
            float old = mix;
            if (latency > 0)
            {
                // Read before write: the slot about to be overwritten holds the mix from `latency`
                // samples ago.
                old = history[(size_t) position];
                history[(size_t) position] = mix;
                position = (position + 1) % latency;
            }
            // Dry is weighed before its delay, so it takes the current mix; wet is weighed after
            // the effect, so it takes the old one. Both weights then belong to the same input
            // sample.
            const float dryGain = mixLawGains (s.law, mix).first;
            wetGains[(size_t) i] = mixLawGains (s.law, old).second * gain;
            for (int ch = 0; ch < channels; ++ch)
            {
                const float x = buffer.getSample (ch, i);
                // Switching off moves the dry gain to 1 while the effect's input fades to 0: dry
                // gain 0.3 at enable 0.5 gives 1 - 0.7 * 0.5 = 0.65.
                dry.setSample (ch, i, x * (1.0f - (1.0f - dryGain) * enable));
                buffer.setSample (ch, i, x * enable);
            }
        }
        fullWetRun = std::min (fullWetRun, latency);
        juce::AudioBuffer<float> dryView (dry.getArrayOfWritePointers(), channels, n);
        dryDelay.process (dryView, n);
        effect.process (buffer);

        float peak = 0.0f;
        for (int ch = 0; ch < channels; ++ch)
            peak = std::max (peak, buffer.getMagnitude (ch, 0, n));
        // Judged on the effect's output before the wet gain, so a low mix does not pass for
        // silence. One louder chunk restarts the count.
        silentSamples = peak < 1.0e-4f ? silentSamples + n : 0.0;
        // Leaves time for the tail, 50 ms more and the latency; without a tail and with latency 37
        // that is 2437 samples.
        const double settle = (effect.getTailSeconds() + 0.05) * rate + latency;
        // Past that time, 480 quiet samples let the fade begin. An effect that never goes quiet is
        // faded out after one more second.
        const float fadeTarget = offSamples >= settle && (silentSamples >= 0.01 * rate || offSamples >= rate + settle)
                                     ? 0.0f : 1.0f;
        float f = fade;
        for (int ch = 0; ch < channels; ++ch)
        {
            // Each channel restarts from the same fade value, so both get the same curve; it is
            // stored only after the loop.
            f = fade;
            for (int i = 0; i < n; ++i)
            {
                f = toward (f, fadeTarget, step);
                buffer.setSample (ch, i, f * buffer.getSample (ch, i) * wetGains[(size_t) i] + dry.getSample (ch, i));
            }
        }
        fade = f;
        // The wet signal has reached zero here, so clearing the effect makes no click. Sleep takes
        // effect with the next chunk.
        if (fade <= 0.0f)
        {
            effect.reset();
            asleep = true;
        }
    }

    // Public so that the test can compare it with the node's own sleep state after every chunk.
    bool asleep = false;

private:
    // Clamps at the target, so ramps land on it exactly; the comparisons with 0, 1 and a gain of 1
    // rely on that.
    static float toward (float v, float t, float s) { return v < t ? std::min (v + s, t) : (v > t ? std::max (v - s, t) : v); }

    int maxBlock, latency;
    std::vector<float> history;
    int position = 0;
    juce::AudioBuffer<float> dry;
    std::vector<float> wetGains;
    LatencyDelay dryDelay;
    float step = 1.0f / 240.0f;
    float enable = 1.0f, mix = 1.0f, gain = 1.0f, fade = 1.0f;
    int fullWetRun = 0;
    double offSamples = 0.0, silentSamples = 0.0;
};

// Compares bytes, which is stricter than ==: 0 and -0 count as different. `b` must be at least as
// large as `a`.
bool sameBits (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        if (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;
    return true;
}
} // namespace

TEST (NodeProcessor, SettledMixWeighsDryAndWetByTheLaw)
{
    struct Case { MixLaw law; float mix, gain; };
    const Case cases[] = {
        { MixLaw::linear, 0.3f, 1.0f },     { MixLaw::linear, 0.7f, 0.5f },    { MixLaw::equalPower, 0.5f, 1.0f },
        { MixLaw::equalPower, 0.8f, 2.0f }, { MixLaw::fullDry, 0.25f, 1.0f }, { MixLaw::fullDry, 0.6f, 0.25f },
        { MixLaw::linear, 0.0f, 1.0f },     { MixLaw::equalPower, 1.0f, 0.5f },
    };
    const auto input = makeSignal (Signal::noise, 4000, rate, 0.0, 0.8f);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "law " << (int) c.law << ", mix " << c.mix << ", gain " << c.gain);
        NodeProcessor node;
        DelayingEffect effect;
        effect.prepare (rate, 512);
        node.prepare (rate, 512, 0);
        const MixSettings settings { c.mix, c.gain, c.law };
        // Resetting to the tested settings leaves no ramp to run, so one constant gain holds from
        // the first sample.
        node.reset (true, settings);
        const auto out = runChunks (node, effect, input, { 512, 100, 37 }, [&] (int) { return std::pair { true, settings }; });
        const auto [dryGain, wetGain] = lawGains (c.law, c.mix);
        // The effect passes its input unchanged here, so the gains simply add: linear at mix 0.7
        // and gain 0.5 gives 0.3 + 0.35 = 0.65.
        const double expected = dryGain + wetGain * c.gain;
        for (int i = 0; i < input.getNumSamples(); i += 7)
            ASSERT_NEAR (out.getSample (1, i), input.getSample (1, i) * expected, 2e-6) << i;
    }
}

TEST (NodeProcessor, RampsFollowTheLawSampleBySample)
{
    // From the chunk at 300 (inside a 64-sample grid) the mix heads for 0.9: 5 ms steps, or the chunk's length
    // when less is left. The slot switches off at 700 and on again at 1000; its 5 ms enable ramp ends inside a
    // chunk. The law changes at 1200 while the mix stands still.
    const std::vector<int> lengths { 64, 64, 64, 64, 44, 64, 64, 200, 36, 100, 150, 50, 64, 100, 300 };
    // Asked once per chunk start, so changes wait for the next chunk: off takes hold at 764, on at
    // 1028 and the new law at 1428. The mix covers 128/240 by 428 and spreads the rest over the
    // 200-sample chunk, arriving at 628.
    const auto settingsAt = [] (MixLaw law, int start)
    {
        return std::pair { start < 700 || start >= 1000,
                           MixSettings { start >= 300 ? 0.9f : 0.2f, 1.0f, start >= 1200 ? MixLaw::fullDry : law } };
    };
    for (const auto law : { MixLaw::linear, MixLaw::equalPower, MixLaw::fullDry })
    {
        SCOPED_TRACE ((int) law);
        NodeProcessor node;
        DelayingEffect effect;
        effect.prepare (rate, 512);
        node.prepare (rate, 512, 0);
        node.reset (true, { 0.2f, 1.0f, law });
        const auto input = makeSignal (Signal::noise, 1700, rate, 0.0, 0.8f);
        const auto out = runChunks (node, effect, input, lengths, [&] (int start) { return settingsAt (law, start); });

        const auto toward = [] (float v, float t, float s) { return v < t ? std::min (v + s, t) : (v > t ? std::max (v - s, t) : v); };
        float m = 0.2f, e = 1.0f;
        int start = 0;
        for (size_t k = 0; start < input.getNumSamples(); ++k)
        {
            const int n = std::min (lengths[k % lengths.size()], input.getNumSamples() - start);
            const auto [active, s] = settingsAt (law, start);
            const float mixStep = std::min (1.0f / 240.0f, std::abs (s.mix - m) / (float) n);
            for (int i = start; i < start + n; ++i)
            {
                e = toward (e, active ? 1.0f : 0.0f, 1.0f / 240.0f);
                m = toward (m, s.mix, mixStep);
                const auto [dryGain, wetGain] = lawGains (s.law, m);
                // Linear sums to 1 for any mix and enable value, so the other laws are the ones
                // that expose a wrong ramp: fullDry at mix 0.9, fully on, gives 0.2 + 1 = 1.2.
                const double gain = (1.0 - (1.0 - dryGain) * e) + e * wetGain;
                ASSERT_NEAR (out.getSample (0, i), input.getSample (0, i) * gain, 2e-6) << i;
            }
            start += n;
        }
        // Confirms that the expected ramps ran to their ends, so the comparison covered them
        // whole.
        EXPECT_EQ (m, 0.9f);
        EXPECT_EQ (e, 1.0f);
    }
}

TEST (NodeProcessor, BlockWiseShortcutsMatchThePerSampleDefinitionExactly)
{
    // Random chunk lengths and settings that hold for a while and then jump: ramps start and end anywhere,
    // a latency keeps old mixes in the history, the slot switches off long enough to sleep and wakes again.
    for (const int latency : { 0, 37 })
    {
        SCOPED_TRACE (latency);
        // A fixed seed per latency makes a failing chunk repeatable.
        juce::Random random (latency + 5);
        const auto input = makeSignal (Signal::noise, 48000 * 3, rate, 0.0, 0.5f);
        NodeProcessor node;
        ReferenceNode reference (256, latency);
        // Effects keep state between chunks, so node and reference each need their own.
        DelayingEffect effect (latency), referenceEffect (latency);
        node.prepare (rate, 256, latency);
        effect.prepare (rate, 256);
        referenceEffect.prepare (rate, 256);

        auto out = input, expected = input;
        bool active = true;
        MixSettings settings;
        int nextChange = 0, sleeps = 0;
        for (int start = 0; start < input.getNumSamples();)
        {
            if (start >= nextChange)
            {
                // A draw of 5 changes nothing and just holds the settings for another stretch.
                const int what = random.nextInt (6);
                if (what == 0)
                    settings.mix = random.nextBool() ? 1.0f : random.nextFloat();
                else if (what == 1)
                    settings.gain = random.nextBool() ? 1.0f : 2.0f * random.nextFloat();
                else if (what == 2)
                    settings.law = mixLawFromIndex (random.nextInt (3));
                else if (what == 3)
                    active = ! active;
                else if (what == 4)
                    settings = MixSettings {};
                // Switched off, the settings hold for a full second, which gives the slot time to
                // fall asleep; switched on, they hold for less than 3000 samples.
                nextChange = start + (active ? random.nextInt (3000) : 48000);
            }
            const int n = std::min (1 + random.nextInt (256), input.getNumSamples() - start);
            juce::AudioBuffer<float> a (out.getArrayOfWritePointers(), 2, start, n);
            juce::AudioBuffer<float> b (expected.getArrayOfWritePointers(), 2, start, n);
            node.process (a, effect, active, settings);
            reference.process (b, referenceEffect, active, settings);
            ASSERT_TRUE (sameBits (a, b)) << "chunk at " << start;
            ASSERT_EQ (node.isAsleep(), reference.asleep) << start;
            // Counts chunks that end asleep, not separate sleeps; the check after the loop makes
            // sure the random run reached that state at all.
            sleeps += node.isAsleep() ? 1 : 0;
            start += n;
        }
        EXPECT_GT (sleeps, 0);
    }
}

TEST (NodeProcessor, MetersAndScopeReadTheEffectsInputAndOutput)
{
    // Mix 1 takes the fully wet path; mix 0.6 mixes; switched off, the slot's effect runs on silence, measured
    // before the mix once the sleep check needs it, until it falls asleep. The meters read the effect's input and
    // output, the scope its output.
    struct Case { float mix; bool active; };
    for (const auto& c : { Case { 1.0f, true }, Case { 0.6f, true }, Case { 0.6f, false } })
    {
        SCOPED_TRACE (testing::Message() << "mix " << c.mix << (c.active ? "" : ", off"));
        NodeProcessor node;
        DelayingEffect effect (0, 0.5f);
        effect.prepare (rate, 512);
        SlotLevels levels;
        ScopeTap tap;
        tap.enabled = true;
        node.prepare (rate, 512, 0);
        node.bind (&levels, &tap);
        node.reset (true, { c.mix, 1.0f, MixLaw::linear });

        const auto input = makeSignal (Signal::noise, 512, rate, 0.0, 0.8f);
        int chunk = 0;
        // Active slots run all 20 chunks; a switched-off one must fall asleep within these 10240
        // samples.
        for (; chunk < 20 && ! node.isAsleep(); ++chunk)
        {
            auto buffer = input;
            const float inPeak = c.active ? std::max (buffer.getMagnitude (0, 0, 512), buffer.getMagnitude (1, 0, 512)) : 0.0f;
            const auto before = tap.writeIndex.load();
            node.process (buffer, effect, c.active, { c.mix, 1.0f, MixLaw::linear });
            // The 240-sample enable ramp ends inside this chunk, so from the next one on the
            // effect's input is pure silence.
            if (chunk == 0 && ! c.active)
                continue; // the input fades out over this chunk
            // Silence is expected at the -120 dB floor, as the logarithm of 0 would be minus
            // infinity.
            const float inDb = inPeak > 0.0f ? 20.0f * std::log10 (inPeak) : -120.0f;
            const float outDb = inPeak > 0.0f ? 20.0f * std::log10 (0.5f * inPeak) : -120.0f;
            EXPECT_FLOAT_EQ (levels.inputDb.load(), inDb) << chunk;
            EXPECT_FLOAT_EQ (levels.outputDb.load(), outDb) << chunk;
            EXPECT_EQ (tap.writeIndex.load(), before + 512);
            // The scope holds the mean of both channels, and the effect halves its input: 0.5 *
            // 0.5 = 0.25. The mix does not enter, which shows that the tap sits before the blend.
            const float mean = c.active ? 0.25f * (input.getSample (0, 100) + input.getSample (1, 100)) : 0.0f;
            EXPECT_FLOAT_EQ (tap.ring[(size_t) (before + 100) & ScopeTap::mask].load(), mean);
        }
        EXPECT_EQ (node.isAsleep(), ! c.active) << chunk;
    }
}
