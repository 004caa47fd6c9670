#pragma once

#include "dsp/Biquad.h"
#include "dsp/CompressorStage.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <atomic>

namespace lumvar
{
class ModulationEngine;

/** The master compressor stage in its loudness voicing, followed by a four-band shaper. */
class LoudnessEffect : public Effect
{
public:
    LoudnessEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return stage.latency[appliedLowLatency]; }
    void setLowLatency (bool lowLatency) override { requestedLowLatency.exchange (lowLatency ? 1 : 0); }

    /** The shaper's band gains in dB (low shelf, 400 Hz, 2500 Hz, high shelf) for a mode and knobs 0..1. */
    static std::array<float, 4> bandGainsDb (int mode, float tilt, float focus) noexcept;

private:
    void updateEq (int mode, float tilt, float focus);

    ParameterView params;
    enum Band { lowShelf, highShelf, lowMid, highMid, numBands };
    // JUCE's shelf and peak designs, run as plain sections: one per band and channel, both channels alike.
    Biquad<float> filters[numBands][2];
    double sampleRate = 44100.0;
    int eqMode = -1;
    float eqTilt = -1.0f, eqFocus = -1.0f;
    CompressorStage stage;
    std::atomic<int> requestedLowLatency { 0 };
    int appliedLowLatency = 0;

    JUCE_DECLARE_NON_COPYABLE (LoudnessEffect)
};
} // namespace lumvar
