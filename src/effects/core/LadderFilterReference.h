#pragma once

#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

#include <juce_dsp/juce_dsp.h>

#include <array>
#include <atomic>

namespace lumvar
{
/**
    The ladder model of the filter written plainly: each channel's core one sample at a time with its coefficient
    ramps, the 128-point tanh table read as two points and a fraction, then the band-pass pair and the extra
    Butterworth stages, reading the same parameters as Filter. Tests hold the filter's fast path to it; nothing
    else runs it.
*/
class LadderFilterReference : public Effect
{
public:
    LadderFilterReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    using Smoothed = juce::LinearSmoothedValue<float>;
    using Svf = juce::dsp::StateVariableTPTFilter<float>;

    struct Core
    {
        float s[5] {};
        float weights[5] {};
        float comp = 0.5f;
        int mode = -1;
        Smoothed cutoffTransform, scaledResonance;
    };

    /** The 128-point table over -5 to 5: clamped, then two points and the fraction between them. */
    float lookUpTanh (float x) const noexcept;
    void setMode (Core&, int mode) noexcept;
    void runStage (int channel, int index, Svf::Type type, float f, float* data, int n);

    ReferenceParameters v;
    std::array<float, 128> table {};
    std::array<std::atomic<float>, 2>* channelCutoffs = nullptr;
    double sampleRate = 44100.0;
    float scaler = 0.0f;
    Core cores[2];
    Svf stages[2][4];
    float envelope = 0.0f, attackCoef = 0.0f, releaseCoef = 0.0f, lastAttackMs = -1.0f, lastReleaseMs = -1.0f;
    Smoothed cutoffSmoother, resonanceSmoother, channelSmoothers[2];
};
} // namespace lumvar
