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
    /** Semitones above the root of voices 0 to 3, one row per chord choice. */
    static constexpr int chordIntervals[9][4] = {
        { 0, 0, 0, 0 },  { 0, 12, 24, 36 }, { 0, 7, 12, 19 }, { 0, 4, 7, 12 }, { 0, 3, 7, 12 },
        { 0, 5, 7, 12 }, { 0, 4, 7, 11 },   { 0, 3, 7, 10 },  { 0, 7, 14, 21 },
    };
    /** Cents by which the four "Unison" voices are detuned, so that they beat. */
    static constexpr float unisonDetuneCents[4] = { 0.0f, 7.0f, -7.0f, 14.0f };
    /** Semitones above the root of a voice (0..3) in a chord (0..8). */
    static int chordOffset (int chord, int voice) noexcept;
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
