/*
 * Drives the signal into a folding curve at the oversampled rate, then removes DC and applies the
 * output gain at the normal rate. prepare sets up the oversampler, the filter coefficient and the
 * ramp lengths, then calls reset, which clears the memories and snaps the ramps to the parameters.
 * process works in place on up to two channels, which share the ramps but have their own DC
 * memories.
 */
#include "effects/time/WavefolderEffect.h"

#include "dsp/DspMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { fold, bias, shape, output, enabled, count };

// The rows stand in the order of P, which is used to look values up; the assertion below checks
// only that the counts agree.
const Row wavefolderRows[] = {
    //       id         name      start   end   interval skew  default
    number  ("fold",    "Fold",   0.0f,   1.0f, 0.001f,  1.0f, 0.3f),
    number  ("bias",    "Bias",   -1.0f,  1.0f, 0.001f,  1.0f, 0.0f),
    choice  ("shape",   "Shape",  WavefolderEffect::shapeChoices, 1),
    number  ("output",  "Output", -24.0f, 6.0f, 0.01f,   1.0f, 0.0f), // dB
    toggle  ("enabled", "On",     true),
};
static_assert (std::size (wavefolderRows) == (size_t) P::count);
} // namespace

const juce::StringArray& WavefolderEffect::shapeChoices()
{
    static const juce::StringArray names { "Triangle", "Sine" };
    return names;
}

void WavefolderEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Folder", wavefolderRows);
}

WavefolderEffect::WavefolderEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, wavefolderRows)
{
}

float WavefolderEffect::triangleFold (float u) noexcept
{
    // Shifts and wraps u into a period of 4, then takes the distance from the middle. For u = 1.5,
    // v is 0.5 and the result is |0.5 - 2| - 1 = 0.5, as far below 1 as u was above it.
    const float v = u - 1.0f;
    return std::abs (v - 4.0f * std::floor (v / 4.0f) - 2.0f) - 1.0f;
}

void WavefolderEffect::prepare (double sampleRate, int maxBlock)
{
    oversampler.prepare (maxBlock);
    latency = oversampler.latencySamples();
    // Feedback of a one-pole high-pass with its corner near 10 Hz.
    dcCoefficient = (float) std::exp (-juce::MathConstants<double>::twoPi * 10.0 / sampleRate);
    const int ramp = (int) std::floor (0.02 * sampleRate);
    for (auto* r : { &drive, &bias, &outputGain })
        r->reset (ramp);
    reset();
}

void WavefolderEffect::reset()
{
    oversampler.reset();
    for (int k = 0; k < 2; ++k)
        dcInput[k] = dcOutput[k] = 0.0f;
    // The ramps stand at the present values too, so a reset instance plays as a new one.
    drive.setCurrentAndTargetValue (1.0f + 11.0f * params.value (P::fold));
    bias.setCurrentAndTargetValue (params.value (P::bias));
    outputGain.setCurrentAndTargetValue (dbToGainOrSilence (params.value (P::output)));
}

void WavefolderEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int n = juce::jmin (buffer.getNumChannels(), 2);
    const int length = buffer.getNumSamples();
    if (n == 0 || length == 0)
        return;

    juce::ScopedNoDenormals noDenormals;
    drive.setTargetValue (1.0f + 11.0f * params.value (P::fold));
    bias.setTargetValue (params.value (P::bias));
    outputGain.setTargetValue (dbToGainOrSilence (params.value (P::output)));
    const bool sine = params.value (P::shape) > 0.5f;
    // Takes each ramp's start value before skip moves it to the end of the block. The callback
    // interpolates between the two, so every channel gets the same movement although the ramp
    // advances once.
    const float d0 = drive.getCurrentValue(), d1 = drive.skip (length);
    const float b0 = bias.getCurrentValue(), b1 = bias.skip (length);

    oversampler.process (buffer, n, [&] (int, float* x, int count)
    {
        for (int j = 0; j < count; ++j)
        {
            const float u = rampAt (b0, b1, j, count) + rampAt (d0, d1, j, count) * x[j];
            x[j] = sine ? std::sin (u) : triangleFold (u);
        }
    });

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < length; ++i)
    {
        const float gain = outputGain.getNextValue();
        for (int k = 0; k < n; ++k)
        {
            const float s = data[k][i];
            // Bias and folding can leave a constant offset, which this filter removes. The gain
            // comes after it, so gain changes never enter the filter's memory.
            const float y = s - dcInput[k] + dcCoefficient * dcOutput[k];
            dcInput[k] = s;
            dcOutput[k] = y;
            data[k][i] = y * gain;
        }
    }
}
} // namespace lumvar
