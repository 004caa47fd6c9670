#pragma once

#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/character/OverloadEffect.h"

#include <array>

namespace lumvar
{
/**
    The overload written plainly: per sample and channel, the drive, the low cut and the tone, one step of the
    style's network summed unit by unit, the output coupling, the high cut, the one-sample delay and the output
    gain, reading the same parameters as OverloadEffect and taking its curves and filter designs from it. Tests
    hold the effect's kernels to it; nothing else runs it.
*/
class OverloadReference : public Effect
{
public:
    OverloadReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    struct Channel
    {
        std::array<std::array<float, maxHidden>, 8> slots {};   // the last eight hidden states
        int index = 0;                                          // the newest
        float previous = 0.0f;                                  // the one-sample delay
    };

    int style() const noexcept;
    float driveDb (int style) const noexcept;
    void restart (int style) noexcept;
    float step (Channel& channel, float x) const noexcept;

    ReferenceParameters v;
    double sampleRate = 48000.0;
    float hiddenDelay = 1.0f;
    int currentStyle = 0;
    Channel channels[2];
    std::array<OverloadEffect::Section, 6> sections {};
    OverloadEffect::OutputCoupling coupling;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain { 0.0f }, outputGain { 0.0f };
};
} // namespace lumvar
