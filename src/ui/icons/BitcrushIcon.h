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
/** The bit crusher's picture: one cycle of a 1 kHz sine held at the crush rate, quantised to the bit depth and,
    with smoothing, low-passed. It moves only with its parameters. */
class BitcrushIcon : public AnimatedIcon
{
public:
    static constexpr int numPoints = 257;
    using Wave = std::array<float, numPoints>;

    BitcrushIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** One cycle for a bit depth, a rate in Hz and a smoothing in percent; entry 256 repeats entry 0. */
    static void renderWave (Wave& out, float bits, float rateHz, float smoothPercent) noexcept;

    const Wave& wave() const noexcept { return shape; }

private:
    void render() noexcept;

    const std::atomic<float>* rawBits = nullptr;
    const std::atomic<float>* rawRate = nullptr;
    const std::atomic<float>* rawSmooth = nullptr;
    const std::atomic<float>* modBits = nullptr;
    const std::atomic<float>* modRate = nullptr;
    const std::atomic<float>* modSmooth = nullptr;
    float bits = 8.0f, logRate = 0.0f, smooth = 0.0f;
    float bitsModulation = 0.0f, rateModulation = 0.0f, smoothModulation = 0.0f;
    Wave shape {};
};
} // namespace lumvar::ui
