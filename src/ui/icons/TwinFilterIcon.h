/*
 * Declares an icon whose state has two layers: pointers to atomics that readInputs samples, and
 * eased copies that tick moves and the curves are computed from. The discrete settings sit apart
 * in a Key, because changing them cross-fades whole curves.
 */
#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/ResponseCurves.h"

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The twin filter's picture: stage 1's modelled response, and stage 2's fading in with its switch. */
class TwinFilterIcon : public AnimatedIcon
{
public:
    // computeTargets writes this many points into each target curve, so it must agree with the
    // array length inside CurveMorph.
    static constexpr int numPoints = 97;
    using Curve = std::array<float, numPoints>;

    struct CurveSettings
    {
        float cutoffHz = 1000.0f;
        float q = 0.72f;
        int shape = 0;   // 0 low pass, 1 band pass, 2 high pass, 3 band reject
        // curveDb limits this to 2 to 8 and halves it to get the section count.
        int poles = 2;
        float gainDb = 0.0f;
        // Adds a small constant amplitude to the high pass and band reject curves; stageSettings
        // sets it for stage 0 while the second filter is off.
        bool leak = false;
    };

    TwinFilterIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** The model's level in dB at a frequency for one stage. */
    static float curveDb (float frequencyHz, const CurveSettings& settings) noexcept;

    const Curve& shownCurve (int stage) const noexcept { return curves.shown[(size_t) stage]; }
    bool fading() const noexcept { return curves.progress < 1.0f; }
    float filter2Visibility() const noexcept { return filter2Fade; }
    CurveSettings stageSettings (int stage) const noexcept;

private:
    // packed gives each shape and pole setting two bits and the switch bit 8, so distinct settings
    // never collide. Shapes 1 and 2 with 4 and 8 poles, switched on, give 1 + 8 + 16 + 192 + 256 =
    // 473.
    struct Key
    {
        int shape1 = 0, shape2 = 0, poles1 = 2, poles2 = 2;
        bool filter2On = false;
        /** The settings packed into the cross-fade's key. */
        int packed() const noexcept { return shape1 | shape2 << 2 | (poles1 / 2 - 1) << 4 | (poles2 / 2 - 1) << 6 | (filter2On ? 256 : 0); }
    };
    // Stage pairs must stay adjacent, as stageSettings adds the stage index to the first of a
    // pair. The first four entries also have to keep the order of Offset.
    enum Value { freq1, freq2, res1, res2, gain1, gain2, levelMod1, levelMod2, numPlain };
    enum Offset { freqOffset1, freqOffset2, resOffset1, resOffset2, numOffsets };
    struct Inputs
    {
        std::array<float, numPlain> plain {};
        std::array<float, numOffsets> offsets {};
        float envelope = 0.0f;
        Key key;
    };
    Inputs readInputs() const noexcept;
    void computeTargets() noexcept;

    // Borrowed pointers: the icon reads through them and never frees them.
    std::array<const std::atomic<float>*, numPlain> rawPlain {};
    const std::atomic<float>* rawShape[2] {};
    const std::atomic<float>* rawPoles[2] {};
    const std::atomic<float>* rawFilter2 = nullptr;
    std::array<const std::atomic<float>*, numOffsets> display {};
    const std::atomic<float>* envelopeValue = nullptr;

    std::array<float, numPlain> plain {};
    std::array<float, numOffsets> offsets {};
    float envelope = 0.0f;
    Key key;
    // Runs from 0 to 1 in a straight line, separately from the curve morph.
    float filter2Fade = 0.0f;
    CurveMorph<2> curves;
};
} // namespace lumvar::ui
