#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconTrackers.h"

#include <array>

namespace lumvar::ui
{
/** Output level against input level from -60 to +6 dB on both axes: the unity line, the effect's static curve
    with a soft fill, and a dot riding on the curve at the level passing through the slot. Subclasses give the
    curve and its parameters; a change of their discrete key cross-fades the curve. */
class CurveLevelIcon : public AnimatedIcon
{
public:
    static constexpr int numPoints = 67; // one per dB from -60 to +6

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;

    /** Output dB of the static curve for an input dB. */
    virtual float curveDb (float inputDb) const = 0;
    virtual bool updateParams (float paramAlpha, float modAlpha) = 0;
    virtual int curveKey() const { return 0; }
    /** Shift the curve through the measured output level (for effects whose gain the curve cannot show). */
    virtual bool followsLevel() const { return false; }

    /** Where an input and an output level lie in the bounds. */
    static float inputX (juce::Rectangle<float> b, float inDb) noexcept;
    static float outputY (juce::Rectangle<float> b, float outDb) noexcept;

    LevelFollower level;
    std::array<float, numPoints> target {}, from {}, shown {};
    float morph = 1.0f;
    int storedKey = 0;
    float levelOffset = 0.0f;

protected:
    CurveLevelIcon (int slot, ModulationEngine& engine);
    /** Settles the curves on the current settings; the last step of every subclass constructor. */
    void initCurves();

    static juce::String paramId (int slot, EffectType type, const char* name);

private:
    void computeTarget();
};

class CompIcon : public CurveLevelIcon
{
public:
    CompIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float curveDb (float x) const override;
    bool updateParams (float paramAlpha, float modAlpha) override;

    LiveParam threshold, ratio, makeup;
};

class CompressIcon : public CurveLevelIcon
{
public:
    CompressIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float curveDb (float x) const override;
    bool updateParams (float paramAlpha, float modAlpha) override;

    LiveParam amount, output;
};

class GateIcon : public CurveLevelIcon
{
public:
    GateIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float curveDb (float x) const override;
    bool updateParams (float paramAlpha, float modAlpha) override;

    LiveParam threshold, range;
};

class LimiterIcon : public CurveLevelIcon
{
public:
    LimiterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float curveDb (float x) const override;
    bool updateParams (float paramAlpha, float modAlpha) override;

    LiveParam input, ceiling;
};

class LoudnessIcon : public CurveLevelIcon
{
public:
    LoudnessIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    float curveDb (float x) const override;
    bool updateParams (float paramAlpha, float modAlpha) override;
    int curveKey() const override;
    bool followsLevel() const override { return true; }

    LiveParam amount;
    const std::atomic<float>* mode = nullptr;
};
} // namespace lumvar::ui
