/*
 * Tests the vocoder through its output and its band indicators, then bit for bit against
 * PlainVocoder, a scalar version written out here. The input acts as the voice: its level in each
 * band opens the matching band of an internally generated carrier, so the tests feed noise to open
 * the bands and then look at the carrier's spectrum. Both versions read their parameters from the
 * rig's engine. PlainVocoder must keep the effect's order of operations and of random draws, since
 * either can change the last bits.
 */
#include "dsp/DspMath.h"
#include "dsp/Svf.h"
#include "effects/time/VocoderEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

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
    // From -72 to -9 there are 64 whole decibels, so four levels make 2^24 combinations, few
    // enough for a float to hold each exactly.
    const float packed = VocoderEffect::packBandLevels (levels);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (VocoderEffect::unpackBandLevel (packed, i), levels[i]) << i;

    // Outside the travel the levels stop at its ends; a half decibel rounds away from zero.
    const float outside[] = { -120.0f, 0.0f, -40.4f, -39.5f };
    // Counted up from -72, -39.5 is 32.5 and rounds to 33, giving -39; -40.4 is 31.6 and rounds to
    // 32, giving -40.
    const float clipped = VocoderEffect::packBandLevels (outside);
    const float expected[] = { -72.0f, -9.0f, -40.0f, -39.0f };
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (VocoderEffect::unpackBandLevel (clipped, i), expected[i]) << i;

    // A value below or above the packed range reads as the nearest end of the travel, and an index
    // outside 0 to 3 as the nearest level.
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
    // Exactly zero, although the carrier runs without a voice: the weights follow the voice's
    // envelopes, which are still zero, and so does the breath.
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
        // The pitch is rounded to a whole note before it becomes a frequency, 440 * 2^((note - 69)
        // / 12): 48.4 plays note 48, or 130.81 Hz.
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
    // At one half, the carrier subtracts a second sawtooth half a cycle away at full width, which
    // cancels the even harmonics.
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
    // Group g is level g % 4 of value g / 4: group 6 is level 2 of value 1. Eight bands light
    // groups 0 to 7 and leave 8 to 15 at the floor.
    for (int g = 0; g < 8; ++g)
        EXPECT_GT (VocoderEffect::unpackBandLevel (indicator (rig, g / 4), g % 4), -72.0f) << g;
    for (int g = 8; g < 16; ++g)
        EXPECT_EQ (VocoderEffect::unpackBandLevel (indicator (rig, g / 4), g % 4), -72.0f) << g;
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (stereo.getSample (0, i), stereo.getSample (1, i)) << i;

    // A new effect starts from the same state and noise sequence, so exact equality can be asked
    // for.
    auto mono = rig.make<VocoderEffect>();
    const auto one = rig.render (*mono, makeSignal (Signal::noise, 9600, rate, 0.0, 0.5f, 1));
    for (int i = 0; i < 9600; ++i)
        ASSERT_EQ (one.getSample (0, i), stereo.getSample (0, i)) << i;
}

namespace
{
/** The vocoder as a plain loop, one band after another and one stage after another, operation by operation in the
    order the effect defines them. The effect runs its bands side by side in vector lanes; lanes round alike, so the
    two must agree to the bit. */
class PlainVocoder
{
public:
    explicit PlainVocoder (EffectRig& r) : rig (r)
    {
        glide.reset ((int) std::floor (0.01 * rate));
        // No band count is 0, so the first block is bound to design the filters.
        designed = 0;
        const float note = juce::jlimit (0.0f, 96.0f, std::round (value ("pitch")));
        glide.setCurrentAndTargetValue (440.0f * std::exp2 ((note - 69.0f) / 12.0f));
    }

    /** One block, in place, as the effect's process. */
    void process (juce::AudioBuffer<float>& buffer)
    {
        constexpr int counts[] = { 8, 12, 16, 24, 32 };
        const int count = counts[juce::jlimit (0, 4, (int) value ("bands"))];
        const float shift = juce::jlimit (-12.0f, 12.0f, value ("shift"));
        const float formant = juce::jlimit (-1.0f, 1.0f, value ("formant"));
        const float resonance = juce::jlimit (-1.0f, 1.0f, value ("resonance"));
        const bool openEdges = value ("openEdges") > 0.5f;
        // Redesigning changes coefficients and gains only; filter states, envelopes and powers
        // carry on, so a change of settings does not restart the bands.
        if (count != designed || shift != designedShift || formant != designedFormant || resonance != designedResonance
            || openEdges != designedOpen)
            design (count, shift, value ("lowHz"), value ("highHz"), formant, resonance, openEdges);
        const float note = juce::jlimit (0.0f, 96.0f, std::round (value ("pitch")));
        glide.setTargetValue (440.0f * std::exp2 ((note - 69.0f) / 12.0f));

        const auto sr = (float) rate;
        // One-pole steps of the form 1 - e^(-1 / (time * rate)): the 2 ms rise is 96 samples, a
        // step of about 0.0104. The fall takes the speed parameter in milliseconds, kept within 5
        // to 500.
        const float up = 1.0f - std::exp (-1.0f / (0.002f * sr));
        const float down = 1.0f - std::exp (-1.0f / (juce::jlimit (5.0f, 500.0f, value ("speed")) * 0.001f * sr));
        const float follow = 1.0f - std::exp (-1.0f / (0.02f * sr));
        const float breathCoefficient = std::exp (-6283.1855f / sr);
        const float flatten = juce::jlimit (0.0f, 1.0f, value ("flatten"));
        const float breath = juce::jlimit (0.0f, 1.0f, value ("breath"));
        const float outputGain = dbToGain (5.6f * resonance) * dbToGainOrSilence (value ("makeup"));
        const float highEdgeGain = dbToGain (-4.0f - 8.0f * std::max (-formant, 0.0f));
        const float breathScale = breath * 18.0f * outputGain;
        const auto chord = juce::jlimit (0, 7, (int) value ("chord"));
        constexpr int voices[] = { 1, 3, 3, 3, 3, 3, 4, 4 };
        constexpr float offsets[][4] = { { 0, 0, 0, 0 }, { -12, 0, 12, 0 }, { 0, 7, 12, 0 }, { 0, 4, 7, 0 },
                                         { 0, 3, 7, 0 }, { 0, 5, 7, 0 },    { 0, 4, 7, 11 }, { 0, 3, 7, 10 } };
        const float noise = juce::jlimit (0.0f, 1.0f, value ("noise"));
        const float shape = juce::jlimit (0.0f, 1.0f, value ("shape"));
        const float width = std::min (2.0f * shape, 1.0f);
        // Up to one half, shape raises the second sawtooth's width from 0 to 1 at half a cycle's
        // distance; beyond that it moves the offset from 0.5 towards 0.1, giving a narrower pulse.
        const double offset = shape <= 0.5f ? 0.5 : 0.5 - (shape - 0.5f) * 0.8;

        const int channels = buffer.getNumChannels();
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            // With one channel both reads give that channel, so the mix is the sample itself and
            // mono needs no path of its own.
            const float x = (buffer.getSample (0, i) + buffer.getSample (channels - 1, i)) * 0.5f;
            const double frequency = glide.getNextValue();
            float sum = 0.0f;
            for (int v = 0; v < voices[chord]; ++v)
            {
                // The cap keeps each step under half a cycle, so one subtraction wraps the phase
                // and the two corrected ends in saw cannot overlap.
                const double increment = std::min (std::exp2 (offsets[chord][v] / 12.0) * frequency / rate, 0.45);
                phase[v] += increment;
                if (phase[v] >= 1.0)
                    phase[v] -= 1.0;
                float s = saw (phase[v], increment);
                if (shape > 0.0f)
                {
                    const double second = phase[v] + offset >= 1.0 ? phase[v] + offset - 1.0 : phase[v] + offset;
                    s = (s - width * saw (second, increment)) / (0.5f * width + 1.0f);
                }
                sum += s;
            }
            // White is drawn once a sample even when noise is 0, and a second time only with
            // breath. The draws share one sequence, so their number and order decide each later
            // value.
            const float carrier = (1.0f - noise) * sum * (1.0f / std::sqrt ((float) voices[chord])) + noise * white();
            if (breath > 0.0f)
                breathNoise += (white() - breathNoise) * (1.0f - breathCoefficient);

            // Bands are added into four partial sums by j % 4, which are then joined in pairs.
            // Float addition depends on order, so one running sum could give other bits.
            float sums[4] {};
            for (int j = 0; j < count; ++j)
            {
                const float m = modulator[j].run (x, openEdges);
                const float c = carrierBands[j].run (carrier, openEdges);
                const float level = std::abs (m);
                envelope[j] += (level - envelope[j]) * (level > envelope[j] ? up : down);
                power[j] += (c * c - power[j]) * follow;
                // The small constant keeps the division and the negative power below finite when
                // the carrier band is silent.
                const float rms = 0.9f * std::sqrt (power[j]) + 0.0001f;
                // At full flatten the carrier band's own level is divided out and the weight
                // limited to 50 before the output gain. Below that it is divided out only in part,
                // by rms^-flatten, and the limit of 200 comes after the gain. With flatten 0 the
                // power is 1, so the carrier keeps its spectrum.
                const float w = flatten >= 1.0f ? std::min (envelope[j] / rms, 50.0f) * outputGain
                                                : std::min (std::pow (rms, -flatten) * envelope[j] * 4.0f * outputGain, 200.0f);
                const float edge = openEdges && j == count - 1 ? highEdgeGain : 1.0f;
                float contribution = w * c * (edge * gain[j]);
                if (breath > 0.0f)
                    contribution += breathBands[j].run (breathNoise, openEdges) * envelope[j] * breathScale * edge;
                sums[j % 4] += contribution;
            }
            const float out = (sums[0] + sums[1]) + (sums[2] + sums[3]);
            for (int ch = 0; ch < channels; ++ch)
                buffer.setSample (ch, i, out);
        }
    }

private:
    /** A band's two stages, each giving its mix of band, low and input. */
    struct Band
    {
        float a1 = 0, a2 = 0, a3 = 0, bandMix = 0, lowMix = 0, inputMix = 0;
        float s1[2] {}, s2[2] {};

        void design (const SvfStage& stage, int kind)
        {
            a1 = stage.a1;
            a2 = stage.a2;
            a3 = stage.a3;
            // The mixes turn a state variable stage into a band-pass for kind 0, scaled by k to
            // unity at its centre, a low-pass for kind 1, and for kind 2 a high-pass: the input
            // less k * band less low.
            bandMix = kind == 0 ? stage.k : kind == 2 ? -stage.k : 0.0f;
            lowMix = kind == 1 ? 1.0f : kind == 2 ? -1.0f : 0.0f;
            inputMix = kind == 2 ? 1.0f : 0.0f;
        }

        float run (float x, bool mixAll)
        {
            for (int s = 0; s < 2; ++s)
            {
                const float d = x - s2[s];
                const float band = a1 * s1[s] + a2 * d;
                const float low = s2[s] + a2 * s1[s] + a3 * d;
                s1[s] = 2.0f * band - s1[s];
                s2[s] = 2.0f * low - s2[s];
                // The stages run in series, the first's output being the second's input. Without
                // open edges the bands are all kind 0, whose other mixes are zero, so the short
                // form suffices.
                x = mixAll ? bandMix * band + lowMix * low + inputMix * x : bandMix * band;
            }
            return x;
        }
    };

    float value (const char* name) const { return rig.engine().findTarget (rig.prefix + name)->value.load(); }

    static float saw (double phase, double increment)
    {
        double s = 2.0 * phase - 1.0;
        // Rounds off the jump at the wrap over one step on either side: at phase 0 the raw -1
        // becomes 0, and just below 1 the raw value near 1 also comes to 0, so the ends meet.
        if (phase < increment)
            s -= 2.0 * (phase / increment) - (phase / increment) * (phase / increment) - 1.0;
        else if (phase > 1.0 - increment)
            s -= ((phase - 1.0) / increment) * ((phase - 1.0) / increment) + 2.0 * ((phase - 1.0) / increment) + 1.0;
        return (float) s;
    }

    float white()
    {
        // Unsigned arithmetic wraps at 2^32 by definition. The top 24 bits fit a float exactly and
        // map to -1 up to just below 1.
        random = random * 1664525u + 1013904223u;
        return (float) (random >> 8) * (1.0f / 8388608.0f) - 1.0f;
    }

    void design (int count, float shift, float lowHz, float highHz, float formant, float resonance, bool openEdges)
    {
        designed = count;
        designedShift = shift;
        designedFormant = formant;
        designedResonance = resonance;
        designedOpen = openEdges;
        // Keeping the top an octave above lowHz, as far as the limit of 20160 Hz allows, keeps h
        // above 1 and so the divisor in q0 above zero.
        const float top = std::min (0.42f * (float) rate, std::max (2.0f * lowHz, highHz));
        const float h = std::pow (top / lowHz, 1.0f / (float) (count - 1));
        // Closer bands get a higher Q: with h = 2 and resonance 0 it is 1.1 * 1.414 / 1, about
        // 1.56. Full resonance multiplies that by 2.5.
        const float q0 = std::pow (2.5f, resonance) * 1.1f * std::sqrt (h) / (h - 1.0f);
        const float formantExponent = std::exp2 (formant);
        const float carrierTop = 0.45f * (float) rate;
        for (int u = 0; u < count; ++u)
        {
            const float a = lowHz * std::pow (h, (float) u);
            // Formant stretches the carrier's bands around 150 Hz: at +1 a band at 300 Hz goes to
            // 600, at -1 one at 600 Hz goes to 300, and 150 Hz stays. Shift then moves them by
            // semitones.
            const float c = 150.0f * std::pow (a / 150.0f, formantExponent) * std::exp2 (shift / 12.0f);
            // A centre pushed past 21600 Hz is clamped there below, and its gain drops by the root
            // of the excess: 43200 Hz gives 0.707.
            gain[u] = std::sqrt (std::min (1.0f, carrierTop / std::max (c, 1.0f)));
            const int kind = ! openEdges ? 0 : u == 0 ? 1 : u == count - 1 ? 2 : 0;
            float q = kind == 0 ? q0 : 0.70710677f;
            SvfStage stage;
            SvfCoefficients (stage, a, q, rate);
            modulator[u].design (stage, kind);
            // Done after the modulator's stage is designed, so formant changes the width of the
            // carrier and breath bands only.
            if (kind == 0)
                q /= std::pow (formantExponent, 1.5f);
            SvfCoefficients (stage, juce::jlimit (20.0f, carrierTop, openEdges && u == 0 ? a : c), q, rate);
            carrierBands[u].design (stage, kind);
            breathBands[u].design (stage, kind);
        }
    }

    EffectRig& rig;
    Band modulator[32], carrierBands[32], breathBands[32];
    float gain[32] {}, envelope[32] {}, power[32] {};
    double phase[4] {};
    float breathNoise = 0.0f;
    std::uint32_t random = 0x9E3779B9u;
    int designed = 0;
    float designedShift = 0, designedFormant = 0, designedResonance = 0;
    bool designedOpen = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> glide { 1.0f };
};
} // namespace

TEST (Vocoder, BandsSideBySideGiveTheBitsOfAPlainLoop)
{
    struct Setting
    {
        const char* name;
        float value;
    };
    using Settings = std::vector<Setting>;
    // Each case plays its settings in turn, a stretch each, on one effect: band counts that shrink and grow again
    // must find the bands they left as they left them.
    const std::vector<std::vector<Settings>> cases = {
        { { { "bands", 4.0f } } },
        { { { "bands", 2.0f } } },
        { { { "bands", 0.0f }, { "flatten", 0.6f }, { "openEdges", 1.0f } } },
        { { { "bands", 1.0f }, { "breath", 0.4f }, { "openEdges", 1.0f }, { "chord", 3.0f }, { "shape", 0.3f } } },
        { { { "bands", 3.0f }, { "flatten", 0.25f }, { "breath", 0.4f }, { "chord", 7.0f }, { "shape", 0.8f },
            { "resonance", 0.5f }, { "formant", -0.5f }, { "shift", 3.0f } } },
        { { { "bands", 4.0f }, { "breath", 0.7f }, { "openEdges", 1.0f }, { "formant", 0.6f }, { "resonance", -0.4f },
            { "makeup", 6.0f } } },
        { { { "bands", 4.0f } }, { { "bands", 1.0f } }, { { "bands", 2.0f }, { "breath", 0.3f } }, { { "bands", 4.0f } } },
    };
    for (size_t c = 0; c < cases.size(); ++c)
    {
        SCOPED_TRACE (c);
        EffectRig rig (pid::vocoder, 0, rate);
        rig.set ("bands", cases[c][0][0].value);
        auto vocoder = rig.make<VocoderEffect>();
        PlainVocoder plain (rig);
        const auto input = makeSignal (Signal::noise, 4096, rate, 0.0, 0.5f);
        for (size_t stretch = 0; stretch < cases[c].size(); ++stretch)
        {
            for (const auto& s : cases[c][stretch])
                rig.set (s.name, s.value);
            // Each stretch plays the same 4096 samples again in eight blocks, on the state the
            // previous stretch left.
            for (int start = 0; start < input.getNumSamples(); start += 512)
            {
                juce::AudioBuffer<float> lanes (2, 512), loop (2, 512);
                for (int ch = 0; ch < 2; ++ch)
                {
                    lanes.copyFrom (ch, 0, input, ch, start, 512);
                    loop.copyFrom (ch, 0, input, ch, start, 512);
                }
                vocoder->process (lanes);
                plain.process (loop);
                for (int i = 0; i < 512; ++i)
                    ASSERT_EQ (lanes.getSample (0, i), loop.getSample (0, i)) << stretch << " " << start + i;
                // Keeps two silent outputs from passing as agreement.
                EXPECT_GT (lanes.getMagnitude (0, 0, 512), 0.0f) << stretch << " " << start;
            }
        }
    }
}
