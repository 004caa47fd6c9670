#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/SpectralKit.h"

namespace lumvar::ui
{
/** Spectral reverb: a decay tail after an onset, a shorter pale one for the damped highs, held flat when frozen. */
class SpecReverbIcon final : public AnimatedIcon
{
public:
    SpecReverbIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    static juce::Path decayPath (juce::Rectangle<float> bounds, float decaySeconds, float freeze);
    float freezeAmount() const noexcept { return freeze; }

private:
    LiveParam decay, damping;
    const std::atomic<float>* freezeRaw = nullptr;
    float freeze = 0.0f;
};

/** Spectral smear: three transients, and the same smeared in time. */
class SmearIcon final : public AnimatedIcon
{
public:
    SmearIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    static float transientEnvelope (float t) noexcept;
    static std::array<float, 181> smearedEnvelope (float seconds) noexcept;

private:
    LiveParam time;
};

/** Spectral stretch: a percussive envelope on a logarithmic time axis and its stretched, roughened copy. */
class StretchIcon final : public AnimatedIcon
{
public:
    StretchIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    static float envelopeShape (float t) noexcept;
    /** Seconds at a horizontal position: 10 ms at 0.05 to 40 s at 0.95. */
    static float timeAt (float x) noexcept { return 0.01f * std::pow (4000.0f, (x - 0.05f) / 0.9f); }

private:
    LiveParam stretch, random;
};
} // namespace lumvar::ui
