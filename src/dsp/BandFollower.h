#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvar
{
/** Band filter in front of an envelope detector: a high-pass and a low-pass around a centre, with makeup gain. */
class BandFollower
{
public:
    void prepare (double sampleRate);
    void setBand (float centreHz, float width);
    /** Filters channels 0..min(k,2)-1 from start for n samples and returns the band's peak. */
    float process (const juce::AudioBuffer<float>& view, int channels, int start, int numSamples);

    float getMakeupGain() const noexcept { return makeup; }
    float getHighPassCorner() const noexcept { return highCorner; }
    float getLowPassCorner() const noexcept { return lowCorner; }

private:
    struct Section
    {
        float b0 = 1.0f, b1 = 0.0f, b2 = 0.0f, a1 = 0.0f, a2 = 0.0f;
    };

    double sampleRate = 44100.0;
    float lastCentre = -1.0f, lastWidth = -1.0f;
    Section highPass, lowPass;
    float state[2][4] {};
    float makeup = 1.0f;
    float highCorner = 0.0f, lowCorner = 0.0f;
};
} // namespace lumvar
