#pragma once

#include "core/TempoProvider.h"
#include "dsp/Biquad.h"
#include "dsp/Lanes.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/character/TwinTapModel.h"

#include <array>

namespace lumvar
{
/** A stereo two-tap delay with six routings, tempo-synced or free times and a clock multiplier (TwinTapModel), its
    delay core run in segments with the two write chains side by side. Output is wet. */
class TwinTapEffect final : public Effect, public TwinTapModel
{
public:
    TwinTapEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);
    ~TwinTapEffect() override;

    /** The delay of tap A (0) or B (1) in seconds, clock multiplier included. */
    double tapSeconds (int tap) const;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    void setClockFactor (int h);
    void updateCuts();
    int multiplier() const;
    void computeTargets (bool ramp);
    static constexpr int maxSegment = 64;
    /** n internal samples (at most maxSegment) with inputs x; the taps' reads go to tapA and tapB. */
    void internalSegment (const float* x, float* tapA, float* tapB, int n) noexcept;
    /** The feedback, routing and write chains of n internal samples, given their taps, into the lines. */
    void writeSegment (const float* x, const float* tapA, const float* tapB, int n) noexcept;

    ParameterView params;
    const TempoProvider& tempo;

    double sampleRate = 48000.0;
    int clockFactor = 1;
    int counter = 0;
    TapLine lineA, lineB;
    // Both write chains' elliptic sections (the same design), chain A in lane 0 and B in lane 1.
    Biquad<FloatLanes4> ellipticLanes[4];
    WarpTimeline warpA, warpB;
    float lastA = 0.0f, lastB = 0.0f;
    double vcoPhase = 0.0;
    juce::SmoothedValue<float> delayA, delayB, inputGain, outputA, outputB;

    Filters filters;
    std::array<float, 3> cutCache { -1.0f, -1.0f, -1.0f };

    // Per-block values the internal sample reads.
    int algorithm = 5;
    bool freeze = false, link = false;
    float gainA = 0.0f, gainB = 0.0f, incrementA = 0.0f, incrementB = 0.0f, signA = 1.0f, signB = 1.0f;
    double phaseStep = 0.0;
    int shape = 2;
};
} // namespace lumvar
