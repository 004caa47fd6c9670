#pragma once

#include "dsp/Oversampler4x.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Wavefolder (type 62): drive and bias folded back into -1..1 by a triangle or sine, at four times the rate. */
class WavefolderEffect : public Effect
{
public:
    WavefolderEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    static const juce::StringArray& shapeChoices();
    /** The triangle fold: u itself within -1..1, reflected at both edges. */
    static float triangleFold (float u) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    ParameterView params;
    Oversampler4x oversampler;
    int latency = 0;
    float dcInput[2] {}, dcOutput[2] {};
    float dcCoefficient = 0.999f;
    Ramp drive, bias, outputGain;
};
} // namespace lumvar
