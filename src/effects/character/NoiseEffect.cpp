/*
 * Mixes synthesised noise into the buffer: twenty band-passed random lanes (ten bands per
 * channel), up to eight sine lines, decaying clicks and a slow level drift, shaped by tone shelves
 * and by the input's own level. applyType turns a table row into gains, increments and
 * probabilities for the current rate, and applyTone designs the shelves; process calls them when a
 * setting differs from the one in force. prepare must run first: it designs the band-passes and
 * marks type and tone as not yet applied. reset clears the signal state and reseeds, but keeps the
 * type's derived values.
 */
#include "effects/character/NoiseEffect.h"

#include "core/ParameterIds.h"
#include "core/ParameterRows.h"
#include "dsp/DspMath.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The kinds of noise, in the order of the noise type table that the processing reads.
const juce::StringArray noiseTypeNames { "Vinyl", "Worn Vinyl", "Tape 7.5 ips", "Tape 15 ips", "Tube Desk",
                                         "Mains Hum", "Fuzz Pedal", "Radio Static", "VHS", "Cassette", "8-bit",
                                         "White", "Pink", "Room Tone", "Studio", "Space Radio" };

// The entries must stand in the order of rows. The static_assert below compares only the counts,
// so two swapped entries would still compile.
enum class P { type, level, tone, follow, duck, enabled, count };

const Row rows[] = {
    //       id        label     start    end    step   default  unit
    choice ("type",   "Type",   noiseTypeNames, 0),
    linear ("level",  "Level",  -60.0f, 12.0f,  0.1f,  -18.0f,  "dB"),
    linear ("tone",   "Tone",   -12.0f, 12.0f,  0.1f,    0.0f,  "dB"),
    linear ("follow", "Follow",   0.0f, 100.0f, 0.1f,    0.0f,  "%"),
    linear ("duck",   "Duck",     0.0f, 100.0f, 0.1f,    0.0f,  "%"),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

struct TonalLine
{
    float hz, db;   // level relative to the reference level
};

// The fields after lines hold clicks per second, click level in dB over the reference, drift
// depth, channel correlation, the second channel's phase offset in radians and two cut-offs in Hz,
// where 0 leaves the filter out. numLines says how many entries of lines are filled.
struct NoiseTypeRow
{
    float referenceDb;
    float bands[NoiseEffect::numBands];   // octave bands centred at 31.25 Hz .. 16 kHz
    int numLines;
    TonalLine lines[NoiseEffect::numLines];
    float crackleRate, crackleDb, drift, correlation, phaseOffset, highPassHz, lowPassHz;
};

// One row per type, in the order of noiseTypeNames, at level 0 dB. The band amplitudes hold at 48 kHz;
// other rates rescale them so that the noise density stays the same.
const NoiseTypeRow noiseTypeTable[NoiseEffect::numTypes] = {
    // ref     31.25    62.5     125      250      500      1k        2k        4k        8k        16k
    { -22.4f, { 0.0f,    0.0f,    1.1187f, 1.376f,  0.0f,    0.31552f, 0.16796f, 0.084113f, 0.070589f, 0.031736f },
      0, {}, 2.36f, 17.5f, 0.35f, 0.62f, 0.0f, 0.0f, 0.0f },
    { -19.8f, { 4.5306f, 3.7699f, 1.2664f, 0.20911f, 0.3032f, 0.20442f, 0.12658f, 0.07841f, 0.012195f, 0.011888f },
      5, { { 150.1f, -21.3f }, { 200.1f, -24.1f }, { 250.1f, -26.9f }, { 550.7f, -31.5f }, { 450.6f, -32.5f } },
      2.14f, 18.5f, 0.53f, 0.33f, 0.0f, 0.0f, 0.0f },
    { -16.7f, { 0.089942f, 0.10968f, 0.11265f, 0.11525f, 0.12395f, 0.099642f, 0.073354f, 0.045808f, 0.029009f, 0.011416f },
      5, { { 59.9f, -0.1f }, { 119.9f, -22.0f }, { 179.7f, -22.2f }, { 239.7f, -33.4f }, { 299.6f, -33.8f } },
      0.0f, 0.0f, 0.03f, 0.0f, 0.15f, 0.0f, 0.0f },
    { -21.1f, { 0.31737f, 0.30909f, 0.32066f, 0.20207f, 0.12295f, 0.090912f, 0.10455f, 0.11758f, 0.13126f, 0.10271f },
      7, { { 59.9f, -1.1f }, { 119.9f, -17.5f }, { 179.7f, -26.0f }, { 239.7f, -29.7f }, { 359.6f, -37.2f },
           { 299.6f, -36.7f }, { 479.3f, -37.9f } },
      0.0f, 0.0f, 0.13f, 0.0f, 0.58f, 0.0f, 0.0f },
    { -22.6f, { 2.5309f, 0.0f, 0.31631f, 0.17053f, 0.16369f, 0.13346f, 0.1277f, 0.11133f, 0.1295f, 0.13934f },
      8, { { 22.0f, -6.5f }, { 50.0f, -12.2f }, { 30.0f, -15.4f }, { 99.9f, -20.5f }, { 18.0f, -16.3f },
           { 199.7f, -23.6f }, { 149.9f, -29.7f }, { 299.6f, -30.7f } },
      0.0f, 0.0f, 1.44f, 0.0f, 1.07f, 0.0f, 0.0f },
    { -23.3f, { 0.06042f, 0.074079f, 0.18741f, 0.21436f, 0.2166f, 0.23588f, 0.17823f, 0.14694f, 0.10948f, 0.077769f },
      8, { { 200.1f, -7.3f }, { 100.0f, -6.4f }, { 400.3f, -10.5f }, { 500.3f, -11.8f }, { 800.6f, -18.8f },
           { 700.4f, -19.0f }, { 600.4f, -22.1f }, { 300.3f, -24.8f } },
      0.21f, 14.3f, 0.2f, 0.0f, 1.06f, 0.0f, 0.0f },
    { -23.3f, { 0.0f, 0.95965f, 1.029f, 0.86572f, 0.59521f, 0.41837f, 0.22814f, 0.061446f, 0.020527f, 0.013483f },
      1, { { 150.0f, -17.8f } }, 0.0f, 0.0f, 0.57f, 0.0f, 0.55f, 0.0f, 0.0f },
    { -22.5f, { 4.2785f, 0.0f, 0.0f, 0.0f, 1.2326f, 0.0f, 0.13333f, 0.0f, 0.0f, 2.3873f },
      0, {}, 0.0f, 0.0f, 0.6f, 0.01f, 0.0f, 150.0f, 2500.0f },
    { -25.8f, { 0.17647f, 0.16794f, 0.24989f, 0.26293f, 0.28328f, 0.25039f, 0.24083f, 0.17627f, 0.12132f, 0.087065f },
      0, {}, 0.0f, 0.0f, 0.15f, 0.0f, 3.14f, 0.0f, 0.0f },
    { -25.5f, { 0.46781f, 0.81958f, 0.50591f, 0.2621f, 0.21106f, 0.18396f, 0.17854f, 0.16866f, 0.15599f, 0.095764f },
      0, {}, 0.0f, 0.0f, 0.4f, 0.0f, 3.14f, 0.0f, 0.0f },
    { -23.2f, { 0.70021f, 0.71755f, 0.7344f, 0.7535f, 0.70558f, 0.56642f, 0.0f, 0.11789f, 0.050016f, 0.030636f },
      0, {}, 0.0f, 0.0f, 0.2f, 0.01f, 0.0f, 0.0f, 0.0f },
    { -25.6f, { 0.23143f, 0.28026f, 0.23706f, 0.20852f, 0.20875f, 0.20156f, 0.19828f, 0.19639f, 0.16164f, 0.091012f },
      0, {}, 0.0f, 0.0f, 0.06f, 0.0f, 3.14f, 0.0f, 0.0f },
    { -22.3f, { 1.2367f, 1.6158f, 1.4888f, 1.0685f, 0.59397f, 0.32214f, 0.13275f, 0.047411f, 0.01493f, 0.0079928f },
      0, {}, 0.0f, 0.0f, 0.39f, 0.0f, 0.0f, 0.0f, 0.0f },
    { -18.6f, { 0.0f, 2.8203f, 1.156f, 0.0f, 0.0f, 0.061516f, 0.030464f, 0.024796f, 0.023021f, 0.020872f },
      8, { { 120.0f, -14.3f }, { 58.4f, -14.5f }, { 136.6f, -13.2f }, { 51.9f, -15.9f }, { 15.3f, -15.5f },
           { 179.9f, -23.9f }, { 233.9f, -29.4f }, { 240.0f, -31.5f } },
      0.0f, 0.0f, 2.5f, 0.0f, 0.52f, 0.0f, 0.0f },
    { -21.9f, { 0.5355f, 0.0f, 2.2115f, 1.0252f, 0.27504f, 0.074472f, 0.10691f, 0.0f, 0.0f, 1.0187f },
      0, {}, 0.0f, 0.0f, 1.3f, 0.01f, 0.0f, 70.0f, 3500.0f },
    { -22.3f, { 5.7217f, 0.0f, 0.51122f, 1.9637f, 0.45402f, 0.0f, 0.0f, 0.0f, 0.0f, 11.412f },
      0, {}, 0.0f, 0.0f, 0.68f, 0.01f, 0.0f, 180.0f, 1800.0f },
};

constexpr double pi = juce::MathConstants<double>::pi;

// Bands, tonal lines and the type filters stay below this fraction of the rate, clear of the Nyquist frequency.
constexpr double highestFraction = 0.45;

// Damping of the two sections of a fourth-order Butterworth pair.
constexpr float butterworthDamping[2] = { 1.8477458f, 0.76534516f };

/** Marsaglia's xorshift32; a draw in [-1, 1). */
inline float draw (std::uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (std::int32_t) state * 4.656612873077393e-10f;
}

inline float gainOfDb (float db) noexcept { return juce::Decibels::decibelsToGain (db); }
} // namespace

void NoiseEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Noise", rows);
}

NoiseEffect::NoiseEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows)
{
    const int slot = slotIndexOf (prefix);
    if (slot >= 0 && slot < numSlots)
    {
        gainDisplay = &engine.indicators[(size_t) slot].values[0];
        heartbeat = &engine.indicators[(size_t) slot].values[1];
    }
}

void NoiseEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const double fs = newSampleRate;

    // Band-passes with Q 1 and unity gain at the centre; bands above the limit get no gain at all.
    for (int i = 0; i < numBands; ++i)
    {
        // The cap keeps the tangent finite at low rates: at 32 kHz the 16 kHz band is designed at
        // 14.4 kHz, and applyType then gives it no gain.
        const double f = std::min (highestFraction * fs, 31.25 * std::exp2 ((double) i));
        const double k = 1.0 / std::tan (pi * f / fs);
        const double g = 1.0 / (k * k + k + 1.0);
        for (size_t lane : { (size_t) i, (size_t) (numBands + i) })
        {
            laneB0[lane] = (float) (k * g);
            laneB2[lane] = (float) (-k * g);
            laneA1[lane] = (float) (2.0 * g * (1.0 - k * k));
            laneA2[lane] = (float) (g * (1.0 - k + k * k));
        }
    }

    // Clicks fall by a factor of e in 0.3 ms, a multiplier of about 0.933 per sample at 48 kHz.
    crackleDecay = (float) std::exp (-1.0 / (0.0003 * fs));
    // No valid type is -1, so the next block runs applyType again; its increments, probabilities
    // and filters depend on the rate.
    typeInForce = -1;
    lastTone = 1.0e9f;
    prepared = true;
    reset();
}

void NoiseEffect::reset()
{
    // Each generator gets its own seed, otherwise lanes would play the same sequence and the two
    // channels would match. None of the 22 seeds is 0, a state that xorshift never leaves.
    for (size_t i = 0; i < generators.size(); ++i)
        generators[i] = (std::uint32_t) (i + 1) * 0x9E3779B9u + 12345u;

    firstS1 = firstS2 = secondS1 = secondS2 = {};
    for (size_t c = 0; c < 2; ++c)
    {
        for (auto& section : highPass[c])
            section.clear();
        for (auto& section : lowPass[c])
            section.clear();
        lowShelf[c].clear();
        highShelf[c].clear();
    }
    crackle = {};
    linePhases = {};
    driftCurrent = driftTarget = driftCountdown = 0.0f;
    followEnvelope = duckEnvelope = 0.0f;
    // The tone shelves are redesigned for the value in force, as a fresh instance's first block does.
    lastTone = 1.0e9f;
}

NoiseEffect::TypeShape NoiseEffect::typeShape (int type) noexcept
{
    // Reads the table alone, so it needs no prepared effect. A type without lines keeps the -200
    // dB default; type 1 gives -21.3 dB.
    const auto& row = noiseTypeTable[juce::jlimit (0, numTypes - 1, type)];
    TypeShape shape;
    for (int i = 0; i < numBands; ++i)
        shape.bands[i] = row.bands[i];
    shape.numLines = row.numLines;
    for (int i = 0; i < row.numLines; ++i)
        shape.loudestLineDb = std::max (shape.loudestLineDb, row.lines[i].db);
    shape.clickRate = row.crackleRate;
    return shape;
}

void NoiseEffect::applyType (int type)
{
    // type indexes the table unchecked, so the caller clamps it first.
    const auto& row = noiseTypeTable[type];
    const double fs = sampleRate;
    const double power = std::pow (10.0, row.referenceDb / 10.0);

    // Noise of fixed amplitude spreads its power up to half the rate, so its density falls as the
    // rate grows. The square root makes up for it: 96 kHz scales by about 1.414.
    const float scale = (float) std::sqrt (fs / 48000.0);
    for (int i = 0; i < numBands; ++i)
    {
        const bool below = highestFraction * fs > 31.25 * std::exp2 ((double) i);
        const float gain = below ? scale * row.bands[i] : 0.0f;
        for (size_t lane : { (size_t) i, (size_t) (numBands + i) })
        {
            // Gain, input switch and generator mask go together: a muted lane takes no input and
            // its generator stands still.
            laneGain[lane] = gain;
            laneOn[lane] = gain > 0.0f ? 1.0f : 0.0f;
            laneMask[lane] = gain > 0.0f ? ~0u : 0u;
        }
    }

    numActiveLines = row.numLines;
    for (int k = 0; k < numLines; ++k)
    {
        const bool used = k < row.numLines;
        // A sine of amplitude A has a mean square of A * A / 2, hence the factor 2. With a
        // reference of -16.7 dB a line at -0.1 dB gets about 0.204.
        lineAmplitudes[(size_t) k] = used ? (float) std::sqrt (2.0 * power * std::pow (10.0, row.lines[k].db / 10.0)) : 0.0f;
        lineIncrements[(size_t) k] = used ? row.lines[k].hz / fs : 0.0;
    }
    lineOffsetCos = std::cos (row.phaseOffset);
    lineOffsetSin = std::sin (row.phaseOffset);

    // Each output is cos * own + sin * other. For independent channels of equal power this keeps
    // the power and gives a correlation of 2 * sin * cos = sin (2 * theta), so theta is half the
    // arcsine. 0.62 gives cos 0.945 and sin 0.328, and 2 * 0.945 * 0.328 is 0.62.
    const double theta = std::asin (juce::jlimit (0.0, 1.0, (double) row.correlation)) / 2.0;
    mixCos = (float) std::cos (theta);
    mixSin = (float) std::sin (theta);

    // The table's cut-offs are meant for common rates; held below the band limit they stay stable at any rate.
    const double limit = highestFraction * fs;
    highPassOn = row.highPassHz > 0.0f;
    lowPassOn = row.lowPassHz > 0.0f;
    // Each filter is two second-order sections in series, which differ only in damping.
    for (size_t s = 0; s < 2; ++s)
    {
        const double d = butterworthDamping[s];
        if (highPassOn)
        {
            const double k = std::tan (pi * std::min ((double) row.highPassHz, limit) / fs);
            const double b0 = 1.0 / (1.0 + d * k + k * k);
            for (auto& channel : highPass)
                channel[s].setCoefficients ((float) b0, (float) (-2.0 * b0), (float) b0, (float) (2.0 * b0 * (k * k - 1.0)),
                                            (float) (b0 * (1.0 - d * k + k * k)));
        }
        if (lowPassOn)
        {
            const double k = 1.0 / std::tan (pi * std::min ((double) row.lowPassHz, limit) / fs);
            const double b0 = 1.0 / (1.0 + d * k + k * k);
            for (auto& channel : lowPass)
                channel[s].setCoefficients ((float) b0, (float) (2.0 * b0), (float) b0, (float) (2.0 * b0 * (1.0 - k * k)),
                                            (float) (b0 * (1.0 - d * k + k * k)));
        }
    }

    // Chance of a click per sample: 2.36 a second at 48 kHz is about 0.000049.
    crackleProbability = (float) (row.crackleRate / fs);
    // Click size relative to the reference: 17.5 dB over -22.4 dB is 7.5 * 0.0759, about 0.57.
    crackleAmplitude = (float) (std::pow (10.0, row.crackleDb / 20.0) * std::sqrt (power));
    crackleShare = 0.7f + 0.3f * row.correlation;
    driftDepth = row.drift;
    typeInForce = type;
}

void NoiseEffect::applyTone (float toneDb)
{
    // The two shelves move against each other, which tilts the spectrum: a tone of 6 dB cuts the
    // lows by 6 dB and raises the highs by 6 dB.
    const auto shelf = juce::IIRCoefficients::makeLowShelf (sampleRate, 448.0, 0.55, gainOfDb (-toneDb));
    const auto tilt = juce::IIRCoefficients::makeHighShelf (sampleRate, 1243.0, 0.51, gainOfDb (toneDb));
    for (size_t c = 0; c < 2; ++c)
    {
        const auto* l = shelf.coefficients;
        const auto* h = tilt.coefficients;
        lowShelf[c].setCoefficients (l[0], l[1], l[2], l[3], l[4]);
        highShelf[c].setCoefficients (h[0], h[1], h[2], h[3], h[4]);
    }
    lastTone = toneDb;
}

void NoiseEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;

    const int channels = juce::jmin (2, buffer.getNumChannels());
    // The input's mean square needs a channel to average over; unprepared, no filter is designed yet.
    if (channels == 0 || ! prepared)
        return;

    const int n = buffer.getNumSamples();
    const float fs = (float) sampleRate;

    const int type = juce::jlimit (0, numTypes - 1, (int) params.value (P::type));
    if (type != typeInForce)
        applyType (type);

    const float tone = params.value (P::tone);
    // lastTone is the value last designed for, not last block's value, so a slow movement adds up
    // until it passes the threshold.
    if (std::abs (tone - lastTone) > 0.01f)
        applyTone (tone);

    const float levelDb = params.value (P::level);
    // The bottom of the range means off. The input passes untouched, and drift, line phases,
    // envelopes and generators wait where they are.
    if (levelDb <= -60.0f)
        return;

    const float level = gainOfDb (levelDb);
    const float follow = juce::jlimit (0.0f, 1.0f, params.value (P::follow) * 0.01f);
    const float duck = juce::jlimit (0.0f, 1.0f, params.value (P::duck) * 0.01f);
    auto& generatorA = generators[20];
    auto& generatorB = generators[21];

    const float seconds = (float) n / fs;
    // Runs once per block: a new target every 0.5 to 1.5 s, approached with a time constant of 0.4
    // s.
    driftCountdown -= seconds;
    if (driftCountdown <= 0.0f)
    {
        driftTarget = draw (generatorA);
        driftCountdown = 0.5f + 0.5f * (1.0f + draw (generatorB));
    }
    driftCurrent += (driftTarget - driftCurrent) * (1.0f - std::exp (-seconds / 0.4f));
    // A drift depth of 2.5 swings the level by up to 4.25 dB either way.
    const float drift = gainOfDb (driftCurrent * driftDepth * 1.7f);

    const float attack = 1.0f - std::exp (-1.0f / (0.005f * fs));
    const float followRelease = 1.0f - std::exp (-1.0f / (0.08f * fs));
    const float duckRelease = 1.0f - std::exp (-1.0f / (0.15f * fs));
    const float channelScale = 1.0f / (float) channels;

    float* out[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    float lastModulation = 1.0f;

    for (int j = 0; j < n; ++j)
    {
        // The level is taken before this sample's noise is added, so the noise doesn't drive its
        // own follow and duck envelopes.
        float ms = 0.0f;
        for (int c = 0; c < channels; ++c)
            ms += out[c][j] * out[c][j];
        ms *= channelScale;

        followEnvelope += (ms - followEnvelope) * (ms > followEnvelope ? attack : followRelease);
        duckEnvelope += (ms - duckEnvelope) * (ms > duckEnvelope ? attack : duckRelease);

        float modulation = 1.0f;
        if (follow > 0.0f)
        {
            // Full follow gives 0 dB at an input of -17 dB and -6.6 dB at -27 dB; silence would
            // give about -68 dB and is held at -60. The small offset keeps the logarithm finite at
            // an envelope of 0.
            const float w = juce::jlimit (-60.0f, 12.0f, 0.66f * follow * (10.0f * std::log10 (followEnvelope + 1.0e-12f) + 17.0f));
            modulation = gainOfDb (w);
        }
        if (duck > 0.0f)
        {
            const float e = 10.0f * std::log10 (duckEnvelope + 1.0e-12f);
            // Ducking fades in between -50 and -40 dB. Full duck at -18 dB cuts by 24 dB; at -45
            // dB it cuts by half of 14.55 dB.
            const float a = juce::jlimit (0.0f, 1.0f, (e + 50.0f) / 10.0f);
            // Without the floor a small duck on a quiet input would boost the noise: 0.1 at -46 dB
            // works out slightly below 0.
            const float depth = std::max (0.0f, 24.0f * std::pow (duck, 1.4f) + 0.35f * duck * (e + 18.0f));
            modulation *= gainOfDb (-a * depth);
        }

        // The second channel's lines are the first's shifted by the row's phase offset.
        float sine = 0.0f, cosine = 0.0f;
        for (int k = 0; k < numActiveLines; ++k)
        {
            const double angle = 2.0 * pi * linePhases[(size_t) k];
            sine += lineAmplitudes[(size_t) k] * (float) std::sin (angle);
            cosine += lineAmplitudes[(size_t) k] * (float) std::cos (angle);
            linePhases[(size_t) k] += lineIncrements[(size_t) k];
            if (linePhases[(size_t) k] >= 1.0)
                linePhases[(size_t) k] -= 1.0;
        }
        // Uses sin (x + p) = sin x * cos p + cos x * sin p, so no second set of sines is needed.
        const float lines[2] = { sine, sine * lineOffsetCos + cosine * lineOffsetSin };

        if (crackleProbability > 0.0f)
        {
            const float u = 0.5f + 0.5f * draw (generatorA);
            if (crackleProbability > u)
            {
                // The sign comes from the first lane's generator, so a click also moves that lane
                // on by one draw.
                const float sign = draw (generators[0]) > 0.0f ? 1.0f : -1.0f;
                // The size varies between 0.6 and 1.4 times the amplitude and is added to what is
                // left of earlier clicks.
                const float size = sign * (0.6f + 0.8f * (0.5f + 0.5f * draw (generatorB))) * crackleAmplitude;
                crackle[0] += size;
                crackle[1] += size * crackleShare;
            }
        }

        alignas (16) Lanes bandOut;
        for (size_t l = 0; l < (size_t) numLanes; ++l)
        {
            const std::uint32_t old = generators[l];
            std::uint32_t next = old ^ (old << 13);
            next ^= next >> 17;
            next ^= next << 5;
            // The mask picks the new or the old state without a branch, which keeps the loop easy
            // to vectorise. next is computed for muted lanes too, and laneOn turns their input
            // into 0.
            generators[l] = (next & laneMask[l]) | (old & ~laneMask[l]);
            const float x = (float) (std::int32_t) next * 4.656612873077393e-10f * laneOn[l];
            const float y1 = laneB0[l] * x + firstS1[l];
            // firstS1 takes the old firstS2, so it has to be updated before it; the same holds for
            // the second section.
            firstS1[l] = firstS2[l] - laneA1[l] * y1;
            firstS2[l] = laneB2[l] * x - laneA2[l] * y1;
            const float y2 = laneB0[l] * y1 + secondS1[l];
            secondS1[l] = secondS2[l] - laneA1[l] * y2;
            secondS2[l] = laneB2[l] * y1 - laneA2[l] * y2;
            bandOut[l] = y2 * laneGain[l];
        }

        float noise[2];
        for (size_t c = 0; c < 2; ++c)
        {
            // Summed as a tree: a chain of ten additions would hold up every sample.
            static_assert (numBands == 10);
            const float* v = bandOut.data() + c * numBands;
            float sum = (((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7]))) + (v[8] + v[9]);
            if (highPassOn)
                sum = highPass[c][1].process (highPass[c][0].process (sum));
            if (lowPassOn)
                sum = lowPass[c][1].process (lowPass[c][0].process (sum));
            noise[c] = sum;
        }

        const float gain = level * drift * modulation;
        for (int c = 0; c < channels; ++c)
        {
            // Both noise channels are needed even for a mono buffer, since each output takes a
            // share of the other.
            const auto k = (size_t) c;
            const float v = noise[k] * mixCos + noise[1 - k] * mixSin + lines[k] + crackle[k];
            out[c][j] += highShelf[k].process (lowShelf[k].process (v)) * gain;
        }

        // Decaying after use lets a click start at its full size.
        crackle[0] *= crackleDecay;
        crackle[1] *= crackleDecay;
        lastModulation = modulation;
    }

    // Shows the gain of the block's last sample without the level setting. The second value counts
    // rendered blocks, so it stands still while the level is at the bottom.
    if (gainDisplay != nullptr)
    {
        gainDisplay->store (lastModulation * drift, std::memory_order_relaxed);
        heartbeat->store (std::fmod (heartbeat->load (std::memory_order_relaxed) + 1.0f, 65536.0f),
                          std::memory_order_relaxed);
    }
}
} // namespace lumvar
