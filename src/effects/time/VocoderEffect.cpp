/*
 * Imposes the spectrum of the input on a synthesised chord: both run through banks of band
 * filters, and each input band's envelope sets the level of its carrier band. process redesigns
 * the banks when a band setting has moved, then works in chunks no longer than the prepared block.
 * Each chunk builds the mono input, the saw chord with noise and the optional breath, and runBands
 * turns them into one mono result for the channels. prepare must come first, since it sizes those
 * blocks. Filter states, envelopes, phases and the generator carry over until reset.
 */
#include "effects/time/VocoderEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"
#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "effects/SlotDisplay.h"

#include <cmath>
#include <cstring>
#include <type_traits>

namespace lumvar
{
namespace
{
using namespace params;

// "enabled" sits among the controls: the order fixes the slot controls and the saved state.
enum class P { pitch, chord, bands, speed, noise, shift, enabled, lowHz, highHz, shape, flatten, makeup, formant,
               resonance, openEdges, breath, count };

const Row vocoderRows[] = {
    //       id           name          start    end       interval skew/centre default
    number  ("pitch",     "Pitch",      0.0f,    96.0f,    1.0f,    1.0f,       48.0f).withText (VocoderEffect::noteName),
    choice  ("chord",     "Chord",      VocoderEffect::chordChoices, 0),
    choice  ("bands",     "Bands",      VocoderEffect::bandChoices, 2),
    centred ("speed",     "Release",    5.0f,    500.0f,   0.1f,    60.0f,      60.0f),   // ms
    number  ("noise",     "Noise",      0.0f,    1.0f,     0.001f,  1.0f,       0.1f),
    number  ("shift",     "Shift",      -12.0f,  12.0f,    0.01f,   1.0f,       0.0f),    // semitones
    toggle  ("enabled",   "On",         true),
    number  ("lowHz",     "Low",        20.0f,   1000.0f,  0.1f,    0.4f,       120.0f),
    number  ("highHz",    "High",       2000.0f, 20000.0f, 1.0f,    0.4f,       7500.0f),
    number  ("shape",     "Shape",      0.0f,    1.0f,     0.001f,  1.0f,       0.0f),
    number  ("flatten",   "Flatten",    0.0f,    1.0f,     0.001f,  1.0f,       1.0f),
    number  ("makeup",    "Makeup",     -24.0f,  24.0f,    0.01f,   1.0f,       0.0f),    // dB
    number  ("formant",   "Formant",    -1.0f,   1.0f,     0.001f,  1.0f,       0.0f),
    number  ("resonance", "Resonance",  -1.0f,   1.0f,     0.001f,  1.0f,       0.0f),
    toggle  ("openEdges", "Open Edges", false),
    number  ("breath",    "Breath",     0.0f,    1.0f,     0.001f,  1.0f,       0.0f),
};
// Only the counts are compared: a row moved without its enumerator still compiles, so the two
// lists must be kept in the same order by hand.
static_assert (std::size (vocoderRows) == (size_t) P::count);

// Indexed by the bands choice, so the order must match bandChoices; the default index 2 gives 16
// bands.
constexpr int bandCounts[] = { 8, 12, 16, 24, 32 };
static_assert (VocoderEffect::maxBands % 4 == 0);

struct Chord
{
    int voices;
    float offsets[4];   // semitones from the pitch
};
// Indexed by the chord choice, in the order of chordChoices. Offsets past the voice count are
// padding and are not read.
constexpr Chord chords[] = {
    { 1, { 0, 0, 0, 0 } },   { 3, { -12, 0, 12, 0 } }, { 3, { 0, 7, 12, 0 } }, { 3, { 0, 4, 7, 0 } },
    { 3, { 0, 3, 7, 0 } },   { 3, { 0, 5, 7, 0 } },    { 4, { 0, 4, 7, 11 } }, { 4, { 0, 3, 7, 10 } },
};

constexpr float edgeQ = 0.70710677f;
constexpr float silentDb = -120.0f;

enum Kind { bandPass, lowPass, highPass };

/** Sawtooth with its step smoothed over one increment on each side. */
float polyBlepSaw (double phase, double increment) noexcept
{
    // The plain ramp drops from 1 to -1 at the wrap, and the two corrections bring it to 0 from
    // either side. With increment 0.1 and phase 0.05, t is 0.5 and -0.9 becomes -0.65.
    double s = 2.0 * phase - 1.0;
    if (phase < increment)
    {
        const double t = phase / increment;
        s -= 2.0 * t - t * t - 1.0;
    }
    else if (phase > 1.0 - increment)
    {
        const double t = (phase - 1.0) / increment;
        s -= t * t + 2.0 * t + 1.0;
    }
    return (float) s;
}

/** One filter bank's coefficients and states, band by band. */
struct BankLanes
{
    // Borrowed pointers into the effect's banks, which need room for the full loop width even when
    // fewer bands are designed.
    const float *a1, *a2, *a3, *bandMix, *lowMix, *inputMix;
    float *s1[2], *s2[2];
};

/** Everything the band loop reads and writes for one stretch of samples. */
struct BandLoop
{
    BankLanes modulator, carrier, breath;
    float *envelope, *carrierPower;
    const float *bandScale, *edgeGain;
    const float *modulatorIn, *carrierIn, *breathIn;
    float* out;   // may be modulatorIn: each sample is read before it is written
    // up, down and follow are one minus the decay coefficients, the share of the difference
    // covered per sample. breathScale already contains outputGain.
    float up, down, follow, outputGain, flatten, breathScale;
    int n;
};

/** Four floats side by side, in every version of the band loop one SSE register. */
using Quad = FloatLanes4;

/** A bank's coefficients and states for the width of the band loop, held locally for a stretch of samples: no
    store of the loop can reach them, so nothing is read again but the states. */
template <int width>
struct LocalBank
{
    static constexpr auto lanes = (std::size_t) width;
    alignas (64) float a1[lanes], a2[lanes], a3[lanes], bandMix[lanes], lowMix[lanes], inputMix[lanes];
    alignas (64) float s1[2][lanes], s2[2][lanes];

    explicit LocalBank (const BankLanes& b) noexcept
    {
        std::copy (b.a1, b.a1 + width, a1);
        std::copy (b.a2, b.a2 + width, a2);
        std::copy (b.a3, b.a3 + width, a3);
        std::copy (b.bandMix, b.bandMix + width, bandMix);
        std::copy (b.lowMix, b.lowMix + width, lowMix);
        std::copy (b.inputMix, b.inputMix + width, inputMix);
        for (int s = 0; s < 2; ++s)
        {
            std::copy (b.s1[s], b.s1[s] + width, s1[s]);
            std::copy (b.s2[s], b.s2[s] + width, s2[s]);
        }
    }

    void storeStates (const BankLanes& b) const noexcept
    {
        for (int s = 0; s < 2; ++s)
        {
            std::copy (s1[s], s1[s] + width, b.s1[s]);
            std::copy (s2[s], s2[s] + width, b.s2[s]);
        }
    }
};

/** Band j's two stages, in series, for one sample. */
template <bool openEdges, typename Bank>
forcedinline float twoStages (Bank& b, int j, float x) noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        const float s1 = b.s1[s][j], s2 = b.s2[s][j];
        const float d = x - s2;
        const float band = b.a1[j] * s1 + b.a2[j] * d;
        const float low = s2 + b.a2[j] * s1 + b.a3[j] * d;
        // Trapezoidal integration: the new state mirrors the old one about the output, so the
        // output is the mean of the two.
        b.s1[s][j] = 2.0f * band - s1;
        b.s2[s][j] = 2.0f * low - s2;
        // Without open edges every designed band is a band-pass, whose low and input mixes are 0,
        // so those terms are left out. The first stage's output becomes the second's input.
        x = openEdges ? b.bandMix[j] * band + b.lowMix[j] * low + b.inputMix[j] * x : b.bandMix[j] * band;
    }
    return x;
}

/** The band loop over a fixed width of bands (16 or 32), so that each band quantity is one or two 16-lane vectors
    and the whole sample is one pass over the bands. Bands beyond the designed count are silent (every coefficient
    and scale 0), so they add exact zeros behind the real bands. The arithmetic is that of a plain per-band loop,
    operation by operation and without contraction, so every lane width gives the same bits. */
template <int width, bool flat, bool breathing, bool openEdges>
forcedinline void bandLanes (const BandLoop& k) noexcept
{
    constexpr auto lanes = (std::size_t) width;
    LocalBank<width> modulator (k.modulator), carrierBank (k.carrier);
    alignas (64) float envelopes[lanes], powers[lanes], bandScale[lanes], edgeGain[lanes];
    std::copy (k.envelope, k.envelope + width, envelopes);
    std::copy (k.carrierPower, k.carrierPower + width, powers);
    std::copy (k.bandScale, k.bandScale + width, bandScale);
    std::copy (k.edgeGain, k.edgeGain + width, edgeGain);
    const float up = k.up, down = k.down, follow = k.follow, outputGain = k.outputGain, flatten = k.flatten;
    const float breathScale = k.breathScale;
    const float *modulatorIn = k.modulatorIn, *carrierIn = k.carrierIn, *breathIn = k.breathIn;
    float* out = k.out;
    const int n = k.n;
    // The breath bank is copied only when it plays.
    struct NoBank
    {
        explicit NoBank (const BankLanes&) noexcept {}
        void storeStates (const BankLanes&) const noexcept {}
    };
    std::conditional_t<breathing, LocalBank<width>, NoBank> breathBank (k.breath);

    alignas (64) float contribution[lanes], rms[lanes], breathPart[lanes];
    for (int i = 0; i < n; ++i)
    {
        const float x = modulatorIn[i], carrier = carrierIn[i];
        const float breath = breathing ? breathIn[i] : 0.0f;
#pragma GCC ivdep
        for (int j = 0; j < width; ++j)
        {
            const float m = twoStages<openEdges> (modulator, j, x);
            const float c = twoStages<openEdges> (carrierBank, j, carrier);
            const float level = std::abs (m);
            const float e = envelopes[j];
            const float envelope = e + (level - e) * (level > e ? up : down);
            envelopes[j] = envelope;
            const float power = powers[j] + (c * c - powers[j]) * follow;
            powers[j] = power;
            // power is a running mean square, so the root is the carrier band's RMS level. The
            // small constant keeps the division and the negative power below finite when the
            // carrier is silent.
            const float r = 0.9f * std::sqrt (power) + 0.0001f;
            // Flattening divides out the carrier band's own level, so each band follows the voice alone.
            if constexpr (flat)
            {
                // An envelope of 0.2 against a power of 0.01 gives r = 0.0901 and a ratio of about
                // 2.22. The limit of 50 stops a nearly silent carrier band from being raised
                // without bound.
                const float ratio = envelope / r;
                contribution[j] = (50.0f < ratio ? 50.0f : ratio) * outputGain * c * bandScale[j];
            }
            else
            {
                rms[j] = r;
                contribution[j] = c;
            }
            // Breath takes the voice envelope directly, with no division by a carrier level and no
            // limit, and uses edgeGain without the bandGain factor.
            if constexpr (breathing)
                breathPart[j] = twoStages<openEdges> (breathBank, j, breath) * envelope * breathScale * edgeGain[j];
        }
        if constexpr (! flat)
        {
            // One power function per band and sample; these stay one call at a time.
            for (int j = 0; j < width; ++j)
            {
                // At flatten 0 the power is 1 and the carrier band keeps its own level; at 0.5 an
                // rms of 0.25 gives a factor of 2. The limit of 200 applies with the output gain
                // included.
                const float w = std::min (std::pow (rms[j], -flatten) * envelopes[j] * 4.0f * outputGain, 200.0f);
                contribution[j] = w * contribution[j] * bandScale[j];
            }
        }
        if constexpr (breathing)
            for (int j = 0; j < width; ++j)
                contribution[j] += breathPart[j];

        // Four running sums, band j in sum j mod 4, keep the additions side by side too.
        Quad sums {};
        for (int j = 0; j < width; j += 4)
        {
            Quad q;
            std::memcpy (&q, contribution + j, sizeof q);
            sums += q;
        }
        out[i] = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }
    modulator.storeStates (k.modulator);
    carrierBank.storeStates (k.carrier);
    breathBank.storeStates (k.breath);
    std::copy (envelopes, envelopes + width, k.envelope);
    std::copy (powers, powers + width, k.carrierPower);
}

// Turns the run-time flags into template arguments, so the choice is made once per stretch and not
// per band and sample.
template <int width>
forcedinline void bandLanesOf (const BandLoop& k, bool flat, bool breathing, bool openEdges) noexcept
{
    if (flat)
    {
        if (breathing)
            openEdges ? bandLanes<width, true, true, true> (k) : bandLanes<width, true, true, false> (k);
        else
            openEdges ? bandLanes<width, true, false, true> (k) : bandLanes<width, true, false, false> (k);
    }
    else
    {
        if (breathing)
            openEdges ? bandLanes<width, false, true, true> (k) : bandLanes<width, false, true, false> (k);
        else
            openEdges ? bandLanes<width, false, false, true> (k) : bandLanes<width, false, false, false> (k);
    }
}

// The band loop is a kernel, one build per instruction set; without contraction every build gives the same bits.
void runBandLanes (const BandLoop& k, bool wide, bool flat, bool breathing, bool openEdges) noexcept
{
    runKernel ([&, wide, flat, breathing, openEdges] () LUMVARA_LANES_BODY {
        // Direct calls, so that each version inlines its own build of the loops.
        if (wide)
            bandLanesOf<32> (k, flat, breathing, openEdges);
        else
            bandLanesOf<16> (k, flat, breathing, openEdges);
    });
}

} // namespace

const juce::StringArray& VocoderEffect::chordChoices()
{
    static const juce::StringArray names { "Unison", "Octaves", "Fifth", "Major", "Minor", "Sus4", "Maj7", "Min7" };
    return names;
}

const juce::StringArray& VocoderEffect::bandChoices()
{
    static const juce::StringArray names { "8", "12", "16", "24", "32" };
    return names;
}

juce::String VocoderEffect::noteName (float value, int maximumStringLength)
{
    static constexpr const char* names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Name and octave both come from the rounded note, so 59.6 reads C3 rather than C2.
    const auto note = (int) std::lround (value);
    // The double remainder keeps the index from 0 to 11 for a negative note too. The default 48
    // gives name 0 and octave 4 - 2, so C2.
    const auto text = juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 2);
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

void VocoderEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Vocoder", vocoderRows);
}

// Stores four levels as 6-bit digits in whole decibels above -72, the first in the lowest digit.
// Levels outside -72 to -9 are clamped, so silence reads -72. A level of -60 at index 1 adds 12 *
// 64 = 768.
float VocoderEffect::packBandLevels (const float* levelsDb) noexcept
{
    float packed = 0.0f, weight = 1.0f;
    for (int i = 0; i < 4; ++i, weight *= 64.0f)
        packed += (float) juce::jlimit (0, 63, (int) std::lround (levelsDb[i] + 72.0f)) * weight;
    return packed;   // at most 2^24 - 1, so the float holds it exactly
}

// Reverses packBandLevels to the whole decibel: 768 at index 1 shifts right by 6 to 12 and gives
// -60. Clamping first keeps the conversion to unsigned and the shift within range.
float VocoderEffect::unpackBandLevel (float packed, int index) noexcept
{
    const auto bits = (std::uint32_t) juce::jlimit (0.0f, 16777215.0f, std::trunc (packed));
    return (float) ((bits >> (6 * juce::jlimit (0, 3, index))) & 63u) - 72.0f;
}

VocoderEffect::VocoderEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, vocoderRows)
{
    for (int i = 0; i < 4; ++i)
        indicators[(size_t) i] = slotDisplayValue (engine, prefix, i);
}

// A new rate makes the filter coefficients stale, yet process does not compare rates; it is the
// reset at the end that forces a new design, by clearing designedCount.
void VocoderEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    const auto size = (size_t) juce::jmax (1, maxBlock);
    for (auto* block : { &modulatorBlock, &carrierBlock, &breathBlock })
        block->assign (size, 0.0f);
    glide.reset ((int) std::floor (0.01 * sampleRate));
    reset();
}

void VocoderEffect::reset()
{
    for (auto* bank : { &modulatorBank, &carrierBank, &breathBank })
        bank->clear();
    std::fill (std::begin (envelope), std::end (envelope), 0.0f);
    std::fill (std::begin (carrierPower), std::end (carrierPower), 0.0f);
    std::fill (std::begin (voicePhase), std::end (voicePhase), 0.0);
    // The breath and the noise start over too, and the bands are designed afresh, so a reset plays as new.
    breathNoise = 0.0f;
    random = 0x9E3779B9u;
    // No choice gives 0 bands, so the next process call must design the banks.
    designedCount = 0;
    const float note = juce::jlimit (0.0f, 96.0f, std::round (params.value (P::pitch)));
    glide.setCurrentAndTargetValue (440.0f * std::exp2 ((note - 69.0f) / 12.0f));
}

// Places count centres in equal ratios from lowHz to top and gives each band one filter for the
// voice and another for the carrier and breath. Filter states are left alone, so a change of
// setting does not restart the filters from silence.
void VocoderEffect::designBands (int count, float shift, float lowHz, float highHz, float formant, float resonance,
                                 bool openEdges)
{
    designedCount = count;
    designedShift = shift;
    designedLow = lowHz;
    designedHigh = highHz;
    designedFormant = formant;
    designedResonance = resonance;
    designedOpenEdges = openEdges;

    // The highest centre is kept at least an octave above lowHz, but the ceiling of 0.42 of the
    // sample rate wins if the two conflict.
    const float top = std::min (0.42f * (float) sampleRate, std::max (2.0f * lowHz, highHz));
    const float h = std::pow (top / lowHz, 1.0f / (float) (count - 1));
    // sqrt(h) / (h - 1) is the Q of a band whose edges lie a ratio h apart. From 120 to 7500 Hz in
    // 16 bands h is about 1.317, so at resonance 0 q0 is about 3.98.
    const float q0 = std::pow (2.5f, resonance) * 1.1f * std::sqrt (h) / (h - 1.0f);
    const float pitchFactor = std::exp2 (shift / 12.0f);
    const float formantExponent = std::exp2 (formant);
    const float carrierTop = 0.45f * (float) sampleRate;

    for (int u = 0; u < count; ++u)
    {
        const float a = lowHz * std::pow (h, (float) u);
        // Formant stretches the centres about 150 Hz on a logarithmic scale, then shift transposes
        // them: with no shift a 600 Hz band moves to 2400 Hz at formant 1 and to 300 Hz at -1.
        const float c = 150.0f * std::pow (a / 150.0f, formantExponent) * pitchFactor;
        // A carrier centre past the top is pulled back to it below, and its band is turned down
        // the further it overshoots: twice the top gives 0.71.
        bandGain[u] = std::sqrt (std::min (1.0f, carrierTop / std::max (c, 1.0f)));
        kind[u] = ! openEdges ? bandPass : u == 0 ? lowPass : u == count - 1 ? highPass : bandPass;
        float q = kind[u] == bandPass ? q0 : edgeQ;
        SvfStage stage;
        SvfCoefficients (stage, a, q, sampleRate);
        modulatorBank.design (u, stage, kind[u]);
        // Comes after the modulator's design, so only carrier and breath get the changed Q. At
        // formant 1 the centres lie further apart and Q is divided by 2.83; edge filters keep
        // theirs.
        if (kind[u] == bandPass)
            q /= std::pow (formantExponent, 1.5f);
        // With open edges the lowest band keeps its voice frequency, so shift and formant do not
        // move the low-pass.
        SvfCoefficients (stage, juce::jlimit (20.0f, carrierTop, openEdges && u == 0 ? a : c), q, sampleRate);
        carrierBank.design (u, stage, kind[u]);
        breathBank.design (u, stage, kind[u]);
    }
    // The band loop runs 16 or 32 lanes whatever the count, so coefficients of an earlier, larger
    // design must not linger here.
    for (int u = count; u < maxBands; ++u)
        for (auto* bank : { &modulatorBank, &carrierBank, &breathBank })
            bank->silence (u);
}

// A linear congruential generator that relies on unsigned wrap-around. The upper 24 bits fit a
// float exactly and map to -1 up to just below 1.
float VocoderEffect::nextWhite() noexcept
{
    random = random * 1664525u + 1013904223u;
    return (float) (random >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

void VocoderEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0 || modulatorBlock.empty())
        return;

    const int count = bandCounts[params.truncatedChoice (P::bands)];
    const float shift = juce::jlimit (-12.0f, 12.0f, params.value (P::shift));
    const float formant = juce::jlimit (-1.0f, 1.0f, params.value (P::formant));
    const float resonance = juce::jlimit (-1.0f, 1.0f, params.value (P::resonance));
    const bool openEdges = params.on (P::openEdges);
    const float lowHz = params.value (P::lowHz);
    const float highHz = params.value (P::highHz);
    // Shift, formant and resonance must move by more than 0.001 since the last design, which
    // spares a redesign for tiny modulation; any change of the others triggers one.
    if (count != designedCount || std::abs (shift - designedShift) > 0.001f
        || std::abs (formant - designedFormant) > 0.001f || std::abs (resonance - designedResonance) > 0.001f
        || openEdges != designedOpenEdges || lowHz != designedLow || highHz != designedHigh)
        designBands (count, shift, lowHz, highHz, formant, resonance, openEdges);

    // Modulated pitch moves in whole semitones, and the glide smooths the steps. Note 48 lies 21
    // semitones below 440 Hz, at about 130.8 Hz.
    const float note = juce::jlimit (0.0f, 96.0f, std::round (params.value (P::pitch)));
    glide.setTargetValue (440.0f * std::exp2 ((note - 69.0f) / 12.0f));

    auto* const* data = buffer.getArrayOfWritePointers();
    const int capacity = (int) modulatorBlock.size();
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
        processChunk (data, channels, start, juce::jmin (capacity, buffer.getNumSamples() - start));
    publish();
}

void VocoderEffect::processChunk (float* const* data, int channels, int start, int n)
{
    const auto sr = (float) sampleRate;
    attack = std::exp (-1.0f / (0.002f * sr));
    release = std::exp (-1.0f / (juce::jlimit (5.0f, 500.0f, params.value (P::speed)) * 0.001f * sr));
    powerCoefficient = std::exp (-1.0f / (0.02f * sr));
    // The constant is 2 pi times 1000, which makes a one-pole low-pass at 1 kHz for the breath
    // noise.
    const float breathCoefficient = std::exp (-6283.1855f / sr);
    const float flatten = juce::jlimit (0.0f, 1.0f, params.value (P::flatten));
    const float breath = juce::jlimit (0.0f, 1.0f, params.value (P::breath));
    const float formant = juce::jlimit (-1.0f, 1.0f, params.value (P::formant));
    const float resonance = juce::jlimit (-1.0f, 1.0f, params.value (P::resonance));
    outputGain = dbToGain (5.6f * resonance) * dbToGainOrSilence (params.value (P::makeup));
    const float highEdgeGain = dbToGain (-4.0f - 8.0f * std::max (-formant, 0.0f));
    for (int j = 0; j < maxBands; ++j)
    {
        edgeGain[j] = j >= designedCount ? 0.0f : kind[j] == highPass ? highEdgeGain : 1.0f;
        bandScale[j] = edgeGain[j] * bandGain[j];
    }

    const auto& chord = chords[params.truncatedChoice (P::chord)];
    const float noise = juce::jlimit (0.0f, 1.0f, params.value (P::noise));
    const float shape = juce::jlimit (0.0f, 1.0f, params.value (P::shape));
    // Shape moves a second, subtracted saw against the first: 0.5 gives a square, 1 a pulse of 10 % width.
    const float width = std::min (2.0f * shape, 1.0f);
    const double offset = shape <= 0.5f ? 0.5 : 0.5 - (shape - 0.5f) * 0.8;
    // Voices at different pitches add in power, so dividing by the root of their number holds the
    // level: 0.577 for three.
    const float voiceScale = 1.0f / std::sqrt ((float) chord.voices);
    double ratios[4];
    for (int v = 0; v < chord.voices; ++v)
        ratios[v] = std::exp2 (chord.offsets[v] / 12.0);

    const float* left = data[0] + start;
    const float* right = channels > 1 ? data[1] + start : left;
    for (int i = 0; i < n; ++i)
    {
        modulatorBlock[(size_t) i] = (left[i] + right[i]) * 0.5f;
        const double frequency = glide.getNextValue();
        float sum = 0.0f;
        for (int v = 0; v < chord.voices; ++v)
        {
            // With the increment below 0.5, the two corrected stretches of the saw cannot overlap,
            // and one subtraction is enough to wrap the phase.
            const double increment = std::min (ratios[v] * frequency / sampleRate, 0.45);
            double& phase = voicePhase[v];
            phase += increment;
            if (phase >= 1.0)
                phase -= 1.0;
            float s = polyBlepSaw (phase, increment);
            if (shape > 0.0f)
            {
                double second = phase + offset;
                if (second >= 1.0)
                    second -= 1.0;
                s = (s - width * polyBlepSaw (second, increment)) / (0.5f * width + 1.0f);
            }
            sum += s;
        }
        const float white = nextWhite();
        carrierBlock[(size_t) i] = (1.0f - noise) * sum * voiceScale + noise * white;
        // Skipped at 0, which leaves breathNoise where it was and breathBlock with old samples;
        // the band loop does not read them then.
        if (breath > 0.0f)
        {
            breathNoise += (nextWhite() - breathNoise) * (1.0f - breathCoefficient);
            breathBlock[(size_t) i] = breathNoise;
        }
    }

    const float breathScale = breath * 18.0f * outputGain;
    runBands (n, flatten, breath > 0.0f, breathScale);

    // The result is in the modulator block.
    for (int ch = 0; ch < channels; ++ch)
        std::copy (modulatorBlock.data(), modulatorBlock.data() + n, data[ch] + start);
}

// Sets how twoStages mixes band, low and input. The high-pass is what remains of the input once k
// * band and low are taken away.
void VocoderEffect::Bank::design (int band, const SvfStage& stage, int kind) noexcept
{
    a1[band] = stage.a1;
    a2[band] = stage.a2;
    a3[band] = stage.a3;
    bandMix[band] = kind == bandPass ? stage.k : kind == highPass ? -stage.k : 0.0f;
    lowMix[band] = kind == lowPass ? 1.0f : kind == highPass ? -1.0f : 0.0f;
    inputMix[band] = kind == highPass ? 1.0f : 0.0f;
}

// States are left in place, so a band that returns resumes from them.
void VocoderEffect::Bank::silence (int band) noexcept
{
    a1[band] = a2[band] = a3[band] = 0.0f;
    bandMix[band] = lowMix[band] = inputMix[band] = 0.0f;
}

void VocoderEffect::Bank::clear() noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        std::fill (std::begin (s1[s]), std::end (s1[s]), 0.0f);
        std::fill (std::begin (s2[s]), std::end (s2[s]), 0.0f);
    }
}

void VocoderEffect::runBands (int n, float flatten, bool breathing, float breathScale) noexcept
{
    const auto lanes = [] (Bank& b) noexcept
    {
        return BankLanes { b.a1, b.a2, b.a3, b.bandMix, b.lowMix, b.inputMix, { b.s1[0], b.s1[1] }, { b.s2[0], b.s2[1] } };
    };
    // Counts 8, 12 and 16 run as 16 lanes, 24 and 32 as 32.
    const bool wide = designedCount > 16;
    // Filled by position, so the values must follow the field order of BandLoop. The output goes
    // over the modulator block.
    const BandLoop loop { lanes (modulatorBank), lanes (carrierBank), lanes (breathBank), envelope, carrierPower,
                          bandScale, edgeGain, modulatorBlock.data(), carrierBlock.data(), breathBlock.data(),
                          modulatorBlock.data(), 1.0f - attack, 1.0f - release, 1.0f - powerCoefficient,
                          outputGain, flatten, breathScale, n };

    // The bands the loop runs beyond the count (silent, see Bank) keep the states they had, as if never run.
    const int first = designedCount, end = wide ? 32 : 16;
    float kept[3][4][16], keptEnvelope[16], keptPower[16];
    Bank* banks[] = { &modulatorBank, &carrierBank, &breathBank };
    // One routine serves both directions. Left alone, a zeroed stage would flip the sign of s1 on
    // each sample and the envelope would fall, so a band brought back by a larger count would not
    // resume where it stopped.
    const auto keep = [&] (bool back) noexcept
    {
        const auto move = [&] (float* state, float* store) noexcept
        {
            for (int j = first; j < end; ++j)
                back ? (void) (state[j] = store[j - first]) : (void) (store[j - first] = state[j]);
        };
        for (int b = 0; b < 3; ++b)
            for (int s = 0; s < 2; ++s)
            {
                move (banks[b]->s1[s], kept[b][2 * s]);
                move (banks[b]->s2[s], kept[b][2 * s + 1]);
            }
        move (envelope, keptEnvelope);
        move (carrierPower, keptPower);
    };
    keep (false);
    runBandLanes (loop, wide, flatten >= 1.0f, breathing, designedOpenEdges);
    keep (true);
}

void VocoderEffect::publish() noexcept
{
    if (indicators[0] == nullptr)
        return;
    float levels[16];
    std::fill (std::begin (levels), std::end (levels), silentDb);
    const int groups = std::min (designedCount, 16);
    for (int k = 0; k < groups; ++k)
    {
        float level = 0.0f;
        // Integer division deals the bands out without gaps: 24 bands in 16 groups alternate
        // between one and two, starting with 0 to 1 and 1 to 3, end excluded. 8 bands fill 8
        // groups and the other levels stay silent.
        for (int j = designedCount * k / groups; j < designedCount * (k + 1) / groups; ++j)
            level = std::max (level, envelope[j]);
        levels[k] = level > 0.0f ? std::max (20.0f * std::log10 (level), silentDb) : silentDb;
    }
    // Relaxed stores order nothing between the four values, so a reader may briefly see new and
    // old ones mixed; each value is whole.
    for (int i = 0; i < 4; ++i)
        indicators[(size_t) i]->store (packBandLevels (levels + 4 * i), std::memory_order_relaxed);
}
} // namespace lumvar
