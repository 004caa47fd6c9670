/*
 * Renders a stereo echo one sample at a time and replaces the buffer with the echoes alone. For
 * each sample it reads both delay lines, filters what it read, then writes the saturated mix of
 * input and feedback at the write index the lines share, so reading comes before writing. prepare
 * sizes the rings and ends in reset; until then process leaves the buffer as it is. Ring contents,
 * filter states, oscillator phases and ducker levels carry over from block to block.
 */
#include "effects/time/DubEchoReference.h"

#include "core/EffectTypes.h"
#include "dsp/DelayRing.h"
#include "dsp/FastTrig.h"

#include <cmath>

namespace lumvar
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
constexpr double wowHz = 0.55, flutterHz = 6.5;

// One-pole step towards the target, with one coefficient for rising and one for falling. Both lie
// between 0 and 1 here, so the state does not overshoot.
float approach (float state, float target, float rise, float fall) noexcept
{
    return state + (target - state) * (target > state ? rise : fall);
}
} // namespace

// h solves the stage's instantaneous feedback in advance, so process needs no iteration. At a
// quarter of the sample rate g is 1 and h is 1 / (2 + 1.414), about 0.293. The tangent runs away
// towards half the rate, so hz must stay below that.
void DubEchoReference::Stage::design (double hz, double rate) noexcept
{
    const double gd = std::tan (juce::MathConstants<double>::pi * hz / rate);
    g = (float) gd;
    h = (float) (1.0 / (1.0 + std::sqrt (2.0) * gd + gd * gd));
}

float DubEchoReference::Stage::process (float x, float& s1, float& s2, bool high) const noexcept
{
    const float hp = h * (x - s1 * (g + 1.41421356f) - s2);
    const float bp = hp * g + s1;
    // Each state moves on only after the output built from its old value, so the order of these
    // lines matters.
    s1 = hp * g + bp;
    const float lp = bp * g + s2;
    s2 = bp * g + lp;
    return high ? hp : lp;
}

DubEchoReference::DubEchoReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& t)
    : tempo (t),
      v (engine, prefix, { "time", "sync", "division", "feedback", "lowCut", "highCut", "drive", "wow", "pingpong", "freeze", "duck" })
{
}

float DubEchoReference::delayTargetSamples() const noexcept
{
    double seconds = v ("time") * 0.001;
    if (v.on ("sync"))
    {
        // A non-finite value becomes division 0, since converting it to int is undefined.
        const float d = v ("division");
        const int division = std::isfinite (d) ? (int) juce::jlimit (0.0f, (float) (numNoteDivisions - 1), d) : 0;
        // Tempos under 20 bpm count as 20. At 120 bpm one beat lasts 0.5 s, or 24000 samples at 48
        // kHz; at 20 bpm it lasts 3 s and the limit below cuts it to 2 s.
        seconds = 60.0 / std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0) * divisionBeats (division);
    }
    return (float) (juce::jlimit (0.001, 2.0, seconds) * sampleRate);
}

void DubEchoReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The extra 0.05 s leaves room for wow and flutter on top of the longest delay. At 48 kHz
    // length is about 98400 and the ring 131072; a power of two lets the mask wrap negative
    // indices too.
    const int length = (int) std::floor (2.05 * sampleRate) + 8;
    int ringLength = 1;
    while (ringLength < length + 10)
        ringLength <<= 1;
    for (auto& line : lines)
        line.assign ((size_t) ringLength, 0.0f);
    mask = ringLength - 1;
    // The cubic reaches two samples beyond the whole delay, so its oldest point is length - 1
    // back, still inside the ring.
    readLimit = length - 3;
    // A time constant of 0.2 s: after that long, a change of delay is about 63 per cent done.
    delaySmoothing = (float) (1.0 - std::exp (-5.0 / sampleRate));
    const int ramp = (int) std::floor (0.05 * sampleRate);
    for (auto* s : { &feedback, &drive, &wow })
        s->reset (ramp);
    freeze.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void DubEchoReference::reset()
{
    for (auto& line : lines)
        std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    wowPhase = flutterPhase = 0.0;
    for (auto& line : filterState)
        std::fill (std::begin (line), std::end (line), 0.0f);
    duckLevel = duckReduction = 0.0f;
    // Makes the next block jump to its target delay; a glide from the old one would bend the pitch
    // of the first echoes.
    snapDelay = true;
    feedback.setCurrentAndTargetValue (v ("feedback"));
    drive.setCurrentAndTargetValue (v ("drive"));
    wow.setCurrentAndTargetValue (v ("wow"));
    freeze.setCurrentAndTargetValue (v.on ("freeze") ? 1.0f : 0.0f);
}

void DubEchoReference::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int n = buffer.getNumSamples();
    if (channels == 0 || n == 0 || lines[0].empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    const double nyquistLimit = 0.499 * sampleRate;
    Stage lowCut, highCut;
    lowCut.design (juce::jlimit (20.0, nyquistLimit, (double) v ("lowCut")), sampleRate);
    highCut.design (juce::jlimit (20.0, nyquistLimit, (double) v ("highCut")), sampleRate);
    feedback.setTargetValue (v ("feedback"));
    drive.setTargetValue (v ("drive"));
    wow.setTargetValue (v ("wow"));
    freeze.setTargetValue (v.on ("freeze") ? 1.0f : 0.0f);
    const float target = delayTargetSamples();
    if (snapDelay)
    {
        delaySmoothed = target;
        snapDelay = false;
    }

    // The ducker: a 16.6 dB soft knee, then 0.645 dB per dB above a threshold the amount lowers.
    const float amount = juce::jlimit (0.0f, 1.0f, v ("duck") * 0.01f);
    // While off, the ducker is held at zero, so it starts afresh when the amount rises again.
    const bool ducking = amount > 0.0f;
    if (! ducking)
        duckLevel = duckReduction = 0.0f;
    const auto coefficient = [this] (double seconds) { return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate))); };
    // Full amount puts the threshold at -47.1 dB, half at -23.1 dB.
    const float threshold = (1.0f - amount) * 48.0f - 47.1f;
    const float levelAttack = coefficient (0.001), levelRelease = coefficient (0.005);
    const float reductionAttack = coefficient (0.002), reductionRelease = coefficient (0.13);

    const double wowStep = twoPi * wowHz / sampleRate, flutterStep = twoPi * flutterHz / sampleRate;
    // Swing either way per unit of wow: 192 and 14.4 samples at 48 kHz.
    const float wowDepth = (float) (0.004 * sampleRate), flutterDepth = (float) (0.0003 * sampleRate);
    const bool pingpong = v.on ("pingpong");
    // With one channel both pointers are the same, so both lines get equal input and only the left
    // one is heard.
    float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };

    constexpr double quarter = juce::MathConstants<double>::halfPi;
    // Starting one step past the stored phase puts the block's last sample on the phase stored at
    // the end, so the next block follows on without a gap or a repeat.
    const double wowStart = std::fmod (wowPhase + wowStep, twoPi), flutterStart = std::fmod (flutterPhase + flutterStep, twoPi);
    const float phase0[4] = { (float) wowStart, (float) (wowStart + quarter), (float) flutterStart, (float) (flutterStart + quarter) };
    const float phaseStep[4] = { (float) wowStep, (float) wowStep, (float) flutterStep, (float) flutterStep };
    const float wowC = (float) std::cos (wowStep), wowS = (float) std::sin (wowStep);
    const float flutterC = (float) std::cos (flutterStep), flutterS = (float) std::sin (flutterStep);
    const float rotateCos[4] = { wowC, wowC, flutterC, flutterC }, rotateSin[4] = { wowS, -wowS, flutterS, -flutterS };
    float oscillator[4] {};

    for (int i = 0; i < n; ++i)
    {
        const float fb = feedback.getNextValue(), gain = 1.0f + 4.0f * drive.getNextValue();
        const float wowAmount = wow.getNextValue(), frozen = freeze.getNextValue();
        const float in[2] = { io[0][i], io[1][i] };
        if (ducking)
            duckLevel = approach (duckLevel, 0.5f * (in[0] * in[0] + in[1] * in[1]), levelAttack, levelRelease);

        // The oscillators, the right line's a quarter cycle ahead: in float, every 32 samples of the block taken
        // afresh from the exact phase and stepped by rotation in between, which keeps the read within a hundredth
        // of a sample of the exact oscillators'.
        if (i % 32 == 0)
            for (int k = 0; k < 4; ++k)
            {
                float unused;
                sinCosFast (phase0[k] + (float) i * phaseStep[k], oscillator[k], unused);
            }
        // Entries 0 and 1 are the sine and cosine of one angle, as are 2 and 3, so k ^ 1 finds the
        // partner. Both updates need the old pair, hence the copy.
        const float now[4] = { oscillator[0], oscillator[1], oscillator[2], oscillator[3] };
        for (int k = 0; k < 4; ++k)
            oscillator[k] = now[k] * rotateCos[k] + now[k ^ 1] * rotateSin[k];
        delaySmoothed += (target - delaySmoothed) * delaySmoothing;
        float echo[2], filtered[2];
        for (int ch = 0; ch < 2; ++ch)
        {
            const float w = now[ch], f = now[2 + ch];
            // A delay of at least 2 keeps the newest point one sample back, on the last one
            // written; zero back is the slot not yet overwritten.
            const float d = juce::jlimit (2.0f, (float) readLimit, (f * flutterDepth + w * wowDepth) * wowAmount + delaySmoothed);
            // The cubic between the sample trunc (d) before the one about to be written and the one after it.
            const int whole = (int) d;
            const float t = d - (float) whole;
            const auto at = [&] (int back) { return lines[ch][(size_t) ((writeIndex - back) & mask)]; };
            echo[ch] = catmullRom (at (whole - 1), at (whole), at (whole + 1), at (whole + 2), t);
            float* s = filterState[ch];
            filtered[ch] = highCut.process (lowCut.process (echo[ch], s[0], s[1], true), s[2], s[3], false);
        }

        // Ping-pong sends the summed input into the left line and each line's echo into the other.
        const float input[2] = { pingpong ? 0.5f * (in[0] + in[1]) : in[0], pingpong ? 0.0f : in[1] };
        for (int ch = 0; ch < 2; ++ch)
        {
            const int from = pingpong ? 1 - ch : ch;
            // Dividing by gain leaves quiet signals at their level, while tanh bounds the result
            // to 1 / gain however high the feedback. A drive of 1 gives a gain of 5 and a bound of
            // 0.2.
            const float sent = std::tanh (gain * (fb * filtered[from] + input[ch])) / gain;
            // Fully frozen, the loop rewrites the echo as read, without input, filters or
            // saturation, so repeats are not filtered further.
            lines[ch][(size_t) writeIndex] = frozen * echo[from] + (1.0f - frozen) * sent;
        }
        writeIndex = (writeIndex + 1) & mask;

        float duckGain = 1.0f;
        if (ducking)
        {
            // The small constant keeps the logarithm finite in silence.
            const float over = 10.0f * std::log10 (duckLevel + 1.0e-12f) - threshold;
            const float inKnee = std::max (over + 8.3f, 0.0f);
            // Below the knee inKnee is 0 and so is the target. At over = 8.3 both branches give
            // about 5.35 dB, so the curve does not jump.
            duckReduction = approach (duckReduction, over < 8.3f ? (0.645f / 33.2f) * inKnee * inKnee : 0.645f * over,
                                      reductionAttack, reductionRelease);
            duckGain = duckReduction < 100.0f ? std::pow (10.0f, -duckReduction / 20.0f) : 0.0f;
        }
        io[0][i] = echo[0] * duckGain;
        if (channels > 1)
            io[1][i] = echo[1] * duckGain;
    }
    wowPhase = std::fmod (wowPhase + n * wowStep, twoPi);
    flutterPhase = std::fmod (flutterPhase + n * flutterStep, twoPi);
}
} // namespace lumvar
