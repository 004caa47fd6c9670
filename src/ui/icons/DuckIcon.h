#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

namespace lumvar
{
class ModulationEngine;
struct TempoProvider;
}

namespace lumvar::ui
{
/** One duck cycle as a gain curve hanging from the top, as long as the division at the host tempo, with a dot at the
    effect's own place in the cycle that fades once the effect stops publishing it. */
class DuckIcon final : public AnimatedIcon
{
public:
    DuckIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Envelope depth 0..1 t ms into a cycle: closing with the attack while held, then recovering with the release. */
    float duckShape (float t) const noexcept;

    float cycleMs = 500.0f;
    float cyclePosition = 0.0f;
    float duckDepth = 0.0f;
    float dotPresence = 0.0f;

private:
    const TempoProvider* tempo;
    LiveParam amount, attack, hold, release;
    RawSetting division;
    const std::atomic<float>* depthSource = nullptr;
    const std::atomic<float>* positionSource = nullptr;
    float lastDepth = -2.0f, lastPosition = -2.0f;
    std::int32_t unchangedReads = 0;
};
} // namespace lumvar::ui
