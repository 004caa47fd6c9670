#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconMotion.h"

#include <array>

namespace lumvar::ui
{
/** The resonator's four strings on a base line: spaced by the chord, as long as their pitch, ringing while the
    effect reports that they sound. */
class ResonatorIcon : public AnimatedIcon
{
public:
    ResonatorIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Semitones of a string: the note plus the chord's interval, detuned in "Unison". */
    static float voicePitch (float note, int chord, int voice) noexcept;
    float stringLevel (int voice) const noexcept { return levels[(size_t) voice]; }
    float pitch (int voice) const noexcept { return pitches[(size_t) voice]; }

private:
    float noteInput() const noexcept;
    int chordInput() const noexcept;

    const std::atomic<float>* noteRaw;
    const std::atomic<float>* chordRaw;
    const std::atomic<float>* brightnessRaw;
    const std::atomic<float>* spreadRaw;
    const std::atomic<float>* noteShown;
    const std::atomic<float>* brightnessShown;
    const std::atomic<float>* spreadShown;
    std::array<WatchedValue, 4> stringPeaks;
    std::array<float, 4> pitches {}, levels {};
    float brightness, spread, unison, note;
    float phase = 0.0f;
};

/** A five-pin connector with an arc for the controller value; the pins flash when the sent value changes. */
class MidiCCIcon : public AnimatedIcon
{
public:
    MidiCCIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour colour) override;

    float flashAmount() const noexcept { return flash; }
    float shownValue() const noexcept { return base + offset; }

private:
    const std::atomic<float>* raw;
    const std::atomic<float>* shown;
    float base, offset;
    int lastValue;
    float flash = 0.0f;
};
} // namespace lumvar::ui
