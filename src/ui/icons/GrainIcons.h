#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

#include <array>
#include <vector>

namespace lumvar
{
class ModulationEngine;
struct TempoProvider;
}

namespace lumvar::ui
{
/** A cloud of grains on a time axis of the recorded past, each a short stroke tilted by the pitch shift that fades
    in and out over its life; born at the effect's density while the input is active or frozen. */
class GranularIcon final : public AnimatedIcon
{
public:
    GranularIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;
    void setSeed (juce::int64 seed) override;

    struct Grain
    {
        double birthTime = -100.0;
        float delaySeconds = 0.0f;
        float height = 0.5f;
        bool reversed = false;
    };
    static constexpr int numGrains = 160;

    const std::array<Grain, numGrains>& grainRing() const noexcept { return grains; }
    int liveGrains() const noexcept;
    double clock() const noexcept { return onsets.clock; }

private:
    float life() const noexcept;

    LiveParam size, density, delay, spray, pitch, reverse;
    RawSetting freeze;
    OnsetTracker onsets;
    std::array<Grain, numGrains> grains {};
    int nextGrain = 0;
    float spawnPhase = 0.0f;
    juce::Random random { 7 };
};

/** Up to six repeats of a splice as slanted bars at their times after the hit, raised or lowered by the pitch they
    have gathered and dimmed by the recycle amount; each lights as its time since the latest onset comes. */
class SplinterIcon final : public AnimatedIcon
{
public:
    SplinterIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    struct Timing
    {
        float pitchCents, spliceMs, delayMs, recycle;
        bool reversed;
    };
    struct Repeat
    {
        float time, halfSplice, x0, x1, y0, y1, level;
    };

    Timing timing() const;
    static std::vector<Repeat> repeats (const Timing& t);

    int litRepeats = ~0;

private:
    const TempoProvider* tempo;
    LiveParam pitch, splice, delay, recycle;
    RawSetting reverse, sync;
    OnsetTracker onsets;
    double lastHitTime = -100.0;
};
} // namespace lumvar::ui
