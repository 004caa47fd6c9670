#include "effects/echo/OctaverEffect.h"

#include "dsp/Rotor.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { sub, sub2, up, interval, voice, tone, dry, enabled, count };

const Row octaverRows[] = {
    //       id          name        start     end       interval skew  default
    number  ("sub",      "Sub",        0.0f,     1.0f,   0.001f,  1.0f,    0.7f),
    number  ("sub2",     "Sub 2",      0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("up",       "Up",         0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("interval", "Interval", -12.0f,    12.0f,   1.0f,    1.0f,    7.0f), // semitones
    number  ("voice",    "Voice",      0.0f,     1.0f,   0.001f,  1.0f,    0.0f),
    number  ("tone",     "Tone",     300.0f, 12000.0f,   0.1f,    0.4f, 4000.0f), // Hz
    number  ("dry",      "Dry",        0.0f,     1.0f,   0.001f,  1.0f,    1.0f),
    toggle  ("enabled",  "On",       true),
};
static_assert (std::size (octaverRows) == (size_t) P::count);
} // namespace

void OctaverEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Octaver", octaverRows);
}

namespace
{
// The levels' rows, in the order of the level smoothers.
constexpr P levelRows[5] = { P::sub, P::sub2, P::up, P::voice, P::dry };
// Each voice's window, in seconds.
constexpr double windows[4] = { 0.05, 0.07, 0.03, 0.04 };
} // namespace

OctaverEffect::OctaverEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, octaverRows) {}

void OctaverEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    for (auto& channel : rings)
        for (int v = 0; v < 4; ++v)
        {
            channel[v].prepare (0.08 * sampleRate);
            channel[v].setWindow (windows[v] * sampleRate);
        }
    for (auto& level : levels)
        level.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

void OctaverEffect::reset()
{
    for (auto& channel : rings)
        for (auto& ring : channel)
            ring.clear();
    lowPass[0] = lowPass[1] = 0.0f;
    started = false;
}

void OctaverEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels == 0 || rings[0][0].samples.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    for (int k = 0; k < 5; ++k)
    {
        if (! started)
            levels[k].setCurrentAndTargetValue (params.value (levelRows[k]));
        levels[k].setTargetValue (params.value (levelRows[k]));
    }
    started = true;

    const double q = std::pow (2.0, std::round (params.value (P::interval)) / 12.0);
    const double ratios[4] = { 0.5, 0.25, 2.0, q };
    const float a = (float) std::exp (-juce::MathConstants<double>::twoPi * std::min (0.45 * sampleRate, (double) params.value (P::tone)) / sampleRate);

    // Each voice's crossfade, sin^2 (pi x phase), carried by rotation: its phase steps evenly, and the square does
    // not care that the phase wraps.
    constexpr double pi = juce::MathConstants<double>::pi;
    Rotor fades[2][4] = { { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } }, { { 0, 0 }, { 0, 0 }, { 0, 0 }, { 0, 0 } } };
    for (int ch = 0; ch < channels; ++ch)
        for (int v = 0; v < 4; ++v)
            fades[ch][v] = Rotor (pi * rings[ch][v].phase, pi * (1.0 - ratios[v]) / rings[ch][v].window);

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        float level[5];
        for (int k = 0; k < 5; ++k)
            level[k] = levels[k].getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = data[ch][i];
            float sum = 0.0f;
            for (int v = 0; v < 4; ++v)
            {
                const auto s0 = (float) fades[ch][v].nextSin();
                auto& ring = rings[ch][v];
                // A silent voice still runs, so it sounds in step when raised; only its read can be skipped.
                if (level[v] == 0.0f)
                {
                    ring.write (x);
                    ring.advance (ratios[v]);
                    continue;
                }
                sum += level[v] * ring.processVoice (x, ratios[v], s0 * s0);
            }
            lowPass[ch] += (sum - lowPass[ch]) * (1.0f - a);
            data[ch][i] = lowPass[ch] + x * level[4];
        }
    }
}
} // namespace lumvar
