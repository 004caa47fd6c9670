#pragma once

#include "core/TempoProvider.h"
#include "dsp/Biquad.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <cstdint>
#include <vector>

namespace lumvar
{
/** Tempo-aware splice delay (type 85): two voices read long rings through read points that move through splice
    windows at a rate the pitch sets, jump, and hide the jump with a crossfade; they feed back in three patterns. */
class SplinterEffect : public Effect
{
public:
    SplinterEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** A voice's splice and delay in milliseconds, on the tempo grid or free. */
    struct Timing
    {
        double splice = 0.0, delay = 0.0;
    };
    Timing voiceTiming (int voice) const noexcept;
    /** Splice and delay of the knobs (0..1) before a voice's offsets: synced, a 64th to a whole note of splice and
        no delay up to a 128th note; free, 0 to 20 s on an exponential scale of each. */
    static Timing knobTiming (double splice, double delay, bool sync, double bpm) noexcept;

    /** The soft saturation of "analog": about +-0.7063 for large inputs. */
    static float saturate (float x) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    struct Voice
    {
        double readPosition = 0.0, previousReadPosition = 0.0;
        int countdown = 0, crossfadeLength = 0;
        std::int64_t segment = 0;
    };

    /** Second-order section in transposed direct form II, in double. */
    using Section = Biquad<double>;

    struct Settings
    {
        double ratio = 1.0, base = 0.0, window = 2.0, rate = 0.0, segmentLength = 1.0, startOffset = 0.0;
        int crossfade = 1;
    };

    Settings settingsFor (int voice, double smoothingMs) const noexcept;
    float read (int voice, double delay) const noexcept;
    void designCuts (float lowCut, float highCut) noexcept;

    const TempoProvider& tempo;
    ParameterView params;
    double fs = 48000.0;
    std::vector<float> rings[2];
    std::int32_t mask = 0, writeIndex = 0;
    Voice voices[2];
    Section lowCuts[2], highCuts[2];
    float lastLowCut = -1.0f, lastHighCut = -1.0f;
    std::vector<float> feedback[2];
    int feedbackLength = 1, feedbackIndex = 0;
    float heldPeak = 0.0f, gainDb = 0.0f, meanSquare = 0.0f;
    bool open = false;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> inputGain, outputGain, recycle;
    bool alignmentNeeded = true, lastSync = false;
    double runningCount = 0.0, expectedPosition = 0.0;
};
} // namespace lumvar
