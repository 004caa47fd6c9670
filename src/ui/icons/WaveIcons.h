#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/PictureSupport.h"

#include <array>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** How a struck string rings: crossing time, decay of its first mode to 1 %, mode stretch and high damping. */
struct WaveParams
{
    float crossingTime = 0.5f;
    float decay = 2.0f;
    float dispersion = 0.0f;
    float highDamping = 0.0f;
};

/** The weight a strike gives each mode 1..32 (entry 0 is 0), scaled so a strike of 1 moves the string at most 1. */
const std::array<float, 33>& strikeShape();
float strikeShapeAt (int mode) noexcept;

/** A 32-mode string struck near one end that rings and comes to rest by itself. */
struct ModalString
{
    static constexpr int numModes = 32;

    float strikeLevel = 0.0f;
    float pickupLevel = 0.0f;
    std::array<double, numModes + 1> modeRe {};
    std::array<double, numModes + 1> modeIm {};
    bool atRest = true;

    void strike (float strength) noexcept;
    /** Advances by dt under P; false when already at rest with both levels settled, nothing changed. */
    bool step (float dt, const WaveParams& p) noexcept;
    float displacement (float x) const noexcept;
};

/** Pictures of the mechanical reverbs: a string struck at every input onset, drawn by the subclass. */
class WaveIcon : public AnimatedIcon
{
public:
    ~WaveIcon() override = default;

    bool tick (float seconds) override;

    virtual WaveParams waveParams() = 0;
    virtual float preDelaySeconds() { return 0.0f; }

    const ModalString& string() const noexcept { return modal; }

protected:
    WaveIcon (int slot, ModulationEngine& engine);

    virtual bool updateParams (float paramAlpha, float modAlpha) = 0;

    ModalString modal;
    OnsetTracker onsets;

private:
    struct PendingStrike
    {
        double dueTime = -100.0;
        float strength = 0.0f;
    };
    std::array<PendingStrike, 8> pending {};
};

class PlateIcon final : public WaveIcon
{
public:
    PlateIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;
    WaveParams waveParams() override;
    float preDelaySeconds() override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam decay, preDelay;
    RawSetting plate;
};

class SpringIcon final : public WaveIcon
{
public:
    SpringIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine);

    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;
    WaveParams waveParams() override;

protected:
    bool updateParams (float paramAlpha, float modAlpha) override;

private:
    LiveParam decay, drip, length, tone;
};
} // namespace lumvar::ui
