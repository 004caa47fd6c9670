/*
 * Compresses the signal and then, in two of the modes, shapes it with four filters in series.
 * Table values in dB, chosen by mode and read at the tilt and focus knobs, become filter gains
 * through bandGainsDb and updateEq. process repeats that design only when the mode or a knob has
 * moved away from what eqMode, eqTilt and eqFocus record. prepare has to run first, since the
 * designs depend on its sample rate.
 */
#include "effects/character/LoudnessEffect.h"

#include "core/ParameterRows.h"
#include "modulation/ModulationEngine.h"

namespace lumvar
{
namespace
{
using namespace params;

juce::String percentText (float v) { return whole (v) + "%"; }

enum class P { mode, amount, enabled, tilt, focus, count };

// In the order of P; the assert below would catch a missing row but not two swapped ones.
const Row rows[] = {
    //       id         label     start  end     step   default
    choice ("mode",    "Mode",   compressorModeNames(), 0),
    linear ("amount",  "Amount", 0.0f, 100.0f, 0.01f, 25.0f, percentText),
    toggle ("enabled", "On", true),
    linear ("tilt",    "Tilt",   0.0f, 100.0f, 0.01f,  0.0f, percentText),
    linear ("focus",   "Focus",  0.0f, 100.0f, 0.01f,  0.0f, percentText),
};
static_assert (std::size (rows) == (size_t) P::count);

// Band gains in dB at knob 0, 0.25, 0.5, 0.75, 1; columns: low shelf, 400 Hz peak, 2500 Hz peak, high shelf.
using BandTable = float[5][4];

const BandTable tiltMultiband = {
    { 0.0f, 0.0f, 0.0f, 0.0f }, { -3.47f, 0.18f, 1.95f, 4.19f }, { -6.2f, 0.29f, 4.56f, 8.9f },
    { -8.17f, 0.43f, 7.71f, 14.25f }, { -9.39f, 0.57f, 11.25f, 20.12f } };
const BandTable tiltOverkill = {
    { 0.0f, 0.0f, 0.0f, 0.0f }, { -3.43f, -1.41f, 1.23f, 3.0f }, { -5.52f, -0.73f, 3.77f, 6.95f },
    { -5.04f, 1.73f, 7.01f, 11.45f }, { -2.86f, 5.33f, 10.63f, 16.73f } };
const BandTable focusMultiband = {
    { 0.0f, 0.0f, 0.0f, 0.0f }, { -0.02f, 0.65f, -0.02f, 0.0f }, { -0.08f, 3.31f, -0.09f, 0.0f },
    { -0.17f, 6.32f, -0.18f, 0.0f }, { -0.24f, 8.42f, -0.25f, 0.0f } };
const BandTable focusOverkill = {
    { 0.0f, 0.0f, 0.0f, 0.0f }, { -0.01f, 0.55f, 2.09f, -0.07f }, { -0.24f, 0.71f, 3.89f, -0.14f },
    { -0.46f, 0.89f, 5.18f, -0.19f }, { -1.33f, 1.13f, 5.78f, -0.21f } };

// Interpolates linearly between the five rows. A knob at 0.6 gives x = 2.4 and row 2, so the high
// shelf of tiltMultiband becomes 8.9 + 0.4 * (14.25 - 8.9) = 11.04 dB.
float lookup (const BandTable& table, float knob, int column) noexcept
{
    const float x = 4.0f * juce::jlimit (0.0f, 1.0f, knob);
    // At knob 1 x is 4; the cap at 3 reaches the last row with a fraction of 1 instead of reading
    // beyond it.
    const int i = juce::jmin ((int) x, 3);
    return table[i][column] + (x - (float) i) * (table[i + 1][column] - table[i][column]);
}

// Fixed band frequencies and slopes; only the gains move.
constexpr float lowShelfHz = 150.0f, lowMidHz = 400.0f, highMidHz = 2500.0f, highShelfHz = 8000.0f;
constexpr float shelfQ = 0.6f, peakQ = 1.0f;
} // namespace

void LoudnessEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Loudness", rows);
}
} // namespace lumvar

namespace lumvar
{
using ArrayCoefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Every mode except multiband gets the overkill tables, so callers decide whether the shaper
// applies at all. The two knobs add in dB: with both at 1 in multiband, the 2500 Hz band gets
// 11.25 - 0.25 = 11 dB.
std::array<float, 4> LoudnessEffect::bandGainsDb (int mode, float tilt, float focus) noexcept
{
    const bool multiband = mode == CompressorStage::multiband;
    const auto& tiltTable = multiband ? tiltMultiband : tiltOverkill;
    const auto& focusTable = multiband ? focusMultiband : focusOverkill;
    std::array<float, 4> gains {};
    for (int c = 0; c < 4; ++c)
        gains[(size_t) c] = lookup (tiltTable, tilt, c) + lookup (focusTable, focus, c);
    return gains;
}

LoudnessEffect::LoudnessEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void LoudnessEffect::prepare (double newSampleRate, int maxBlock)
{
    stage.prepare (newSampleRate, juce::jmax (maxBlock, 8192));
    sampleRate = newSampleRate;
    stage.loudnessVoicing = true;
    // Comes after sampleRate is set, because the designs read it.
    updateEq (CompressorStage::multiband, 0.0f, 0.0f);   // unity in every band
    reset();
}

// The shaper is cleared and designed again too, so that a reset instance matches a new one.
void LoudnessEffect::reset()
{
    stage.reset();
    stage.restartAmountRamp();
    for (auto& band : filters)
        for (auto& f : band)
            f.clear();
    // Matches no real mode, so the next block that uses the shaper designs it afresh whatever the
    // knobs say.
    eqMode = -1;
}

void LoudnessEffect::updateEq (int mode, float tilt, float focus)
{
    const auto db = bandGainsDb (mode, tilt, focus);
    auto gain = [&db] (int c) { return dbToGainOrSilence (db[(size_t) c]); };
    // Indexed by Band, which puts the high shelf second, whereas the table columns run from low to
    // high frequency. That is why the gains are taken in the order 0, 3, 1, 2; reordering either
    // side means changing this mapping too.
    const std::array<float, 6> designs[numBands] = {
        ArrayCoefficients::makeLowShelf (sampleRate, lowShelfHz, shelfQ, gain (0)),
        ArrayCoefficients::makeHighShelf (sampleRate, highShelfHz, shelfQ, gain (3)),
        ArrayCoefficients::makePeakFilter (sampleRate, lowMidHz, peakQ, gain (1)),
        ArrayCoefficients::makePeakFilter (sampleRate, highMidHz, peakQ, gain (2)),
    };
    for (int b = 0; b < numBands; ++b)
    {
        // b0, b1, b2, a0, a1, a2, normalised as JUCE's coefficient sets are.
        const auto& c = designs[b];
        const float inverse = 1.0f / c[3];
        for (auto& f : filters[b])
            f.setCoefficients (c[0] * inverse, c[1] * inverse, c[2] * inverse, c[4] * inverse, c[5] * inverse);
    }
    // Remembers what the filters were built for, which process compares with the current settings.
    eqMode = mode;
    eqTilt = tilt;
    eqFocus = focus;
}

void LoudnessEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    // The request is only picked up here, between blocks, so the stage never changes latency mode
    // in the middle of one. getLatencySamples therefore reports the new figure only after this has
    // run.
    if (const int requested = requestedLowLatency.load(); requested != appliedLowLatency)
    {
        appliedLowLatency = requested;
        stage.reset();
    }

    const int mode = params.choice (P::mode);
    // Runs in every mode and before the shaper, so the band boosts act on the compressed signal
    // and are not compressed themselves.
    stage.process (buffer, appliedLowLatency, mode, juce::jlimit (0.0f, 1.0f, params.value (P::amount) / 100.0f));

    const float tilt = juce::jlimit (0.0f, 1.0f, params.value (P::tilt) / 100.0f);
    const float focus = juce::jlimit (0.0f, 1.0f, params.value (P::focus) / 100.0f);
    // With both knobs at 0 each table gives 0 dB in every band, so skipping the filters loses
    // nothing.
    if ((mode != CompressorStage::multiband && mode != CompressorStage::overkill) || (tilt <= 0.0f && focus <= 0.0f))
        return;
    // The tolerance equals one 0.01 step of the 0 to 100 knobs. Comparing with the last design,
    // not the last block, means that a slow drift still adds up and triggers an update.
    if (mode != eqMode || std::abs (tilt - eqTilt) > 0.0001f || std::abs (focus - eqFocus) > 0.0001f)
        updateEq (mode, tilt, focus);

    // Every section of both channels in one pass, so that their recurrences overlap; local copies keep the state
    // in registers.
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    const int n = buffer.getNumSamples();
    Biquad<float> f[numBands][2];
    for (int b = 0; b < numBands; ++b)
        for (int ch = 0; ch < 2; ++ch)
            f[b][ch] = filters[b][ch];
    // In mono both pointers refer to channel 0, and the loop below then uses only the first.
    float* x[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    auto shape = [&f] (int ch, float v)
    {
        for (int b : { lowShelf, highShelf, lowMid, highMid })
            v = f[b][ch].process (v);
        return v;
    };
    if (channels > 1)
        for (int i = 0; i < n; ++i)
        {
            const float left = shape (0, x[0][i]), right = shape (1, x[1][i]);
            x[0][i] = left;
            x[1][i] = right;
        }
    else
        for (int i = 0; i < n; ++i)
            x[0][i] = shape (0, x[0][i]);
    // Stores the filter memory for the next block; without it each block would start from old
    // state and click. Only the channels that ran are copied back.
    for (int b = 0; b < numBands; ++b)
        for (int ch = 0; ch < channels; ++ch)
            filters[b][ch] = f[b][ch];
}
} // namespace lumvar
