/*
 * Echoes come from two ring buffers, line A for the left side and line B for the right, which
 * share one write position. For every sample, process() reads both lines, low-passes what it read,
 * scales it by the feedback and writes it back with the input. The stereo mode sets the left
 * line's length and whether the feedback crosses sides. Parameters are read once per block, and
 * filters are redesigned only when their setting has moved. prepare() sizes the lines and then
 * calls reset(), which needs the sample rate and the feedback ramp already set.
 */
#include "effects/classic/Delay.h"

#include "core/EffectTypes.h"
#include "core/ParameterRows.h"
#include "dsp/FeedbackTail.h"

#include <array>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The order carries meaning: the index picks the entry in delayModeRatios, and index 0 makes
// process() cross the feedback.
const juce::StringArray& modeChoices()
{
    static const juce::StringArray names { "Ping-pong", "Stereo", "Wide", "3/4", "2/3", "1/2", "1/3", "1/4" };
    return names;
}

constexpr float minTime = 1.0f, maxTime = 2000.0f, timeStep = 0.01f, timeSkew = 0.4f;

// The enumerators index rows, so both must keep the same order; the assert below compares only
// their number.
enum class P { time, sync, feedback, lowpass, tone, toneOn, mode, enabled, count };

const Row rows[] = {
    //      id          label          start    end       step      skew      default
    number ("time",     "Time",        minTime, maxTime,  timeStep, timeSkew, 350.0f),
    toggle ("sync",     "Sync", false),
    number ("feedback", "Feedback",    0.0f,    0.95f,    0.001f,   1.0f,     0.35f),
    number ("lowpass",  "LPF",         200.0f,  20000.0f, 0.01f,    0.3f,     8000.0f),
    number ("tone",     "Tone",        0.0f,    1.0f,     0.001f,   1.0f,     0.5f),
    toggle ("toneOn",   "Tone On", false),
    choice ("mode",     "Stereo Mode", modeChoices, 1),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// Scales the left line's time in each stereo mode.
constexpr float delayModeRatios[] = { 1.0f, 1.0f, 1.08f, 0.75f, 0.6666667f, 0.5f, 0.33333334f, 0.25f };

// Note-division rows from shortest to longest: the table itself is ordered by kind, not by length.
constexpr std::array<int, numNoteDivisions> divisionDurationOrder { 0, 1, 2, 4, 3, 5, 7, 6, 8, 10, 9, 11, 12, 13 };

// The "time" range's skew, worked out here as the framework's range does it rather than in a function-local range:
// these run on the audio thread, where the first call would take the static's guard.
float timeToPosition (float ms) noexcept
{
    const float p = juce::jlimit (0.0f, 1.0f, (juce::jlimit (minTime, maxTime, ms) - minTime) / (maxTime - minTime));
    return std::pow (p, timeSkew);
}

// Inverts timeToPosition() by raising the position to 1 / 0.4 = 2.5. Position 0.5 gives 0.5^2.5 =
// 0.1768 of the 1999 ms span, about 354.4 ms. Zero takes its own branch so that no logarithm of 0
// is taken.
float positionToTime (float position) noexcept
{
    const float p = juce::jlimit (0.0f, 1.0f, position);
    return minTime + (maxTime - minTime) * (p > 0.0f ? std::exp (std::log (p) / timeSkew) : 0.0f);
}

// Bilinear second-order Butterworth with unity gain at 0 Hz and no peak, so it adds no gain to the
// feedback loop. The frequency stays below half the rate, where the tangent would have its pole.
void designLowpass (Biquad<float>& filter, double sampleRate, float hz) noexcept
{
    const double f = juce::jlimit (20.0, 0.499 * sampleRate, (double) hz);
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * f / sampleRate);
    const double c = 1.0 / (1.0 + std::sqrt (2.0) * n + n * n);
    filter.setCoefficients ((float) c, (float) (2.0 * c), (float) c, (float) (2.0 * c * (1.0 - n * n)),
                            (float) (c * (1.0 - std::sqrt (2.0) * n + n * n)));
}
} // namespace

void Delay::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Delay", rows);
}

// The time knob's travel is cut into 14 equal stretches, the shortest division at the left end.
int Delay::divisionForTime (float milliseconds)
{
    // For 350 ms the position is (349 / 1999)^0.4 = 0.4975; times 13 that is 6.47, which rounds to
    // 6, and entry 6 of the order table is row 7.
    const auto k = juce::jlimit (0, numNoteDivisions - 1, (int) std::nearbyint (timeToPosition (milliseconds) * 13.0f));
    return divisionDurationOrder[(size_t) k];
}

float Delay::timeForDivision (int division)
{
    // Stays at mid-travel if the search finds no match. Row 4 sits at entry 3, so its position is
    // 3/13 and its time about 52.1 ms.
    float position = 0.5f;
    for (size_t k = 0; k < divisionDurationOrder.size(); ++k)
        if (divisionDurationOrder[k] == division)
            position = (float) k / 13.0f;

    // Deliberately not snapped to the parameter's interval.
    return positionToTime (position);
}

void Delay::designToneFilter (Biquad<float>& filter, bool highPass, double rate, double hz, double lowest,
                              double highestRatio) noexcept
{
    // Keeps f off 0 Hz and half the rate, where the sine, and with it alpha, becomes zero.
    const double f = juce::jlimit (lowest, highestRatio * rate, hz);
    const double w = juce::MathConstants<double>::twoPi * f / rate;
    const double cw = std::cos (w);
    const double alpha = std::sin (w) / 1.41421356;
    const double a0 = 1.0 + alpha;
    const double b0 = (highPass ? (1.0 + cw) : (1.0 - cw)) / 2.0 / a0;
    const double b1 = (highPass ? -(1.0 + cw) : (1.0 - cw)) / a0;
    filter.setCoefficients ((float) b0, (float) b1, (float) b0, (float) (-2.0 * cw / a0), (float) ((1.0 - alpha) / a0));
}

Delay::Delay (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport)
    : tempo (transport), params (engine, prefix, rows)
{
}

Delay::~Delay() = default;

double Delay::delayTimeSamples() const noexcept
{
    double samples = params.value (P::time) * 0.001 * sampleRate;
    if (params.on (P::sync))
    {
        // The floor of 20 bpm also rules out a division by zero. One beat at 120 bpm and 48 kHz
        // gives 60 / 120 * 48000 = 24000 samples.
        const double bpm = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0);
        samples = divisionBeats (divisionForTime (params.value (P::time))) * 60.0 / bpm * sampleRate;
    }
    // The 2.4 s cap stays below the 2.5 s that prepare() asks of the lines, leaving room for the
    // older neighbour that interpolation reads.
    return samples < 1.0 ? 1.0 : std::min (samples, 2.4 * sampleRate);
}

void Delay::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    maxDelay = (float) (int) (2.5 * sampleRate);
    lineA.prepare (maxDelay);
    lineB.prepare (maxDelay);
    feedbackGain.reset (sampleRate, 0.05);
    // One-pole glide with a 0.2 s time constant: the delay covers about 63% of a change in that
    // time.
    delaySmoothing = (float) (1.0 - std::exp (-1.0 / (0.2 * sampleRate)));
    reset();
}

void Delay::reset()
{
    lineA.clear();
    lineB.clear();
    lowpassA.clear();
    lowpassB.clear();
    for (auto* f : { toneLowpass, toneHighpass })
        f[0].clear(), f[1].clear();
    // Filters are designed afresh and the feedback stands at its setting, as in a new instance.
    lastLowpassHz = -1.0f;
    // Lies outside the 0..1 range of the tone, so the next block with the tone on must redesign
    // its filters.
    lastTone = -1.0f;
    feedbackGain.setCurrentAndTargetValue (params.value (P::feedback));
    level = 0.0f;
    snapDelays = true;
}

double Delay::getTailSeconds() const
{
    return feedbackTailSeconds (delayTimeSamples() / sampleRate, params.value (P::feedback));
}

void Delay::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0 || lineA.samples.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    const float lowpassHz = params.value (P::lowpass);
    // Compares with the last designed frequency, not the last block's, so a slow drift adds up
    // until it triggers a redesign.
    if (std::abs (lowpassHz - lastLowpassHz) >= 0.5f)
    {
        lastLowpassHz = lowpassHz;
        designLowpass (lowpassA, sampleRate, lowpassHz);
        lowpassB.copyCoefficients (lowpassA);
    }

    const bool toneOn = params.on (P::toneOn);
    if (toneOn)
    {
        const float t = juce::jlimit (0.0f, 1.0f, params.value (P::tone));
        if (std::abs (t - lastTone) > 0.0001f)
        {
            // At tone 0.5 the corners are 9000 Hz and 100 Hz. At 0 they are about 739 Hz and 10
            // Hz, which switches the high-pass off; at 1 the low-pass corner is far above 0.45 x
            // rate at 48 kHz, so only the high-pass, near 1 kHz, remains.
            const double fLow = 9000.0 * std::exp (5.0 * (t - 0.5));
            const double fHigh = 100.0 * std::exp (4.6 * (t - 0.5));
            toneLowpassActive = fLow < 0.45 * sampleRate;
            toneHighpassActive = fHigh > 20.0;
            if (toneLowpassActive)
            {
                designToneFilter (toneLowpass[0], false, sampleRate, fLow);
                toneLowpass[1].copyCoefficients (toneLowpass[0]);
            }
            if (toneHighpassActive)
            {
                designToneFilter (toneHighpass[0], true, sampleRate, fHigh);
                toneHighpass[1].copyCoefficients (toneHighpass[0]);
            }
            lastTone = t;
        }
    }
    const bool lowTone = toneOn && toneLowpassActive;
    const bool highTone = toneOn && toneHighpassActive;

    const int m = juce::jlimit (0, 7, (int) params.value (P::mode));
    feedbackGain.setTargetValue (params.value (P::feedback));

    const auto targetB = (float) delayTimeSamples();
    float targetA = targetB * delayModeRatios[m];
    // Capped again because the 1.08 ratio could stretch 2.4 s to 2.59 s, beyond the line.
    targetA = targetA < 1.0f ? 1.0f : std::min (targetA, (float) (2.4 * sampleRate));
    if (snapDelays || level < 0.00001f)
    {
        delayA = targetA;
        delayB = targetB;
        snapDelays = false;
    }

    // The loop works on local copies: stores into the lines could otherwise alias every member it touches.
    const bool pingPong = m == 0;
    // The level falls by a factor of e^20 per second, so a peak of 1 drops below 0.00001 after
    // about 0.58 s without signal. The next block then jumps to a new delay time instead of
    // gliding, which would bend the echoes' pitch.
    const float levelDecay = (float) (1.0 - 20.0 / sampleRate);
    const float smoothing = delaySmoothing;
    const float limit = maxDelay;
    float dA = delayA, dB = delayB, peak = level;
    auto lpA = lowpassA, lpB = lowpassB;
    Biquad<float> toneLow[2] { toneLowpass[0], toneLowpass[1] }, toneHigh[2] { toneHighpass[0], toneHighpass[1] };
    float* const ringA = lineA.samples.data();
    float* const ringB = lineB.samples.data();
    // Line A's mask and write index serve both lines, which holds because prepare() gives them the
    // same maximum delay.
    const std::int32_t mask = lineA.mask;
    std::int32_t w = lineA.writeIndex;

    const auto read = [mask] (const float* ring, std::int32_t write, float d) noexcept
    {
        // d samples before this sample's write, blended toward the sample before by d's fraction.
        const auto whole = (std::int32_t) d;
        const float fraction = d - (float) whole;
        // The mask wraps negative indices too: with mask 7, write 0 and whole 1, -1 & 7 is slot 7.
        const float a = ring[(write - whole) & mask];
        const float b = ring[(write - whole - 1) & mask];
        return a + fraction * (b - a);
    };

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    const bool smoothingFeedback = feedbackGain.isSmoothing();
    const float steadyFeedback = feedbackGain.getTargetValue();

    for (int i = 0; i < numSamples; ++i)
    {
        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;
        const float fb = smoothingFeedback ? feedbackGain.getNextValue() : steadyFeedback;

        dA += (targetA - dA) * smoothing;
        dB += (targetB - dB) * smoothing;
        // Both reads come before the write at w, so a delay of 1 yields the sample stored just
        // before.
        const float outA = read (ringA, w, juce::jlimit (0.0f, limit, dA));
        const float outB = read (ringB, w, juce::jlimit (0.0f, limit, dB));
        const float loopA = lpA.process (outA);
        const float loopB = lpB.process (outB);

        // In ping-pong each line is fed from the other. Filters aside, a left pulse of 1 at
        // feedback 0.5 and delay T sounds left at T with 1, right at 2T with 0.5 and left at 3T
        // with 0.25.
        float sendA = inL + fb * (pingPong ? loopB : loopA);
        float sendB = inR + fb * (pingPong ? loopA : loopB);
        if (lowTone)
        {
            // This low-pass sits inside the loop, so each further repeat gets darker, while the
            // high-pass below acts on the output alone.
            sendA = toneLow[0].process (sendA);
            sendB = toneLow[1].process (sendB);
        }
        ringA[w] = sendA;
        ringB[w] = sendB;
        w = (w + 1) & mask;

        // Taken ahead of the loop low-pass, so the first echo has not passed through it and the
        // second has passed once.
        left[i] = highTone ? toneHigh[0].process (outA) : outA;
        if (right != nullptr)
            right[i] = highTone ? toneHigh[1].process (outB) : outB;

        peak = std::max ({ std::abs (outA) + std::abs (outB), std::abs (inL) + std::abs (inR), peak * levelDecay });
    }

    // The local copies hold the filter memories and glide positions; without this write-back the
    // next block would resume from old state and click.
    delayA = dA;
    delayB = dB;
    level = peak;
    lowpassA = lpA;
    lowpassB = lpB;
    for (int k = 0; k < 2; ++k)
    {
        toneLowpass[k] = toneLow[k];
        toneHighpass[k] = toneHigh[k];
    }
    lineA.writeIndex = lineB.writeIndex = w;
}
} // namespace lumvar
