#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <atomic>

namespace lumvar
{
class ModulationEngine;

/** Transport pitch wobble: a short delay swept by a slow wow and a fast flutter sine, read back with a cubic. */
class WobbleEffect : public Effect
{
public:
    WobbleEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return baseDelay; }

    /** y0 .. y1 as x moves from x0 to x1 on a log scale, held at the ends. */
    static double logInterpolate (double x, double x0, double y0, double x1, double y1) noexcept;
    /** Flutter depth in ms at a flutter rate in Hz. */
    static double flutterDepth (double rateHz) noexcept;
    /** Wow depth in ms at a wow rate in Hz. */
    static double wowDepth (double rateHz) noexcept;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> ring;
    int ringLength = 1, writeIndex = 0, baseDelay = 0;
    std::atomic<float>* wowDisplay = nullptr;
    std::atomic<float>* flutterDisplay = nullptr;
    double wowPhase = 0.0, flutterPhase = 0.0;
    bool ringClear = true;

    JUCE_DECLARE_NON_COPYABLE (WobbleEffect)
};
} // namespace lumvar
