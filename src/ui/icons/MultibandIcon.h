#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

#include <array>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** Three band tiles split at the crossovers, each with its make-up gain as a faint line and its level after the
    gain reduction the effect publishes as a solid line over a shaded bar. */
class MultibandIcon final : public AnimatedIcon
{
public:
    MultibandIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    std::array<float, 3> shownReduction {};

private:
    LiveParam lowFreq, highFreq;
    std::array<LiveParam, 3> gains;
    std::array<const std::atomic<float>*, 3> published {};
    std::array<float, 3> lastReduction {};
    int steadyTicks = 0;
};
} // namespace lumvar::ui
