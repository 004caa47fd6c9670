#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace lumvar
{
/** Rotating-speaker cabinet (type 66): a horn above 800 Hz and a drum below, each a Doppler delay and a level
    that swing with its rotation, heard from two points up to half a turn apart. */
class RotaryEffect : public Effect
{
public:
    RotaryEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    /** Angles in radians and speeds in revolutions per second, as the picture shows them. */
    double hornSpeed() const noexcept { return horn.speed; }
    double drumSpeed() const noexcept { return drum.speed; }

private:
    struct Rotor
    {
        double angle = 0.0;
        double speed = 0.0;
        std::vector<float> line;
    };

    float readLine (const Rotor&, float delay) const noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    std::atomic<float>* hornAngleDisplay;
    std::atomic<float>* drumAngleDisplay;
    std::atomic<float>* hornSpeedDisplay;
    std::atomic<float>* drumSpeedDisplay;
    Rotor horn, drum;
    int writePos = 0;
    bool started = false;
    juce::dsp::LinkwitzRileyFilter<float> crossover;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedDrive, smoothedBalance, smoothedWidth;
};
} // namespace lumvar
