#include "dsp/Svf.h"
#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

using namespace lumvar;

namespace
{
constexpr double rate = 48000.0;

bool sameDesign (const SvfStage& a, const SvfStage& b)
{
    return a.a1 == b.a1 && a.a2 == b.a2 && a.a3 == b.a3 && a.k == b.k;
}

SvfStage designed (float frequency, float q)
{
    SvfStage s;
    SvfCoefficients (s, frequency, q, rate);
    return s;
}

/** Steady-state gain of one output at a frequency, from a sine run long enough to settle. */
template <typename Output>
double gainAt (SvfStage stage, double frequency, Output output)
{
    const double w = juce::MathConstants<double>::twoPi * frequency / rate;
    std::complex<double> sum;
    const int settle = 24000, length = 48000;
    for (int i = 0; i < settle + length; ++i)
    {
        const float y = output (stage, (float) std::sin (w * i));
        if (i >= settle)
            sum += (double) y * std::polar (1.0, -w * i);
    }
    return 2.0 * std::abs (sum) / length;
}
} // namespace

TEST (Svf, DesignClampsFrequencyAndQ)
{
    // Below 20 Hz and at or above Nyquist the design sits at its limits, so the tangent stays finite.
    for (float f : { 0.0f, -100.0f, 5.0f })
        EXPECT_TRUE (sameDesign (designed (f, 1.0f), designed (20.0f, 1.0f))) << f;
    for (float f : { 24000.0f, 30000.0f, 1.0e9f })
    {
        const auto s = designed (f, 1.0f);
        EXPECT_TRUE (sameDesign (s, designed ((float) (0.499 * rate), 1.0f))) << f;
        EXPECT_TRUE (std::isfinite (s.a1) && std::isfinite (s.a2) && std::isfinite (s.a3)) << f;
    }
    for (float q : { 0.0f, -3.0f, 0.01f })
        EXPECT_EQ (designed (1000.0f, q).k, 20.0f) << q;
    EXPECT_FLOAT_EQ (designed (1000.0f, 0.70710677f).k, 1.4142135f);

    // The coefficients follow from g = tan (pi f / rate).
    const auto s = designed (1000.0f, 2.0f);
    const float g = std::tan (3.14159265f * 1000.0f / 48000.0f);
    EXPECT_FLOAT_EQ (s.a1, 1.0f / ((0.5f + g) * g + 1.0f));
    EXPECT_FLOAT_EQ (s.a2, s.a1 * g);
    EXPECT_FLOAT_EQ (s.a3, s.a2 * g);
}

TEST (Svf, AFreshStagePassesNothingButItsHighPass)
{
    SvfStage s;
    EXPECT_EQ (s.k, 1.4142135f);
    for (float x : { 1.0f, -0.5f, 0.25f })
    {
        SvfStage copy = s;
        EXPECT_EQ (copy.tick (x, 0).low, 0.0f);
        copy = s;
        EXPECT_EQ (copy.tick (x, 1).band, 0.0f);
        copy = s;
        EXPECT_EQ (copy.highpass (x, 0), x);
    }
}

TEST (Svf, OutputsHaveTheirResponses)
{
    const auto stage = designed (1000.0f, 4.0f);
    const auto low = [] (SvfStage& s, float x) { return s.lowpass (x, 0); };
    const auto band = [] (SvfStage& s, float x) { return s.normalisedBand (x, 0); };
    const auto high = [] (SvfStage& s, float x) { return s.highpass (x, 0); };
    const auto notch = [] (SvfStage& s, float x) { return x - s.k * s.tick (x, 0).band; };

    EXPECT_NEAR (gainAt (stage, 1000.0, band), 1.0, 1e-3);   // normalised: unity at the centre
    EXPECT_NEAR (gainAt (stage, 1000.0, low), 4.0, 0.01);    // low- and high-pass peak by Q at the corner
    EXPECT_NEAR (gainAt (stage, 1000.0, high), 4.0, 0.01);
    EXPECT_LT (gainAt (stage, 1000.0, notch), 1e-3);
    EXPECT_NEAR (gainAt (stage, 20.0, low), 1.0, 1e-3);
    EXPECT_LT (gainAt (stage, 10000.0, low), 0.02);
    EXPECT_NEAR (gainAt (stage, 12000.0, high), 1.0, 5e-3);
    EXPECT_NEAR (gainAt (stage, 100.0, notch), 1.0, 5e-3);

    // A channel runs on its own states only.
    SvfStage s = stage;
    s.tick (1.0f, 0);
    EXPECT_EQ (s.s1[1], 0.0f);
    EXPECT_EQ (s.s2[1], 0.0f);
}
