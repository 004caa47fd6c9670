#pragma once

#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

#include <vector>

namespace lumvar
{
/**
    The pummel written plainly: per sample, the input filters, the level detectors, the gain computer, the
    saturation, the output high-pass and the linear-phase FIR, whose taps it designs exactly for each darkness,
    reading the same parameters as PummelEffect. Tests hold the effect's kernels to it; nothing else runs it.
*/
class PummelReference : public Effect
{
public:
    PummelReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }

private:
    void design (std::vector<float>& taps, float darkness);

    ReferenceParameters v;
    double fs = 48000.0;
    int latency = 8, transformSize = 1;
    std::vector<float> window, cosines, magnitude, tapsA, tapsB, line[2];
    int lineIndex = 0;
    float lastDarkness = -1.0f;

    // Input high-pass and DC blocker.
    float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f, dcR = 0.0f;
    float s1[2] {}, s2[2] {}, dcX1[2] {}, dcY1[2] {};
    // The detectors and the gain computer.
    float attack = 0.0f, release = 0.0f, rise = 0.0f, fall = 0.0f, smoothing = 0.0f, floorRise = 0.0f, floorFall = 0.0f,
          tick = 0.0f;
    float env1 = 0.0f, env2 = 0.0f, env3 = 0.0f, gr = 0.0f, pump = 0.0f, hold = 0.0f, floorDb = -40.0f;
    float smoothed[2] {};
    bool polarity = false, latchedPolarity = false;
    float outHp[2] {}, k8 = 0.0f;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> crushGain, crunchGain;
};
} // namespace lumvar
