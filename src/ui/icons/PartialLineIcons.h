#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/SpectralKit.h"

namespace lumvar::ui
{
/** Four partials as vertical lines: pale at their own frequencies, full where the effect moves them. */
class PartialLinesIcon : public AnimatedIcon
{
public:
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    struct Partial
    {
        float hz, level;
    };
    /** Where a partial of f Hz goes with the shown settings; 0 or below for one that vanishes. */
    virtual float moved (float hz) const noexcept = 0;
    /** Horizontal position 0..1 of a frequency. */
    virtual float axis (float hz) const noexcept { return spectral::spectrumX (hz); }
    /** The marker's frequency, or none. */
    virtual float markerHz() const noexcept { return 0.0f; }
    virtual const std::array<Partial, 4>& partials() const noexcept;

protected:
    struct Input
    {
        LiveParam* param;
        float eps;
    };
    std::array<Input, 2> inputs {};

    PartialLinesIcon() = default;
    JUCE_DECLARE_NON_COPYABLE (PartialLinesIcon)
};

class SpecShiftIcon final : public PartialLinesIcon
{
public:
    SpecShiftIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float moved (float hz) const noexcept override;

private:
    LiveParam scale, translate;
};

class MirrorIcon final : public PartialLinesIcon
{
public:
    MirrorIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float moved (float hz) const noexcept override;
    float markerHz() const noexcept override;

private:
    LiveParam pivot;
};

class RotateIcon final : public PartialLinesIcon
{
public:
    RotateIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float moved (float hz) const noexcept override;
    /** Linear: 0 Hz at 0.05 to 24 kHz at 0.95, so a partial wrapping round the top comes back at the bottom. */
    float axis (float hz) const noexcept override { return 0.05f + 0.9f * hz / 24000.0f; }
    const std::array<Partial, 4>& partials() const noexcept override;

private:
    LiveParam rotate;
};

class TwistIcon final : public PartialLinesIcon
{
public:
    TwistIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float moved (float hz) const noexcept override;
    float markerHz() const noexcept override;

private:
    LiveParam center, amount;
};
} // namespace lumvar::ui
