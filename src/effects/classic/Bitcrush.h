/*
 * Crushes up to two channels in place and keeps the hold and filter state here, so that it runs on
 * between calls.
 */
#pragma once

#include "dsp/FocusBand.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

namespace lumvar
{
/** Bit and sample-rate reduction with an optional smoothing low-pass, optionally confined to a band (type 16). */
class Bitcrush : public Effect
{
public:
    Bitcrush (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    void processChunk (juce::AudioBuffer<float>& buffer, int channels);
    void setSmoothing (float cutoff) noexcept;

    ParameterView params;
    FocusBand focus;
    juce::dsp::IIR::Filter<float> smoothFilters[2][2];
    // Shared by all four filters; while it is null, before prepare, process returns early.
    juce::dsp::IIR::Coefficients<float>::Ptr smoothCoefficients;
    // Cutoff of the current design; -1 forces a new one.
    float lastCutoff = -1.0f;
    double sampleRate = 44100.0;
    // From 1.0 on, the next sample is captured.
    double holdPhase = 1.0;
    float held[2] {};
};
} // namespace lumvar
