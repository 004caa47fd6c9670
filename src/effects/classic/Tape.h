#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <juce_dsp/juce_dsp.h>

namespace lumvar
{
/** Tape machine (type 19): wow and flutter on a short delay, soft saturation, hiss, a tone low-pass, and a stop
    switch that brakes the tape to a standstill and restarts it. */
class Tape : public Effect
{
public:
    Tape (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return baseDelay; }

    /** The ring read d samples behind the newest sample, through a Catmull-Rom cubic. */
    float readAt (int channel, double delay) const noexcept;

private:
    enum class Brake { running, stopping, stopped, restarting };

    void setToneCoefficients (float hz) noexcept;
    void processChunk (float* const* data, int channels, int numSamples);

    std::atomic<float>* speedDisplay;
    std::atomic<float>* deviationDisplay;
    std::atomic<float>* heartbeatDisplay;
    ParameterView params;
    double sampleRate = 44100.0;
    int baseDelay = 0;
    juce::AudioBuffer<float> ring;
    int ringLength = 1;
    int writePos = 0;
    double wowPhase = 0.0, wowPhase2 = 0.0, flutterPhase = 0.0;
    Brake stopState = Brake::running;
    double speed = 1.0;
    double stopOffset = 0.0;
    int restartCount = 0, restartLength = 1;
    juce::dsp::IIR::Filter<float> filterLeft, filterRight;
    juce::dsp::IIR::Coefficients<float>::Ptr toneCoefficients;
    float lastTone = -1.0f;
    juce::int64 hissSeed;
    juce::Random random;
    juce::AudioBuffer<float> hiss;   // this chunk's noise, drawn in the tape's sample order
};
} // namespace lumvar
