#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Noise gate (type 33): an RMS detector opens it at a threshold, it holds, then closes to a floor gain. */
class Gate : public Effect
{
public:
    Gate (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The level at which the gate opens for a threshold setting, in dB. */
    static float openThresholdDb (float thresholdDb) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    float meanSquare = 0.0f;
    float gain = 0.0f;
    bool open = false;
    int holdCounter = 0;
};
} // namespace lumvar
