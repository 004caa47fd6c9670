#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/StereoResponse.h"

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The formant filter's picture: its modelled response per channel's vowel, cross-faded when the style changes. */
class FormantIcon : public AnimatedIcon
{
public:
    FormantIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The response in dB at f for a vowel position, shift (semitones), shift in Hz, resonance and style. */
    static float responseDb (float f, float vowelPosition, float semitones, float hz, float resonanceAmount, int shape) noexcept;
    /** The frequency of curve point i, 80 Hz to 6 kHz. */
    static float pointFrequency (int i) noexcept;

    const CurveMorph<2>& curves() const noexcept { return stereo.morph; }
    float stereoVisibility() const noexcept { return stereo.visibility; }

private:
    struct Inputs
    {
        float vowel, shift, shiftHz, resonance, leftOffset, rightOffset;
        float shiftModulation, shiftHzModulation, resonanceModulation;
        int style;
    };
    Inputs readInputs() const noexcept;
    void computeCurve (response::Curve& out, float vowelPosition) const noexcept;
    void computeTargets() noexcept;
    float visibilityFor() const noexcept;

    const std::atomic<float>* rawVowel = nullptr;
    const std::atomic<float>* rawShift = nullptr;
    const std::atomic<float>* rawShiftHz = nullptr;
    const std::atomic<float>* rawResonance = nullptr;
    const std::atomic<float>* rawStyle = nullptr;
    const std::atomic<float>* modShift = nullptr;
    const std::atomic<float>* modShiftHz = nullptr;
    const std::atomic<float>* modResonance = nullptr;
    const std::array<std::atomic<float>, 2>* pair = nullptr;

    float vowel = 0.0f, shift = 0.0f, shiftHz = 0.0f, resonance = 0.5f, leftOffset = 0.0f, rightOffset = 0.0f;
    float shiftModulation = 0.0f, shiftHzModulation = 0.0f, resonanceModulation = 0.0f;
    int style = 0;
    StereoResponse stereo;
};
} // namespace lumvar::ui
