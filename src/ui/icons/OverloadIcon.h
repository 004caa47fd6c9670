#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PeriodCurve.h"

#include <array>
#include <atomic>
#include <memory>

namespace lumvar
{
class ModulationEngine;
class Effect;
}

namespace lumvar::ui
{
/** The overload's picture: one period of a test tone through a private instance of the effect, run on the message
    thread only when a value it shows moved; a style or switch change cross-fades the line. */
class OverloadIcon : public AnimatedIcon
{
public:
    static constexpr int numValues = 10;
    using Values = std::array<std::atomic<float>, numValues>;

    OverloadIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    ~OverloadIcon() override;

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** A private effect over the given values, prepared for 48 kHz and blocks of 960. */
    static std::unique_ptr<Effect> makeEffect (Values& store);

    std::array<int, numValues> readKey() const noexcept;
    std::array<float, numValues> displayValues() const noexcept;

    const PeriodCurve& curve() const noexcept { return periodCurve; }
    /** Times the private effect has run since construction. */
    int renderCount() const noexcept { return renders; }

private:
    std::array<const std::atomic<float>*, numValues> raw {};
    std::array<const std::atomic<float>*, 5> modulated {};
    std::array<float, 5> bases {}, offsets {};
    std::array<int, numValues> key {};
    Values values {};
    std::unique_ptr<Effect> effect;
    std::array<float, numValues> rendered {};   // what the target curve was last made from
    int renders = 0;
    PeriodCurve periodCurve;

    void render();
};

/** Runs the effect on four periods of a 200 Hz sine at -12 dB and takes the last one, its fundamental anchored
    at phase 0 and normalised; a flat line when it stays within 1e-5 of its mean. */
void renderOverloadCurve (Effect& effect, OverloadIcon::Values& values, const float display[10], float out[257]);
} // namespace lumvar::ui
