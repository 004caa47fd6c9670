#pragma once

#include "dsp/FastMath.h"
#include "dsp/Lanes.h"

namespace lumvar
{
// Level to decibels and back over a run of samples, four to a step on the shared fast logarithm and power: for
// detectors that need both per sample, where the library's calls would dominate the cost. Within about 2e-6 dB
// and 1e-6 relative of the exact forms. `n` is rounded up to a multiple of four: the run must have room for it.

/** x = 20 log10 max (x, minimumLevel), for a positive normal minimumLevel. */
inline void decibelsOfLevels (float* x, int n, float minimumLevel) noexcept
{
    using V = FloatLanes4;
    const V floor = V {} + minimumLevel;
    for (int i = 0; i < n; i += 4)
    {
        V level = loadLanes<V> (x + i);
        level = lanesPick (lanesAbove (floor, level), floor, level);
        storeLanes (x + i, 6.02059991f * log2FastLanes (level));   // 20 log10 2
    }
}

/** x = 10^(x / 20), or 0 at or below silenceDb; 0 dB gives exactly 1. */
inline void gainsOfDecibels (float* x, int n, float silenceDb) noexcept
{
    using V = FloatLanes4;
    const V silence = V {} + silenceDb;
    for (int i = 0; i < n; i += 4)
    {
        const V db = loadLanes<V> (x + i);
        const V gain = exp2FastLanes (db * 0.166096404f);   // log2 10 / 20
        storeLanes (x + i, lanesPick (lanesAbove (db, silence), gain, V {}));
    }
}
} // namespace lumvar
