/*
 * Animates two pictures: four resonator strings that swing with their measured levels, and a MIDI
 * dial whose pins flash when its whole-number value changes. In both, the constructor copies the
 * current parameter values so that the picture does not glide in from zero. tick() reads the
 * atomics, smooths them into plain members and reports whether a repaint is needed. paint() works
 * from those members alone, so a new input has to pass through tick() to become visible.
 */
#include "ui/icons/ResonatorMidiCCIcons.h"

#include "core/ParameterIds.h"
#include "effects/classic/Resonator.h"

namespace lumvar::ui
{
namespace
{
constexpr float pi = juce::MathConstants<float>::pi;
constexpr float twoPi = juce::MathConstants<float>::twoPi;

/** The modulated value where the engine has one, else the raw value, else the fallback. */
float shownOr (const std::atomic<float>* shown, const std::atomic<float>* raw, float fallback) noexcept
{
    return readValue (shown, readValue (raw, fallback));
}
} // namespace

ResonatorIcon::ResonatorIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
{
    const auto prefix = slotPrefix (slot) + "resonator.";
    noteRaw = rawParameter (effects, prefix + "note");
    chordRaw = rawParameter (effects, prefix + "chord");
    brightnessRaw = rawParameter (effects, prefix + "brightness");
    spreadRaw = rawParameter (effects, prefix + "spread");
    noteShown = displayParameter (engine, prefix + "note");
    brightnessShown = displayParameter (engine, prefix + "brightness");
    spreadShown = displayParameter (engine, prefix + "spread");
    // One indicator value of the slot for each string, in voice order.
    for (int i = 0; i < 4; ++i)
        stringPeaks[(size_t) i].bind (slotIndicatorValue (engine, slot, i), 0);

    note = noteInput();
    const int chord = chordInput();
    for (int i = 0; i < 4; ++i)
        pitches[(size_t) i] = voicePitch (note, chord, i);
    brightness = shownOr (brightnessShown, brightnessRaw, 0.6f);
    spread = shownOr (spreadShown, spreadRaw, 0.5f);
    unison = chord == 0 ? 1.0f : 0.0f;
}

float ResonatorIcon::voicePitch (float root, int chord, int voice) noexcept
{
    // Both indices are clamped because they go straight into the interval table.
    const int c = juce::jlimit (0, 8, chord), v = juce::jlimit (0, 3, voice);
    float p = root + (float) Resonator::chordIntervals[c][v];
    // The detuning is in cents, and a hundred of them make one semitone.
    if (c == 0)
        p += Resonator::unisonDetuneCents[v] / 100.0f;
    return p;
}

float ResonatorIcon::noteInput() const noexcept { return shownOr (noteShown, noteRaw, 48.0f); }

int ResonatorIcon::chordInput() const noexcept
{
    return chordRaw != nullptr ? juce::roundToInt (chordRaw->load (std::memory_order_relaxed)) : 4;
}

bool ResonatorIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    const float decay = smoothingAlpha (seconds, 120.0f);
    const float target = noteInput();
    const int chord = chordInput();

    bool moved = false;
    // Strings glide separately from the root note, so a chord change slides each one to its new
    // place.
    for (int i = 0; i < 4; ++i)
        moved |= smoothTowards (pitches[(size_t) i], voicePitch (target, chord, i), pa, 0.01f);
    moved |= smoothTowards (note, target, pa, 0.01f);
    moved |= smoothTowards (brightness, shownOr (brightnessShown, brightnessRaw, 0.6f), pa, 0.001f);
    moved |= smoothTowards (spread, shownOr (spreadShown, spreadRaw, 0.5f), pa, 0.001f);
    // Kept as a 0 to 1 weight so that the unison layout in paint() blends in and out instead of
    // switching.
    moved |= smoothTowards (unison, chord == 0 ? 1.0f : 0.0f, pa, 0.001f);

    bool ringing = false;
    for (int i = 0; i < 4; ++i)
    {
        // A peak that stops changing means the effect stopped processing, not a held note.
        auto& peak = stringPeaks[(size_t) i];
        peak.poll();
        // Maps -50 dB to 0 and -20 dB to 1, so a peak at -35 dB gives 0.5. The floor of 1e-6 keeps
        // the logarithm finite for a silent string.
        const float goal = peak.unchangedTicks > 15
                               ? 0.0f
                               : juce::jlimit (0.0f, 1.0f, (20.0f * std::log10 (std::max (peak.last, 1.0e-6f)) + 50.0f) / 30.0f);
        float& l = levels[(size_t) i];
        // A rising level follows the modulation smoothing time, a falling one the 120 ms decay.
        moved |= smoothTowards (l, goal, goal > l ? ma : decay, 0.002f);
        ringing |= l > 0.0f;
    }

    // Time advances only while some string has a level, and the repaint is then requested even if
    // no value moved, because the swing depends on phase.
    if (ringing)
    {
        phase += seconds;
        return true;
    }
    return moved;
}

void ResonatorIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float lineWidth = 0.8f * iconStrokeWidth (h);
    g.setColour (c.withMultipliedAlpha (0.45f));
    g.drawLine ({ x + 0.06f * w, y + 0.92f * h, x + 0.94f * w, y + 0.92f * h }, lineWidth);

    // Starts at zero, so intervals below the root do not shift the centring.
    float highest = 0.0f;
    for (const float p : pitches)
        highest = std::max (highest, p - note);
    // Half the chord's width, so the group sits in the middle. In full unison the 4.5 semitones
    // come to 0.09 of the width, half of the 0.18 that the four strings are fanned out by below.
    const float centring = 0.5f * (highest + 9.0f * unison);

    for (int i = 0; i < 4; ++i)
    {
        const float d = pitches[(size_t) i] - note;
        // 36 semitones cover 0.72 of the width. For a chord reaching 12 semitones, centring is 6,
        // so the root stands at 0.38 and the top note at 0.62.
        const float basePos = (juce::jlimit (0.0f, 36.0f, d) - centring) * 0.72f / 36.0f + 0.5f
                              + (float) i * unison * 0.06f;
        // Runs from -1 for the first string to +1 for the last, so spread tilts the outer strings
        // apart at the top while their feet stay in place.
        const float lean = (2.0f * (float) i / 3.0f - 1.0f) * spread * 0.06f;
        // Higher notes get shorter strings: 0.78 of the height at note 24, 0.53 at 72 and 0.28 at
        // 120.
        const float length = 0.78f - (juce::jlimit (24.0f, 120.0f, pitches[(size_t) i]) - 24.0f) * 0.5f / 96.0f;
        const float level = levels[(size_t) i];
        // phase is in seconds. The strings swing at 2.2, 2.57, 2.94 and 3.31 cycles per second, so
        // they drift out of step.
        const float amplitude = std::sin ((0.37f * (float) i + 2.2f) * twoPi * phase) * level * 0.055f;

        juce::Path string;
        for (int k = 0; k <= 24; ++k)
        {
            const float t = (float) k / 24.0f;
            // Both sines vanish at t = 0 and t = 1, which pins the ends and keeps the dot drawn
            // below on the string's tip. Brightness mixes in a second harmonic that makes the bend
            // lopsided.
            const float bend = (std::sin (pi * t) + 0.45f * brightness * std::sin (twoPi * t)) * amplitude;
            const juce::Point<float> pt (x + w * (basePos + t * lean + bend), y + h * (0.92f - t * length));
            if (k == 0)
                string.startNewSubPath (pt);
            else
                string.lineTo (pt);
        }
        strokeIconPath (g, string, c.withMultipliedAlpha (0.65f + 0.35f * level), lineWidth);

        const float r = 0.9f * lineWidth;
        const juce::Point<float> top (x + w * (basePos + lean), y + h * (0.92f - length));
        g.setColour (c);
        g.fillEllipse (top.x - r, top.y - r, 2.0f * r, 2.0f * r);
    }
}

// ---------------------------------------------------------------------------------------------------------------

MidiCCIcon::MidiCCIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine)
    : raw (rawParameter (effects, slotPrefix (slot) + "midicc.value")),
      shown (displayParameter (engine, slotPrefix (slot) + "midicc.value"))
{
    base = readValue (raw, 0.0f);
    // Kept as a difference from the base, so that base + offset gives the shown value and each
    // part can be smoothed at its own rate.
    offset = shown != nullptr ? readValue (shown, 0.0f) - base : 0.0f;
    // Set here so that the first tick() does not flash for a value that was already there.
    lastValue = juce::jlimit (0, 127, juce::roundToInt (shownOr (shown, raw, 0.0f)));
}

bool MidiCCIcon::tick (float seconds)
{
    const float pa = smoothingAlpha (seconds, smoothingMs), ma = smoothingAlpha (seconds, modSmoothingMs);
    const float a = readValue (raw, base);
    // Without a modulated value this equals a, and the offset glides to zero.
    const float b = readValue (shown, a);
    bool moved = smoothTowards (base, a, pa, 0.05f);
    moved |= smoothTowards (offset, b - a, ma, 0.05f);

    // Compares the unsmoothed value, so the flash comes with the change itself and not as the arc
    // catches up. Both smoothing steps have already run before the early return.
    if (const int v = juce::jlimit (0, 127, juce::roundToInt (b)); v != lastValue)
    {
        lastValue = v;
        flash = 1.0f;
        return true;
    }
    if (flash > 0.0f)
    {
        // A full flash fades out in 0.12 s.
        flash = std::max (0.0f, flash - seconds / 0.12f);
        return true;
    }
    return moved;
}

void MidiCCIcon::paint (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c)
{
    const float w = iconStrokeWidth (b.getHeight());
    const float cx = b.getCentreX(), cy = b.getCentreY(), r = 0.3f * b.getHeight();
    g.setColour (c);
    g.drawEllipse (cx - r, cy - r, 2.0f * r, 2.0f * r, w);

    const juce::Colour pin = flash > 0.0f ? c.interpolatedWith (juce::Colours::white, 0.6f * flash) : c;
    const float pinRadius = std::max (0.12f * r, 0.6f);
    g.setColour (pin);
    for (int i = 0; i < 5; ++i)
    {
        // Five angles from pi to 2 pi in steps of 45 degrees. With y growing downwards they form
        // an upper half circle, which the 0.15 r term lowers a little.
        const float angle = (1.0f + 0.25f * (float) i) * pi;
        const float px = cx + 0.55f * r * std::cos (angle), py = cy + 0.55f * r * std::sin (angle) + 0.15f * r;
        g.fillEllipse (px - pinRadius, py - pinRadius, 2.0f * pinRadius, 2.0f * pinRadius);
    }

    const juce::PathStrokeType stroke (w, juce::PathStrokeType::curved, juce::PathStrokeType::rounded);
    juce::Path track;
    // JUCE measures arc angles clockwise from twelve o'clock, so the track covers 270 degrees and
    // leaves its gap at the bottom.
    track.addCentredArc (cx, cy, 1.5f * r, 1.5f * r, 0.0f, -0.75f * pi, 0.75f * pi, true);
    g.setColour (c.interpolatedWith (juce::Colours::white, 0.4f).withMultipliedAlpha (0.25f));
    g.strokePath (track, stroke);

    // Value 127 fills the whole track and 64 about 136 degrees. Near zero nothing is drawn, since
    // the rounded caps would otherwise leave a dot.
    if (const float sweep = juce::jlimit (0.0f, 1.0f, (base + offset) / 127.0f) * 1.5f * pi; sweep > 0.01f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, 1.5f * r, 1.5f * r, 0.0f, -0.75f * pi, sweep - 0.75f * pi, true);
        g.setColour (c);
        g.strokePath (value, stroke);
    }
}
} // namespace lumvar::ui
