#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PeriodCurve.h"

#include <atomic>
#include <complex>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The settings that fix the linear response after the distortion's shaper for one curve. */
struct DistortionPost
{
    int mode = 0;
    float drive = 0.0f, tone = 0.0f, highCutHz = 20000.0f;
};

/** The response after the shaper at a frequency: tone and de-emphasis shelves of the mode, then the high cut. */
std::complex<float> distortionPostResponse (const DistortionPost& settings, float frequencyHz);

/** One period of a sine through a model of the distortion's chain (mode 0..17, drive 0..1, tone -1..1),
    its fundamental anchored at phase 0 and normalised; a flat line when the output is negligible. */
void computeDistortionCurve (float out[257], int mode, float drive, float tone, float lowCutHz, float highCutHz);

/** The distortion's picture: one period of its processed test tone, cross-faded when the mode changes. */
class DistortionIcon : public AnimatedIcon
{
public:
    DistortionIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    const PeriodCurve& curve() const noexcept { return periodCurve; }

private:
    struct Inputs
    {
        float drive, tone, lowCut, highCut, driveModulation, toneModulation, lowCutModulation, highCutModulation;
        int mode;
    };
    Inputs readInputs() const noexcept;
    void rebuildCurve() noexcept;

    const std::atomic<float>* rawMode = nullptr;
    const std::atomic<float>* rawDrive = nullptr;
    const std::atomic<float>* rawTone = nullptr;
    const std::atomic<float>* rawLowCut = nullptr;
    const std::atomic<float>* rawHighCut = nullptr;
    const std::atomic<float>* modDrive = nullptr;
    const std::atomic<float>* modTone = nullptr;
    const std::atomic<float>* modLowCut = nullptr;
    const std::atomic<float>* modHighCut = nullptr;
    float drive = 50.0f, tone = 0.0f, lowCut = 0.0f, highCut = 0.0f;
    float driveModulation = 0.0f, toneModulation = 0.0f, lowCutModulation = 0.0f, highCutModulation = 0.0f;
    int mode = 0;
    PeriodCurve periodCurve;
};
} // namespace lumvar::ui
