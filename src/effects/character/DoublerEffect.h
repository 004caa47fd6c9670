#pragma once

#include "dsp/Biquad.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <utility>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/** Thickens each channel with a detuned, slowly sweeping copy of its upper band. */
class DoublerEffect : public Effect
{
public:
    DoublerEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override { return tailSeconds; }

    /** The sweep range (lowest, highest) in ms of a style's voice at a "delay" setting. */
    static std::pair<double, double> voiceSettings (int style, int voice, float delay) noexcept;
    /** The detune of a voice in cents at a "detune" setting: up voices rise, the others fall. */
    static int cents (float detune, bool up) noexcept;

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    struct Voice
    {
        double position = 0.0, previous = 0.0;   // delays in samples
        int countdown = 0;
    };

    float read (int channel, double delay) const noexcept;
    void setGainTargets (bool jump) noexcept;
    void splice (int channel, Voice& voice, double target) noexcept;

    ParameterView params;
    double sampleRate = 48000.0;
    std::array<std::vector<float>, 2> rings;
    int mask = 0, writeIndex = 0;
    std::array<Voice, 2> voices {};
    std::array<std::array<Biquad<double>, 2>, 2> lowPass {}, highPass {};
    float lastCrossover = -1.0f;
    int crossfade = 96, searchWidth = 48, correlationLength = 96;
    Ramp wetGain, dryGain, outputGain;
    double tailSeconds = 0.06;

    JUCE_DECLARE_NON_COPYABLE (DoublerEffect)
};
} // namespace lumvar
