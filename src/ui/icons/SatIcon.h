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
/** A 200 Hz sine driven into the saturator's shape (0 tanh, 1 atan, 2 clip) and through its tone low-pass,
    as odd harmonics, normalised so the shaped wave's peak is 1. out[256] repeats out[0]. */
void computeSatCurve (float out[257], int type, float driveDb, float cutoffHz);

/** The saturator's picture: one period of its shaped test tone, cross-faded when the type changes. */
class SatIcon : public AnimatedIcon
{
public:
    SatIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    const PeriodCurve& curve() const noexcept { return periodCurve; }

private:
    struct Inputs
    {
        float drive, tone, driveModulation, toneModulation;
        int type;
    };
    Inputs readInputs() const noexcept;
    void rebuildCurve() noexcept;

    const std::atomic<float>* rawDrive = nullptr;
    const std::atomic<float>* rawTone = nullptr;
    const std::atomic<float>* rawType = nullptr;
    const std::atomic<float>* modDrive = nullptr;
    const std::atomic<float>* modTone = nullptr;
    float drive = 0.0f, tone = 0.0f, driveModulation = 0.0f, toneModulation = 0.0f;
    int type = 0;
    PeriodCurve periodCurve;
};
} // namespace lumvar::ui
