/*
 * Plays a signal as a worn record would: each channel is read back through a short delay that a
 * sine sways, noise is added, and two one-pole filters trim the lows and highs. Delay lines,
 * filters, generator and smoothers carry over between blocks in the inherited state, which prepare
 * sizes. One generator feeds all the noises, so the order and number of draws shape the output.
 */
#include "effects/time/VinylReference.h"

#include "dsp/Rotor.h"

#include <cmath>

namespace lumvar
{
namespace
{
constexpr double twoPi = juce::MathConstants<double>::twoPi;
} // namespace

VinylReference::VinylReference (ModulationEngine& engine, const juce::String& prefix)
    : v (engine, prefix, { "crackle", "noise", "rumble", "wow", "wear" })
{
}

void VinylReference::prepare (double newSampleRate, int)
{
    prepareState (newSampleRate);
}

void VinylReference::reset() { resetState(); }

void VinylReference::process (juce::AudioBuffer<float>& buffer)
{
    const int ch = juce::jmin (buffer.getNumChannels(), 2);
    if (ch == 0 || delayLine[0].empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    wowSmoother.setTargetValue (v ("wow"));
    wearSmoother.setTargetValue (v ("wear"));
    // The first block after a reset starts on the current settings instead of ramping up to them.
    if (! smoothersPrimed)
    {
        wowSmoother.setCurrentAndTargetValue (v ("wow"));
        wearSmoother.setCurrentAndTargetValue (v ("wear"));
        smoothersPrimed = true;
    }

    const auto onePole = [this] (double hz) { return (float) (1.0 - std::exp (-twoPi * hz / sampleRate)); };
    const auto bipolar = [this] { return 2.0f * random.nextFloat() - 1.0f; };

    const float crackle = v ("crackle");
    const float crackleAmp = 0.4f * std::sqrt (crackle);
    const double crackleChance = 40.0 * crackle * crackle / sampleRate;
    const float noise = v ("noise");
    const float hissGain = noise > 0.0f ? std::pow (10.0f, (36.0f * noise - 66.0f) / 20.0f) : 0.0f;
    const float hissCoef = onePole (6000.0);
    const float e = onePole (30.0);
    const float rumble = v ("rumble");
    // A one-pole with coefficient e scales the variance of white noise by e / (2 - e), and the
    // root makes up for one such stage.
    const float rumbleGain = rumble > 0.0f ? 1.4f * std::sqrt ((2.0f - e) / e) * std::pow (10.0f, (30.0f * rumble - 50.0f) / 20.0f)
                                           : 0.0f;
    const float depth = (float) (0.0012 * sampleRate);
    const double phaseStep = twoPi * 0.55 / sampleRate;
    const int length = (int) delayLine[0].size();
    float lowCutCoef = 0.0f, toneCoef = 1.0f;
    // One step ahead, because the loop advances wowPhase before the sine of the same sample is
    // taken.
    Rotor wowRotor (wowPhase + phaseStep, phaseStep);

    for (int n = 0; n < buffer.getNumSamples(); ++n)
    {
        const float w = wowSmoother.getNextValue();
        const float r = wearSmoother.getNextValue();
        if (n % 16 == 0)
        {
            lowCutCoef = onePole (150.0 * r);
            // At wear 0 the coefficient is exactly 1. The cutoff falls from 20 kHz to 4 kHz at
            // wear 1, and the blend is complete from wear 0.1.
            toneCoef = 1.0f - (1.0f - onePole (20000.0 * std::pow (0.2, (double) r))) * std::min (10.0f * r, 1.0f);
        }

        wowPhase += phaseStep;
        if (wowPhase >= twoPi)
            wowPhase -= twoPi;
        const float s = (float) wowRotor.nextSin();

        // The first test keeps a crackle of 0 from drawing at all. At crackle 0.5 the chance gives
        // about 10 ticks a second.
        if (crackleChance > 0.0 && crackleChance > random.nextDouble())
        {
            const float u1 = random.nextFloat(), u2 = random.nextFloat();
            crackleLevel[0] = (0.95f * u1 * u1 * u1 * u1 + 0.05f) * crackleAmp;
            crackleLevel[1] = (0.6f + 0.4f * u2) * crackleLevel[0];
        }

        rumbleState1 += (bipolar() - rumbleState1) * e;
        rumbleState2 += (rumbleState1 - rumbleState2) * e;

        const float delay = (float) wowCentre + s * w * depth;
        const int h = (int) delay;
        const float t = delay - (float) h;
        for (int c = 0; c < ch; ++c)
        {
            auto& line = delayLine[c];
            const auto at = [&] (int i) { return line[(size_t) (i < 0 ? i + length : i)]; };
            // At 48 kHz with a wow of 1 the delay spans 96 plus or minus 57.6 samples, so the
            // furthest read is 155 back in a line of 161 and one wrap is enough.
            const float p0 = at (writePos - h + 1), p1 = at (writePos - h), p2 = at (writePos - h - 1),
                        p3 = at (writePos - h - 2);
            const float wet = ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 + (0.5f * (p3 - p0) + 1.5f * (p1 - p2)) * t) * t
                               + 0.5f * (p2 - p0)) * t + p1;
            auto* x = buffer.getWritePointer (c);
            line[(size_t) writePos] = x[n];

            hissState[c] += (bipolar() - hissState[c]) * hissCoef;
            const float level = crackleLevel[c];
            crackleLevel[c] = level * crackleDecay;
            const float crackleOut = bipolar() * level;

            float y = wet + crackleOut + hissGain * hissState[c] + rumbleGain * rumbleState2;
            lowCutState[c] += (y - lowCutState[c]) * lowCutCoef;
            y -= lowCutState[c];
            // Taking y directly at coefficient 1 avoids the rounding of subtracting the state and
            // adding it back.
            toneState[c] = toneCoef == 1.0f ? y : toneState[c] + (y - toneState[c]) * toneCoef;
            x[n] = toneState[c];
        }
        writePos = writePos + 1 < length ? writePos + 1 : 0;
    }
}
} // namespace lumvar
