#pragma once

#include "modulation/SlotEnvelope.h"

#include <cmath>
#include <cstdint>

namespace lumvar
{
class ModulationEngine;

/**
    The twin filter's reading of one of its slot's envelopes. Follow and ADSR run their own copies on the
    effect's input, one per channel, so that each channel's filters follow that channel; Draw and Random are
    evaluated from the envelope's phase at every sample; Trigger takes the envelope's own output.
*/
class TwinFilterEnvelope
{
public:
    /** Binds the slot's two envelopes; a slot outside 0..8 leaves the value at 0. */
    void bind (ModulationEngine& engine, int slot);

    /** Takes the chosen envelope (0 A, 1 B), its mode and its per-block settings. */
    void beginBlock (int choice, double sampleRate) noexcept;
    /** Sample S of the block, before the channels. */
    void advance (int sample) noexcept;
    /** A channel's input sample after the drive; the ADSR hears it before the drive. */
    void step (int channel, float x, float inverseInputGain) noexcept;

    float value (int channel) const noexcept;
    /** Whether the value depends on the samples between those it is read at: the follower, the ADSR and the
        smoothing of Random step with every sample, the other modes are a function of the sample's position. */
    bool stepsEverySample() const noexcept
    {
        return selected != nullptr
               && (currentMode == SlotEnvelope::followMode || currentMode == SlotEnvelope::adsrMode
                   || currentMode == SlotEnvelope::randomMode);
    }
    int mode() const noexcept { return currentMode; }
    /** The Draw phase within its cycle, or -1 outside Draw. */
    float drawPosition() const noexcept;

    void reset() noexcept;

private:
    const SlotEnvelope* envelopes[2] {};
    const SlotEnvelope* selected = nullptr;
    int currentMode = SlotEnvelope::drawMode;
    double startPhase = 0.0, phaseStep = 0.0, phase = 0.0;
    float randomPole = 0.0f;
    float randomValue = 0.0f;
    SlotEnvelope::FollowerCoeffs followerCoeffs;
    SlotEnvelope::AdsrCoeffs adsrCoeffs;
    SlotEnvelope::FollowerState followers[2];
    SlotEnvelope::AdsrState adsrs[2];
    float values[2] {};
};

inline void TwinFilterEnvelope::advance (int sample) noexcept
{
    if (selected == nullptr)
        return;
    phase = startPhase + sample * phaseStep;
    if (currentMode != SlotEnvelope::randomMode)
        return;
    // The envelope keeps a window of 16 steps from its current one; before it has any, its current value holds.
    const float target = selected->getRandomCycle() < 0 ? selected->getRandomValue()
                                                        : selected->randomValueAt ((std::int64_t) std::floor (phase));
    randomValue = randomPole * randomValue + (1.0f - randomPole) * target;
}

inline void TwinFilterEnvelope::step (int channel, float x, float inverseInputGain) noexcept
{
    if (currentMode == SlotEnvelope::followMode)
        values[channel] = followerStep (followers[channel], std::abs (x), followerCoeffs);
    else if (currentMode == SlotEnvelope::adsrMode)
        values[channel] = adsrStep (adsrs[channel], std::abs (x) * inverseInputGain, adsrCoeffs);
}

} // namespace lumvar
