#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace lumvar
{
/** The Catmull-Rom cubic through b (t = 0) and c (t = 1), with a before and e after; exactly b at t = 0. V is float
    or a vector of floats, worked lane by lane in the same operations. */
template <typename V>
inline V catmullRomOf (V a, V b, V c, V e, V t) noexcept
{
    return b + t * (0.5f * (c - a) + t * ((a - 2.5f * b + 2.0f * c - 0.5f * e) + t * (1.5f * (b - c) + 0.5f * (e - a))));
}

inline float catmullRom (float a, float b, float c, float e, float t) noexcept { return catmullRomOf (a, b, c, e, t); }

/**
    A power-of-two ring of samples with a cubic read at a fractional delay and the two-tap pitch voice built on it.

    Per sample a voice writes the input, reads, then advances: every read sees the newest sample at the write
    index. Reads stay at least 2 samples behind it, so the four points never reach past the newest sample.
*/
struct DelayRing
{
    std::vector<float> samples;
    std::int32_t mask = 0;
    std::int32_t writeIndex = 0;
    double phase = 0.0;          // the moving tap's place in its window, 0..1
    double window = 8.0;         // samples the taps sweep over
    double largestWindow = 0.0;  // N - 10

    /** Sizes the ring for delays up to largestDelay samples and clears it; message thread. */
    void prepare (double largestDelay)
    {
        const auto needed = (std::int64_t) std::ceil (largestDelay + 2.0 + 8.0);
        std::int64_t n = 1;
        while (n < needed)
            n <<= 1;
        samples.assign ((size_t) n, 0.0f);
        mask = (std::int32_t) (n - 1);
        largestWindow = (double) n - 2.0 - 8.0;
        writeIndex = 0;
        phase = 0.0;
    }

    /** Silence; the length stays. */
    void clear() noexcept
    {
        std::fill (samples.begin(), samples.end(), 0.0f);
        writeIndex = 0;
        phase = 0.0;
    }

    void setWindow (double samplesLong) noexcept { window = std::fmin (std::fmax (samplesLong, 8.0), largestWindow); }

    void write (float x) noexcept { samples[(size_t) writeIndex] = x; }

    /** The sample delay samples behind the write index, interpolated; whole delays return stored samples exactly. */
    float readCubic (double delay) const noexcept
    {
        const double x = (double) writeIndex - delay;
        const auto i = (std::int32_t) std::floor (x);
        const auto t = (float) (x - (double) i);
        const std::int64_t m = mask;
        const auto at = [&] (std::int64_t k) { return samples[(size_t) (k & m)]; };
        return catmullRom (at ((std::int64_t) i - 1), at (i), at ((std::int64_t) i + 1), at ((std::int64_t) i + 2), t);
    }

    /** The two crossfaded taps of the pitch voice at the current phase. */
    float readVoice() const noexcept
    {
        const auto s0 = (float) std::sin (3.14159265358979323846 * phase);
        return readVoice (s0 * s0);
    }

    /** As readVoice(), with the crossfade sin^2 (pi x phase) already known (a caller may carry it by rotation). */
    float readVoice (float s) const noexcept
    {
        const double p2 = phase < 0.5 ? phase + 0.5 : phase - 0.5;
        const float a = readCubic (window * p2 + 2.0);
        const float b = readCubic (window * phase + 2.0);
        return a * (1.0f - s) + b * s;
    }

    /** Moves on one sample; a ratio (output over input frequency) below 1 lowers the pitch, above 1 raises it. */
    void advance (double ratio) noexcept
    {
        writeIndex = (writeIndex + 1) & mask;
        phase += (1.0 - ratio) / window;
        phase -= std::floor (phase);
    }

    /** One sample through the pitch voice: write, read, advance. */
    float processVoice (float input, double ratio) noexcept
    {
        write (input);
        const float out = readVoice();
        advance (ratio);
        return out;
    }

    /** As processVoice, with the crossfade given. */
    float processVoice (float input, double ratio, float crossfade) noexcept
    {
        write (input);
        const float out = readVoice (crossfade);
        advance (ratio);
        return out;
    }
};
} // namespace lumvar
