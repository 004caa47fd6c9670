#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <limits>
#include <vector>

namespace lumvar
{
/** Look-ahead peak limiter (type 63): every sample leaving its 1.5 ms delay is at or below the ceiling. */
class LimiterEffect : public Effect
{
public:
    LimiterEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return lookaheadLength - 1; }

private:
    /** Samples worked through at a time: each pass runs over a stretch before the next starts. */
    static constexpr int chunkLength = 256;

    void processChunk (float* left, float* right, int numSamples, float ceiling, float release) noexcept;

    ParameterView params;
    double sampleRate = 44100.0;
    int lookaheadLength = 1;
    // Each holds the look-ahead's last lookaheadLength - 1 samples, then room for a chunk: the required gains, the
    // stages of their window minimum, and the two delayed channels.
    std::vector<float> requiredGain, minimumA, minimumB, delayLines[2];
    std::vector<double> sums;   // the history's sum at each sample of a chunk
    std::vector<float> smoothedHistory;   // a ring of the window's smoothed gains
    int historyPosition = 0;
    // How many of the latest samples needed no gain, and how many of the latest smoothed gains equal the current
    // one: from the window's length on, a stretch can skip the window's minimum and the recurrences.
    int quietSamples = 0, steadySamples = 0;
    double historySum = 0.0;
    float smoothedGain = 1.0f;
    // The settings the gains below were made from (NaN: not yet).
    float lastInputDb = std::numeric_limits<float>::quiet_NaN(), lastCeilingDb = lastInputDb, lastReleaseMs = lastInputDb;
    float inputTarget = 1.0f, ceilingGain = 1.0f, releaseStep = 1.0f;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain;
};
} // namespace lumvar
