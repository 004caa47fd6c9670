#pragma once

#include "dsp/Oversampler4x.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Soft clipper (type 64) with a settable ceiling and knee, at four times the sample rate. */
class ClipperEffect : public Effect
{
public:
    ClipperEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The clipping curve; the clipper's picture draws it too. */
    static float softClip (float x, float ceiling, float softness) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return latency; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    ParameterView params;
    Oversampler4x oversampler;
    int latency = 0;
    Ramp inputGain, ceiling, softness;
};
} // namespace lumvar
