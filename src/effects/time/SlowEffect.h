#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/time/HistoryBuffer.h"

#include <cstdint>
#include <limits>

namespace lumvar
{
/** Restarts at the live input on every loop of the beat grid and plays slower than real time (type 54), with an
    optional glide from full speed; each loop start jumps back to the present with a 10 ms crossfade. */
class SlowEffect : public Effect
{
public:
    struct LoopLength
    {
        const char* name;
        double beats;
    };

    // Stored by index in saved states.
    static constexpr LoopLength slowLengths[] = {
        { "1/4", 1.0 }, { "1/2", 2.0 }, { "1 bar", 4.0 }, { "2 bars", 8.0 }, { "4 bars", 16.0 },
    };

    SlowEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);

    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& lengthChoices();

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    /** The lag one loop builds up. */
    double getTailSeconds() const override;

private:
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();

    const TempoProvider& tempo;
    ParameterView params;
    double sampleRate = 44100.0;
    HistoryBuffer history;
    double ownBeats = 0.0;
    std::int64_t currentLoop = none;
    double readPos = 0.0;
    double fadeSource = 0.0;
    int fadeRemaining = 0;
    int fadeLength = 1;
    std::int64_t sinceLoopStart = 0;
};
} // namespace lumvar
