#pragma once

#include "dsp/Svf.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>

namespace lumvar
{
/** Parallel band-pass formants morphing through a vowel table (type 52). "Sung" morphs five vowels of three
    formants; "Four A" and "Four B" morph nine rows of four, and "Four B" keeps part of the dry signal. */
class FormantFilter : public Effect
{
public:
    FormantFilter (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& styleChoices();

    // Pure table operations, shared with the formant picture.
    /** {F1, F2, F3, G1, G2, G3, B1, B2, B3}: frequencies (Hz), linear levels and bandwidths (Hz) at a position 0..4. */
    static std::array<float, 9> vowelAt (float position) noexcept;
    /** The four formant frequencies (Hz) of the four-formant styles at a vowel position 0..4. */
    static std::array<float, 4> fourFormantsAt (float position) noexcept;
    static float formantQ (int style, int formant, float resonance) noexcept;
    /** Linear gain of the formant sum in a four-formant style. */
    static float resonanceGain (int style, float resonance) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    float vowelPosition (int channel, int numSamples) noexcept;
    /** The shift in the unit of the style's path: Hz for the four-formant styles, semitones for "Sung". */
    float shiftTarget (bool inHz) const noexcept;
    bool fourFormantStyle() const noexcept;
    void processFour (juce::AudioBuffer<float>&, int channels, int style);
    void processSung (juce::AudioBuffer<float>&, int channels);

    ParameterView params;
    double sampleRate = 44100.0;
    SvfStage formants[2][4];   // per channel; the fourth sounds in the four-formant styles only
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> vowel[2];
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> shift;
    bool shiftInHz = false;
};
} // namespace lumvar
