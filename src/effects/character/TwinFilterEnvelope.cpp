/*
 * Picks one of a slot's two envelopes for each block and turns its mode into the value the caller
 * reads per channel. beginBlock takes the mode, coefficients and phase from the envelope; advance
 * and step, inline in the header, then move the phase and the running states that value reads.
 * With no envelope bound the value is 0.
 */
#include "effects/character/TwinFilterEnvelope.h"

#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
void TwinFilterEnvelope::bind (ModulationEngine& engine, int slot)
{
    if (slot < 0 || slot >= numSlots)
        return;
    // Slot 3, for example, takes envelopes 6 and 7.
    envelopes[0] = &engine.envelope (2 * slot);
    envelopes[1] = &engine.envelope (2 * slot + 1);
}

void TwinFilterEnvelope::beginBlock (int choice, double sampleRate) noexcept
{
    selected = envelopes[juce::jlimit (0, 1, choice)];
    if (selected == nullptr)
    {
        currentMode = SlotEnvelope::drawMode;
        randomPole = 0.0f;
        startPhase = phaseStep = phase = 0.0;
        return;
    }
    currentMode = selected->getMode();
    followerCoeffs = selected->followerCoeffs (1, sampleRate);
    adsrCoeffs = selected->adsrCoeffs (1, sampleRate);
    // The floor of 0.1 ms keeps a smoothing time of 0 from dividing by zero. 10 ms at 48,000 Hz
    // gives exp(-1/480), about 0.998.
    randomPole = std::exp (-1.0f / ((float) std::max (selected->getRandomSmoothSeconds(), 0.0001) * (float) sampleRate));
    startPhase = selected->getBlockStartPosition();
    phaseStep = selected->getCyclesPerSample();
    phase = startPhase;
}

float TwinFilterEnvelope::value (int channel) const noexcept
{
    if (selected == nullptr)
        return 0.0f;
    switch (currentMode)
    {
        case SlotEnvelope::drawMode:    return selected->valueAt ((float) (phase - std::floor (phase)));
        case SlotEnvelope::followMode:
        case SlotEnvelope::adsrMode:    return values[channel];
        case SlotEnvelope::randomMode:  return randomValue;
        default:                        return selected->getOutput();
    }
}

// A negative phase also gives -1, even in Draw.
float TwinFilterEnvelope::drawPosition() const noexcept
{
    return currentMode == SlotEnvelope::drawMode && phase >= 0.0 ? (float) (phase - std::floor (phase)) : -1.0f;
}

void TwinFilterEnvelope::reset() noexcept
{
    for (int c = 0; c < 2; ++c)
    {
        followers[c] = {};
        adsrs[c] = {};
        values[c] = 0.0f;
    }
    randomValue = 0.0f;
}
} // namespace lumvar
