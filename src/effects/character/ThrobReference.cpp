#include "effects/character/ThrobReference.h"

#include "dsp/DspMath.h"
#include "dsp/FastMath.h"
#include "effects/character/ThrobEffect.h"
#include "effects/character/ThrobShapes.h"
#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
// The effect's logarithm and power: the shared coarse forms, held to the library's by their own tests.
float decibels (float level) { return level > 0.0f ? std::max (6.02059991f * log2Coarse (level), -120.0f) : -120.0f; }
float gainOf (float db) { return exp2Coarse (0.166096405f * db); }
float power (float x, float q) { return x > 0.0f ? exp2Coarse (q * log2Coarse (x)) : 0.0f; }

// The followers take at most a loud level, so that a level no signal reaches cannot hold them.
float ceilinged (float level) { return level < 1000.0f ? level : 1000.0f; }

// One step of a follower towards its target: rise while below it, else fall.
float towards (float held, float target, float rise, float fall)
{
    return held + (target - held) * (target > held ? rise : fall);
}
} // namespace

ThrobReference::ThrobReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempoProvider)
    : v (engine, prefix,
         { "shape", "rhythm", "sync", "rate", "depth", "groove", "accent", "width", "feel", "style", "input", "output",
           "dynMode", "threshold", "attack", "release", "rateMod", "depthMod", "cstep", "cpoints" }),
      tempo (tempoProvider)
{
    for (int i = 0; i < 256; ++i)
        if (auto* target = engine.findTarget (prefix + "c" + juce::String (i)))
            points[(size_t) i] = &target->value;
}

void ThrobReference::prepare (double sampleRate, int) { state.prepare (sampleRate, v ("input"), v ("output")); }

void ThrobReference::reset() { state.reset (v ("input"), v ("output")); }

void ThrobReference::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (buffer.getNumSamples() <= 0 || channels == 0)
        return;

    const throb::Block b ({ v ("shape"), v ("rhythm"), v ("sync"), v ("rate"), v ("depth"), v ("groove"), v ("accent"),
                            v ("width"), v ("feel"), v ("style"), v ("input"), v ("output"), v ("dynMode"),
                            v ("threshold"), v ("attack"), v ("release"), v ("rateMod"), v ("depthMod"), v ("cstep"),
                            v ("cpoints") },
                          state.sampleRate, tempo.bpm.load (std::memory_order_relaxed));
    const float* values = nullptr;
    if (b.shape == ThrobEffect::customShape)
    {
        for (int i = 0; i < 256; ++i)
            custom[(size_t) i] = i < b.count ? loadOr (points[(size_t) i], 0.0f) : 0.0f;
        values = custom.data();
    }
    state.inputGain.setTargetValue (b.inputGain);
    state.outputGain.setTargetValue (b.outputGain);

    // Synced and playing, the pattern follows the host, unless the dynamics are bending the rate.
    if (b.sync && tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed)
        && std::abs (ThrobEffect::rateFactor (b.rateMod, state.envelope) - 1.0f) <= 0.001f)
        state.phase = tempo.ppq.load (std::memory_order_relaxed) / b.beats;

    const double increment = b.stepsPerSecond / state.sampleRate;

    // The gate's level at clock position p: the step of its pair (swing lengthens one, shortens the other), the
    // shape there, the depth, the accent of the step's place in its group of eight, then the style's floor.
    auto gain = [&] (double p, float depth)
    {
        const double pair = 2.0 * std::floor (p / 2.0), x = p - pair;
        const bool second = x >= b.swingSplit;
        double at = second ? (x - b.swingSplit) * b.secondScale : x * b.firstScale;
        at = at >= 1.0 ? at - 1.0 : at;   // in the step but for a rounding step
        int step = (int) std::fmod (pair + (second ? 1.0 : 0.0), 8.0);
        step = step < 0 ? step + 8 : step;
        const float s = ThrobEffect::shapeValue (b.shape, at, values, b.stepMode, b.count);
        float a = 1.0f - (1.0f - s) * depth;
        if ((b.accent > 0.0f && step != 0) || (b.accent < 0.0f && step == 0))
            a *= b.accentGain;
        float target = a * (1.0f - b.floor) + b.floor;
        if (b.bias)
        {
            // (1 - a)^20 takes a fully closed gate down to the closed floor.
            const float c = 1.0f - juce::jlimit (0.0f, 1.0f, a), c2 = c * c, c4 = c2 * c2, c16 = c4 * c4 * c4 * c4;
            target = target - c16 * c4 * b.closedDrop;
        }
        return target;
    };

    for (int i = 0; i < buffer.getNumSamples(); ++i)
    {
        // The dynamics: the louder channel of the raw input bends the rate and the depth.
        float rate = 1.0f, depth = b.depth;
        if (b.dynamics)
        {
            const float l = ceilinged (std::max (std::abs (buffer.getSample (0, i)), std::abs (buffer.getSample (channels - 1, i))));
            state.dynLevel = towards (state.dynLevel, l, b.followAttack, b.followRelease);
            if (b.gateMode)
                state.envelope = towards (state.envelope, state.dynLevel > b.threshold ? 1.0f : 0.0f, b.followAttack, b.followRelease);
            else
                state.envelope = juce::jlimit (0.0f, 1.0f, (state.dynLevel * b.overThreshold - 1.0f) * (1.0f / 16.7827941f));
            depth = b.depthMod >= 0.0f ? b.depth * (1.0f - (1.0f - state.envelope) * b.depthMod)
                                       : b.depth * (1.0f + b.depthMod * state.envelope);
            rate = ThrobEffect::rateFactor (b.rateMod, state.envelope);
        }

        // The step clock; feel drags or rushes the pattern, width offsets the right channel.
        state.phase += (double) rate * increment;
        const double p = state.phase - b.feel;
        const float targets[2] = { gain (p, depth), gain (p + b.halfWidth, depth) };

        const float ti = state.inputGain.getNextValue(), to = state.outputGain.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = ti * buffer.getSample (ch, i);
            float y = x, offset = 0.0f;
            if (b.styled)
            {
                auto& level = state.styleLevel[(size_t) ch];
                level = towards (level, ceilinged (std::abs (x)), b.styleAttack, b.styleRelease);
                const float e = gainOf (ThrobEffect::styleGainDb (b.style, decibels (level)));
                const float drive = b.driveByOutput ? to : 1.0f;   // the "Output" knob drives some styles
                y = ThrobEffect::shapeStyle (b.style, drive * e * x) * b.makeUp;
                if (b.bias)
                    offset = b.biasAmount * power (level, b.biasExponent);
                if (! b.bias)
                    y = state.blockerA[(size_t) ch].process (y, state.dcCoefficient);
                else if (b.blockBeforeBias)
                    y = state.blockerA[(size_t) ch].process (y, state.dcCoefficient) + offset;
                else
                    y = y + offset;
            }

            auto& g = state.gateGain[(size_t) ch];
            g = g + (targets[ch] - g) * state.smoothing;
            y = y * g;
            if (b.bias)
                y = (b.blockBeforeBias ? state.blockerB : state.blockerA)[(size_t) ch].process (y, state.dcCoefficient);
            buffer.setSample (ch, i, b.driveByOutput ? y : y * to);
        }
    }

    if (state.phase > 1.0e6)
        state.phase -= 16.0 * std::floor (state.phase / 16.0);
}
} // namespace lumvar
