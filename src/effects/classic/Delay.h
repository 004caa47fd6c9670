#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "dsp/Biquad.h"
#include "dsp/DelayRing.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
class ModulationEngine;

/** Stereo feedback delay with free or tempo-synced time, eight stereo modes, a low-pass in the loop and a tone
    stage (type 8). Outputs the echoes only. */
class Delay : public Effect
{
public:
    Delay (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);
    ~Delay() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    /** The note-division row that a "time" value selects while sync is on. */
    static int divisionForTime (float milliseconds);
    /** The "time" value that selects the division: its inverse. Rows outside 0..13 give mid-travel. */
    static float timeForDivision (int division);

    /** A Q = 1/sqrt 2 low- or high-pass, f limited to lowest .. highestRatio x rate (the tone stage's limits by
        default; the reverb's output filters use the same shape with their own). */
    static void designToneFilter (Biquad<float>& filter, bool highPass, double sampleRate, double hz,
                                  double lowest = 20.0, double highestRatio = 0.499) noexcept;

    /** The right line's delay for the current time, sync and tempo: 1 .. 2.4 x rate samples. */
    double delayTimeSamples() const noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    const TempoProvider& tempo;
    ParameterView params;

    Biquad<float> toneLowpass[2], toneHighpass[2];
    float lastTone = -1.0f;
    bool toneLowpassActive = false, toneHighpassActive = false;

    float delayA = 1.0f, delayB = 1.0f;
    float delaySmoothing = 0.0f;
    float level = 0.0f;
    bool snapDelays = true;

    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> feedbackGain;
    double sampleRate = 44100.0;

    DelayRing lineA, lineB;
    float maxDelay = 1.0f;
    Biquad<float> lowpassA, lowpassB;
    float lastLowpassHz = -1.0f;

    JUCE_DECLARE_NON_COPYABLE (Delay)
};

inline int divisionForTime (float milliseconds) { return Delay::divisionForTime (milliseconds); }
inline float timeForDivision (int division) { return Delay::timeForDivision (division); }
} // namespace lumvar
