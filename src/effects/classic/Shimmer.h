#pragma once

#include "core/ParameterHelpers.h"
#include "dsp/DelayRing.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <vector>

namespace lumvar
{
class ModulationEngine;

/** Eight-line feedback delay network with a pitch shifter in each line's feedback, so that the tail climbs as it
    decays (type 26). Outputs the reverb only. */
class Shimmer : public Effect
{
public:
    Shimmer (ModulationEngine& engine, juce::String prefix);
    ~Shimmer() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** Seconds until the tail has fallen by 60 dB: the longest line plus half a scaled shifter window per pass. */
    static double tailSeconds (float size, float decay, float amount, float pitch, float damping) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

    static constexpr int numLines = 8;

private:
    struct Line
    {
        std::vector<float> delay;
        int writeIndex = 0;
        float damped = 0.0f;
        DelayRing ring;   // the shifter, with its phase and window
    };

    ParameterView params;
    double sampleRate = 44100.0;
    DcBlocker loopBlockers[numLines];   // the loop would pass 0 Hz at its whole gain: what goes round has no DC
    Line lines[numLines];
    // The shifters' samples side by side: all eight read the same places, so a place's eight values are adjacent.
    std::vector<float> voices;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> smoothedSize, smoothedAmount;

    JUCE_DECLARE_NON_COPYABLE (Shimmer)
};
} // namespace lumvar
