#include "effects/time/ReverseEffect.h"

#include "core/EffectTypes.h"
#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { division, feedback, enabled, count };

const Row reverseRows[] = {
    //       id          name        start  end   interval skew  default
    choice  ("division", "Length",   noteDivisionChoices, 8),
    number  ("feedback", "Feedback", 0.0f,  0.9f, 0.001f,  1.0f, 0.0f),
    toggle  ("enabled",  "On",       true),
};
static_assert (std::size (reverseRows) == (size_t) P::count);
} // namespace

void ReverseEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Reverse", reverseRows);
}

ReverseEffect::ReverseEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport)
    : tempo (transport), params (engine, prefix, reverseRows)
{
}

void ReverseEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // A segment of at most 8 seconds plays during the next one, so its first sample is read up to 16 seconds late.
    history.resize ((int) (16.0 * sampleRate + 8.0));
    reset();
}

void ReverseEffect::reset()
{
    history.clear();
    ownBeats = 0.0;
    currentSegment = none;
    segmentStart = playStart = playEnd = -1;
    playCount = 0;
}

double ReverseEffect::getTailSeconds() const
{
    const double segmentSeconds = divisionBeats (params.truncatedChoice (P::division)) * 60.0
                                  / std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0);
    const double fb = juce::jlimit (0.0, 0.9, (double) params.value (P::feedback));
    // Passes until the feedback has fallen by 60 dB.
    const double repeats = fb > 0.001 ? std::ceil (std::log (0.001) / std::log (fb)) : 1.0;
    return std::min (2.0 * std::min (segmentSeconds, 8.0) * repeats, 30.0);
}

void ReverseEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const auto [left, right, stereo, numSamples] = stereoChannels (buffer);
    if (left == nullptr)
        return;

    const auto beats = blockBeats (ownBeats, tempo, sampleRate, numSamples);
    const double cellBeats = divisionBeats (params.truncatedChoice (P::division));
    const float fb = juce::jlimit (0.0f, 0.9f, params.value (P::feedback));
    const auto fadeSamples = (float) std::max ((int) (0.004 * sampleRate), 1);
    const auto maxSegment = (std::int64_t) (8.0 * sampleRate);
    // The cell of the sample before the block: the first sample is a boundary only when it lies on one.
    if (currentSegment == none)
        currentSegment = gridIndex (beats.startBeat - beats.beatsPerSample, cellBeats);

    for (int n = 0; n < numSamples; ++n)
    {
        const auto w = history.getWritten();
        const auto seg = gridIndex (beats.startBeat + n * beats.beatsPerSample, cellBeats);
        bool boundary = seg != currentSegment;
        if (! boundary)
        {
            if (segmentStart < 0)
                segmentStart = w;
            else
                boundary = w - segmentStart >= maxSegment;   // segments never grow beyond 8 seconds
        }
        if (boundary)
        {
            if (segmentStart >= 0)
            {
                playStart = segmentStart;
                playEnd = w;
                playCount = 0;
            }
            currentSegment = seg;
            segmentStart = w;
        }

        float wetL = 0.0f, wetR = 0.0f;
        const auto length = playEnd - playStart;
        if (playStart >= 0 && playCount < length)
        {
            // Linear 4 ms fades at both ends of the reversed segment; its first and last samples are silent.
            const float gain = std::min ((float) std::min (playCount, length - playCount - 1) / fadeSamples, 1.0f);
            history.read ((double) (playEnd - 1 - playCount), wetL, wetR);
            wetL *= gain;
            wetR *= gain;
            ++playCount;
        }
        history.push (left[n] + fb * wetL, right[n] + fb * wetR);

        left[n] = wetL;
        if (stereo)
            right[n] = wetR;
    }
}
} // namespace lumvar
