#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"

#include <array>

namespace lumvar::ui
{
/** An amplifier triangle sized by the total gain, filling from its bottom corner with the slot's output level. */
class GainIcon : public AnimatedIcon
{
public:
    GainIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;

    /** Gain in dB of a gain and linear level pair. */
    static float totalDb (float gainDb, float level) noexcept;

    const std::atomic<float>* gainRaw = nullptr;
    const std::atomic<float>* levelRaw = nullptr;
    const std::atomic<float>* gainShown = nullptr;
    const std::atomic<float>* levelShown = nullptr;
    const SlotLevels* levelPair = nullptr;
    float base = 0.0f;
    float modOffset = 0.0f;
    float meter = 0.0f;
    float lastOut = -120.0f;
    int staleTicks = 100;

private:
    float plainTotal() const noexcept;
    float modulatedTotal() const noexcept;
};

/** A knob ring with a pointer at the pan position and left and right arcs weighted by the constant-power law. */
class PanIcon : public AnimatedIcon
{
public:
    PanIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;

    const std::atomic<float>* panRaw = nullptr;
    const std::atomic<float>* panShown = nullptr;
    float base = 0.0f;
    float modOffset = 0.0f;
};

/** The stereo field: a diamond with a cloud of short-lived dots scattered like the measured mid and side. */
class StereoIcon : public AnimatedIcon
{
public:
    StereoIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;
    void setSeed (juce::int64 seed) override;

    struct Particle
    {
        float x = 0.0f, y = 0.0f, age = 0.0f;
        bool secondary = false;
    };
    static constexpr int maxParticles = 192;
    static constexpr float lifetime = 0.2f;

    std::array<const std::atomic<float>*, 4> indicator {};
    float lastCounter = 0.0f;
    int staleTicks = 16;
    float midPower = 0.0f, sidePower = 0.0f, crossPower = 0.0f;
    bool primed = false;
    float sideNorm = 0.0f, midNorm = 1.0f, correlation = 0.0f, loudness = 0.0f;
    std::array<Particle, maxParticles> particles {};
    int particleCount = 0;
    float spawnAccumulator = 0.0f;
    juce::Random generatorA { 9 }, generatorB { 10 };

private:
    void spawn (juce::Random&, bool secondary);
};

/** One standard normal value (Box-Muller). */
float gaussianSample (juce::Random&);
} // namespace lumvar::ui
