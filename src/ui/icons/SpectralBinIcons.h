#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/SpectralKit.h"

namespace lumvar::ui
{
using BarMask = std::array<bool, spectral::numBars>;

/** Spectral lo-fi: the share "factor" of the 16 bars sinks, chosen by level mixed with chance; while the effect
    runs the chance is drawn again at the "speed" rate. */
class LofiIcon final : public AnimatedIcon
{
public:
    LofiIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Which bars stay; advances the generator by 16 draws. */
    static BarMask keepMask (float factor, float randomness, juce::uint32& randomState) noexcept;

    const BarMask& kept() const noexcept { return keep; }
    static constexpr juce::uint32 seed = spectral::randomSeed;

private:
    LiveParam factor, randomness, speed;
    spectral::FrameCounter counter;
    juce::uint32 randomState = seed, savedRandomState = seed;
    BarMask keep {};
    std::array<float, spectral::numBars> shown {};
    float redrawTimer = 0.0f;
};

/** Spectral corrupt: the share "amount" of the bars sinks, the loudest or the quietest first by "mode". */
class CorruptIcon final : public AnimatedIcon
{
public:
    CorruptIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    static BarMask keepMask (float amount, int mode) noexcept;

private:
    int mode() const noexcept;

    LiveParam amount;
    const std::atomic<float>* modeRaw = nullptr;
    std::array<float, spectral::numBars> shown {};
};
} // namespace lumvar::ui
