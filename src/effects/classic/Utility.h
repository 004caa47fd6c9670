#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

namespace lumvar
{
/** Stereo image (type 17): polarity per channel, mono bass below a crossover, and side width; publishes mid and
    side power for its meter. */
class Utility : public Effect
{
public:
    Utility (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    juce::dsp::LinkwitzRileyFilter<float> bassLowPass, bassHighPass;
    float lastBassFreq = -1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedWidth;
    // Mid power, side power, correlation and a block heartbeat, for the slot's picture.
    std::atomic<float>* midPowerDisplay = nullptr;
    std::atomic<float>* sidePowerDisplay = nullptr;
    std::atomic<float>* correlationDisplay = nullptr;
    std::atomic<float>* heartbeatDisplay = nullptr;
};
} // namespace lumvar
