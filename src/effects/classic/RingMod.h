#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Ring modulator (type 22): each channel times a carrier whose bias moves from ring to amplitude modulation. */
class RingMod : public Effect
{
public:
    RingMod (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The carrier at a phase in cycles: 0 sine, 1 triangle, 2 soft square; any other index is the sine. */
    static float carrierShape (int shape, double phase) noexcept;
    /** Right carrier over left, 1 to 1.5. */
    static double spreadRatio (float spread) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    std::atomic<float>* indicator;
    ParameterView params;
    double sampleRate = 44100.0;
    bool prepared = false;
    double phase[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedFreq, smoothedBias;
};
} // namespace lumvar
