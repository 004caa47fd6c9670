#pragma once

#include <cmath>

namespace lumvar
{
/** A one-pole DC blocker: y = x - x[-1] + pole y[-1], for a channel, or for one per lane where T is a lane type
    (dsp/Lanes.h); the pole sets the corner. */
template <typename T>
struct DcBlockerOf
{
    T in {}, out {};

    T process (T x, float pole) noexcept
    {
        out = x - in + pole * out;
        in = x;
        return out;
    }

    /** y = gain (x - x[-1]) + pole y[-1]: with gain (1 + pole) / 2 the gain at Nyquist is 1. */
    T process (T x, float pole, float gain) noexcept
    {
        out = gain * (x - in) + pole * out;
        in = x;
        return out;
    }

    void reset() noexcept { in = out = T {}; }

    static float poleFor (double cornerHz, double sampleRate) noexcept
    {
        return (float) std::exp (-6.283185307179586 * cornerHz / sampleRate);
    }
};

using DcBlocker = DcBlockerOf<float>;
} // namespace lumvar
