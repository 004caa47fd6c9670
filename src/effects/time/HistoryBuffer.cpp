/*
 * Keeps the latest stereo input in a ring and reads it back by absolute sample position, with
 * helpers for block timing on the beat grid and for crossfades. push, in the header, advances the
 * ring; reads confine their positions to what is still held before indexOf turns them into slots.
 * resize must come before the first push, as the channels start empty.
 */
#include "effects/time/HistoryBuffer.h"

#include "dsp/DelayRing.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
void HistoryBuffer::resize (int samples)
{
    capacity = std::max (samples, 4);
    for (auto& c : channels)
        c.assign ((size_t) capacity, 0.0f);
    written = 0;
    writeIndex = 0;
}

void HistoryBuffer::clear() noexcept
{
    for (auto& c : channels)
        std::fill (c.begin(), c.end(), 0.0f);
    written = 0;
    writeIndex = 0;
}

std::int64_t HistoryBuffer::clampPosition (std::int64_t position) const noexcept
{
    // With capacity 4 and 10 samples written this keeps positions 7 to 9. The caller must rule out
    // written == 0, where the upper bound would fall below the lower.
    const std::int64_t lo = std::max<std::int64_t> (0, written - capacity + 1);
    return std::clamp (position, lo, written - 1);
}

float HistoryBuffer::sampleAt (int channel, std::int64_t position) const noexcept
{
    if (position < 0 || written == 0)
        return 0.0f;
    return channels[channel & 1][(size_t) indexOf (clampPosition (position))];
}

float HistoryBuffer::read (int channel, double position) const noexcept
{
    const double base = std::floor (position);
    const auto i = (std::int64_t) base;
    const auto t = (float) (position - base);
    return catmullRom (sampleAt (channel, i - 1), sampleAt (channel, i), sampleAt (channel, i + 1),
                       sampleAt (channel, i + 2), t);
}

void HistoryBuffer::read (double position, float& left, float& right) const noexcept
{
    const double base = std::floor (position);
    const auto i = (std::int64_t) base;
    const auto t = (float) (position - base);
    const float* l = channels[0].data();
    const float* r = channels[1].data();
    // Near either end of the window the points are clamped one by one instead: with positions 7 to
    // 9 held, a read at 7.25 takes 7, 7, 8 and 9.
    if (i - 1 >= std::max<std::int64_t> (0, written - capacity + 1) && i + 2 <= written - 1)
    {
        // All four points are retained: consecutive slots, wrapping at most once.
        int k0 = indexOf (i - 1);
        int k1 = k0 + 1 == capacity ? 0 : k0 + 1;
        int k2 = k1 + 1 == capacity ? 0 : k1 + 1;
        int k3 = k2 + 1 == capacity ? 0 : k2 + 1;
        left = catmullRom (l[k0], l[k1], l[k2], l[k3], t);
        right = catmullRom (r[k0], r[k1], r[k2], r[k3], t);
        return;
    }
    left = catmullRom (sampleAt (0, i - 1), sampleAt (0, i), sampleAt (0, i + 1), sampleAt (0, i + 2), t);
    right = catmullRom (sampleAt (1, i - 1), sampleAt (1, i), sampleAt (1, i + 1), sampleAt (1, i + 2), t);
}

StereoChannels stereoChannels (juce::AudioBuffer<float>& buffer) noexcept
{
    StereoChannels c;
    c.numSamples = buffer.getNumSamples();
    // The sample count is already set here, so callers must test the pointers rather than
    // numSamples.
    if (buffer.getNumChannels() == 0)
        return c;
    c.stereo = buffer.getNumChannels() >= 2;
    c.left = buffer.getWritePointer (0);
    c.right = buffer.getWritePointer (c.stereo ? 1 : 0);
    return c;
}

BlockBeats blockBeats (double& ownBeats, const TempoProvider& tempo, double sampleRate, int numSamples) noexcept
{
    BlockBeats b;
    b.beatsPerSample = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0) / (60.0 * sampleRate);
    const bool host = tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed);
    b.startBeat = host ? tempo.ppq.load (std::memory_order_relaxed) : ownBeats;
    ownBeats += numSamples * b.beatsPerSample;
    return b;
}

std::int64_t gridIndex (double beat, double cellBeats) noexcept
{
    // The tolerance is in cells, not beats. floor rather than a plain cast sends negative beats
    // down: -0.1 in cells of 0.25 is cell -1.
    return (std::int64_t) std::floor (beat / cellBeats + 1.0e-9);
}

float fadeInGain (float x) noexcept
{
    return 0.5f - 0.5f * std::cos (3.1415927f * std::clamp (x, 0.0f, 1.0f));
}
} // namespace lumvar
