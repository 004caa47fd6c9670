/*
 * Cuts time into beat-grid slices and, by chance, replaces a slice with an earlier one from the
 * recorded input. process finds each sample's slice index; when it changes, startSlice fixes the
 * source, the direction and whether to replace at all, and the loop then crossfades between input
 * and record. The record takes the dry input, so replaced slices are not themselves picked up
 * again. prepare sizes the record and must run before process.
 */
#include "effects/time/ShuffleEffect.h"

#include "core/EffectTypes.h"
#include "core/ParameterRows.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Indexes shuffleRows, so the order here must match the rows; the static_assert checks the count
// alone.
enum class P { division, length, chance, reverse, seed, enabled, count };

const Row shuffleRows[] = {
    //       id          name        start  end    interval skew   default
    choice  ("division", "Division", noteDivisionChoices, 2),
    choice  ("length",   "Length",   ShuffleEffect::lengthChoices, 1),
    number  ("chance",   "Chance",   0.0f,  1.0f,  0.001f,  1.0f,  0.5f),
    number  ("reverse",  "Reverse",  0.0f,  1.0f,  0.001f,  1.0f,  0.25f),
    number  ("seed",     "Seed",     0.0f,  99.0f, 1.0f,    1.0f,  0.0f),
    toggle  ("enabled",  "On",       true),
};
static_assert (std::size (shuffleRows) == (size_t) P::count);

/** The SplitMix64 output stage over the slice's bit pattern, the seed and a salt per decision. */
std::uint64_t mix (std::int64_t slice, int seed, std::uint64_t salt) noexcept
{
    // Unsigned arithmetic makes the multiplication wrap for negative slice indices too, so slices
    // before beat zero also get repeatable values.
    std::uint64_t z = ((std::uint64_t) slice * 0x9E3779B97F4A7C15ull) ^ ((std::uint64_t) seed << 32) ^ salt;
    z ^= z >> 30;
    z *= 0xBF58476D1CE4E5B9ull;
    z ^= z >> 27;
    z *= 0x94D049BB133111EBull;
    z ^= z >> 31;
    return z;
}

// Keeps the top 53 bits, which a double holds exactly, giving a value from 0 up to but not
// including 1.
double unit (std::uint64_t z) noexcept { return (double) (z >> 11) * 0x1.0p-53; }

// A replaced slice reads at most 12 seconds back at its start; played backwards its last sample is a whole slice
// (up to 12 seconds more) older again, so the record keeps 24 seconds and the interpolation's points.
constexpr double historySeconds = 24.0;
} // namespace

const juce::StringArray& ShuffleEffect::lengthChoices()
{
    // Built once on the first call, in table order, so a choice index is also an index into
    // shuffleLengths.
    static const juce::StringArray names = []
    {
        juce::StringArray s;
        for (const auto& l : shuffleLengths)
            s.add (l.name);
        return s;
    }();
    return names;
}

void ShuffleEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Shuffle", shuffleRows);
}

ShuffleEffect::ShuffleEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport)
    : tempo (transport), params (engine, prefix, shuffleRows)
{
}

void ShuffleEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    history.resize ((int) (historySeconds * sampleRate) + 8);
    reset();
}

void ShuffleEffect::reset()
{
    history.clear();
    sliceStart = 0;
    ownBeats = 0.0;
    // No grid index equals this marker in practice, so the first sample processed starts a slice.
    currentSlice = none;
    active = false;
}

double ShuffleEffect::getTailSeconds() const
{
    if (params.value (P::chance) <= 0.0f)
        return 0.0;
    const double loopBeats = shuffleLengths[params.truncatedChoice (P::length)].beats;
    // One loop at the current tempo: 8 beats last 4 s at 120 bpm. The 20 bpm floor avoids a
    // division by zero, and the 12 s cap matches the reach in startSlice.
    return std::min (loopBeats * 60.0 / std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0), 12.0);
}

void ShuffleEffect::startSlice (std::int64_t slice, double samplesPerSlice, std::int64_t slicesPerLoop)
{
    sliceStart = history.getWritten();
    currentSlice = slice;
    const int seed = (int) juce::jlimit (0.0f, 99.0f, params.value (P::seed));
    // Whole slices recorded so far; the small addend stops an exact multiple from rounding down to
    // one slice fewer.
    const auto available = (std::int64_t) std::floor ((double) sliceStart / samplesPerSlice + 1.0e-9);
    const auto within12s = (std::int64_t) std::floor (12.0 * sampleRate / samplesPerSlice);
    const std::int64_t choices = std::min ({ available, slicesPerLoop, within12s });
    // The strict comparison makes chance 0 never replace and chance 1 replace whenever a whole
    // slice is available.
    active = choices >= 1 && params.value (P::chance) > unit (mix (slice, seed, 1));
    reversed = params.value (P::reverse) > unit (mix (slice, seed, 3));
    // Picks 1 to choices slices back. The inner maximum avoids a modulo by zero when nothing is
    // available, in which case active is already false.
    const auto k = mix (slice, seed, 2) % (std::uint64_t) std::max<std::int64_t> (choices, 1) + 1;
    sourceStart = (double) sliceStart - (double) k * samplesPerSlice;
    // Fixed for the whole slice, so a tempo change midway does not move the reading range.
    sliceSamples = samplesPerSlice;
}

void ShuffleEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const auto [left, right, stereo, numSamples] = stereoChannels (buffer);
    if (left == nullptr)
        return;

    const auto beats = blockBeats (ownBeats, tempo, sampleRate, numSamples);
    const double divisionBeats = lumvar::divisionBeats (params.truncatedChoice (P::division));
    const double loopBeats = shuffleLengths[params.truncatedChoice (P::length)].beats;
    // A division longer than the loop would round to zero slices, hence the minimum of one.
    const auto slicesPerLoop = std::max<std::int64_t> ((std::int64_t) std::round (loopBeats / divisionBeats), 1);
    const double samplesPerSlice = divisionBeats / beats.beatsPerSample;
    const double fadeSamples = 0.003 * sampleRate;

    for (int n = 0; n < numSamples; ++n)
    {
        const double beat = beats.startBeat + n * beats.beatsPerSample;
        const auto slice = gridIndex (beat, divisionBeats);
        if (slice != currentSlice)
            startSlice (slice, samplesPerSlice, slicesPerLoop);

        const float inL = left[n], inR = right[n];
        float outL = inL, outR = inR;
        const auto pos = (double) (history.getWritten() - sliceStart);
        // Past the stored length the input passes dry, as when the tempo drops and the grid slice
        // outlasts the one chosen.
        if (active && pos < sliceSamples)
        {
            const double toEnd = ((double) (slice + 1) * divisionBeats - beat) / beats.beatsPerSample;
            // Fades in and out over 3 ms, 144 samples at 48 kHz, so the first replaced sample has
            // a gain of 1/144. The shorter of the two distances wins.
            const auto gain = (float) juce::jlimit (0.0, 1.0, std::min ((pos + 1.0) / fadeSamples, toEnd / fadeSamples));
            // Reversed playback starts on the source slice's last sample and ends near its first.
            const double readPos = reversed ? sourceStart + sliceSamples - 1.0 - pos : sourceStart + pos;
            float l, r;
            history.read (readPos, l, r);
            outL = inL + (l - inL) * gain;
            outR = inR + (r - inR) * gain;
        }
        // Pushed after the read, so pos is 0 on a slice's first sample.
        history.push (inL, inR);

        left[n] = outL;
        if (stereo)
            right[n] = outR;
    }
}
} // namespace lumvar
