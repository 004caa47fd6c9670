/*
 * Holds the readings and response curves behind the picture of a filter with separate left and
 * right channels. Parameters and modulation come in through pointers to atomics, which the icon
 * can read but not write, and readInputs gathers one reading into an Inputs value. computeTargets
 * and computeCurve are const-typed workers around the StereoResponse member, which carries both
 * the morphing curves and their visibility.
 */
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
/** The dual filter's picture: its modelled response per channel, cross-faded when the style or slope changes. */
class DualFilterIcon : public AnimatedIcon
{
public:
    DualFilterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The response in dB at f for a channel frequency fc, mono frequency fm, spacing s, resonance r. */
    static float responseDb (float f, float channelHz, float monoHz, float spacing, float resonance, int shape, bool steepSlope) noexcept;

    // Returns a reference into this icon, so it must not outlive the icon.
    const CurveMorph<2>& curves() const noexcept { return stereo.morph; }
    float stereoVisibility() const noexcept { return stereo.visibility; }

private:
    // Repeats the plain value members of the same names, so one reading can be held beside the
    // stored state.
    struct Inputs
    {
        float logFrequency, spacing, resonance, frequencyModulation, leftOffset, rightOffset;
        float spacingModulation, resonanceModulation;
        int style;
        bool steep;
    };
    Inputs readInputs() const noexcept;
    void computeCurve (response::Curve& out, float channelHz, float monoHz) const noexcept;
    void computeTargets() noexcept;
    float visibilityFor() const noexcept;

    const std::atomic<float>* rawFreq = nullptr;
    const std::atomic<float>* rawSpacing = nullptr;
    const std::atomic<float>* rawResonance = nullptr;
    const std::atomic<float>* rawStyle = nullptr;
    const std::atomic<float>* rawSlope = nullptr;
    const std::atomic<float>* modFreq = nullptr;
    const std::atomic<float>* modSpacing = nullptr;
    const std::atomic<float>* modResonance = nullptr;
    // The two elements are separate atomics, so a reader can catch them from different moments.
    const std::array<std::atomic<float>, 2>* pair = nullptr;

    float logFrequency = 0.0f, spacing = 1.5f, resonance = 0.5f, frequencyModulation = 0.0f;
    float leftOffset = 0.0f, rightOffset = 0.0f, spacingModulation = 0.0f, resonanceModulation = 0.0f;
    int style = 0;
    bool steep = false;
    StereoResponse stereo;
};
} // namespace lumvar::ui
