/*
 * Modulates the level of a stereo buffer with a low-frequency oscillator, as a tremolo, a classic
 * auto-pan or a stepped, swept or drawn pan. The mode fixed at construction selects the parameter
 * table, and process hands over to processAutoPan when the auto-pan's second voicing is chosen.
 * Each path derives an increment per sample from a rate or the host tempo, turns its position into
 * left and right target gains, and smooths the gains towards them. The smoothed gains and the
 * phase are shared by both paths, so a change of voicing carries on from the current levels.
 */
#include "effects/classic/Tremolo.h"

#include "effects/SlotDisplay.h"

#include <cmath>
#include <vector>

namespace lumvar
{
namespace
{
using namespace params;

// The first six rows are shared and sit at the same places in both tables.
enum class P { rate, sync, division, depth, shape, smooth };
enum class TremoloRow { stereo = 6, enabled, count };
// The fixed rows take indices 0 to 17, so firstPoint is 18 and count is 34. The order must match
// autoPanRows, since parameters are looked up by index.
enum class AutoPanRow { enabled = 6, voicing, morph, offset, width, direction, steps, length, input, output, analog,
                        pattern, firstPoint, count = firstPoint + Tremolo::numPatternPoints };

const juce::StringArray& voicingChoices()
{
    static const juce::StringArray names { "Classic", "Motion" };
    return names;
}

const juce::StringArray& directionChoices()
{
    static const juce::StringArray names { "Both", "Left", "Right" };
    return names;
}

const juce::StringArray& lengthChoices()
{
    static const juce::StringArray names { "1x", "2x", "4x" };
    return names;
}

// Forwards to the public list, whose order must match the cases of lfoShape.
const juce::StringArray& shapeNames() { return Tremolo::shapeChoices(); }

const Row tremoloRows[] = {
    //      id          label       start  end     step    skew  default
    number ("rate",     "Rate",     0.05f, 20.0f,  0.001f, 0.4f, 4.0f),
    toggle ("sync",     "Sync", true),
    choice ("division", "Division", noteDivisionChoices, 5),
    number ("depth",    "Depth",    0.0f,  1.0f,   0.001f, 1.0f, 0.6f),
    choice ("shape",    "Shape",    shapeNames, 0),
    number ("smooth",   "Smooth",   0.0f,  1.0f,   0.001f, 1.0f, 0.2f),
    number ("stereo",   "Stereo",   0.0f,  180.0f, 0.1f,   1.0f, 0.0f),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (tremoloRows) == (size_t) TremoloRow::count);

// The 16 pattern points follow these rows.
const std::vector<Row>& autoPanRows()
{
    // Built once and never changed afterwards, so spans over it stay valid.
    static const std::vector<Row> rows = []
    {
        std::vector<Row> r {
            //      id           label        start   end          step    skew  default
            number ("rate",      "Rate",      0.05f,  20.0f,       0.001f, 0.4f, 4.0f),
            toggle ("sync",      "Sync", true),
            choice ("division",  "Division",  noteDivisionChoices, 11),
            number ("depth",     "Depth",     0.0f,   1.0f,        0.001f, 1.0f, 0.8f),
            choice ("shape",     "Shape",     shapeNames, 0),
            number ("smooth",    "Smooth",    0.0f,   1.0f,        0.001f, 1.0f, 0.2f),
            toggle ("enabled",   "On", true),
            choice ("voicing",   "Voicing",   voicingChoices, 0),
            number ("morph",     "Morph",     0.0f,   1.0f,        0.001f, 1.0f, 1.0f),
            number ("offset",    "Offset",    -1.0f,  1.0f,        0.001f, 1.0f, 0.0f),
            number ("width",     "Width",     0.0f,   7.0f / 6.0f, 0.001f, 1.0f, 1.0f),
            choice ("direction", "Direction", directionChoices, 0),
            number ("steps",     "Steps",     0.0f,   16.0f,       1.0f,   1.0f, 0.0f),
            choice ("length",    "Length",    lengthChoices, 0),
            number ("input",     "Input",     -24.0f, 24.0f,       0.1f,   1.0f, 0.0f),
            number ("output",    "Output",    -24.0f, 24.0f,       0.1f,   1.0f, 0.0f),
            toggle ("analog",    "Analog", true),
            toggle ("pattern",   "Pattern", false),
        };
        for (int point = 1; point <= Tremolo::numPatternPoints; ++point)
            r.push_back (number ("pt" + juce::String (point), "Point " + juce::String (point), -1.0f, 1.0f, 0.001f,
                                 1.0f, 0.0f));
        // A vector's size is not known at compile time here, so this is checked at run time,
        // unlike the tremolo table.
        jassert (r.size() == (size_t) AutoPanRow::count);
        return r;
    }();
    return rows;
}

std::span<const Row> rowsFor (int mode)
{
    if (mode == 0)
        return tremoloRows;
    return autoPanRows();
}

// Rounding down rather than towards zero keeps negative positions in range: -0.25 gives 0.75, so a
// host position before the start still wraps forwards.
double frac (double x) noexcept { return x - std::floor (x); }

float gainOfDb (float db) noexcept { return db <= -100.0f ? 0.0f : std::pow (10.0f, db * 0.05f); }
} // namespace

void Tremolo::addParameters (params::Layout& layout, const juce::String& prefix, TremoloMode mode)
{
    addRows (layout, prefix, mode == TremoloMode::tremolo ? "Tremolo" : "Auto-pan", rowsFor ((int) mode));
}

const juce::StringArray& Tremolo::shapeChoices()
{
    static const juce::StringArray names { "Sine", "Triangle", "Square", "Saw Up", "Saw Down" };
    return names;
}

Tremolo::Tremolo (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport, TremoloMode tremoloMode)
    : tempo (transport), mode ((int) tremoloMode), params (engine, prefix, rowsFor ((int) tremoloMode)),
      indicator (slotDisplayValue (engine, prefix, 0))
{
}

float Tremolo::lfoShape (int shape, double x) noexcept
{
    switch (shape)
    {
        // Falls from 1 to 0 at mid-cycle and climbs back, so the wrap has no jump.
        case 1: return (float) (x < 0.5 ? 1.0 - 2.0 * x : 2.0 * x - 1.0);
        case 2: return x < 0.5 ? 1.0f : 0.0f;
        case 3: return (float) x;
        case 4: return (float) (1.0 - x);
        default: return (float) (0.5 + 0.5 * std::cos (juce::MathConstants<double>::twoPi * x));
    }
}

float Tremolo::patternPosition (double phase, const float* points, float width, float offset) noexcept
{
    const double x = frac (phase) * 16.0;
    // The clamp guards the array index, and the wrap of next below makes the last point glide back
    // to the first.
    const int k = juce::jlimit (0, 15, (int) std::floor (x));
    const float t = (float) (x - k);
    const float c = std::cos (t * juce::MathConstants<float>::pi);
    const int next = (k + 1) % 16;
    // Halfway between points 0 and 1, c is 0 and the glide gives 0.5; at the end c is -1 and it
    // reaches 1. Width scales the position before offset shifts it.
    const float v = ((1.0f - c) * ((points[next] - points[k]) * 0.5f) + points[k]) * width + offset;
    return juce::jlimit (-1.0f, 1.0f, v);
}

float Tremolo::sweepPosition (double phase, int steps, int direction, float morph, float width, float offset) noexcept
{
    const double x = frac (phase);
    float v = 0.0f;
    if (steps < 2)
    {
        // Morph sets how much of the cycle is spent moving; the floor avoids a division by zero.
        const double m = std::max ((double) morph, 0.001);
        double s = 0.0;
        // With morph at 1 this rises from -1 to 1 by mid-cycle and falls back. At 0.5 it waits at
        // -1 until 0.25, reaches 1 at 0.5, holds there until 0.75, then falls. The clamp below
        // creates those holds.
        if (direction == 0)
            s = x < 0.5 ? 1.0 - (0.5 - x) * 4.0 / m : (1.0 - x) * 4.0 / m - 1.0;
        else
            s = 1.0 - (1.0 - x) * 2.0 / m;
        s = juce::jlimit (-1.0, 1.0, s);
        v = (float) (direction == 1 ? -s : s);
    }
    else
    {
        const int n = jumpsPerCycle (steps, direction);
        // With 4 steps and direction 0 there are 6 jumps, and k runs 0, 1, 2, 3, 2, 1. The folding
        // visits each end once per cycle, so neither is held for twice as long.
        int k = juce::jlimit (0, n - 1, (int) std::floor (n * x));
        if (direction == 1)
            k = steps - 1 - k;
        else if (direction == 0 && k > steps - 1)
            k = 2 * steps - 2 - k;
        // Spreads the steps evenly over -1 to 1; this branch has at least 2 steps, so the divisor
        // is never 0.
        v = 2.0f * (float) k / (float) (steps - 1) - 1.0f;
    }
    return juce::jlimit (-1.0f, 1.0f, v * width + offset);
}

int Tremolo::jumpsPerCycle (int steps, int direction) noexcept
{
    if (steps < 2)
        return 1;
    // A round trip leaves out the repeated end steps, hence 2 * steps - 2; a one-way pass takes
    // each step once.
    return direction != 0 ? steps : 2 * steps - 2;
}

void Tremolo::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void Tremolo::reset()
{
    phase = 0.0;
    stepClock = 0.0;
    analogIn[0] = analogIn[1] = analogOut[0] = analogOut[1] = 0.0f;
    // Unity start values mean the first samples glide from full level to the modulated one.
    gainLeft = gainRight = 1.0f;
}

// The floor also keeps the synced increments positive if the host reports a tempo of 0.
double Tremolo::syncedTempo() const noexcept { return std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0); }

bool Tremolo::hostLocked() const noexcept
{
    return tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed);
}

void Tremolo::process (juce::AudioBuffer<float>& buffer)
{
    if (buffer.getNumChannels() < 2)
        return;
    if (mode != 0 && params.value (AutoPanRow::voicing) > 0.5f)
    {
        processAutoPan (buffer);
        return;
    }

    const int shape = juce::jlimit (0, 4, (int) params.value (P::shape));
    const float depth = params.value (P::depth);
    // Maps 0 to 1 onto time constants of 0.5 to 30 ms; the default of 0.2 gives 6.4 ms. It never
    // reaches 0, so the division below is defined.
    const double smoothing = (params.value (P::smooth) * 29.5 + 0.5) * 0.001;
    const float a = (float) std::exp (-1.0 / (smoothing * sampleRate));
    const double stereoOffset = mode == 0 ? params.value (TremoloRow::stereo) / 360.0 : 0.0;

    double increment = 0.0;
    if (params.on (P::sync))
    {
        const double beats = divisionBeats (juce::jlimit (0, numNoteDivisions - 1, (int) params.value (P::division)));
        // Cycles per sample: 120 BPM with a one-beat division at 48 kHz gives 1/24000, a cycle
        // every half second.
        increment = syncedTempo() / (beats * 60.0 * sampleRate);
        // Taken from the host once per block, so the phase follows seeks and loops; within the
        // block the increment advances it.
        if (hostLocked())
            phase = frac (tempo.ppq.load (std::memory_order_relaxed) / beats);
    }
    else
    {
        increment = params.value (P::rate) / sampleRate;
    }

    auto* left = buffer.getWritePointer (0);
    auto* right = buffer.getWritePointer (1);
    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float u = lfoShape (shape, phase);
        float targetLeft, targetRight;
        if (mode == 0)
        {
            // Depth sets how far the gain drops from unity: at 0.6 the lowest target is 0.4.
            targetLeft = 1.0f - (1.0f - u) * depth;
            targetRight = 1.0f - (1.0f - lfoShape (shape, frac (phase + stereoOffset))) * depth;
        }
        else
        {
            // An equal-power pan: the centre angle of a quarter pi gives both channels unity after
            // the 1.414 scaling. At full depth, u at 1 silences the left and lifts the right to
            // 1.414.
            const float angle = ((2.0f * u - 1.0f) * depth + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
            targetLeft = std::cos (angle) * 1.4142135f;
            targetRight = std::sin (angle) * 1.4142135f;
        }
        gainLeft = (gainLeft - targetLeft) * a + targetLeft;
        gainRight = (gainRight - targetRight) * a + targetRight;
        left[i] *= gainLeft;
        right[i] *= gainRight;
        phase += increment;
        if (phase >= 1.0)
            phase -= 1.0;
    }

    if (indicator != nullptr)
        indicator->store ((float) phase, std::memory_order_relaxed);
}

void Tremolo::processAutoPan (juce::AudioBuffer<float>& buffer)
{
    const int steps = juce::jlimit (0, 16, (int) std::nearbyint (params.value (AutoPanRow::steps)));
    const int direction = juce::jlimit (0, 2, (int) std::nearbyint (params.value (AutoPanRow::direction)));
    const float morph = params.value (AutoPanRow::morph);
    const float width = params.value (AutoPanRow::width);
    const float offset = params.value (AutoPanRow::offset);
    const bool patternOn = params.on (AutoPanRow::pattern);
    std::array<float, numPatternPoints> points {};
    for (int k = 0; k < numPatternPoints; ++k)
        points[(size_t) k] = params.value ((int) AutoPanRow::firstPoint + k);

    // The number of step clock units in one full pan cycle; a drawn pattern spans its 16 points in
    // a single unit.
    const int n = patternOn ? 1 : jumpsPerCycle (steps, direction);
    const float a = (float) std::exp (-1.0 / (sampleRate * 0.0005));

    double increment = 0.0;
    if (params.on (P::sync))
    {
        const int length = juce::jlimit (0, 2, (int) std::nearbyint (params.value (AutoPanRow::length)));
        // Length multiplies the division by 1, 2 or 4. The result times one step, not a whole
        // cycle, so more steps make a longer cycle.
        const double beatsPerStep =
            divisionBeats (juce::jlimit (0, numNoteDivisions - 1, (int) params.value (P::division))) * (1 << length);
        increment = syncedTempo() / (beatsPerStep * 60.0 * sampleRate);
        if (hostLocked())
            stepClock = tempo.ppq.load (std::memory_order_relaxed) / beatsPerStep;
    }
    else
    {
        increment = params.value (P::rate) / sampleRate;
    }

    const float inputGain = gainOfDb (params.value (AutoPanRow::input));
    const float outputGain = gainOfDb (params.value (AutoPanRow::output));
    const bool analog = params.on (AutoPanRow::analog);
    // The pole of a DC blocker at about 5 Hz, since 31.4159 is 2 pi times 5.
    const float r = (float) std::exp (-31.41592653589793 / sampleRate);

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0, numSamples = buffer.getNumSamples(); i < numSamples; ++i)
    {
        for (int ch = 0; ch < 2; ++ch)
        {
            const float x = inputGain * data[ch][i];
            if (analog)
            {
                // The squared term makes the curve asymmetric, which adds even harmonics and a DC
                // offset; the next line filters the offset out. Saturation comes before the
                // panning, so its drive does not change with the position.
                const float s = std::tanh ((x + 0.096f * x * x) / 0.891f) * 0.891f;
                const float y = s - analogIn[ch] + r * analogOut[ch];
                analogIn[ch] = s;
                analogOut[ch] = y;
                data[ch][i] = outputGain * y;
            }
            else
            {
                data[ch][i] = outputGain * x;
            }
        }

        const double pos = frac (stepClock / n);
        const float p = patternOn ? patternPosition (pos, points.data(), width, offset)
                                  : sweepPosition (pos, steps, direction, morph, width, offset);
        const float angle = (p + 1.0f) * juce::MathConstants<float>::pi * 0.25f;
        const float targetLeft = std::cos (angle) * 0.97836f;
        const float targetRight = std::sin (angle) * 0.97836f;
        gainLeft = (gainLeft - targetLeft) * a + targetLeft;
        gainRight = (gainRight - targetRight) * a + targetRight;
        data[0][i] *= gainLeft;
        data[1][i] *= gainRight;

        stepClock += increment;
        // Removing whole cycles keeps the clock small enough for fine increments without moving
        // the pan position.
        if (stepClock >= 1000000.0)
            stepClock -= std::floor (stepClock / n) * n;
    }

    // Stored as a fraction of the full cycle, so the display and the classic voicing both receive
    // a value from 0 to 1.
    phase = frac (stepClock / n);
    if (indicator != nullptr)
        indicator->store ((float) phase, std::memory_order_relaxed);
}
} // namespace lumvar
