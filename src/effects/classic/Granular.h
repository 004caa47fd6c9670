#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <vector>

namespace lumvar
{
/** Up to 64 Hann-windowed grains replayed from the last four seconds of input (type 15), at randomised distances,
    pitches, directions and stereo places; the output can feed back into the record, and the record can freeze. */
class Granular : public Effect
{
public:
    Granular (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;
    void setBypassed (bool flag) override { bypassed = flag; }

private:
    struct Grain
    {
        bool active = false;
        double readPosition = 0.0;
        double speed = 1.0;
        double phase = 0.0;
        double step = 0.0;
        float leftGain = 1.0f, rightGain = 1.0f;
    };

    static constexpr int windowPoints = 2048;

    /** Freeze holds only while the slot is active: a switched-off granular records again and rings out. */
    bool frozen() const noexcept;
    void startGrain (Grain& grain, bool isFrozen);

    ParameterView params;
    bool bypassed = false;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> history;
    int historyLength = 1;
    int writePosition = 0;
    std::vector<float> window;
    std::array<Grain, 64> grains;
    int activeGrains = 0;
    double samplesToNextGrain = 0.0;
    float previousOut[2] {};
    float previousFed = 0.0f;   // the feedback the previous output goes back with
    float coherentPower = 0.0f, separatePower = 0.0f;   // smoothed power of the cloud and sum of its grains' powers
    juce::Random random;
};
} // namespace lumvar
