#pragma once

#include "ui/icons/AnimatedIcon.h"

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** Height 0..0.36 of a loss gain moved by a wobble in dB: 0 below a gain of 0.01, -36 dB or less, 0.36 at 0 dB. */
float magneticLevelHeight (float gain, float wobbleDb) noexcept;

/** The tape-wear picture: a one-second history of the loss the effect applies per channel, mirrored about the
    centre and wobbling with a flutter of its own; it freezes while the effect does not process. */
class MagneticIcon : public AnimatedIcon
{
public:
    static constexpr int historyLength = 60;
    struct Entry
    {
        float upper = 0.0f, lower = 0.0f;
    };

    MagneticIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;
    void setSeed (juce::int64 seed) override { random.setSeed (seed); }

    const std::array<Entry, historyLength>& entries() const noexcept { return history; }

private:
    const std::atomic<float>* rawAmount = nullptr;
    const std::atomic<float>* rawBalance = nullptr;
    const std::atomic<float>* rawRate = nullptr;
    const std::atomic<float>* modAmount = nullptr;
    const std::atomic<float>* modBalance = nullptr;
    const std::atomic<float>* modRate = nullptr;
    const std::atomic<float>* lossLeft = nullptr;
    const std::atomic<float>* lossRight = nullptr;
    const std::atomic<float>* counter = nullptr;
    std::array<Entry, historyLength> history {};
    float lastCounter = 0.0f;
    float accumulator = 0.0f;
    float flutterPhase = 0.0f;
    float flutterAmplitude = 0.6f;
    int staleTicks = 100;
    juce::Random random { 21 };
};
} // namespace lumvar::ui
