#pragma once

#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <atomic>
#include <vector>

namespace lumvar
{
/** Four tuned feedback delay lines playing a chord on a root note (type 24), excited by the mono input and
    spread across the stereo field; the resonators alone come out, through a soft limiter. */
class Resonator : public Effect
{
public:
    Resonator (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);
    static const juce::StringArray& chordChoices();
    /** Semitones above the root of a voice (0..3) in a chord (0..8). */
    static int chordOffset (int chord, int voice) noexcept;
    /** Cents by which the "Unison" voices are detuned, so that they beat. */
    static float unisonDetune (int voice) noexcept;
    static double noteToHz (double note) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    struct Voice
    {
        std::vector<float> delay;
        int writeIndex = 0;
        float lowpass = 0.0f;
        float smoothedDelay = 100.0f;   // below 0 after a reset: take the next target at once
        float gainLeft = 1.0f, gainRight = 1.0f;
    };

    ParameterView params;
    std::array<std::atomic<float>*, 4> indicators {};
    double sampleRate = 44100.0;
    DcBlocker outputBlockers[2];   // the combs ring at 0 Hz as at every harmonic: that one is not let out
    Voice voices[4];
};
} // namespace lumvar
