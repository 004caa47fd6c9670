#pragma once

#include "dsp/DelayRing.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Octaver (type 68): one and two octaves down, one up and a voice at an interval, darkened and added to the dry signal. */
class OctaverEffect : public Effect
{
public:
    OctaverEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    DelayRing rings[2][4];
    float lowPass[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levels[5];   // sub, sub 2, up, voice, dry
    bool started = false;
};
} // namespace lumvar
