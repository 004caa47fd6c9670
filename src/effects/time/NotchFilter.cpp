/*
 * Cuts a band out of up to two channels by subtracting a scaled band-pass output twice in series.
 * Frequency, depth and width are read once per block and held for all its samples; frequency and
 * depth also glide towards their targets from block to block. Each channel has its own frequency
 * and filter stages, while depth and width are shared. prepare sets the ramp lengths and then
 * calls reset, which clears the stages and jumps to the current settings.
 */
#include "effects/time/NotchFilter.h"

#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { freq, width, depth, enabled, count };

const Row notchRows[] = {
    //       id         name         start  end       interval skew/centre default
    centred ("freq",    "Frequency", 20.0f, 20000.0f, 0.01f,   1000.0f,    1000.0f), // Hz
    number  ("width",   "Width",     0.05f, 4.0f,     0.001f,  0.5f,       1.0f),    // octaves
    number  ("depth",   "Depth",     0.0f,  1.0f,     0.001f,  1.0f,       1.0f),
    toggle  ("enabled", "On",        true),
};
static_assert (std::size (notchRows) == (size_t) P::count);
} // namespace

void NotchFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Notch", notchRows);
}

NotchFilter::NotchFilter (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, notchRows, { P::freq }) {}

float NotchFilter::channelFrequency (int channel) const noexcept
{
    // The lower limit also serves the multiplicative smoother, which cannot ramp to or from zero.
    return juce::jlimit (20.0f, 20000.0f, params.channelValue (P::freq, channel));
}

void NotchFilter::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    const int ramp = (int) std::floor (0.03 * sampleRate);
    for (auto& f : frequency)
        f.reset (ramp);
    depth.reset (ramp);
    reset();
}

void NotchFilter::reset()
{
    for (auto& channel : stages)
        for (auto& stage : channel)
            stage.clear();
    for (int c = 0; c < 2; ++c)
        frequency[c].setCurrentAndTargetValue (channelFrequency (c));
    depth.setCurrentAndTargetValue (params.value (P::depth));
}

void NotchFilter::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());

    depth.setTargetValue (juce::jlimit (0.0f, 1.0f, params.value (P::depth)));
    const float d = depth.skip (n);
    const float w = std::max (juce::jlimit (0.05f, 4.0f, params.value (P::width)), 0.01f);
    const float bandwidth = std::exp2 (w);
    // The octave-bandwidth Q, widened so that the two stages in series notch about the set width.
    const float q = std::sqrt (bandwidth) / (bandwidth - 1.0f) * 1.554f;

    for (int c = 0; c < channels; ++c)
    {
        frequency[c].setTargetValue (channelFrequency (c));
        const float f = frequency[c].skip (n);
        for (auto& stage : stages[c])
            SvfCoefficients (stage, f, q, sampleRate);

        auto* x = buffer.getWritePointer (c);
        for (int i = 0; i < n; ++i)
        {
            float y = x[i];
            // At the centre k times the band output equals the stage's input, so depth 1 cancels
            // it. Depth 0.5 leaves half after each stage and a quarter after both, about -12 dB.
            for (auto& stage : stages[c])
                y -= d * stage.k * stage.tick (y, c).band;
            x[i] = y;
        }
    }
}
} // namespace lumvar
