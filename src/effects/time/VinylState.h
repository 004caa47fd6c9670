#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <vector>

namespace lumvar::vinyl
{
/** The vinyl's running state and the set-up that depends on the rate alone, shared by the effect and its plain
    form so both start from the same lines, generator and smoothers. */
struct State
{
    /** Sizes the wow's lines and works out what depends on the rate, then starts over. */
    void prepareState (double newSampleRate)
    {
        sampleRate = newSampleRate;
        wowCentre = (int) std::round (0.002 * sampleRate);
        for (auto& line : delayLine)
            line.assign ((size_t) (wowCentre + (int) (0.0012 * sampleRate) + 8), 0.0f);
        crackleDecay = (float) std::exp (-1.0 / (0.00015 * sampleRate));
        const int ramp = (int) std::floor (0.05 * sampleRate);
        wowSmoother.reset (ramp);
        wearSmoother.reset (ramp);
        resetState();
    }

    /** Silence in the lines and filters; the noise starts over too, so a reset instance plays exactly as a new one. */
    void resetState()
    {
        random.setSeed (24301);
        for (auto& line : delayLine)
            std::fill (line.begin(), line.end(), 0.0f);
        writePos = 0;
        wowPhase = 0.0;
        for (int c = 0; c < 2; ++c)
            crackleLevel[c] = hissState[c] = lowCutState[c] = toneState[c] = 0.0f;
        rumbleState1 = rumbleState2 = 0.0f;
        smoothersPrimed = false;
    }

    double sampleRate = 44100.0;
    int wowCentre = 1;
    std::vector<float> delayLine[2];
    int writePos = 0;
    double wowPhase = 0.0;
    juce::Random random { 24301 };
    float crackleLevel[2] {};
    float crackleDecay = 0.9f;
    float hissState[2] {};
    float rumbleState1 = 0.0f, rumbleState2 = 0.0f;
    float lowCutState[2] {};
    float toneState[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> wowSmoother, wearSmoother;
    bool smoothersPrimed = false;
};
} // namespace lumvar::vinyl
