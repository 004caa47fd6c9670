#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

#include <array>
#include <vector>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** One repeat of an echo train: when it sounds after the hit, how loud, and where it stands. */
struct Tap
{
    float time = 0.0f;        // seconds after the hit
    float level = 0.0f;       // 0..1, the bar's height
    std::int32_t lane = 0;    // 0 from the baseline; +1 up from the centre line, -1 down from it
    bool secondary = false;   // the repeat belongs to a second delay line
};

/** An echo drawn as what follows one hit: a bar per repeat at its time, as tall as it is loud, each flashing as its
    echo of an input onset arrives. Subclasses turn their effect's settings into the list of bars. */
class EchoTrainIcon : public AnimatedIcon
{
public:
    ~EchoTrainIcon() override = default;

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    const std::vector<Tap>& currentTaps() const noexcept { return tapList; }

protected:
    EchoTrainIcon (int slot, ModulationEngine& engine);

    virtual std::vector<Tap> taps() = 0;
    virtual bool updateParams (float paramAlpha, float modAlpha) = 0;
    virtual float wobbleAmount() { return 0.0f; }
    virtual bool isFrozen() { return false; }

    /** The raw settings that shape the bars, and the tempo wherever they follow it: a change of one of these alone
        rebuilds the list, as a moving knob does. */
    using SettingsKey = std::array<double, 8>;
    virtual SettingsKey settingsKey() = 0;

    static void appendTaps (std::vector<Tap>& list, float period, float feedback, bool alternate, bool secondary);

    /** The host tempo clamped to 20..999. */
    double bpm() const noexcept;
    double beatSeconds() const noexcept { return 60.0 / std::max (bpm(), 20.0); }

    BeatClock tempo;
    OnsetTracker onsets;

private:
    std::vector<Tap> tapList;
    SettingsKey lastKey {};
    bool built = false;
};

class DelayIcon final : public EchoTrainIcon
{
public:
    DelayIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

protected:
    std::vector<Tap> taps() override;
    bool updateParams (float paramAlpha, float modAlpha) override;
    SettingsKey settingsKey() override;

private:
    LiveParam time, feedback;
    RawSetting sync, mode;
};

class DubEchoIcon final : public EchoTrainIcon
{
public:
    DubEchoIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

protected:
    std::vector<Tap> taps() override;
    bool updateParams (float paramAlpha, float modAlpha) override;
    float wobbleAmount() override;
    bool isFrozen() override;
    SettingsKey settingsKey() override;

private:
    LiveParam time, feedback, wow;
    RawSetting sync, division, pingpong, freeze;
};

class EchoChamberIcon final : public EchoTrainIcon
{
public:
    EchoChamberIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

protected:
    std::vector<Tap> taps() override;
    bool updateParams (float paramAlpha, float modAlpha) override;
    SettingsKey settingsKey() override;

private:
    LiveParam time, time2, feedback;
    RawSetting mode, sync, division, division2, repeats, rhythmLength, lengthBeats;
};

class TwinTapIcon final : public EchoTrainIcon
{
public:
    TwinTapIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

protected:
    std::vector<Tap> taps() override;
    bool updateParams (float paramAlpha, float modAlpha) override;
    SettingsKey settingsKey() override;

private:
    double tapPeriod (const LiveParam& time, const LiveParam& beats, const RawSetting& unit) const;
    bool countsBeats() const noexcept { return unitA.on() || unitB.on(); }

    LiveParam timeA, timeB, beatsA, beatsB, fbA, fbB, adjust;
    RawSetting unitA, unitB, multiply, algorithm, freeze, link;
};
} // namespace lumvar::ui
