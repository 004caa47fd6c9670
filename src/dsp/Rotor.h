#pragma once

#include <cmath>

namespace lumvar
{
/** sin and cos of a phase that steps evenly, by rotation instead of a call per sample. Start one per block from
    the true phase, so rounding cannot build up. */
struct Rotor
{
    Rotor (double phase, double step) noexcept
        : s (std::sin (phase)), c (std::cos (phase)), stepSin (std::sin (step)), stepCos (std::cos (step)) {}

    /** The current sin, then one step on. */
    double nextSin() noexcept
    {
        const double value = s;
        advance();
        return value;
    }

    /** The current cos, then one step on. */
    double nextCos() noexcept
    {
        const double value = c;
        advance();
        return value;
    }

    void advance() noexcept
    {
        const double ns = s * stepCos + c * stepSin;
        c = c * stepCos - s * stepSin;
        s = ns;
    }

    double s, c, stepSin, stepCos;
};
} // namespace lumvar
