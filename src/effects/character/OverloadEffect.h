#pragma once

#include "core/ParameterHelpers.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/character/OverloadNetwork.h"

#include <array>
#include <cmath>

namespace lumvar
{
class ModulationEngine;

/** Saturation through a small recurrent network per style, with cuts, tone and output trim. */
class OverloadEffect : public Effect
{
public:
    OverloadEffect (ModulationEngine& engine, juce::String prefix);
    /** A private instance over values its owner keeps, asked for by name ("drive" .. "auto", "enabled"). */
    explicit OverloadEffect (const ParameterLookup& lookup);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override { return 0.3; }

    /** The input gain in dB for a style: its drive curve, plus its punish curve when punish is on. */
    static float driveDecibels (int style, float drive, bool punish) noexcept;
    /** The style's output correction for a drive in dB. */
    static float levelTrimDecibels (int style, float driveDb) noexcept;
    /** How far "Auto" lowers the output, in dB (0 at drive 0 without punish). */
    static float autoAttenuationDecibels (int style, float drive, bool punish) noexcept;

    /** One biquad section (a0 = 1) with the states of two channels, transposed direct form II. */
    using Section = SectionBank<float, 2>;

    /** The output coupling behind the network: a first-order high-pass at 5 Hz with unit gain at Nyquist, which
        takes off the DC that a style's asymmetry makes and keeps the low end (-0.04 dB at 50 Hz). The networks were
        trained through this same filter. */
    struct OutputCoupling
    {
        static constexpr double cornerHz = 5.0;
        float r = 0.0f, g = 0.0f;
        DcBlocker channel[2];

        explicit OutputCoupling (double sampleRate = 48000.0) noexcept { setSampleRate (sampleRate); }

        void setSampleRate (double sampleRate) noexcept
        {
            const double pole = std::exp (-2.0 * 3.14159265358979323846 * cornerHz / sampleRate);
            r = (float) pole;
            g = (float) (0.5 * (1.0 + pole));
        }

        void clear() noexcept { channel[0].reset(), channel[1].reset(); }

        float run (int c, float x) noexcept { return channel[c].process (x, r, g); }
    };
    using DcBlocker = OutputCoupling;

    /** The six sections' coefficients for these settings at a rate, states cleared; pass-through where unused. */
    static std::array<Section, 6> designSections (double sampleRate, float lowCut, bool thump, float tone,
                                                  float highCut, bool steep) noexcept;

    /** The six sections in signal order: low cut, tone, high-cut shelf and three high-cut low-passes. */
    const std::array<Section, 6>& sections() const noexcept { return section; }

private:
    using Ramp = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void updateFilters (bool force);
    void resetNetworkState (int style, HiddenStateRing& ring) const noexcept;
    float currentDriveDb (int style) const noexcept;

    ParameterView params;
    double fs = 48000.0;
    float hiddenDelay = 1.0f;
    std::array<HiddenStateRing, 2> rings {};
    int currentStyle = -1;
    std::array<Section, 6> section {};
    OutputCoupling dcBlocker;
    std::array<float, 5> keys { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    Ramp inputGain { 0.0f }, outputGain { 0.0f };

    JUCE_DECLARE_NON_COPYABLE (OverloadEffect)
};
} // namespace lumvar
