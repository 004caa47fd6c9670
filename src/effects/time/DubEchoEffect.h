#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "dsp/DelayRing.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <cstdint>
#include <vector>


namespace lumvar
{
class ModulationEngine;

/** Tape-style stereo echo with a saturating loop, wow, ping-pong, freeze and ducking (type 60). Outputs the echoes
    only. */
class DubEchoEffect : public Effect
{
public:
    DubEchoEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);
    ~DubEchoEffect() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The glide's target: the synced division or the free time, 1 ms .. 2 s, in samples. */
    float delayTargetSamples() const noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;
    /** A switched-off slot must be able to ring out and sleep: while bypassed, freeze is ignored and the loop gain
        is held below 1. */
    void setBypassed (bool shouldBeBypassed) override { bypassed = shouldBeBypassed; }

private:
    float freezeTarget() const noexcept;
    float feedbackTarget() const noexcept;

    const TempoProvider& tempo;
    ParameterView params;
    double sampleRate = 44100.0;
    // Power-of-two rings sharing one write index, each followed by a copy of its first three samples, so that a
    // read's four points lie side by side.
    std::vector<float> echoLines[2];
    std::int32_t ringMask = 0, writeIndex = 0;
    int readLimit = 2;
    float delaySmoothed = 0.0f;
    bool snapDelay = true;
    float delaySmoothing = 0.0f;
    double wowPhase = 0.0, flutterPhase = 0.0;
    double wowStep = 0.0, flutterStep = 0.0;
    float rotation[4] {};   // the cosine and sine of the wow's step, then of the flutter's
    float duckCoefficients[4] {};   // the level's attack and release, then the reduction's
    double designedCuts[2] { -1.0, -1.0 };   // the low and high cut the designs below are for
    float cutDesigns[2][2] {};   // per cut: g, h
    float filterState[2][4] {};   // per line: the low cut's two states, then the high cut's
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackSmoothed, driveSmoothed, wowSmoothed,
        freezeSmoothed;
    float duckLevel = 0.0f, duckReduction = 0.0f;
    bool bypassed = false;

    JUCE_DECLARE_NON_COPYABLE (DubEchoEffect)
};
} // namespace lumvar
