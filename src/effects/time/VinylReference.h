#pragma once

#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/time/VinylState.h"

#include <vector>

namespace lumvar
{
/**
    The vinyl written plainly: per sample, the wow's cubic read of each line, the crackle, hiss and rumble drawn one
    by one from the generator, and the wear's two one-pole filters, reading the same parameters as VinylEffect.
    Tests hold the effect to it bit for bit; nothing else runs it.
*/
class VinylReference : public Effect, private vinyl::State
{
public:
    VinylReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return wowCentre; }

private:
    ReferenceParameters v;
};
} // namespace lumvar
