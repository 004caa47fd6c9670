#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/SpectralKit.h"

namespace lumvar::ui
{
/** Spectral cascade: each bin's delay grows with its distance in octaves from the centre, drawn as curves hanging
    from the no-delay line, with the repeats fading behind. */
class CascadeIcon final : public AnimatedIcon
{
public:
    CascadeIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

private:
    LiveParam time, center, width, feedback;
};

/** Spectral scatter: every bin a random delay, 16 dots a row, redrawn now and then while the effect runs. */
class ScatterIcon final : public AnimatedIcon
{
public:
    ScatterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    const std::array<float, spectral::numBars>& targets() const noexcept { return targetDelay; }
    const std::array<float, spectral::numBars>& shownDelays() const noexcept { return shownDelay; }

private:
    LiveParam time, feedback, speed;
    spectral::FrameCounter counter;
    std::uint32_t randomState = spectral::randomSeed;
    std::array<float, spectral::numBars> targetDelay {}, shownDelay {};
};
} // namespace lumvar::ui
