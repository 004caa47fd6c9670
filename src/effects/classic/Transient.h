#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Transient shaper (type 23): onsets and decays lifted or cut from the ratios of three peak followers. */
class Transient : public Effect
{
public:
    Transient (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** A one-pole peak follower; an attack coefficient of 0 jumps to the input. */
    struct Follower
    {
        float attackCoefficient = 0.0f, releaseCoefficient = 0.0f, value = 0.0f;

        void setTimes (double sampleRate, double attackMs, double releaseMs) noexcept;
        float step (float input) noexcept
        {
            value = (value - input) * (input > value ? attackCoefficient : releaseCoefficient) + input;
            return value;
        }
    };

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    float lastSpeed = -1.0f;
    Follower fastFollower, attackFollower, sustainFollower;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
};
} // namespace lumvar
