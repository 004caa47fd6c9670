#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The recorded material the tape pictures replay: eight decaying bursts per bar of a fast sine. */
float tapeTexture (float position) noexcept;

/** One bar of output drawn with the material the effect plays at each point of it, the effect's segment cuts, and a
    playhead that sweeps the bar once every four beats. */
class TapeIcon : public AnimatedIcon
{
public:
    ~TapeIcon() override = default;

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    virtual int segmentCount() = 0;
    /** Where in the recorded bar the output at x (0..1) comes from, in bars; gain 0 where the output is silent. */
    virtual float sourcePosition (float x, float& gain) = 0;

    double beats() const noexcept { return clock.beats; }

protected:
    TapeIcon (int slot, ModulationEngine& engine);

    virtual bool updateParams (float paramAlpha, float modAlpha) = 0;

    /** Segments in a bar of four beats for a division row of the given length in beats. */
    static int segmentsFor (double rowBeats) noexcept;

    BeatClock clock;
    OnsetTracker onsets;
};

class ReverseIcon final : public TapeIcon
{
public:
    ReverseIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    int segmentCount() override;
    float sourcePosition (float x, float& gain) override;

protected:
    bool updateParams (float, float) override { return false; }

private:
    RawSetting division;
};

class ShuffleIcon final : public TapeIcon
{
public:
    ShuffleIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    int segmentCount() override;
    float sourcePosition (float x, float& gain) override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam chance, reverse;
    RawSetting division, seed;
};

class SlowIcon final : public TapeIcon
{
public:
    SlowIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    int segmentCount() override { return 1; }
    float sourcePosition (float x, float& gain) override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam speed, ramp;
};

class StutterIcon final : public TapeIcon
{
public:
    StutterIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    int segmentCount() override;
    float sourcePosition (float x, float& gain) override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam gate;
    RawSetting repeat, division, reverse;
};

class VarispeedIcon final : public TapeIcon
{
public:
    VarispeedIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);
    int segmentCount() override { return 1; }
    float sourcePosition (float x, float& gain) override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam speed;
};
} // namespace lumvar::ui
