#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/time/HistoryBuffer.h"

#include <atomic>

namespace lumvar
{
/** Tape-style playback of the input at a gliding speed from -2 to 2 times (type 58). Behind the input by more than
    10 seconds, it jumps back to the live input with a 20 ms crossfade. */
class VarispeedEffect : public Effect
{
public:
    VarispeedEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    /** How long the playback, as it stood at the end of the last block, takes to play out what is behind it. */
    double getTailSeconds() const override { return tailSeconds.load (std::memory_order_relaxed); }

private:
    ParameterView params;
    double sampleRate = 44100.0;
    HistoryBuffer history;
    double readPos = 0.0;
    double currentSpeed = 1.0;
    double fadeSource = 0.0;
    int fadeRemaining = 0;
    int fadeLength = 1;
    float level = 1.0f;
    std::atomic<float> tailSeconds { 0.0f };
};
} // namespace lumvar
