#pragma once

#include "effects/Effect.h"
#include "dsp/LatencyDelay.h"
#include "core/SlotRecords.h"

#include <utility>
#include <vector>

namespace lumvar
{
/** One slot's mix: mix 0..1, linear gain, law 0 linear, 1 equal power, 2 full dry. */
struct MixSettings
{
    float mix = 1.0f;
    float gain = 1.0f;
    int law = 0;
};

/** Dry and wet gains of a mix law at mix m. */
std::pair<float, float> mixLawGains (int law, float mix) noexcept;

/** Peak of the first channels in dBFS, floored at -120. */
float peakDb (const juce::AudioBuffer<float>& buffer, int channels) noexcept;

/** Wraps one effect with its mix, gain, click-free switching, aligned dry path, meters, scope feed and sleep. */
class NodeProcessor
{
public:
    void prepare (double sampleRate, int maxBlock, int latency);
    void reset (bool active, const MixSettings& settings);
    /** One chunk of at most maxBlock samples, in place. */
    void process (juce::AudioBuffer<float>& buffer, Effect& effect, bool active, const MixSettings& settings);
    void processWet (juce::AudioBuffer<float>& buffer, Effect& effect, int channels);

    void bind (SlotLevels* slotLevels, ScopeTap* tap) noexcept
    {
        levels = slotLevels;
        scope = tap;
    }

    int getMaxBlock() const noexcept { return maxBlock; }
    bool isRunning() const noexcept { return running; }
    bool isAsleep() const noexcept { return asleep; }

private:
    LatencyDelay dryDelay;
    juce::AudioBuffer<float> dry;
    std::vector<float> wetGains;
    std::vector<float> mixHistory;
    int historyPosition = 0;
    double sampleRate = 44100.0;
    int maxBlock = 1;
    int latency = 0;
    float rampStep = 1.0f;
    float enable = 1.0f, mix = 1.0f, gain = 1.0f, fade = 1.0f;
    bool asleep = false;
    int fullWetRun = 0;
    double offSamples = 0.0, silentSamples = 0.0;
    bool running = true;
    SlotLevels* levels = nullptr;
    ScopeTap* scope = nullptr;
};
} // namespace lumvar
