#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace lumvar
{
class ModulationEngine;

/** Worn tape as gain alone: slow wear sags, an asymmetric flutter and short dropouts. */
class MagneticEffect : public Effect
{
public:
    MagneticEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    /** Depths in dB that amount and balance (0..1) give: wear sag, flutter dip and flutter peak. */
    struct Shape
    {
        float wear = 0.0f, flutterDip = 0.0f, flutterPeak = 0.0f;
    };
    static Shape displayShape (float amount, float balance) noexcept;

private:
    float uniform() noexcept;

    std::array<std::atomic<float>*, 3> display {};
    ParameterView params;
    double sampleRate = 44100.0;
    bool prepared = false;

    static constexpr std::uint32_t seed = 0x2545F491u;
    std::uint32_t generator = seed;
    std::array<float, 2> wearLevel {}, wearTarget {}, wearCountdown {};
    std::array<int, 2> dropoutCounter {};
    std::array<float, 2> dropoutGain { 1.0f, 1.0f };
    double flutterPhase = 0.0;
    float depthScale = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (MagneticEffect)
};
} // namespace lumvar
