#pragma once

#include "dsp/Biquad.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>

namespace lumvar
{
class ModulationEngine;

/** A one-knob tilt or mid tone control between a low cut and a high cut. */
class ToneEqEffect : public Effect
{
public:
    ToneEqEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

    /** b0, b1, b2, a1, a2 of one section, a0 = 1. */
    using SectionCoefficients = std::array<float, 5>;

    struct Design
    {
        bool lowCutOn = false, highCutOn = false, highCutHard = false, toneOn = false;
        SectionCoefficients lowCut {}, highCut {}, lowShelf {}, highShelf {}, bell {};
    };

    /** The filters for a setting; pure, so pictures may call it on any thread. tone in dB (-12..12). */
    static Design design (double sampleRate, float tone, bool mid, float lowCut, bool lowHard, float highCut,
                          bool highHard) noexcept;

private:
    ParameterView params;
    double sampleRate = 44100.0;
    // Low cut; high cut (twice when hard); low shelf, high shelf, bell.
    enum { lowCutSection, highCutSection, highCutSecond, lowShelfSection, highShelfSection, bellSection, numSections };
    SectionBank<float, 2> sections[numSections];
    std::array<float, 6> designedValues {};
    bool lowCutOn = false, highCutOn = false, toneOn = false, highCutHard = false;

    JUCE_DECLARE_NON_COPYABLE (ToneEqEffect)
};
} // namespace lumvar
