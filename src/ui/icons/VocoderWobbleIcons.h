#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"

#include <array>

namespace lumvar::ui
{
/** A row of level bars showing the band levels the vocoder publishes, slid sideways by the formant shift. */
class VocoderIcon : public AnimatedIcon
{
public:
    static constexpr int maxBars = 16;

    VocoderIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Bars shown for a "bands" choice: its band count, at most 16. */
    static int barCount (int choice) noexcept;
    /** The shown level 0..1 of display band b in the four packed floats. */
    static float decodedLevel (const float* packed, int band) noexcept;
    /** Bar height as a fraction of the picture for a level 0..1; an empty band keeps a stub. */
    static float barHeight (float level) noexcept { return level * 0.82f + 0.04f; }
    float level (int band) const noexcept { return levels[(size_t) band]; }
    const ChoiceFade& barFade() const noexcept { return bars; }

private:
    void drawBars (juce::Graphics&, juce::Rectangle<float> b, int count, float weight, juce::Colour c) const;
    int currentBars() const noexcept;

    LiveParam shift;
    const std::atomic<float>* bandsRaw;
    const std::atomic<float>* lowHz;
    const std::atomic<float>* highHz;
    std::array<WatchedValue, 4> packed;
    std::array<float, maxBars> levels {};
    ChoiceFade bars;
};

/** The wobble's pitch deviation over the last moment: slow wow with fast flutter on it, at the published phases. */
class WobbleIcon : public AnimatedIcon
{
public:
    WobbleIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    float wowAmplitude() const noexcept;
    float flutterAmplitude() const noexcept;
    /** The deviation as a fraction of the height at plot fraction u, the right channel's wow offset by o. */
    float deviation (float u, float offset) const noexcept;

private:
    LiveParam amount, balance, wowRate, flutterRate;
    const std::atomic<float>* stereoRaw;
    ChoiceFade stereo;
    WatchedValue wow, flutter;
};
} // namespace lumvar::ui
