#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <cstdint>
#include <limits>

namespace lumvar
{
/** Lowers the signal on every beat division or when the side chain gets loud, holds, then recovers (type 70). */
class DuckEffect : public Effect
{
public:
    DuckEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo, SidechainInput* sidechain);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    ParameterView params;
    const TempoProvider& tempo;
    SidechainInput* sidechain;
    std::atomic<float>* envelopeDisplay;
    std::atomic<float>* positionDisplay;
    double sampleRate = 44100.0;
    double ownPosition = 0.0;
    std::int64_t lastStep = std::numeric_limits<std::int64_t>::min();
    float peak = 0.0f;
    bool gateOpen = false;
    int holdCounter = 0;
    float envelope = 0.0f;
};
} // namespace lumvar
