#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconTrackers.h"

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The valve stage's picture: its settled output for a sine at the level entering the slot, scrolling while audio
    passes, over the dry sine when the mix is below full; the line fizzes when "noisy" is on. */
class ValveIcon : public AnimatedIcon
{
public:
    static constexpr int curvePoints = 48;

    struct Settings
    {
        float inputDb = 0.0f, outputDb = 0.0f, mix = 0.0f;
        bool noisy = false;
    };

    ValveIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    Settings settings() const noexcept;

    const std::array<float, curvePoints>& curve() const noexcept { return wave; }
    float driveLevel() const noexcept { return drive; }
    float scrollPhase() const noexcept { return phase; }
    /** Times the valve's calibration has run since construction. */
    int calibrationCount() const noexcept { return calibrations; }

private:
    void calibrate() noexcept;

    LiveParam input, output, mix;
    const std::atomic<float>* noisyValue = nullptr;
    LevelFollower levels;
    float phase = 0.0f;
    float drive = 0.5f;
    std::array<float, curvePoints> wave {};
    float lastInputDb = 1.0e9f, lastOutputDb = 1.0e9f, lastDrive = -1.0f;
    bool noisy = false;
    int calibrations = 0;
};
} // namespace lumvar::ui
