#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

#include <vector>

namespace lumvar
{
/**
    The dub echo written plainly: per sample, the wow and flutter oscillators, the glided cubic read of each line,
    its filters, the saturated feedback write and the ducker, reading the same parameters as DubEchoEffect. Tests
    hold the effect's kernels to it; nothing else runs it.
*/
class DubEchoReference : public Effect
{
public:
    DubEchoReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempo);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    /** A state-variable stage in topology-preserving form at Q = 1 / sqrt 2. */
    struct Stage
    {
        float g = 0.0f, h = 1.0f;
        void design (double hz, double sampleRate) noexcept;
        /** Advances the state pair by x; the high-pass or the low-pass output. */
        float process (float x, float& s1, float& s2, bool high) const noexcept;
    };

    float delayTargetSamples() const noexcept;

    const TempoProvider& tempo;
    ReferenceParameters v;
    double sampleRate = 44100.0;
    std::vector<float> lines[2];
    int mask = 0, writeIndex = 0, readLimit = 2;
    float delaySmoothed = 0.0f, delaySmoothing = 0.0f;
    bool snapDelay = true;
    double wowPhase = 0.0, flutterPhase = 0.0;
    float filterState[2][4] {};   // per line: the low cut's two states, then the high cut's
    float duckLevel = 0.0f, duckReduction = 0.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedback, drive, wow, freeze;
};
} // namespace lumvar
