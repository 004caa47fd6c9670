#pragma once

#include "core/TempoProvider.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <vector>

namespace lumvar
{
/**
    A stereo record of every input sample, addressed by absolute position: the first sample pushed after a clear is
    position 0. Once it has wrapped it keeps capacity - 1 addressable positions (the slot the next push overwrites
    is not one of them). Reads outside the retained window repeat its nearest end; negative positions read 0.
*/
class HistoryBuffer
{
public:
    /** Allocates capacity zeros per channel (at least 4) and forgets every position; message thread only. */
    void resize (int samples);
    /** Silence at the same capacity, positions counted from 0 again; no allocation. */
    void clear() noexcept;

    void push (float left, float right) noexcept
    {
        channels[0][(size_t) writeIndex] = left;
        channels[1][(size_t) writeIndex] = right;
        if (++writeIndex == capacity)
            writeIndex = 0;
        ++written;
    }

    /** The stored sample nearest to the position inside the retained window; 0 before anything was pushed. */
    float sampleAt (int channel, std::int64_t position) const noexcept;
    /** Four-point Catmull-Rom read at a fractional position, each point clamped on its own. */
    float read (int channel, double position) const noexcept;
    /** Both channels at once, sharing the index arithmetic. */
    void read (double position, float& left, float& right) const noexcept;

    int getCapacity() const noexcept { return capacity; }
    /** Samples pushed since the last clear: the position the next push gets. */
    std::int64_t getWritten() const noexcept { return written; }

private:
    std::int64_t clampPosition (std::int64_t position) const noexcept;
    int indexOf (std::int64_t retainedPosition) const noexcept
    {
        const int i = writeIndex - (int) (written - retainedPosition);
        return i < 0 ? i + capacity : i;
    }

    std::vector<float> channels[2];
    int capacity = 1;
    std::int64_t written = 0;
    int writeIndex = 0;   // written modulo capacity
};

/** A buffer's first two channels as a stereo pair: a mono buffer's pair is its one channel twice, written once. */
struct StereoChannels
{
    float* left = nullptr;
    float* right = nullptr;
    bool stereo = false;
    int numSamples = 0;
};

/** Null channels when the buffer has none. */
StereoChannels stereoChannels (juce::AudioBuffer<float>& buffer) noexcept;

/** Where a block lies on the beat grid: sample n at startBeat + n * beatsPerSample. */
struct BlockBeats
{
    double startBeat = 0.0;
    double beatsPerSample = 0.0;
};

/** The host's position while it plays with a valid one, else the effect's own clock; the own clock advances by every
    block either way, so a stopped host continues from the time counted since reset. Tempo at least 20 BPM. */
BlockBeats blockBeats (double& ownBeats, const TempoProvider& tempo, double sampleRate, int numSamples) noexcept;

/** The cell a beat falls in; a beat a hair short of a boundary through rounding counts as the next cell. */
std::int64_t gridIndex (double beat, double cellBeats) noexcept;

/** Raised-cosine crossfade gains at progress x (clamped to 0..1): old * fadeOutGain + new * fadeInGain. */
float fadeInGain (float x) noexcept;
inline float fadeOutGain (float x) noexcept { return 1.0f - fadeInGain (x); }
} // namespace lumvar
