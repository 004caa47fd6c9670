#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/character/TwinTapEffect.h"

#include <array>

namespace lumvar
{
/**
    The twin tap written plainly: one full-rate sample at a time, the delay core's internal sample on every H-th,
    each stage in the order the design gives, reading the same parameters as TwinTapEffect. Tests hold the
    effect's kernels to it; nothing else runs it.
*/
class TwinTapReference : public Effect
{
public:
    TwinTapReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempo);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    /** High-pass, low-pass mixed in by the high-cut amount, shelf, and a one-pole low-pass when it is on. */
    struct ToneChain
    {
        TapFirstOrder highPass, lowPass, shelf, onePole;
        float process (float x, float amount, bool onePoleOn) noexcept;
    };
    /** Elliptic low-pass, pre-emphasis, compander, de-emphasis, then the extra low-pass and equalisers. */
    struct WriteChain
    {
        TapBiquad elliptic[4];
        TapFirstOrder preEmphasis, deEmphasis;
        TapBiquad extraLowPass, eq1, eq2;
        float process (float x, bool extraOn, bool eqOn) noexcept;
    };

    double tapSeconds (int tap) const;
    void setClockFactor (int h);
    void updateCuts (float lowKnob, float highKnob);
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

    TapBiquad decimation[4], interpolationL[4], interpolationR[4];
    ToneChain feedbackA, feedbackB, rolloffL, rolloffR;
    WriteChain writeA, writeB;
    float highCutAmount = 0.0f;
    bool extraLowPassOn = true, equalisersOn = false, feedbackOnePoleOn = true, outputOnePoleOn = true;
    std::array<float, 3> cutCache { -1.0f, -1.0f, -1.0f };
    float gdFilters = 0.0f, gdResample = 0.0f;

    int algorithm = 5, shape = 2;
    bool freeze = false, link = false;
    float gainA = 0.0f, gainB = 0.0f, incrementA = 0.0f, incrementB = 0.0f, signA = 1.0f, signB = 1.0f;
    double vcoStep = 0.0;
};
} // namespace lumvar
