#pragma once

#include "dsp/Svf.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Two resonant filters a set number of octaves apart around one frequency (type 51): two band-passes in
    parallel ("Two Peaks"), or a high-pass into a low-pass ("Band") at 12 or 24 dB per octave. */
class DualFilter : public Effect
{
public:
    DualFilter (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& styleChoices();
    static const juce::StringArray& slopeChoices();
    /** Quality of the "Band" style's edges at a resonance 0..1, for 12 or (steep) 24 dB per octave. */
    static float bandQuality (float resonance, bool steep) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    float channelFrequency (int channel) const noexcept;
    void processPeaks (juce::AudioBuffer<float>&, int channels, float spacing);
    void processBand (juce::AudioBuffer<float>&, int channels, float spacing);

    ParameterView params;
    double sampleRate = 44100.0;
    // Per pair, channel 0 then 1. A: lower band-pass or first low-pass; B: upper band-pass or first high-pass;
    // C and D: the second low-pass and high-pass of the steep slope.
    SvfStage a[2], b[2], c[2], d[2];
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> frequency[2] { 1.0f, 1.0f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> spacing;
    float smoothedFrequency[2] { 1.0f, 1.0f };
};
} // namespace lumvar
