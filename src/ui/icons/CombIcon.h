#pragma once

#include "ui/icons/AnimatedIcon.h"

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** One channel's comb loop as the picture models it at 48 kHz. */
struct CombCurveParams
{
    float f0 = 220.0f;        // first resonance, Hz
    float g = 0.5f;           // feedback
    float fd = 20000.0f;      // damping, Hz
    float a = 0.0f;           // feed-forward
    float tilt = 0.0f;
    float fl = 0.0f;          // loop low cut, Hz
    bool normalise = false;
    bool positive = true;
};

/** Magnitude of the loop filter (damping low-pass, tilt, low cut) at f. */
float combLoopGain (float f, const CombCurveParams& params) noexcept;
/** The output gain that evens out the resonance for a feedback value; 1 when normalise is off. */
float combNormaliser (const CombCurveParams& params, float feedback) noexcept;
/** The drawn level at f in dB: teeth shaped with the feedback held to 0.8, stretched to the true peak and trough. */
float combResponseDb (float f, const CombCurveParams& params) noexcept;

/** The comb filter's picture: its teeth over 0..2 kHz, handed over to an envelope band where they crowd; a
    polarity change cross-fades between the two polarities' pictures. */
class CombIcon : public AnimatedIcon
{
public:
    struct CurveSet
    {
        std::array<float, 385> fine {};
        std::array<float, 97> upper {}, lower {}, weight {};
    };

    CombIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    CombCurveParams channelParams (bool polarity, int channel) const noexcept;
    static void computeCurveSet (CurveSet& set, const CombCurveParams& params, float spanHz) noexcept;

    const CurveSet& currentSet (int channel) const noexcept { return current[(size_t) channel]; }
    const CurveSet& oldSet (int channel) const noexcept { return old[(size_t) channel]; }
    float morphPosition() const noexcept { return morph; }
    bool polarity() const noexcept { return positive; }
    bool previousPolarity() const noexcept { return previousPositive; }

private:
    enum Value { frequency, feedback, damping, spread, ff, tilt, numModulated, lowCut = numModulated, numValues };
    struct Inputs
    {
        std::array<float, numValues> values {};
        std::array<float, numModulated> offsets {};
        bool normalise = false, positive = false;
    };
    Inputs readInputs() const noexcept;
    void recompute() noexcept;
    void drawCurveSet (juce::Graphics& g, juce::Rectangle<float> bounds, const CurveSet& set, juce::Colour colour,
                       float width) const;

    float span = 2000.0f;
    std::array<const std::atomic<float>*, numValues> raw {};
    const std::atomic<float>* rawNormalise = nullptr;
    const std::atomic<float>* rawPositive = nullptr;
    std::array<const std::atomic<float>*, numModulated> modulated {};
    std::array<float, numValues> values {};   // frequency and damping as log2 Hz
    std::array<float, numModulated> offsets {};
    bool normalise = false, positive = false, previousPositive = false;
    float morph = 1.0f;
    std::array<CurveSet, 2> current {}, old {};
};
} // namespace lumvar::ui
