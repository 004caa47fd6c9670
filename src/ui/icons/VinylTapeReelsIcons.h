/*
 * Declares two animated icons that keep their motion state between calls: tick() takes the elapsed
 * seconds, paint() the area and colour to draw in. Both hold raw pointers to atomics they do not
 * own, so the sources must outlive the icon. Each counts stale ticks from 100 and reports running
 * only up to 15, so a new icon starts as not running. Each also owns a random generator with a
 * fixed starting seed, so its sequence repeats from run to run unless setSeed() changes it.
 */
#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"

#include <array>

namespace lumvar::ui
{
/** A record seen from above, turning with the platter phase the effect publishes, crackling and wearing. */
class VinylIcon : public AnimatedIcon
{
public:
    struct CrackleDot
    {
        float angle = 0.0f, radius = 0.0f, size = 0.0f, life = 0.0f;
    };

    VinylIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;
    void setSeed (juce::int64 seed) override { random.setSeed (seed); }

    bool running() const noexcept { return staleTicks <= 15; }
    const std::array<CrackleDot, 12>& crackle() const noexcept { return dots; }
    float armJitter() const noexcept { return jitter; }

private:
    struct Amount
    {
        const std::atomic<float>* raw = nullptr;
        const std::atomic<float>* shown = nullptr;
        float fallback = 0.0f;
        // The raw reading, itself backed by the constant, serves as the fallback for the shown
        // reading, so shown takes precedence over raw.
        float read() const noexcept { return readValue (shown, readValue (raw, fallback)); }
    };

    Amount crackleAmount, rumble, wowAmount, wearAmount;
    // This pointer and the four floats after it have no default value, so the constructor must set
    // them before anything reads them.
    const std::atomic<float>* indicator;
    float wow, wear;
    float rotation;
    float lastPhase;
    float jitter = 0.0f;
    int staleTicks = 100;
    std::array<CrackleDot, 12> dots {};
    juce::Random random { 33 };
};

/** Two reels and the tape between them, turning at the speed the tape effect publishes. */
class TapeReelsIcon : public AnimatedIcon
{
public:
    TapeReelsIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;
    void setSeed (juce::int64 seed) override { random.setSeed (seed); }

    bool running() const noexcept { return staleTicks <= 15; }
    float runLevel() const noexcept { return run; }
    float reelAngle() const noexcept { return angle; }

private:
    float hissInput() const noexcept;

    const std::atomic<float>* hissRaw;
    const std::atomic<float>* hissShown;
    const std::atomic<float>* speedSource;
    const std::atomic<float>* wowSource;
    const std::atomic<float>* counterSource;
    float speed;
    float wow = 0.0f;
    float run = 0.0f;
    float hiss;
    float angle = 0.6f;
    float lastCounter;
    float hissTimer = 0.0f;
    int staleTicks = 100;
    std::array<float, 25> texture {};
    juce::Random random { 7 };
};
} // namespace lumvar::ui
