/*
 * Writes the input to a ring and reads it back through a delay that slow sines move, which gives
 * wow and flutter. process() splits the buffer into chunks no longer than the prepared hiss
 * buffer, and processChunk() does the ring, the brake and the noise sample by sample before it
 * saturates, adds hiss and filters the whole chunk. The brake works by letting the read delay
 * grow, so pitch falls until the output is silent. prepare() must come first, as it creates the
 * ring and the filter coefficients.
 */
#include "effects/classic/Tape.h"

#include "dsp/ButterworthInPlace.h"
#include "dsp/FastMath.h"
#include "dsp/Rotor.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Same order as the rows below; the static_assert checks only that the counts agree.
enum class P { wow, flutter, drive, tone, hiss, stop, stopTime, enabled, count };

const Row rows[] = {
    //      id          label        start    end       step    skew  default
    number ("wow",      "Wow",       0.0f,    1.0f,     0.001f, 1.0f, 0.2f),
    number ("flutter",  "Flutter",   0.0f,    1.0f,     0.001f, 1.0f, 0.1f),
    number ("drive",    "Drive",     0.0f,    1.0f,     0.001f, 1.0f, 0.2f),
    number ("tone",     "Tone",      1000.0f, 20000.0f, 1.0f,   0.4f, 12000.0f),
    number ("hiss",     "Hiss",      0.0f,    1.0f,     0.001f, 1.0f, 0.0f),
    toggle ("stop",     "Stop", false),
    number ("stopTime", "Stop Time", 50.0f,   4000.0f,  1.0f,   0.4f, 800.0f),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr double twoPi = juce::MathConstants<double>::twoPi;

// A single subtraction is enough because the steps used here are far smaller than a full turn.
void advancePhase (double& phase, double step) noexcept
{
    phase += step;
    if (phase >= twoPi)
        phase -= twoPi;
}

} // namespace

void Tape::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Tape", rows);
}

Tape::Tape (ModulationEngine& engine, juce::String prefix)
    : speedDisplay (slotDisplayValue (engine, prefix, 0)),
      deviationDisplay (slotDisplayValue (engine, prefix, 1)),
      heartbeatDisplay (slotDisplayValue (engine, prefix, 2)),
      params (engine, prefix, rows),
      // Each slot hisses differently, and a reset or a fresh instance in the same slot hisses alike.
      hissSeed ((juce::int64) prefix.hashCode64())
{
    random.setSeed (hissSeed);
}

// Rewrites the one coefficient object that both filters hold, so a single call retunes both
// channels. The cutoff is kept just under half the sample rate: at 32 kHz, 20000 Hz becomes 15968
// Hz.
void Tape::setToneCoefficients (float tone) noexcept
{
    setButterworthLowPass (*toneCoefficients, juce::jlimit (20.0f, (float) (0.499 * sampleRate), tone), sampleRate);
}

void Tape::prepare (double newSampleRate, int maxBlock)
{
    // At least one sample long, because process() advances by this length and would not move on
    // with zero.
    hiss.setSize (2, juce::jmax (1, maxBlock));
    sampleRate = newSampleRate;
    // The 4 ms centre exceeds the deepest deviation of 3.25 ms: at 48 kHz that is 192 against 156
    // samples, so at least 36 remain and the cubic has newer neighbours to read. It is also the
    // reported latency.
    baseDelay = (int) std::round (0.004 * sampleRate);
    ringLength = (int) std::ceil (5.0 * sampleRate);
    if (ring.getNumChannels() != 2 || ring.getNumSamples() != ringLength)
    {
        ring.setSize (2, ringLength);
        ring.clear();
    }
    toneCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (
        sampleRate, juce::jlimit (20.0f, (float) (0.499 * sampleRate), params.value (P::tone)));
    filterLeft.coefficients = toneCoefficients;
    filterRight.coefficients = toneCoefficients;
    // Resetting after the coefficients are assigned lets the filters size their memory for them.
    filterLeft.reset();
    filterRight.reset();
    restartLength = juce::jmax (1, (int) std::round (0.01 * sampleRate));
    reset();
}

void Tape::reset()
{
    ring.clear();
    writePos = 0;
    speed = 1.0;
    wowPhase = wowPhase2 = flutterPhase = 0.0;
    stopState = Brake::running;
    stopOffset = 0.0;
    restartCount = 0;
    // No valid tone is near -1, so the next chunk sets the coefficients again.
    lastTone = -1.0f;
    random.setSeed (hissSeed);
    filterLeft.reset();
    filterRight.reset();
}

float Tape::readAt (int channel, double delay) const noexcept
{
    double a = writePos - 1 - delay;
    while (a < 0.0)
        a += ringLength;
    // A tiny negative position plus the ring length can round to the length itself. Then i stays
    // on the last sample and t becomes 1, where the cubic yields exactly the next sample, the one
    // at index 0.
    const int i = juce::jmin ((int) a, ringLength - 1);
    const float t = (float) (a - i);
    const auto* r = ring.getReadPointer (channel);
    // a is within the ring, so its neighbours wrap at most once.
    const int before = i > 0 ? i - 1 : ringLength - 1;
    const int after = i + 1 < ringLength ? i + 1 : i + 1 - ringLength;
    const int after2 = after + 1 < ringLength ? after + 1 : after + 1 - ringLength;
    const float c = r[before], p = r[i], e = r[after], g = r[after2];
    return ((c - 2.5f * p + 2.0f * e - 0.5f * g + (1.5f * (p - e) + 0.5f * (g - c)) * t) * t + 0.5f * (e - c)) * t + p;
}

void Tape::process (juce::AudioBuffer<float>& buffer)
{
    if (toneCoefficients == nullptr)
        return;   // not prepared: nothing to read from

    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int capacity = hiss.getNumSamples();
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        float* data[2] = { buffer.getWritePointer (0, start), channels > 1 ? buffer.getWritePointer (1, start) : nullptr };
        processChunk (data, channels, juce::jmin (capacity, buffer.getNumSamples() - start));
    }
}

void Tape::processChunk (float* const* data, int channels, int numSamples)
{
    const float tone = params.value (P::tone);
    // Small changes are not lost: lastTone moves only on an update, so they add up until they pass
    // 1 Hz.
    if (std::abs (tone - lastTone) > 1.0f)
    {
        lastTone = tone;
        setToneCoefficients (tone);
    }

    const float hissAmount = params.value (P::hiss);
    // From -90 dB to -30 dB: an amount of 0.5 gives -60 dB, a gain of 0.001. Zero turns the noise
    // off entirely.
    const float hissGain = hissAmount > 0.0f ? std::pow (10.0f, (60.0f * hissAmount - 90.0f) / 20.0f) : 0.0f;
    const bool stopOn = params.on (P::stop);
    const double brakeLength = std::max (params.value (P::stopTime) * 0.001 * sampleRate, 1.0);

    const double wowDepth = params.value (P::wow) * 0.003 * sampleRate;
    const double flutterDepth = params.value (P::flutter) * 0.00025 * sampleRate;
    const float drive = 1.0f + 9.0f * params.value (P::drive);
    // In radians per sample: 3.4558 / 2 pi is a wow of 0.55 Hz, and the flutter below comes to 6.5
    // Hz.
    const double wowStep = 3.455751918948773 / sampleRate;
    const double wowStep2 = 1.63 * wowStep;
    const double flutterStep = 40.840704496667314 / sampleRate;
    const double brakeStep = 1.0 / brakeLength;
    // Keeps the braked read position from running round the ring. A 4 s brake at 48 kHz adds up to
    // about 96000 samples, well under the limit of 239656.
    const double largestOffset = (ringLength - baseDelay) - 0.003 * sampleRate - 8.0;

    float* noise[2] = { hiss.getWritePointer (0), hiss.getWritePointer (1) };
    double deviation = 0.0;
    Rotor wow (wowPhase, wowStep), wow2 (wowPhase2, wowStep2), flutter (flutterPhase, flutterStep);

    for (int i = 0; i < numSamples; ++i)
    {
        for (int ch = 0; ch < channels; ++ch)
            ring.setSample (ch, writePos, data[ch][i]);
        if (++writePos >= ringLength)
            writePos = 0;

        deviation = (0.3 * wow2.nextSin() + 0.7 * wow.nextSin()) * wowDepth + flutter.nextSin() * flutterDepth;
        // The rotors last for one chunk only; these phases keep step with them so that the next
        // chunk starts where this one ends.
        advancePhase (wowPhase, wowStep);
        advancePhase (wowPhase2, wowStep2);
        advancePhase (flutterPhase, flutterStep);

        if (stopOn)
        {
            // A stop during a restart resumes braking at the speed already reached, since speed
            // returns to 1 only when the restart completes.
            if (stopState == Brake::running || stopState == Brake::restarting)
                stopState = Brake::stopping;
            if (stopState == Brake::stopping)
            {
                speed = std::max (speed - brakeStep, 0.0);
                // The read position moves on by speed per sample while the ring gains one, so at
                // speed 0.25 the delay grows by 0.75.
                stopOffset = std::min (stopOffset + (1.0 - speed), largestOffset);
                if (speed <= 0.0)
                    stopState = Brake::stopped;
            }
        }
        else if (stopState == Brake::stopping || stopState == Brake::stopped)
        {
            stopState = Brake::restarting;
            restartCount = 0;
        }

        const double readDelay = baseDelay + deviation;
        // The last 5 % of speed fades to silence: 0.025 gives a gain of 0.5. After a full stop it
        // is 0, so a restart only fades the live signal in.
        const float fade = (float) std::min (speed / 0.05, 1.0);
        for (int ch = 0; ch < channels; ++ch)
        {
            float y = 0.0f;
            switch (stopState)
            {
                case Brake::running: y = readAt (ch, readDelay); break;
                case Brake::stopped: y = 0.0f; break;
                case Brake::stopping: y = readAt (ch, readDelay + stopOffset) * fade; break;
                case Brake::restarting:
                {
                    const float t = (float) restartCount / (float) restartLength;
                    // Crossfades over 10 ms from the braked position to the normal delay, skipping
                    // the input that piled up between them.
                    y = t * readAt (ch, readDelay) + (1.0f - t) * readAt (ch, readDelay + stopOffset) * fade;
                    break;
                }
            }
            data[ch][i] = y * drive;
            if (hissGain > 0.0f)
                noise[ch][i] = (2.0f * std::min (random.nextFloat(), 0.99999988f) - 1.0f) * hissGain;
        }

        if (stopState == Brake::restarting && ++restartCount >= restartLength)
        {
            stopState = Brake::running;
            speed = 1.0;
            stopOffset = 0.0;
        }
    }

    // Saturation, hiss and the tone filter run over the block afterwards: nothing in them feeds back into the tape.
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* x = data[ch];
        // Divides out the drive applied in the loop above, so quiet signals keep their level while
        // peaks are held below 1 / drive, which is 0.1 at full drive.
        for (int i = 0; i < numSamples; ++i)
            x[i] = tanhViaExp (x[i]) / drive;
        // Added after the saturation, so drive does not change the hiss level, but before the tone
        // filter, which dulls it too.
        if (hissGain > 0.0f)
            juce::FloatVectorOperations::add (x, noise[ch], numSamples);
    }

    // The tone filter runs over the block afterwards, which keeps its recursion out of the per-sample chain.
    juce::dsp::IIR::Filter<float>* filters[2] = { &filterLeft, &filterRight };
    for (int ch = 0; ch < channels; ++ch)
    {
        float* channel[] = { data[ch] };
        juce::dsp::AudioBlock<float> block (channel, 1, (size_t) numSamples);
        filters[ch]->process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    if (heartbeatDisplay != nullptr)
    {
        speedDisplay->store ((float) speed, std::memory_order_relaxed);
        // The divisor is the sum of the full wow and flutter depths, 3 ms and 0.25 ms, so the
        // displayed value stays within -1 to 1.
        deviationDisplay->store (numSamples > 0 ? (float) (deviation / (0.00325 * sampleRate)) : 0.0f,
                                 std::memory_order_relaxed);
        advanceBlockCounter (heartbeatDisplay, 65536.0f);
    }
}
} // namespace lumvar
