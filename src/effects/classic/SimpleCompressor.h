#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** One-knob compressor (type 32): amount sets threshold and ratio, speed the times, with automatic make-up. */
class SimpleCompressor : public Effect
{
public:
    SimpleCompressor (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The static curve: the reduction in dB (0 or negative) a level gets at an amount. */
    static float gainReductionDb (float levelDb, float amount) noexcept;
    /** Half the reduction a 0 dBFS peak would get. */
    static float makeupDb (float amount) noexcept;
    /** A linear peak in dB, silence reading -120 dB. */
    static float levelToDb (float peak) noexcept;
    static float smoothingCoefficient (double sampleRate, float milliseconds) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

protected:
    /** The block's work; `exactLevels` takes the library's logarithm and exponential per sample instead of the
        fast forms (the plain form the fast one is held to). */
    void render (juce::AudioBuffer<float>& buffer, bool exactLevels);

private:
    template <typename Levels>
    void renderWith (juce::AudioBuffer<float>& buffer);

    ParameterView params;
    double sampleRate = 44100.0;
    float reductionDb = 0.0f;
    // One chunk's peaks, and their levels, then gains; a multiple of four.
    static constexpr int chunk = 128;
    float peaks[chunk] {};
    float levels[chunk] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> outputGain;
};
} // namespace lumvar
