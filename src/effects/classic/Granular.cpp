#include "effects/classic/Granular.h"

#include "core/ParameterRows.h"
#include "dsp/FeedbackTail.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { size, density, delay, spray, pitch, pitchRand, reverse, width, feedback, freeze, enabled, count };

const Row rows[] = {
    //      id           label           start   end      step    skew  default
    number ("size",      "Size",         10.0f,  500.0f,  0.1f,   0.5f, 80.0f),
    number ("density",   "Density",      1.0f,   100.0f,  0.01f,  0.4f, 20.0f),
    number ("delay",     "Delay",        0.0f,   2000.0f, 0.1f,   0.5f, 200.0f),
    number ("spray",     "Spray",        0.0f,   1000.0f, 0.1f,   0.4f, 30.0f),
    number ("pitch",     "Pitch",        -24.0f, 24.0f,   0.01f,  1.0f, 0.0f),
    number ("pitchRand", "Pitch Random", 0.0f,   12.0f,   0.01f,  1.0f, 0.0f),
    number ("reverse",   "Reverse",      0.0f,   1.0f,    0.001f, 1.0f, 0.0f),
    number ("width",     "Width",        0.0f,   1.0f,    0.001f, 1.0f, 0.5f),
    number ("feedback",  "Feedback",     0.0f,   0.95f,   0.001f, 1.0f, 0.2f),
    toggle ("freeze",    "Freeze", false),
    toggle ("enabled",   "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// A fixed seed, restored by reset, so that every instance and every reset sprays its grains alike.
constexpr juce::int64 grainSeed = 0x6772616e;
// How far (in power, about half a decibel) the cloud may run above its grains' summed powers before it is scaled.
constexpr float coherenceAllowance = 1.12f;
} // namespace

void Granular::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Granular", rows);
}

Granular::Granular (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, rows), random (grainSeed)
{
}

void Granular::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int length = std::max ((int) std::ceil (4.0 * sampleRate), 16);
    if (length != historyLength || history.getNumChannels() != 2)
    {
        historyLength = length;
        history.setSize (2, historyLength);
        history.clear();
    }
    window.resize ((size_t) windowPoints + 1);
    for (int i = 0; i <= windowPoints; ++i)
        window[(size_t) i] = 0.5f - 0.5f * std::cos ((float) i * 6.2831855f * 0.00048828125f);
    reset();
}

void Granular::reset()
{
    history.clear();
    writePosition = 0;
    for (auto& g : grains)
        g.active = false;
    activeGrains = 0;
    samplesToNextGrain = 0.0;
    previousOut[0] = previousOut[1] = 0.0f;
    previousFed = 0.0f;
    coherentPower = separatePower = 0.0f;
    random.setSeed (grainSeed);
}

bool Granular::frozen() const noexcept { return params.on (P::freeze) && ! bypassed; }

double Granular::getTailSeconds() const
{
    if (frozen())
        return 1000000.0;
    const float time = params.value (P::delay) + params.value (P::spray) + params.value (P::size);
    return feedbackTailSeconds (time * 0.001, params.value (P::feedback));
}

void Granular::startGrain (Grain& grain, bool isFrozen)
{
    const double u1 = random.nextDouble();
    double speed = std::pow (2.0, ((2.0 * u1 - 1.0) * params.value (P::pitchRand) + params.value (P::pitch)) / 12.0);
    double length = std::max (params.value (P::size) * 0.001 * sampleRate, 16.0);
    const float u2 = random.nextFloat();
    if (params.value (P::reverse) > u2)
        speed = -speed;
    const double u3 = random.nextDouble();
    const double wanted = ((2.0 * u3 - 1.0) * params.value (P::spray) + params.value (P::delay)) * 0.001 * sampleRate;

    // How far the grain moves against the recording point over its life. Fast, long or backwards grains could
    // drift further than the record holds: shortened, the nearest and farthest start leave room for the drift.
    const double relative = (isFrozen ? 0.0 : 1.0) - speed;
    const double room = historyLength - 8.0;
    if (std::abs (relative) * length > room)
        length = room / std::abs (relative);
    const double drift = relative * length;
    const double shortest = 4.0 + std::max (-drift, 0.0);
    const double longest = historyLength - 4.0 - std::max (drift, 0.0);
    const double distance = shortest > wanted ? shortest : std::min (std::max (longest, shortest), wanted);

    double position = writePosition - distance;
    while (position < 0.0)
        position += historyLength;
    grain.active = true;
    ++activeGrains;
    grain.readPosition = position;
    grain.speed = speed;
    grain.phase = 0.0;
    grain.step = windowPoints / length;

    const float u4 = random.nextFloat();
    const float angle = ((2.0f * u4 - 1.0f) * params.value (P::width) + 1.0f) * 3.1415927f * 0.25f;
    grain.leftGain = std::cos (angle) * 1.4142135f;
    grain.rightGain = std::sin (angle) * 1.4142135f;
}

void Granular::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = buffer.getNumChannels();
    if (channels == 0)
        return;
    float* left = buffer.getWritePointer (0);
    float* right = channels >= 2 ? buffer.getWritePointer (1) : nullptr;
    const float* rightIn = right != nullptr ? right : left;
    const int numSamples = buffer.getNumSamples();

    const bool isFrozen = frozen();
    const float feedback = params.value (P::feedback);
    const float density = params.value (P::density);
    // The inverse square root of the expected number of overlapping grains.
    const auto norm = (float) (1.0 / std::sqrt (std::max ((double) (density * params.value (P::size)) * 0.001, 1.0)));
    const double interval = sampleRate / std::max ((double) density, 0.1);
    const auto powerSmoothing = (float) (1.0 - std::exp (-1.0 / (0.02 * sampleRate)));
    float* h0 = history.getWritePointer (0);
    float* h1 = history.getWritePointer (1);
    const auto length = (double) historyLength;

    for (int i = 0; i < numSamples; ++i)
    {
        samplesToNextGrain -= 1.0;
        if (samplesToNextGrain <= 0.0)
        {
            for (auto& g : grains)
                if (! g.active)
                {
                    startGrain (g, isFrozen);
                    break;
                }
            samplesToNextGrain += (random.nextDouble() * 0.2 + 0.9) * interval;
        }

        float sumL = 0.0f, sumR = 0.0f;
        // Each grain's power, and each channel's summed squared gain, for the level law below.
        float powers = 0.0f, squaredGainL = 0.0f, squaredGainR = 0.0f;
        // In pool order, stopping after the last sounding grain.
        for (int index = 0, remaining = activeGrains; remaining > 0; ++index)
        {
            auto& g = grains[(size_t) index];
            if (! g.active)
                continue;
            --remaining;
            const float w = window[(size_t) g.phase];
            // A position rounded up to the length by its wrap still reads the last slot.
            const int k = std::min ((int) g.readPosition, historyLength - 1);
            const int next = k + 1 == historyLength ? 0 : k + 1;
            const auto f = (float) (g.readPosition - k);
            const float l = (h0[k] + (h0[next] - h0[k]) * f) * w * g.leftGain;
            const float r = (h1[k] + (h1[next] - h1[k]) * f) * w * g.rightGain;
            sumL += l;
            sumR += r;
            powers += l * l + r * r;
            squaredGainL += w * w * g.leftGain * g.leftGain;
            squaredGainR += w * w * g.rightGain * g.rightGain;
            g.readPosition += g.speed;
            if (g.readPosition >= length)
                g.readPosition -= length;
            else if (g.readPosition < 0.0)
                g.readPosition += length;
            g.phase += g.step;
            if (g.phase >= windowPoints)
            {
                g.active = false;
                --activeGrains;
            }
        }

        // The norm assumes unrelated grains, whose powers add. Grains that read alike (no spray, one speed, or
        // material slower than their spread) add in amplitude instead, up to the count times louder: where the
        // cloud's power runs above the sum of its grains' powers, it is brought back to that sum.
        coherentPower += powerSmoothing * (sumL * sumL + sumR * sumR - coherentPower);
        separatePower += powerSmoothing * (powers - separatePower);
        const float coherence = coherentPower > coherenceAllowance * separatePower
                                    ? std::sqrt (coherenceAllowance * separatePower / coherentPower)
                                    : 1.0f;
        const float scale = norm * coherence;
        sumL *= scale;
        sumR *= scale;

        // What is fed back never gains on the record: a lone grain panned hard to one side, or a level law still
        // catching up, cannot lift the loop above the feedback amount.
        const float loopGain = scale * std::sqrt (coherenceAllowance * std::max (squaredGainL, squaredGainR));
        const float fed = loopGain > 1.0f ? feedback / loopGain : feedback;

        if (! isFrozen)
        {
            h0[writePosition] = left[i] + previousFed * previousOut[0];
            h1[writePosition] = rightIn[i] + previousFed * previousOut[1];
            if (++writePosition == historyLength)
                writePosition = 0;
        }
        previousOut[0] = sumL;
        previousOut[1] = sumR;
        previousFed = fed;
        left[i] = sumL;
        if (right != nullptr)
            right[i] = sumR;
    }
}
} // namespace lumvar
