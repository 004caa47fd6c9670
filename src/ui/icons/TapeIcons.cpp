/*
 * Draws one bar of a stylised tape recording as each effect would play it back, with a playhead
 * moving over it. TapeIcon does the shared work: tick() advances onsets, clock and parameters, and
 * paint() asks the subclass's sourcePosition() which point of the recording sounds at each point
 * of the bar, then plots tapeTexture() there. Subclasses differ in that mapping, in the parameters
 * they smooth in updateParams() and in the segmentCount() behind the guide lines. Positions run
 * from 0 to 1 over the bar.
 */
#include "ui/icons/TapeIcons.h"

#include "core/EffectTypes.h"
#include "effects/classic/Stutter.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
float tapeTexture (float position) noexcept
{
    // Only the fractional part counts, so -0.25 reads the same as 0.75. Eight bursts fill the
    // range, each decaying by e^-6 before the next begins, which makes moved or reversed pieces
    // easy to recognise.
    const float u = position - std::floor (position);
    return std::exp (-6.0f * std::fmod (8.0f * u, 1.0f)) * std::sin (140.0f * u) * 0.9f;
}

TapeIcon::TapeIcon (int slot, ModulationEngine& engine)
{
    clock.bind (engine);
    onsets.bind (engine, slot);
}

int TapeIcon::segmentsFor (double rowBeats) noexcept
{
    // Segments in a bar of four beats: 0.5 beats gives 8, and 0.75 gives 5.33, rounded to 5. The
    // floor on rowBeats prevents a division by zero, and the result is at least 1, which cutOf()
    // relies on.
    return juce::jlimit (1, 64, (int) std::lround (4.0 / std::max (rowBeats, 0.03)));
}

bool TapeIcon::tick (float seconds)
{
    const float paramAlpha = smoothingAlpha (seconds, smoothingMs);
    const float modAlpha = smoothingAlpha (seconds, modSmoothingMs);
    // Must come before the clock's update, which takes the activity found here.
    onsets.update (seconds);
    const double before = clock.beats;
    clock.update (seconds, onsets.active);
    // Kept as a separate statement so that the parameters are stepped on every tick, even when the
    // clock alone would call for a repaint.
    const bool changed = updateParams (paramAlpha, modAlpha);
    return changed || clock.beats != before;
}

void TapeIcon::paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour)
{
    const float x = bounds.getX(), y = bounds.getY(), w = bounds.getWidth(), h = bounds.getHeight();
    const float s = iconStrokeWidth (h);

    const int n = segmentCount();
    // A single segment has no inner borders, and more than 16 would crowd the picture with lines.
    if (n >= 2 && n <= 16)
        for (int i = 1; i < n; ++i)
        {
            const float lx = x + w * (0.05f + 0.9f * (float) i / (float) n);
            strokeIconLine (g, { lx, y + 0.12f * h }, { lx, y + 0.88f * h }, alphaTimes (colour, 0.18f),
                            0.5f * s);
        }

    const auto wave = plotPath (96, [&] (int j)
    {
        const float u = (float) j / 96.0f;
        float gain = 1.0f;
        // Must run before gain is read. gain starts at 1 because most mappings leave it untouched;
        // StutterIcon sets it to mute part of a segment.
        const float p = sourcePosition (u, gain);
        return juce::Point<float> { x + w * (0.05f + 0.9f * u), y + h * (0.5f - 0.38f * tapeTexture (p) * gain) };
    });
    strokeIconPath (g, wave, colour, 0.9f * s);

    const double bar = clock.beats / 4.0;
    // The whole bars are removed in double precision before narrowing to float, so the playhead
    // stays smooth at large beat counts. Beat 6.5 is bar 1.625, which puts it at 0.625 of the bar.
    const auto f = (float) (bar - std::floor (bar));
    const float px = x + w * (0.05f + 0.9f * f);
    strokeIconLine (g, { px, y + 0.08f * h }, { px, y + 0.92f * h }, alphaTimes (lightColour (colour), 0.8f),
                    0.8f * s);
}

namespace
{
int standardRow (const RawSetting& division)
{
    // The limited value is used directly as an index into noteDivisions.
    return juce::jlimit (0, numNoteDivisions - 1, division.rounded());
}

/** Segment k of x and the position d within it. */
struct Cut
{
    int k;
    float d;
};

// With n = 8, x = 0.3 gives e = 2.4, so k = 2 and d = 0.4. At x = 1 the min() keeps k on the last
// segment and d becomes 1, not the start of a segment that does not exist.
Cut cutOf (float x, int n) noexcept
{
    const float e = (float) n * x;
    const int k = std::min ((int) e, n - 1);
    return { k, e - (float) k };
}
} // namespace

//==============================================================================
ReverseIcon::ReverseIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : TapeIcon (slot, engine), division (tree, pictureIdPrefix (slot, "reverse") + "division", 8.0f)
{
}

int ReverseIcon::segmentCount() { return segmentsFor (noteDivisions[standardRow (division)].beats); }

float ReverseIcon::sourcePosition (float x, float&)
{
    const int n = segmentCount();
    const auto [k, d] = cutOf (x, n);
    // Segments keep their places and each is read from its end to its start. With n = 4, x = 0.3
    // lies 0.2 into segment 1 and reads (1 + 1 - 0.2) / 4 = 0.45.
    return ((float) k + 1.0f - d) / (float) n;
}

//==============================================================================
ShuffleIcon::ShuffleIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : TapeIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "shuffle");
    bindPlainAll (tree, engine, p, { { &chance, "chance" }, { &reverse, "reverse" } });
    division = { tree, p + "division", 8.0f };
    seed = { tree, p + "seed", 0.0f };
}

bool ShuffleIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &chance, &reverse });
}

int ShuffleIcon::segmentCount() { return segmentsFor (noteDivisions[standardRow (division)].beats); }

float ShuffleIcon::sourcePosition (float x, float&)
{
    const int n = segmentCount();
    const auto [k, d] = cutOf (x, n);
    // A repeatable pseudo-random number in 0..1 for this segment and seed. It must not vary within
    // a segment or between repaints, or the picture would break up. Using k + 1 keeps the first
    // segment at seed 0 from always yielding 0.
    const float r = std::fmod (std::abs (std::sin ((float) (k + 1) * 12.9898f + seed.get() * 78.233f)) * 43758.547f,
                               1.0f);
    const float c = chance.value();
    // Once c > r holds, r / c is spread over 0..1 and can choose the source as well. With chance
    // 0.5, r = 0.2 and n = 8, 0.4 * 8 = 3.2 selects segment 3. Otherwise the segment stays in
    // place.
    const int source = c > r ? std::min ((int) (r / std::max (c, 0.001f) * (float) n), n - 1) : k;
    // The fractional part of 7r acts as a second draw: r = 0.2 gives 0.4, so a reverse amount of
    // 0.5 flips this segment.
    const float within = reverse.value() > std::fmod (7.0f * r, 1.0f) ? 1.0f - d : d;
    return ((float) source + within) / (float) n;
}

//==============================================================================
SlowIcon::SlowIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : TapeIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "slow");
    bindPlainAll (tree, engine, p, { { &speed, "speed" }, { &ramp, "ramp" } });
}

bool SlowIcon::updateParams (float pa, float ma)
{
    return updatePlainAll (pa, ma, 0.001f, { &speed, &ramp });
}

float SlowIcon::sourcePosition (float x, float&)
{
    const float sp = juce::jlimit (0.25f, 1.0f, speed.value());
    const float rp = juce::jlimit (0.0f, 1.0f, ramp.value());
    if (rp < 0.001f)
        return sp * x;
    // The integral of a speed that falls from 1 to sp across the ramp and holds there.
    if (x < rp)
        return x + (sp - 1.0f) * x * x / (2.0f * rp);
    // Both branches give (sp + 1) * rp / 2 at x = rp, so the curve has no jump. With speed and
    // ramp both 0.5, x = 0.25 reads 0.21875, x = 0.5 reads 0.375 and x = 1 reads 0.625: the bar
    // ends before the recording does.
    return (x - rp) * sp + (sp + 1.0f) * rp / 2.0f;
}

//==============================================================================
StutterIcon::StutterIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : TapeIcon (slot, engine)
{
    const auto p = pictureIdPrefix (slot, "stutter");
    gate.bindPlain (tree, engine, p + "gate");
    repeat = { tree, p + "repeat", 0.0f };
    division = { tree, p + "division", 2.0f };
    reverse = { tree, p + "reverse", 0.0f };
}

bool StutterIcon::updateParams (float pa, float ma) { return gate.updatePlain (pa, ma, 0.001f); }

int StutterIcon::segmentCount()
{
    // The setting counts through two tables in a row: the shared divisions first, then the
    // stutter's extra ones, whose index is reduced by numNoteDivisions.
    const int row = juce::jlimit (0, numNoteDivisions + numStutterExtraDivisions - 1, division.rounded());
    return segmentsFor (row < numNoteDivisions ? noteDivisions[row].beats
                                               : stutterExtraDivisions[row - numNoteDivisions].beats);
}

float StutterIcon::sourcePosition (float x, float& gain)
{
    // With repeat off the recording plays straight through, and gain keeps the caller's 1 so the
    // gate has no effect.
    if (repeat.get() < 0.5f)
        return x;
    const auto n = (float) segmentCount();
    const float d = n * x - std::floor (n * x);
    gain = gate.value() > d ? 1.0f : 0.0f;
    // Dividing d alone by n, without adding the segment number, makes every segment replay the
    // first one. With n = 4, x = 0.6 gives d = 0.4 and reads 0.1, or 0.15 reversed; a gate of 0.5
    // still lets it sound.
    return (reverse.on() ? 1.0f - d : d) / n;
}

//==============================================================================
VarispeedIcon::VarispeedIcon (int slot, juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine)
    : TapeIcon (slot, engine)
{
    speed.bindPlain (tree, engine, pictureIdPrefix (slot, "varispeed") + "speed");
}

bool VarispeedIcon::updateParams (float pa, float ma) { return speed.updatePlain (pa, ma, 0.001f); }

float VarispeedIcon::sourcePosition (float x, float&)
{
    // Subtracting the floor wraps the position into the bar. At speed -1, x = 0.25 reads 0.75, so
    // the recording runs backwards from its end; at 2 it plays twice; at 0 it stays at position 0,
    // where the texture is zero, and the line is flat.
    const float a = juce::jlimit (-2.0f, 2.0f, speed.value()) * x;
    return a - std::floor (a);
}
} // namespace lumvar::ui
