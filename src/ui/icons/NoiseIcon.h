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
/** Octave-band weights, hum weight and click rate of a noise type at a tone. */
struct NoiseShape
{
    std::array<float, 10> bands {};
    float hum = 0.0f;
    float clickRate = 0.0f;
};

/** The noise generator's picture: 49 bars of band-shaped noise for the type, tilted by the tone, scaled by the
    level; re-rolled every 50 ms with pops for crackling types while the effect runs, frozen while it does not. */
class NoiseIcon : public AnimatedIcon
{
public:
    static constexpr int numBars = 49;
    using Bars = std::array<float, numBars>;

    NoiseIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;
    void setSeed (juce::int64 seed) override { generator.setSeed (seed); }

    static NoiseShape noiseShape (int type, float toneDb) noexcept;
    static void generateBars (const NoiseShape& shape, juce::Random& random, Bars& bars) noexcept;

    const Bars& bars() const noexcept { return barValues; }
    bool running() const noexcept { return staleTicks <= 15; }
    /** Half height of the bars as a fraction of the picture's height. */
    float amplitude() const noexcept;

private:
    const std::atomic<float>* rawType = nullptr;
    const std::atomic<float>* rawLevel = nullptr;
    const std::atomic<float>* rawTone = nullptr;
    const std::atomic<float>* modLevel = nullptr;
    const std::atomic<float>* modTone = nullptr;
    const std::atomic<float>* publishedGain = nullptr;
    const std::atomic<float>* blockCounter = nullptr;

    float level = -18.0f, levelModulation = 0.0f, publishedLevel = 0.0f;
    int type = 0;
    float tone = 0.0f;
    float lastCounter = 0.0f;
    float rerollTimer = 0.0f;
    int staleTicks = 100;
    NoiseShape shape;
    Bars barValues {};
    juce::Random generator { 11 };

    float toneInput() const noexcept;
};
} // namespace lumvar::ui
