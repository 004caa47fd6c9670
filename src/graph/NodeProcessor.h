#pragma once

#include "effects/Effect.h"
#include "dsp/LatencyDelay.h"
#include "core/SlotRecords.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace lumvar
{
/** How a slot's mix weighs dry against wet: linear "-6 dB", equal power "-3 dB", full dry "0 dB". */
enum class MixLaw
{
    linear,
    equalPower,
    fullDry
};

/** The law of a mix-law choice index; any index other than 1 and 2 is linear. */
constexpr MixLaw mixLawFromIndex (int index) noexcept
{
    return index == 1 ? MixLaw::equalPower : (index == 2 ? MixLaw::fullDry : MixLaw::linear);
}

/** One slot's mix: mix 0..1, linear gain and the law. */
struct MixSettings
{
    float mix = 1.0f;
    float gain = 1.0f;
    MixLaw law = MixLaw::linear;
};

/** Dry and wet gains of a mix law at mix m. */
inline std::pair<float, float> mixLawGains (MixLaw law, float m) noexcept
{
    if (m <= 0.0f)
        return { 1.0f, 0.0f };
    if (m >= 1.0f)
        return { 0.0f, 1.0f };
    constexpr float halfPi = 1.5707964f;
    switch (law)
    {
        case MixLaw::equalPower: return { std::cos (m * halfPi), std::sin (m * halfPi) };
        case MixLaw::fullDry: return { std::min (2.0f * (1.0f - m), 1.0f), std::min (2.0f * m, 1.0f) };
        case MixLaw::linear: break;
    }
    return { 1.0f - m, m };
}

/** Peak of the first channels in dBFS, floored at -120. */
float peakDb (const juce::AudioBuffer<float>& buffer, int channels) noexcept;

/** Beyond this magnitude (+120 dBFS) a sample is a fault, as a non-finite one is: no legal setting comes near it,
    so only a loop that has run away or a poisoned state gets there. */
inline constexpr float faultMagnitude = 1.0e6f;

/** Some sample of some channel is infinite, NaN or beyond the fault magnitude. */
bool hasFaultySample (const juce::AudioBuffer<float>& buffer) noexcept;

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
    /** The last chunk's output was measured on every channel and sample and held no faulty sample. */
    bool isOutputVerifiedSound() const noexcept { return verifiedSound; }
    bool isRunning() const noexcept { return running; }
    bool isAsleep() const noexcept { return asleep; }

private:
    /** Output meter of the effect's output; false when a sample is faulty. */
    bool measureOutput (const juce::AudioBuffer<float>& buffer, int channels) noexcept;
    void feedScope (const juce::AudioBuffer<float>& buffer, int channels) noexcept;
    /** Every ramp at its target and the mix history all at the mix: each further sample would be the same. */
    bool isSettled (float enableTarget, const MixSettings& settings) const noexcept
    {
        return enable == enableTarget && mix == settings.mix && gain == settings.gain
               && (latency == 0 || (historyValue == mix && historyRun >= latency));
    }
    void fillHistory (float value) noexcept;

    LatencyDelay dryDelay;
    juce::AudioBuffer<float> dry;
    // Per-sample gains, used only while something ramps.
    std::vector<float> wetGains, dryGains, inputGains, fadeGains;
    std::vector<float> mixHistory;
    int historyPosition = 0;
    // The last mix written to the history and how many writes in a row it has had, saturating at latency.
    float historyValue = 1.0f;
    int historyRun = 0;
    double sampleRate = 44100.0;
    int maxBlock = 1;
    int latency = 0;
    float rampStep = 1.0f;
    float enable = 1.0f, mix = 1.0f, gain = 1.0f, fade = 1.0f;
    bool asleep = false;
    int fullWetRun = 0;
    double offSamples = 0.0, silentSamples = 0.0;
    bool running = true;
    bool verifiedSound = false;
    SlotLevels* levels = nullptr;
    ScopeTap* scope = nullptr;
};
} // namespace lumvar
