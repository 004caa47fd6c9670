/*
 * Splits up to two channels at a movable crossover and mixes in a copy of the upper band read from
 * a ring at a steadily changing delay, which shifts its pitch. Since a delay cannot grow or shrink
 * forever, each voice sweeps through a range from voiceTable and then jumps back to the other end:
 * splice picks the landing point and process fades across the jump. prepare sizes the rings and
 * must run first; until then process leaves the buffer as it is. Both channels share writeIndex
 * and the gain ramps, while rings, filters and voices are separate.
 */
#include "effects/character/DoublerEffect.h"

#include "core/ParameterRows.h"

#include <algorithm>

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { mix, detune, delay, focus, output, style, enabled, count };

juce::String mixText (float v) { return whole (v * 100.0f) + " %"; }

// Detune and delay both scale by 2^(2v - 1), shown as a percentage of the middle setting.
juce::String factorText (float v) { return decimals (std::exp2 (2.0f * unit01 (v) - 1.0f) * 100.0f, 1) + " %"; }

// Runs from 20 Hz at 0 through about 447 Hz at 0.5 to 10 kHz at 1. process repeats the formula for
// the real crossover, so change both together or the display will be wrong.
juce::String focusText (float v)
{
    const auto hz = 20.0f * std::pow (500.0f, v);
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return decimals (hz, 0) + " Hz";
}

// Covers -3 to 6 dB, with the same 9 v - 3 as setGainTargets.
juce::String outputText (float v) { return decimals (9.0f * unit01 (v) - 3.0f, 1) + " dB"; }

// The rows stand in the order of P. The assert below compares only the counts, so two swapped rows
// would still compile.
const Row rows[] = {
    //       id        label     start  end   step     default
    linear ("mix",    "Mix",    0.0f, 1.0f, 0.0001f, 1.0f,        mixText),
    linear ("detune", "Detune", 0.0f, 1.0f, 0.0001f, 0.5f,        factorText),
    linear ("delay",  "Delay",  0.0f, 1.0f, 0.0001f, 0.5f,        factorText),
    linear ("focus",  "Focus",  0.0f, 1.0f, 0.0001f, 0.0f,        focusText),
    linear ("output", "Output", 0.0f, 1.0f, 0.0001f, 0.33333334f, outputText),   // 0 dB
    choice ("style",  "Style",  { "I", "II", "III" }, 0),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

struct VoiceLine
{
    // At the middle delay setting e is 1, so voice 0 of the first style sweeps between 1.19 +
    // 16.01 = 17.2 ms and 0.95 + 35.92 = 36.87 ms.
    double a, b, c, d;   // lowest delay a + b e, highest c + d e, in ms, over the delay factor e (0.5 .. 2)
};

// Per style, voice 0 then voice 1: the sweep range of each voice's delay.
const VoiceLine voiceTable[3][2] = {
    { { 1.19, 16.01, 0.95, 35.92 }, { 0.49, 20.04, 0.31, 40.06 } },
    { { 0.9, 1.9, 0.18, 15.8 }, { 1.8, 24.0, 1.76, 37.42 } },
    { { 1.6, 4.42, 1.65, 43.92 }, { 1.5, 6.0, 1.5, 45.46 } },
};

// The longest sweep delay of the table, at e = 2; the ring holds it plus what a splice reads beyond it.
constexpr double longestDelayMs = 1.5 + 45.46 * 2.0;

// Dry gain of the upper band over the mix, at 0, 0.25, 0.5, 0.75 and 1.
constexpr float dryTable[] = { 1.0f, 0.915f, 0.694f, 0.367f, 0.0f };

constexpr double pi = juce::MathConstants<double>::pi;

double delayFactor (float delay) noexcept
{
    return (double) (std::exp2 (2.0f * unit01 (delay) - 1.0f) * 100.0f) / 100.0;
}

// Voice k plays on channel k, so in stereo one side rises in pitch while the other falls; the
// third style swaps the sides.
bool isUp (int style, int voice) noexcept { return style == 2 ? voice == 1 : voice == 0; }
} // namespace

void DoublerEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Doubler", rows);
}

std::pair<double, double> DoublerEffect::voiceSettings (int style, int voice, float delay) noexcept
{
    const auto& line = voiceTable[juce::jlimit (0, 2, style)][voice == 0 ? 0 : 1];
    const double e = delayFactor (delay);
    return { line.a + line.b * e, line.c + line.d * e };
}

// Rounds half upwards, so the two directions can differ by a cent: at 0 the value is 4.5, giving 5
// up and -4 down, while 0.5 gives 9 and -9.
int DoublerEffect::cents (float detune, bool up) noexcept
{
    const float f = std::exp2 (2.0f * unit01 (detune) - 1.0f) * 100.0f * 9.0f / 100.0f;
    return (int) std::floor ((up ? f : -f) + 0.5f);
}

DoublerEffect::DoublerEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void DoublerEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The lower limits matter at very low sample rates; process divides by crossfade, so it must
    // not become zero.
    crossfade = juce::jmax (8, juce::roundToInt (0.002 * newSampleRate));
    searchWidth = juce::jmax (4, juce::roundToInt (0.001 * newSampleRate));
    correlationLength = juce::jmax (8, juce::roundToInt (0.002 * newSampleRate));

    // Room for the longest sweep delay, the overshoot an up voice may reach before it splices, the search
    // around the target and the correlation window, so that no read wraps round into fresh audio.
    const double longest = longestDelayMs * 0.001 * newSampleRate + 2 * crossfade + searchWidth + correlationLength + 2;
    int length = 2;
    // A power of two lets read wrap with a bit mask instead of a modulo. At 48 kHz longest is
    // about 4774 samples, so the ring gets 8192.
    while (length < (int) longest + 8)
        length *= 2;
    for (auto& ring : rings)
        ring.assign ((size_t) length, 0.0f);
    mask = length - 1;
    tailSeconds = std::max (0.06, longest / newSampleRate);

    for (auto* ramp : { &wetGain, &dryGain, &outputGain })
        ramp->reset ((int) std::floor (0.02 * newSampleRate));
    setGainTargets (true);
    reset();
}

// Only the upper band's dry part and the voice follow the mix; the low band passes at full level.
// With jump the gains take effect at once, otherwise they glide over 20 ms.
void DoublerEffect::setGainTargets (bool jump) noexcept
{
    const float m = unit01 (params.value (P::mix));
    // Capped at 3 so that a full mix reads the last segment with weight 1 and not past the table.
    // A mix of 0.6 gives index 2 and weight 0.4, hence 0.694 - 0.327 * 0.4 = 0.563.
    const int index = juce::jmin (3, (int) (4.0f * m));
    const float weight = 4.0f * m - (float) index;
    const float g = 9.0f * unit01 (params.value (P::output)) - 3.0f;
    const float targets[3] = { (float) std::sin (m * pi / 2.0),
                               dryTable[index] + (dryTable[index + 1] - dryTable[index]) * weight,
                               g > -100.0f ? std::pow (10.0f, g / 20.0f) : 0.0f };
    Ramp* ramps[3] = { &wetGain, &dryGain, &outputGain };
    for (int i = 0; i < 3; ++i)
    {
        if (jump)
            ramps[i]->setCurrentAndTargetValue (targets[i]);
        else
            ramps[i]->setTargetValue (targets[i]);
    }
}

void DoublerEffect::reset()
{
    for (auto& ring : rings)
        std::fill (ring.begin(), ring.end(), 0.0f);
    writeIndex = 0;

    const int style = params.choice (P::style);
    const float delay = params.value (P::delay);
    for (int k = 0; k < 2; ++k)
    {
        const auto [lo, hi] = voiceSettings (style, k, delay);
        auto& v = voices[(size_t) k];
        v.previous = 0.0;
        v.countdown = 0;
        // Each voice starts at the end it moves away from, so it has a whole sweep ahead before
        // its first splice.
        v.position = (isUp (style, k) ? hi : lo) * 0.001 * sampleRate;
    }
    for (size_t c = 0; c < 2; ++c)
        for (size_t s = 0; s < 2; ++s)
        {
            lowPass[c][s].clear();
            highPass[c][s].clear();
        }
    // No crossover is negative, so the next process call designs the filters, as it must after a
    // sample rate change.
    lastCrossover = -1.0f;
    setGainTargets (true);
}

// Interpolates between the two samples around a fractional delay. The position may be negative,
// and floor with the mask still wraps it properly: writeIndex 10 and delay 20.25 give -10.25, so
// slots -11 and -10 are weighted 0.25 and 0.75.
float DoublerEffect::read (int channel, double delay) const noexcept
{
    const double x = writeIndex - std::max (delay, 0.0);
    const double whole = std::floor (x);
    const int i = (int) whole;
    const float t = (float) (x - whole);
    const auto& ring = rings[(size_t) channel];
    return (1.0f - t) * ring[(size_t) (i & mask)] + t * ring[(size_t) ((i + 1) & mask)];
}

// Jumps the read point back near the target, where the recent audio best matches what is playing now.
void DoublerEffect::splice (int channel, Voice& voice, double target) noexcept
{
    const double from = voice.position;
    voice.previous = from;
    double best = target, bestScore = -1.0e30;
    for (int j = -searchWidth; j <= searchWidth; ++j)
    {
        const double candidate = target + j;
        // Closer than one sample the read would reach the sample being written. If every candidate
        // is refused, the plain target stays in use.
        if (candidate < 1.0)
            continue;
        double sum = 0.0, energy = 1.0e-12;
        // A larger delay means older audio, so both windows run backwards from their read points.
        // Taking every second sample halves the work.
        for (int m = 0; m < correlationLength; m += 2)
        {
            const double a = read (channel, from + m);
            const double b = read (channel, candidate + m);
            sum += a * b;
            energy += b * b;
        }
        // Only the candidate's energy is divided out, since that of the current window is the same
        // for all candidates and cannot change the ranking. The small starting energy prevents a
        // division by zero in silence.
        const double score = sum / std::sqrt (energy);
        if (score > bestScore)
        {
            bestScore = score;
            best = candidate;
        }
    }
    voice.position = best;
    voice.countdown = crossfade;
}

void DoublerEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (n == 0 || channels == 0 || rings[0].empty())
        return;

    const int style = params.choice (P::style);
    setGainTargets (false);

    const float fc = 20.0f * std::pow (500.0f, unit01 (params.value (P::focus)));
    // The filters are designed once per block at most, and only when the frequency has changed.
    if (fc != lastCrossover)
    {
        // Two Butterworth sections per branch: the bands sum to an all-pass.
        const double w0 = 2.0 * pi * juce::jlimit (1.0, 0.49 * sampleRate, (double) fc) / sampleRate;
        const double c = std::cos (w0), alpha = std::sin (w0) / std::sqrt (2.0), a0 = 1.0 + alpha;
        for (size_t ch = 0; ch < 2; ++ch)
            for (size_t s = 0; s < 2; ++s)
            {
                lowPass[ch][s].setCoefficients ((1 - c) / 2 / a0, (1 - c) / a0, (1 - c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0);
                highPass[ch][s].setCoefficients ((1 + c) / 2 / a0, -(1 + c) / a0, (1 + c) / 2 / a0, -2 * c / a0, (1 - alpha) / a0);
            }
        lastCrossover = fc;
    }

    const float delay = params.value (P::delay);
    std::array<double, 2> lo {}, hi {}, step {};
    std::array<bool, 2> up {};
    for (int k = 0; k < 2; ++k)
    {
        const auto range = voiceSettings (style, k, delay);
        lo[(size_t) k] = range.first * 0.001 * sampleRate;
        hi[(size_t) k] = range.second * 0.001 * sampleRate;
        up[(size_t) k] = isUp (style, k);
        // The delay's change per sample sets the pitch: reading 9 cents up needs it to shrink by
        // about 0.0052 samples each sample. A sweep from 36.87 to 17.2 ms then lasts about 3.8
        // seconds.
        const double rate = std::abs (std::exp2 (cents (params.value (P::detune), up[(size_t) k]) / 1200.0) - 1.0);
        step[(size_t) k] = up[(size_t) k] ? -rate : rate;
    }
    // A splice may land up to searchWidth outside the range. This wider margin keeps that from
    // setting off another splice, yet still catches a voice left far outside by a new delay or
    // style setting.
    const double overshoot = 2.0 * crossfade;

    for (int i = 0; i < n; ++i)
    {
        const float wet = wetGain.getNextValue();
        const float dry = dryGain.getNextValue();
        const float voiceGain = wet * 0.73f * outputGain.getNextValue();

        for (int k = 0; k < channels; ++k)
        {
            const auto kk = (size_t) k;
            float* io = buffer.getWritePointer (k);
            const float x = io[i];
            const float low = (float) lowPass[kk][1].process ((float) lowPass[kk][0].process (x));
            const float high = (float) highPass[kk][1].process ((float) highPass[kk][0].process (x));
            // Stored before the reads below, because a delay under one sample interpolates towards
            // this slot.
            rings[kk][(size_t) writeIndex] = high;

            auto& v = voices[kk];
            v.position += step[kk];
            // During a fade the old read point keeps moving at the same rate, so both keep the
            // shifted pitch, and no new splice can start until the fade ends.
            if (v.countdown > 0)
                v.previous += step[kk];
            else
            {
                const double q = v.position;
                // An up voice shrinks its delay and is due at the low end; the other grows its
                // delay and is due at the high end. Each jumps to the opposite end.
                const bool due = up[kk] ? (lo[kk] >= q || q > hi[kk] + overshoot) : (q >= hi[kk] || q < lo[kk] - overshoot);
                if (due)
                    splice (k, v, up[kk] ? hi[kk] : lo[kk]);
            }

            float y = read (k, v.position);
            if (v.countdown > 0)
            {
                // Starts at 1, so the first sample after a splice still comes wholly from the old
                // read point and the jump makes no step.
                const float g = (float) v.countdown / (float) crossfade;
                const float old = read (k, v.previous);
                --v.countdown;
                y = g * old + (1.0f - g) * y;
            }
            // The output gain is part of voiceGain alone, so it changes the level of the copy and
            // not of the dry signal.
            io[i] = high * dry + low + y * voiceGain;
        }
        // Advances after both channels have used the slot, which keeps their rings aligned.
        writeIndex = (writeIndex + 1) & mask;
    }
}
} // namespace lumvar
