#pragma once

#include <cmath>

namespace lumvar
{
/** A one-pole DC blocker: y = x - x[-1] + pole y[-1], for a channel; the pole sets the corner. */
struct DcBlocker
{
    float in = 0.0f, out = 0.0f;

    float process (float x, float pole) noexcept
    {
        out = x - in + pole * out;
        in = x;
        return out;
    }
    void reset() noexcept { in = out = 0.0f; }

    static float poleFor (double cornerHz, double sampleRate) noexcept
    {
        return (float) std::exp (-6.283185307179586 * cornerHz / sampleRate);
    }
};
} // namespace lumvar
