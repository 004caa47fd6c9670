#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/ResponseCurves.h"

#include <array>

namespace lumvar::ui
{
/** One continuous setting of an EQ picture: a smoothed base and modulation offset, a frequency kept as log2 of
    its clamped value. Without its parameter the value stays where it is. */
struct EqSetting
{
    const std::atomic<float>* raw = nullptr;
    const std::atomic<float>* display = nullptr;
    bool frequency = false;
    float base = 0.0f;
    float offset = 0.0f;

    void bind (juce::AudioProcessorValueTreeState&, ModulationEngine&, const juce::String& id, float fallback, bool isFrequency);
    bool update (float paramAlpha, float modAlpha, float eps) noexcept;
    /** base + offset; for a frequency, in Hz. */
    float value() const noexcept { return frequency ? std::exp2 (base + offset) : base + offset; }

private:
    float domain (float x) const noexcept { return frequency ? std::log2 (std::clamp (x, 20.0f, 20000.0f)) : x; }
};

/** The four-band parametric EQ's summed response, with a handle per band in the large view. */
class EqIcon : public AnimatedIcon
{
public:
    EqIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;

    struct Band
    {
        EqSetting freq, gain, q;
        const std::atomic<float>* enabled = nullptr;
        float ramp = 1.0f;
    };
    struct Handle
    {
        float position = 0.0f, level = 0.0f, alpha = 0.0f;
    };

    std::array<Band, 4> bands;
    response::Curve curve {};
    std::array<Handle, 4> handles {};

private:
    void recompute();
};

/** One band of the single-band EQs (low shelf, bell, high shelf), drawn from the effect's own design. */
class SingleBandIcon : public AnimatedIcon
{
public:
    SingleBandIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine, int band);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;

    int mode = 0;
    EqSetting freq, gain, q;
    response::Curve curve {};

private:
    void recompute();
};

/** The tone EQ's tilt or mid curve between its cuts; its switches cross-fade the curve. */
class ToneEqIcon : public AnimatedIcon
{
public:
    ToneEqIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;

    /** Bit 0 mid mode, bit 1 hard low cut, bit 2 hard high cut. */
    int discreteKey() const noexcept;

    const std::atomic<float>* modeRaw = nullptr;
    const std::atomic<float>* lowHardRaw = nullptr;
    const std::atomic<float>* highHardRaw = nullptr;
    EqSetting tone, lowCut, highCut;
    CurveMorph<1> morph;

private:
    void recompute();
};
} // namespace lumvar::ui
