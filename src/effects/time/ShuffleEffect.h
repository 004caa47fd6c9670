#pragma once

#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/time/HistoryBuffer.h"

#include <cstdint>
#include <limits>

namespace lumvar
{
/** Replaces beat-grid slices of the input with recently recorded ones, forwards or backwards (type 65). Every
    choice is a pure function of the slice's grid index, the seed and the settings, so a playing host hears the
    same bars rearranged the same way on every pass. */
class ShuffleEffect : public Effect
{
public:
    struct LoopLength
    {
        const char* name;
        double beats;
    };

    // Stored by index in saved states.
    static constexpr LoopLength shuffleLengths[] = { { "1/2 bar", 2.0 }, { "1 bar", 4.0 }, { "2 bars", 8.0 } };

    ShuffleEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);

    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& lengthChoices();

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    static constexpr std::int64_t none = std::numeric_limits<std::int64_t>::min();

    void startSlice (std::int64_t slice, double samplesPerSlice, std::int64_t slicesPerLoop);

    const TempoProvider& tempo;
    ParameterView params;
    double sampleRate = 44100.0;
    HistoryBuffer history;
    double ownBeats = 0.0;
    std::int64_t currentSlice = none;
    std::int64_t sliceStart = 0;
    bool active = false;
    bool reversed = false;
    double sourceStart = 0.0;
    double sliceSamples = 1.0;
};
} // namespace lumvar
