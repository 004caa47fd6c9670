#pragma once

#include "core/ParameterHelpers.h"
#include "dsp/Biquad.h"
#include "dsp/DelayRing.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>

namespace lumvar
{
class ModulationEngine;

/** Eight-line feedback delay network reverb with pre-delay, damping, decay or RT60 and output filters (type 9).
    Outputs the reverberant signal only. */
class Reverb : public Effect
{
public:
    Reverb (ModulationEngine& engine, juce::String prefix);
    ~Reverb() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** Seconds until the tail has fallen by 60 dB, with the pre-delay; pure, any thread. */
    static double tailFor (float size, float decay, float preDelayMs, float rt60) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

    static constexpr int numLines = 8;

private:
    ParameterView params;
    Biquad<float> toneFilter[2], hpfFilter[2];
    float lastTone = -1.0f, lastHpf = -1.0f;

    std::array<DelayRing, numLines> lines;   // one write index for all, kept in lines[0]
    std::array<float, numLines> dampState {};
    DelayRing preDelayLeft, preDelayRight;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> decayGain;
    double sampleRate = 44100.0;
    std::array<float, numLines> baseDelays {};
    int maxLineDelay = 1;
    int maxPreDelay = 1;
    float lastDamping = -1.0f;
    float dampCoefficient = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (Reverb)
};
} // namespace lumvar
