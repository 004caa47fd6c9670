#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PeriodCurve.h"

#include <atomic>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** One period of a sine folded by a sine or triangle fold at the display gain, mean removed, normalised to +-1. */
void computeFoldCurve (float out[257], bool sine, float fold, float bias);

/** The wavefolder's picture: one period of its folded test tone, cross-faded when the shape changes. */
class WavefolderIcon : public AnimatedIcon
{
public:
    WavefolderIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    const PeriodCurve& curve() const noexcept { return periodCurve; }

private:
    struct Inputs
    {
        float fold, bias, foldModulation, biasModulation;
        int sine;
    };
    Inputs readInputs() const noexcept;
    void rebuildCurve() noexcept;

    const std::atomic<float>* rawFold = nullptr;
    const std::atomic<float>* rawBias = nullptr;
    const std::atomic<float>* rawShape = nullptr;
    const std::atomic<float>* modFold = nullptr;
    const std::atomic<float>* modBias = nullptr;
    float fold = 0.3f, bias = 0.0f, foldModulation = 0.0f, biasModulation = 0.0f;
    int sine = 1;
    PeriodCurve periodCurve;
};
} // namespace lumvar::ui
