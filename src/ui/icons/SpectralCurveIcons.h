#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/SpectralKit.h"

namespace lumvar::ui
{
/** Spectral band-pass: a flat-topped band between edges set by the centre and the width in octaves. */
class BandpassIcon final : public AnimatedIcon
{
public:
    BandpassIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

private:
    LiveParam center, width;
};

/** Spectral spread: three partials as peaks that widen and flatten as the amount grows. */
class SpreadIcon final : public AnimatedIcon
{
public:
    SpreadIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

private:
    LiveParam amount;
};

/** Spectral compressor: the spectrum before, the threshold, and the compressed spectrum with make-up. */
class SpecCompressIcon final : public AnimatedIcon
{
public:
    SpecCompressIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Its own level rule: 0 dB at 0.1 of the height, -80 dB at 0.9, pinned to 0.05..0.95. */
    static float dbY (float db) noexcept { return juce::jlimit (0.05f, 0.95f, 0.1f - 0.8f * db / 80.0f); }

private:
    LiveParam threshold, ratio, makeup;
};
} // namespace lumvar::ui
