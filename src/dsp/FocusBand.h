#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvar
{
/**
    Confines an effect to one frequency band. split() leaves the band between two corners (a one-pole high-pass
    and a one-pole low-pass) in the buffer and keeps the rest aside; merge() adds that rest back, delayed by the
    effect's latency, or drops it. The two parts always sum to the input. Handles the first two channels.
*/
class FocusBand
{
public:
    /** Allocates; message thread only. maxDelay is the longest delay merge() will be asked for. */
    void prepare (double sampleRate, int maxBlock, int maxDelay);
    void reset() noexcept;

    /** The samples split() and merge() take per call; longer blocks must be handed over in chunks of this. */
    int capacity() const noexcept { return side.getNumSamples(); }

    /** Call only when lowHz > 20.5 or highHz < 19,999, and follow with merge() on the same samples.
        At most capacity() samples are split; any beyond are left whole and merge() adds nothing to them. */
    void split (juce::AudioBuffer<float>& buffer, int numSamples, float lowHz, float highHz) noexcept;
    void merge (juce::AudioBuffer<float>& buffer, int numSamples, int delaySamples, bool cut) noexcept;

    static constexpr float lowOff = 20.5f, highOff = 19999.0f;
    static bool active (float lowHz, float highHz) noexcept { return lowHz > lowOff || highHz < highOff; }

private:
    double sampleRate = 44100.0;
    float lowMemory[2] {}, highMemory[2] {};
    juce::AudioBuffer<float> side;
    juce::AudioBuffer<float> ring;
    int ringLength = 1;
    int writePosition = 0;
};
} // namespace lumvar
