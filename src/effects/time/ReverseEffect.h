#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/time/HistoryBuffer.h"

#include <cstdint>
#include <limits>

namespace lumvar
{
/** Plays each finished beat-grid segment of the input backwards during the next one (type 55); feedback writes the
    reversal back into the record, so each reversal carries a quieter copy of the last one, forwards again. */
class ReverseEffect : public Effect
{
public:
    ReverseEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();

    const TempoProvider& tempo;
    ParameterView params;
    double sampleRate = 44100.0;
    HistoryBuffer history;
    double ownBeats = 0.0;
    std::int64_t currentSegment = none;
    std::int64_t segmentStart = -1;
    std::int64_t playEnd = -1;
    std::int64_t playStart = -1;
    std::int64_t playCount = 0;
};
} // namespace lumvar
