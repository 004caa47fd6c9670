#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/character/TwinTapModel.h"

#include <array>

namespace lumvar
{
/**
    The twin tap written plainly: one full-rate sample at a time, the delay core's internal sample on every H-th,
    each stage in the order the design gives, reading the same parameters as TwinTapEffect and set up by the same
    model (TwinTapModel). Tests hold the effect's kernels to it; nothing else runs it.
*/
class TwinTapReference : public Effect
{
public:
    TwinTapReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempo);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    double tapSeconds (int tap) const;
    void setClockFactor (int h);
    void setTargets (bool ramp);
    /** One sample of the delay core at the internal rate. */
    void internalSample (float x) noexcept;

    const TempoProvider& tempo;
    ReferenceParameters v;
    double sampleRate = 48000.0;
    int clockFactor = 1, counter = 0;
    TapLine lineA, lineB;
    WarpTimeline warpA, warpB;
    float lastA = 0.0f, lastB = 0.0f;
    double vcoPhase = 0.0;
    juce::SmoothedValue<float> delayA, delayB, inputGain, outputA, outputB;

    TwinTapModel::Filters filters;
    std::array<float, 3> cutCache { -1.0f, -1.0f, -1.0f };

    int algorithm = 5, shape = 2;
    bool freeze = false, link = false;
    float gainA = 0.0f, gainB = 0.0f, incrementA = 0.0f, incrementB = 0.0f, signA = 1.0f, signB = 1.0f;
    double phaseStep = 0.0;
};
} // namespace lumvar
