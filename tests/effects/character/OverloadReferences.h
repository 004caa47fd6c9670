/*
 * Runs a whole signal through one of five nonlinear models picked by number. Each model shapes a
 * sample, smooths it with a one-pole low-pass and passes it through the coupling last. State lives
 * in locals of the call, so every run starts from rest and returns as many samples as it was
 * given. The filters advance on each call and must see each sample once, in order.
 */
#pragma once

// The overload styles' reference models, the circuits their networks were trained to follow, in 64-bit floats at
// 48 kHz. A copy of tools/overload-train/references.py, which documents each model; keep the two alike. Input is
// the network's input (after the drive and the filters in front of it), output what the stage passes on through
// its output coupling capacitor, so no DC.

#include <algorithm>
#include <cmath>
#include <vector>

namespace lumvar::test::overloadref
{
constexpr double fs = 48000.0;
constexpr double pi = 3.14159265358979323846;

inline double pole (double hz) { return std::exp (-2.0 * pi * hz / fs); }

struct Coupling
{
    // The numerator vanishes for constant input, and g brings the gain at half the sample rate to
    // exactly 1.
    double r = pole (5.0), g = 0.5 * (1.0 + pole (5.0)), x1 = 0.0, y1 = 0.0;
    double operator() (double x)
    {
        const double y = g * (x - x1) + r * y1;
        x1 = x;
        y1 = y;
        return y;
    }
};

struct OnePole
{
    double a, y = 0.0;
    explicit OnePole (double hz) : a (pole (hz)) {}
    double low (double x) { return y = (1.0 - a) * x + a * y; }
    // Advances the same state as low(), so call only one of the two per sample.
    double high (double x) { return x - low (x); }
};

inline std::vector<double> tape (const std::vector<double>& x)
{
    OnePole gap (12000.0);
    Coupling out;
    double m = 0.0;
    std::vector<double> y (x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        // The step factor stays between 0.4 and 0.8 while |m| < 1, so m moves towards the tanh
        // without overshooting: from rest, x = 1 gives 0.8 * 0.604 = 0.48.
        m = m + 0.8 * (1.0 - 0.5 * m * m) * (std::tanh (0.7 * x[t] + 0.3 * m) - m);
        y[t] = out (gap.low (m));
    }
    return y;
}

inline std::vector<double> console (const std::vector<double>& x)
{
    OnePole top (20000.0);
    Coupling out;
    std::vector<double> y (x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        const double v = x[t];
        const double u = v + 0.03 * v * v / (1.0 + v * v);
        const double s = u / std::pow (1.0 + std::pow (std::abs (u), 2.5), 0.4);
        y[t] = out (top.low (s));
    }
    return y;
}

inline std::vector<double> germanium (const std::vector<double>& x)
{
    OnePole cap (30.0), top (5000.0);
    Coupling out;
    double env = 0.0;
    std::vector<double> y (x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        const double v = cap.high (1.5 * std::tanh (x[t] / 1.5));
        const double a = std::abs (v);
        // Rises over about 100 samples (2 ms) and falls over about 1700 (35 ms).
        env = env + (a > env ? 0.01 : 0.0006) * (a - env);
        const double u = 2.5 * v - 0.15 * std::tanh (3.0 * env);
        // Flattens the crossing: slope 0.4 near zero, a loss of 0.03 further out.
        const double g = u - 0.03 * std::tanh (u / 0.05);
        const double s = g >= 0.0 ? std::tanh (g) : 0.6 * std::tanh (g / 0.6);
        y[t] = out (top.low (s));
    }
    return y;
}

inline std::vector<double> triode (const std::vector<double>& x)
{
    OnePole top (9000.0);
    Coupling out;
    // Subtracting t0 maps zero to zero; norm makes the slope there 1.
    const double k = 1.2, bias = 0.5, t0 = std::tanh (bias), norm = 1.0 / (k * (1.0 - t0 * t0));
    double c = 0.0;
    std::vector<double> y (x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        const double v = x[t] + c;
        const double d = std::max (v - 0.2, 0.0);
        const double grid = std::tanh (d * d);
        // Pulls c towards -1 while v exceeds 0.2, against a slow leak to 0; it acts from the next
        // sample.
        c = c + 0.004 * grid * (-1.0 - c) - 0.0008 * c;
        const double s = (std::tanh (k * v + bias) - t0) * norm;
        y[t] = out (top.low (s));
    }
    return y;
}

inline double pentodeCurve (double w) { return w / std::pow (1.0 + std::pow (std::abs (w), 4.0), 0.25); }

inline std::vector<double> pentode (const std::vector<double>& x)
{
    OnePole top (12000.0);
    Coupling out;
    const double offset = 0.05;
    double power = 0.0;
    std::vector<double> y (x.size());
    for (size_t t = 0; t < x.size(); ++t)
    {
        // The capped power stays within 0 to 1, so the ceiling never drops below 0.7 and the
        // divisions hold.
        const double ceiling = 1.0 - 0.3 * power;
        const double s = ceiling * pentodeCurve ((x[t] + offset) / ceiling) - ceiling * pentodeCurve (offset / ceiling);
        power = power + 0.002 * (std::min (s * s, 1.0) - power);
        y[t] = out (top.low (s));
    }
    return y;
}

/** The reference of a style (0 Tape .. 4 Pentode). */
inline std::vector<double> run (int style, const std::vector<double>& x)
{
    switch (style)
    {
        case 0: return tape (x);
        case 1: return console (x);
        case 2: return germanium (x);
        case 3: return triode (x);
        default: return pentode (x);
    }
}
} // namespace lumvar::test::overloadref
