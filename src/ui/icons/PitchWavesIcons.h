#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

#include <utility>
#include <vector>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** A faint dry sine and one sine per shifted voice, its cycles across following the pitch ratio; the waves travel
    while the input is active, faster and taller when it is loud. */
class PitchWavesIcon : public AnimatedIcon
{
public:
    ~PitchWavesIcon() override = default;

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** (semitones, level) of each voice, the first drawn as the main wave. */
    virtual std::vector<std::pair<float, float>> voices() = 0;
    virtual float dryLevel() { return 1.0f; }

    juce::Path sineTrace (juce::Rectangle<float> bounds, float ratio, float amplitude) const;
    float wavePhase() const noexcept { return phase; }

protected:
    PitchWavesIcon (int slot, ModulationEngine& engine);

    virtual bool updateParams (float paramAlpha, float modAlpha) = 0;

    OnsetTracker onsets;
    float phase = 0.0f;   // radians, kept within one turn
};

class PitchShiftIcon final : public PitchWavesIcon
{
public:
    PitchShiftIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    std::vector<std::pair<float, float>> voices() override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam pitch, fine;
};

class OctaverIcon final : public PitchWavesIcon
{
public:
    OctaverIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    std::vector<std::pair<float, float>> voices() override;
    float dryLevel() override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam sub, sub2, up, interval, dry;
};
} // namespace lumvar::ui
