#include "effects/classic/PitchShift.h"

#include "core/ParameterRows.h"
#include "dsp/FeedbackTail.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { pitch, fine, spread, window, feedback, enabled, count };

const Row rows[] = {
    //      id          label       start    end     step    skew  default
    number ("pitch",    "Shift",    -24.0f,  24.0f,  0.01f,  1.0f, 12.0f),
    number ("fine",     "Fine",     -100.0f, 100.0f, 0.1f,   1.0f, 0.0f),
    number ("spread",   "Spread",   0.0f,    50.0f,  0.1f,   1.0f, 0.0f),
    number ("window",   "Window",   10.0f,   200.0f, 0.1f,   0.6f, 60.0f),
    number ("feedback", "Feedback", 0.0f,    0.9f,   0.001f, 1.0f, 0.0f),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void PitchShift::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Pitch", rows);
}

PitchShift::PitchShift (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows)
{
    for (auto& voice : shifters)
        voice.window = voice.largestWindow = 2048.0;
}

PitchShift::~PitchShift() = default;

double PitchShift::getTailSeconds() const
{
    const double c = 2.0 / sampleRate + params.value (P::window) * 0.001;
    const float feedback = params.value (P::feedback);
    return feedback <= 0.0f ? c : feedbackTailSeconds (c * 0.5, feedback) + c;
}

void PitchShift::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto& voice : shifters)
        voice.prepare (0.2 * sampleRate);
    smoothedWindow.reset ((int) std::floor (0.05 * sampleRate));
    reset();
}

void PitchShift::reset()
{
    for (auto& voice : shifters)
        voice.clear();
    feedbackMemory[0] = feedbackMemory[1] = 0.0f;
    smoothedWindow.setCurrentAndTargetValue (params.value (P::window));
}

void PitchShift::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    // Before the first prepare the rings are empty: nothing to shift with.
    if (channels == 0 || numSamples == 0 || shifters[0].samples.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    // "spread" detunes the channels symmetrically, half its value each.
    const double cents = params.value (P::pitch) * 100.0 + params.value (P::fine);
    const double halfSpread = params.value (P::spread) * 0.5;
    const double ratio[2] = { std::pow (2.0, (cents + halfSpread) / 1200.0), std::pow (2.0, (cents - halfSpread) / 1200.0) };
    const float feedback = params.value (P::feedback);
    smoothedWindow.setTargetValue (params.value (P::window));

    float* io[2] = { buffer.getWritePointer (0), channels > 1 ? buffer.getWritePointer (1) : nullptr };
    for (int i = 0; i < numSamples; ++i)
    {
        const double w = smoothedWindow.getNextValue() * 0.001 * sampleRate;
        for (int c = 0; c < channels; ++c)
        {
            auto& voice = shifters[c];
            voice.setWindow (w);
            const float y = voice.processVoice (feedback * feedbackMemory[c] + io[c][i], ratio[c]);
            feedbackMemory[c] = y;
            io[c][i] = y;
        }
    }
}
} // namespace lumvar
