/*
 * Mixes four pitch-shifted voices per channel, darkens their sum with a one-pole low-pass and adds
 * the dry signal, one sample at a time. prepare sizes the rings and ends in reset; until the rings
 * have storage, process leaves the buffer as it is. Levels glide per sample, while the interval
 * and the tone are read once per block.
 */
#include "effects/echo/OctaverReference.h"

#include <cmath>

namespace lumvar
{
namespace
{
const char* const levelIds[5] = { "sub", "sub2", "up", "voice", "dry" };
constexpr double windows[4] = { 0.05, 0.07, 0.03, 0.04 };   // seconds, per voice
} // namespace

OctaverReference::OctaverReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix, { "sub", "sub2", "up", "interval", "voice", "tone", "dry" })
{
}

void OctaverReference::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto& channel : rings)
        for (int k = 0; k < 4; ++k)
        {
            channel[k].prepare (0.08 * sampleRate);
            channel[k].setWindow (windows[k] * sampleRate);
        }
    for (auto& level : levels)
        level.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void OctaverReference::reset()
{
    for (auto& channel : rings)
        for (auto& ring : channel)
            ring.clear();
    lowPass[0] = lowPass[1] = 0.0f;
    started = false;
}

void OctaverReference::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels == 0 || rings[0][0].samples.empty())
        return;
    juce::ScopedNoDenormals noDenormals;
    for (int k = 0; k < 5; ++k)
    {
        // The first block after a reset starts at the set levels instead of gliding there from
        // older values.
        if (! started)
            levels[k].setCurrentAndTargetValue (v (levelIds[k]));
        levels[k].setTargetValue (v (levelIds[k]));
    }
    started = true;

    // An octave down, two down, one up, and the interval voice.
    const double ratios[4] = { 0.5, 0.25, 2.0, std::pow (2.0, std::round (v ("interval")) / 12.0) };
    // At 44.1 kHz a tone of 1000 Hz gives a of about 0.867, so each sample moves 13 % of the way
    // to the sum. The cap keeps the cutoff below Nyquist.
    const float a = (float) std::exp (-juce::MathConstants<double>::twoPi * std::min (0.45 * sampleRate, (double) v ("tone")) / sampleRate);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        float level[5];
        for (int k = 0; k < 5; ++k)
            level[k] = levels[k].getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = buffer.getSample (ch, i);
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
            {
                // Runs at level 0 too, so the ring goes on receiving input and a voice turned up
                // later has its recent past.
                const float voice = rings[ch][k].processVoice (x, ratios[k]);
                if (level[k] != 0.0f)
                    sum += level[k] * voice;
            }
            lowPass[ch] += (sum - lowPass[ch]) * (1.0f - a);
            buffer.setSample (ch, i, lowPass[ch] + x * level[4]);
        }
    }
}
} // namespace lumvar
