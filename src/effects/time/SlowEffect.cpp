/*
 * Plays the recorded input at reduced speed and returns to the present at each beat-grid loop
 * start. Every sample is pushed first, then the read position moves on by the speed, and a loop
 * change hands the old position to a short crossfade. Only the delayed signal is output; the dry
 * input is not mixed in. prepare must run before process, since it sizes the record and the fade.
 */
#include "effects/time/SlowEffect.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Indexes slowRows, so a reordering must be made in both places.
enum class P { speed, length, ramp, enabled, count };

const Row slowRows[] = {
    //       id         name      start  end   interval skew  default
    number  ("speed",   "Speed",  0.25f, 1.0f, 0.001f,  1.0f, 0.5f),
    choice  ("length",  "Length", SlowEffect::lengthChoices, 2),
    number  ("ramp",    "Ramp",   0.0f,  1.0f, 0.001f,  1.0f, 0.0f),
    toggle  ("enabled", "On",     true),
};
static_assert (std::size (slowRows) == (size_t) P::count);
} // namespace

const juce::StringArray& SlowEffect::lengthChoices()
{
    // Filled in table order on the first call, so choice indices and slowLengths indices agree.
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& l : slowLengths)
            s.add (l.name);
        return s;
    }();
    return names;
}

void SlowEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Slow", slowRows);
}

SlowEffect::SlowEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport)
    : tempo (transport), params (engine, prefix, slowRows)
{
}

void SlowEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    history.resize ((int) (16.0 * sampleRate + 8.0));
    // At least one sample, because process divides by it.
    fadeLength = std::max ((int) (0.01 * sampleRate), 1);
    reset();
}

void SlowEffect::reset()
{
    history.clear();
    ownBeats = 0.0;
    currentLoop = none;
    readPos = 0.0;
    fadeSource = 0.0;
    fadeRemaining = 0;
    sinceLoopStart = 0;
}

double SlowEffect::getTailSeconds() const
{
    const double loopBeats = slowLengths[params.truncatedChoice (P::length)].beats;
    const double speed = juce::jlimit (0.25, 1.0, (double) params.value (P::speed));
    // Lag grows by 1 - speed for each second played: 4 beats at 120 bpm and half speed leave 2 s x
    // 0.5 = 1 s. The glide is ignored, and it would shorten the lag.
    return std::min (loopBeats * 60.0 / std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0) * (1.0 - speed),
                     16.0);
}

void SlowEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const auto [left, right, stereo, numSamples] = stereoChannels (buffer);
    if (left == nullptr)
        return;

    const auto beats = blockBeats (ownBeats, tempo, sampleRate, numSamples);
    const double loopBeats = slowLengths[params.truncatedChoice (P::length)].beats;
    const double target = juce::jlimit (0.25, 1.0, (double) params.value (P::speed));
    const double r = juce::jlimit (0.0, 1.0, (double) params.value (P::ramp));
    const double rampSamples = r * loopBeats / beats.beatsPerSample;
    // Leaves a margin of 8 samples so the interpolation does not reach overwritten cells.
    const auto maxLag = (double) (history.getCapacity() - 8);
    // Takes the loop of the sample just before the block, so a block beginning exactly on a loop
    // boundary still triggers a loop start.
    if (currentLoop == none)
        currentLoop = gridIndex (beats.startBeat - beats.beatsPerSample, loopBeats);

    for (int n = 0; n < numSamples; ++n)
    {
        // Index of the sample about to be pushed, hence the newest readable position below.
        const auto now = (double) history.getWritten();
        history.push (left[n], right[n]);

        const auto loop = gridIndex (beats.startBeat + n * beats.beatsPerSample, loopBeats);
        if (loop != currentLoop)
        {
            currentLoop = loop;
            fadeSource = readPos;
            fadeRemaining = fadeLength;
            // One sample behind, since the step is added below: at full speed the first read lands
            // on now, at half speed on now - 0.5.
            readPos = now - 1.0;
            sinceLoopStart = 0;
        }

        // Speed glides linearly from 1 to the target. With a target of 0.5, halfway through the
        // ramp the step is 0.75. A ramp of a sample or less is skipped, which also avoids dividing
        // by zero.
        const double step = rampSamples <= 1.0
                                ? target
                                : 1.0 + std::min ((double) sinceLoopStart / rampSamples, 1.0) * (target - 1.0);
        // Clamped so that playback cannot run ahead of the newest sample.
        readPos = std::min (readPos + step, now);
        ++sinceLoopStart;
        // Once the lag reaches the record's limit, playback is dragged along at real time instead
        // of reading lost samples.
        if (now - readPos > maxLag)
            readPos = now - maxLag;

        float wetL, wetR;
        history.read (readPos, wetL, wetR);
        if (fadeRemaining > 0)
        {
            // Runs from 0 to just under 1, so the fade begins entirely on the old playback.
            const float x = 1.0f - (float) fadeRemaining / (float) fadeLength;
            float oldL, oldR;
            history.read (fadeSource, oldL, oldR);
            wetL = oldL * fadeOutGain (x) + wetL * fadeInGain (x);
            wetR = oldR * fadeOutGain (x) + wetR * fadeInGain (x);
            // The abandoned playback keeps its target speed, not the ramped step.
            fadeSource += target;
            --fadeRemaining;
        }

        left[n] = wetL;
        if (stereo)
            right[n] = wetR;
    }
}
} // namespace lumvar
