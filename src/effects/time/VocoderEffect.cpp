#include "effects/time/VocoderEffect.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"
#include "effects/SlotDisplay.h"

#include <cmath>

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
static_assert (std::size (vocoderRows) == (size_t) P::count);

constexpr int bandCounts[] = { 8, 12, 16, 24, 32 };
static_assert (VocoderEffect::maxBands % 4 == 0);

struct Chord
{
    int voices;
    float offsets[4];   // semitones from the pitch
};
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
    const auto text = juce::String (names[((note % 12) + 12) % 12]) + juce::String (note / 12 - 2);
    return maximumStringLength > 0 ? text.substring (0, maximumStringLength) : text;
}

void VocoderEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Vocoder", vocoderRows);
}

float VocoderEffect::packBandLevels (const float* levelsDb) noexcept
{
    float packed = 0.0f, weight = 1.0f;
    for (int i = 0; i < 4; ++i, weight *= 64.0f)
        packed += (float) juce::jlimit (0, 63, (int) std::lround (levelsDb[i] + 72.0f)) * weight;
    return packed;   // at most 2^24 - 1, so the float holds it exactly
}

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
    designedCount = 0;
    const float note = juce::jlimit (0.0f, 96.0f, std::round (params.value (P::pitch)));
    glide.setCurrentAndTargetValue (440.0f * std::exp2 ((note - 69.0f) / 12.0f));
}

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

    const float top = std::min (0.42f * (float) sampleRate, std::max (2.0f * lowHz, highHz));
    const float h = std::pow (top / lowHz, 1.0f / (float) (count - 1));
    const float q0 = std::pow (2.5f, resonance) * 1.1f * std::sqrt (h) / (h - 1.0f);
    const float pitchFactor = std::exp2 (shift / 12.0f);
    const float formantExponent = std::exp2 (formant);
    const float carrierTop = 0.45f * (float) sampleRate;

    for (int u = 0; u < count; ++u)
    {
        const float a = lowHz * std::pow (h, (float) u);
        const float c = 150.0f * std::pow (a / 150.0f, formantExponent) * pitchFactor;
        bandGain[u] = std::sqrt (std::min (1.0f, carrierTop / std::max (c, 1.0f)));
        kind[u] = ! openEdges ? bandPass : u == 0 ? lowPass : u == count - 1 ? highPass : bandPass;
        float q = kind[u] == bandPass ? q0 : edgeQ;
        SvfStage stage;
        SvfCoefficients (stage, a, q, sampleRate);
        modulatorBank.design (u, stage, kind[u]);
        if (kind[u] == bandPass)
            q /= std::pow (formantExponent, 1.5f);
        SvfCoefficients (stage, juce::jlimit (20.0f, carrierTop, openEdges && u == 0 ? a : c), q, sampleRate);
        carrierBank.design (u, stage, kind[u]);
        breathBank.design (u, stage, kind[u]);
    }
}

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
    if (count != designedCount || std::abs (shift - designedShift) > 0.001f
        || std::abs (formant - designedFormant) > 0.001f || std::abs (resonance - designedResonance) > 0.001f
        || openEdges != designedOpenEdges || lowHz != designedLow || highHz != designedHigh)
        designBands (count, shift, lowHz, highHz, formant, resonance, openEdges);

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
    const float breathCoefficient = std::exp (-6283.1855f / sr);
    const float flatten = juce::jlimit (0.0f, 1.0f, params.value (P::flatten));
    const float breath = juce::jlimit (0.0f, 1.0f, params.value (P::breath));
    const float formant = juce::jlimit (-1.0f, 1.0f, params.value (P::formant));
    const float resonance = juce::jlimit (-1.0f, 1.0f, params.value (P::resonance));
    outputGain = dbToGain (5.6f * resonance) * dbToGainOrSilence (params.value (P::makeup));
    const float highEdgeGain = dbToGain (-4.0f - 8.0f * std::max (-formant, 0.0f));
    for (int j = 0; j < designedCount; ++j)
    {
        edgeGain[j] = kind[j] == highPass ? highEdgeGain : 1.0f;
        bandScale[j] = edgeGain[j] * bandGain[j];
    }

    const auto& chord = chords[params.truncatedChoice (P::chord)];
    const float noise = juce::jlimit (0.0f, 1.0f, params.value (P::noise));
    const float shape = juce::jlimit (0.0f, 1.0f, params.value (P::shape));
    // Shape moves a second, subtracted saw against the first: 0.5 gives a square, 1 a pulse of 10 % width.
    const float width = std::min (2.0f * shape, 1.0f);
    const double offset = shape <= 0.5f ? 0.5 : 0.5 - (shape - 0.5f) * 0.8;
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
        if (breath > 0.0f)
        {
            breathNoise += (nextWhite() - breathNoise) * (1.0f - breathCoefficient);
            breathBlock[(size_t) i] = breathNoise;
        }
    }

    const float breathScale = breath * 18.0f * outputGain;
    using Run = void (VocoderEffect::*) (int, float, float) noexcept;
    // By flatten at 1, breath on, open edges.
    static constexpr Run runs[2][2][2] = {
        { { &VocoderEffect::runBands<false, false, false>, &VocoderEffect::runBands<false, false, true> },
          { &VocoderEffect::runBands<false, true, false>, &VocoderEffect::runBands<false, true, true> } },
        { { &VocoderEffect::runBands<true, false, false>, &VocoderEffect::runBands<true, false, true> },
          { &VocoderEffect::runBands<true, true, false>, &VocoderEffect::runBands<true, true, true> } },
    };
    (this->*runs[flatten >= 1.0f][breath > 0.0f][designedOpenEdges]) (n, flatten, breathScale);

    // The result is in the modulator block.
    for (int ch = 0; ch < channels; ++ch)
        std::copy (modulatorBlock.data(), modulatorBlock.data() + n, data[ch] + start);
}

void VocoderEffect::Bank::design (int band, const SvfStage& stage, int kind) noexcept
{
    a1[band] = stage.a1;
    a2[band] = stage.a2;
    a3[band] = stage.a3;
    bandMix[band] = kind == bandPass ? stage.k : kind == highPass ? -stage.k : 0.0f;
    lowMix[band] = kind == lowPass ? 1.0f : kind == highPass ? -1.0f : 0.0f;
    inputMix[band] = kind == highPass ? 1.0f : 0.0f;
}

void VocoderEffect::Bank::clear() noexcept
{
    for (int s = 0; s < 2; ++s)
    {
        std::fill (std::begin (s1[s]), std::end (s1[s]), 0.0f);
        std::fill (std::begin (s2[s]), std::end (s2[s]), 0.0f);
    }
}

template <bool openEdges>
forcedinline void VocoderEffect::Bank::run (float in, float* out, int count) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        float x = in;
        for (int s = 0; s < 2; ++s)
        {
            const float d = x - s2[s][j];
            const float band = a1[j] * s1[s][j] + a2[j] * d;
            const float low = s2[s][j] + a2[j] * s1[s][j] + a3[j] * d;
            s1[s][j] = 2.0f * band - s1[s][j];
            s2[s][j] = 2.0f * low - s2[s][j];
            x = openEdges ? bandMix[j] * band + lowMix[j] * low + inputMix[j] * x : bandMix[j] * band;
        }
        out[j] = x;
    }
}

template <bool flat, bool breathing, bool openEdges>
void VocoderEffect::runBands (int n, float flatten, float breathScale) noexcept
{
    const int count = designedCount;
    const float up = 1.0f - attack, down = 1.0f - release, follow = 1.0f - powerCoefficient;
    float m[maxBands], c[maxBands], contribution[maxBands];
    // Each step runs every band side by side.
    for (int i = 0; i < n; ++i)
    {
        modulatorBank.run<openEdges> (modulatorBlock[(size_t) i], m, count);
        carrierBank.run<openEdges> (carrierBlock[(size_t) i], c, count);
        for (int j = 0; j < count; ++j)
        {
            const float level = std::abs (m[j]);
            const float e = envelope[j];
            envelope[j] = e + (level - e) * (level > e ? up : down);
            const float power = carrierPower[j] + (c[j] * c[j] - carrierPower[j]) * follow;
            carrierPower[j] = power;
            const float rms = 0.9f * std::sqrt (power) + 0.0001f;
            // Flattening divides out the carrier band's own level, so each band follows the voice alone.
            float w;
            if constexpr (flat)
                w = std::min (envelope[j] / rms, 50.0f) * outputGain;
            else
                w = std::min (std::pow (rms, -flatten) * envelope[j] * 4.0f * outputGain, 200.0f);
            contribution[j] = w * c[j] * bandScale[j];
        }
        if constexpr (breathing)
        {
            breathBank.run<openEdges> (breathBlock[(size_t) i], m, count);
            for (int j = 0; j < count; ++j)
                contribution[j] += m[j] * envelope[j] * breathScale * edgeGain[j];
        }

        // Every band count is a multiple of four: four running sums keep the additions side by side too.
        float sums[4] {};
        for (int j = 0; j < count; j += 4)
            for (int l = 0; l < 4; ++l)
                sums[l] += contribution[j + l];
        modulatorBlock[(size_t) i] = (sums[0] + sums[1]) + (sums[2] + sums[3]);
    }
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
        for (int j = designedCount * k / groups; j < designedCount * (k + 1) / groups; ++j)
            level = std::max (level, envelope[j]);
        levels[k] = level > 0.0f ? std::max (20.0f * std::log10 (level), silentDb) : silentDb;
    }
    for (int i = 0; i < 4; ++i)
        indicators[(size_t) i]->store (packBandLevels (levels + 4 * i), std::memory_order_relaxed);
}
} // namespace lumvar
