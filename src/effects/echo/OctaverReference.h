#pragma once

#include "dsp/DelayRing.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"

namespace lumvar
{
/**
    The octaver written plainly: per sample and channel, the four two-tap pitch voices one after another, darkened
    and added to the dry signal, reading the same parameters as OctaverEffect. Tests hold the effect's kernels to
    it; nothing else runs it.
*/
class OctaverReference : public Effect
{
public:
    OctaverReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ReferenceParameters v;
    double sampleRate = 44100.0;
    DelayRing rings[2][4];
    float lowPass[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levels[5];   // sub, sub 2, up, voice, dry
    bool started = false;
};
} // namespace lumvar
