#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvar
{
/** Feeds the graph's output of exactly `length` samples ago back into its input, scaled by a ramped amount and
    softly limited above full scale. Because the ring is read before it is written, every sub-block must be at
    most `length` samples long while recycle is active. Audio thread, apart from prepare. */
class RecycleRing
{
public:
    static constexpr int length = 32;
    static constexpr float maxAmount = 0.7f;

    void prepare (double sampleRate);
    void clear() noexcept;

    /** Once per block: the amount as a fraction, limited to 0..maxAmount. Recycle stays active while the amount
        ramps down to 0; the ring is cleared once it has stopped. */
    void setAmount (float amount) noexcept;
    bool isActive() const noexcept { return active; }

    /** Adds the recycled signal to samples [start, start + numSamples) of the first two channels. */
    void feed (juce::AudioBuffer<float>& block, int start, int numSamples) noexcept;
    /** Stores the graph's output of the same samples. */
    void capture (const juce::AudioBuffer<float>& block, int start, int numSamples) noexcept;

    /** Identity up to full scale, then 1 + tanh of the excess, so feedback can never run away. */
    static float softLimit (float x) noexcept;

private:
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountRamp { 0.0f };
    float ring[2][length] {};
    int writePosition = 0;
    bool active = false;
};
} // namespace lumvar
