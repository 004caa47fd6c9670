// The models behind the distortion, filter and crusher pictures, checked against the figures they must show.
#include "ui/icons/BitcrushIcon.h"
#include "ui/icons/CombIcon.h"
#include "ui/icons/DistortionIcon.h"
#include "ui/icons/DualFilterIcon.h"
#include "ui/icons/FormantIcon.h"
#include "ui/icons/MagneticIcon.h"
#include "ui/icons/NotchIcon.h"
#include "ui/icons/PeriodCurve.h"
#include "ui/icons/SatIcon.h"
#include "ui/icons/TwinFilterIcon.h"
#include "ui/icons/WavefolderIcon.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <set>

namespace lumvar::ui
{
namespace
{
float sineAt (int k) { return std::sin (juce::MathConstants<float>::twoPi * (float) k / 256.0f); }

float largestSineError (const float* curve)
{
    float e = 0.0f;
    for (int k = 0; k < 257; ++k)
        e = std::max (e, std::abs (curve[k] - sineAt (k)));
    return e;
}

/** Harmonic k of one 256-point cycle as a complex amplitude. */
std::complex<double> harmonic (const float* wave, int k)
{
    std::complex<double> sum;
    for (int n = 0; n < 256; ++n)
        sum += (double) wave[n] * std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * k * n / 256.0);
    return sum / 128.0;
}

TEST (PeriodCurveModels, CleanSettingsDrawASineAndHotOnesSquareIt)
{
    float curve[257];
    const float toneZeroCutoff = std::pow (10.0f, 3.0f + 1.255f * 0.5f);

    computeSatCurve (curve, 2, -12.0f, toneZeroCutoff);   // "Hard Clip" far below its ceiling
    EXPECT_LT (largestSineError (curve), 0.02f);
    EXPECT_FLOAT_EQ (curve[256], curve[0]);

    computeSatCurve (curve, 0, 24.0f, std::pow (10.0f, 3.0f + 1.255f));   // "Tube" at +24 dB, tone +1
    int flat = 0;
    float top = 0.0f, bottom = 0.0f;
    for (int k = 0; k < 256; ++k)
    {
        flat += std::abs (std::abs (curve[k]) - 1.0f) < 0.12f ? 1 : 0;
        top = std::max (top, curve[k]);
        bottom = std::min (bottom, curve[k]);
    }
    EXPECT_GT (flat, 200) << "most of the period sits on the rails";
    EXPECT_NEAR (top, 1.0f, 0.18f);
    EXPECT_NEAR (bottom, -1.0f, 0.18f);

    computeFoldCurve (curve, false, 0.0f, 0.0f);   // a triangle fold of gain 1 passes the sine untouched
    EXPECT_LT (largestSineError (curve), 1.0e-5f);
}

TEST (PeriodCurveModels, FoldsAreCentredAndReachFullHeight)
{
    for (const bool sine : { false, true })
        for (const float bias : { -1.0f, 0.0f, 0.4f, 1.0f })
        {
            float curve[257];
            computeFoldCurve (curve, sine, 1.0f, bias);
            float mean = 0.0f, peak = 0.0f;
            for (int k = 0; k < 256; ++k)
            {
                mean += curve[k] / 256.0f;
                peak = std::max (peak, std::abs (curve[k]));
            }
            EXPECT_NEAR (mean, 0.0f, 1.0e-4f) << sine << " " << bias;
            EXPECT_FLOAT_EQ (peak, 1.0f) << sine << " " << bias;
        }
}

TEST (PeriodCurveModels, SaturatorToneRoundsCornersWithoutMovingTheWave)
{
    float bright[257], dark[257];
    computeSatCurve (bright, 0, 24.0f, std::pow (10.0f, 3.0f + 1.255f));
    computeSatCurve (dark, 0, 24.0f, 1000.0f);
    // The fundamental stays a sine from phase 0 whatever the tone.
    for (const float* c : { bright, dark })
    {
        const auto h1 = harmonic (c, 1);
        EXPECT_NEAR (std::arg (h1), -juce::MathConstants<double>::halfPi, 0.01);
    }
    EXPECT_GT (std::abs (harmonic (bright, 9)), 3.0 * std::abs (harmonic (dark, 9)));
}

TEST (DistortionCurve, CleanModeIsASineAndSilenceIsFlat)
{
    float curve[257];
    computeDistortionCurve (curve, 0, 0.0f, 0.0f, 20.0f, 20000.0f);
    EXPECT_LT (largestSineError (curve), 0.05f);

    // An own mode at drive 0 shows only the dry sine through the high cut.
    computeDistortionCurve (curve, 12, 0.0f, 0.0f, 20.0f, 20000.0f);
    EXPECT_LT (largestSineError (curve), 0.01f);

    for (int mode = 0; mode < 18; ++mode)
        for (const float drive : { 0.0f, 0.5f, 1.0f })
        {
            computeDistortionCurve (curve, mode, drive, 0.7f, 300.0f, 3000.0f);
            float peak = 0.0f;
            for (int k = 0; k < 257; ++k)
            {
                ASSERT_TRUE (std::isfinite (curve[k])) << mode;
                peak = std::max (peak, std::abs (curve[k]));
            }
            EXPECT_TRUE (peak == 0.0f || std::abs (peak - 1.0f) < 1.0e-5f) << mode << " " << drive;
            if (peak > 0.0f)
            {
                EXPECT_NEAR (std::arg (harmonic (curve, 1)), -juce::MathConstants<double>::halfPi, 0.02) << mode;
            }
        }
}

TEST (DistortionCurve, DegradeAtFullDriveIsAStaircase)
{
    float curve[257];
    computeDistortionCurve (curve, 11, 1.0f, 0.0f, 20.0f, 20000.0f);
    float fine[257];
    computeDistortionCurve (fine, 11, 0.0f, 0.0f, 20.0f, 20000.0f);
    EXPECT_LT (largestSineError (fine), 0.05f);
    EXPECT_GT (largestSineError (curve), 0.15f);
}

TEST (ResponseModels, FigureTable)
{
    // Twin filter: a high-pass stage with filter 2 off keeps a floor near -27 dB; with it on it falls away.
    TwinFilterIcon::CurveSettings highPass;
    highPass.cutoffHz = 5000.0f;
    highPass.shape = 2;
    highPass.poles = 8;
    highPass.leak = true;
    EXPECT_NEAR (TwinFilterIcon::curveDb (20.0f, highPass), 20.0f * std::log10 (0.045f), 0.1f);
    highPass.leak = false;
    EXPECT_LT (TwinFilterIcon::curveDb (20.0f, highPass), -100.0f);

    // Twin filter: resonance knob 0 gives no bump.
    TwinFilterIcon::CurveSettings lowPass;
    lowPass.cutoffHz = 1000.0f;
    lowPass.q = 0.72f;
    EXPECT_NEAR (TwinFilterIcon::curveDb (1000.0f, lowPass), -10.0f * std::log10 (2.0f) - 0.35f, 0.01f);

    // Notch: depth 1 reaches the floor at its centre, depth 0 is flat.
    EXPECT_LT (NotchIcon::notchDb (1000.0f, 1000.0f, 1.0f, 1.0f), -100.0f);
    for (const float f : { 20.0f, 700.0f, 1000.0f, 5000.0f })
        EXPECT_NEAR (NotchIcon::notchDb (f, 1000.0f, 1.0f, 0.0f), 0.0f, 1.0e-4f);

    // Dual filter: "Two Peaks" at spacing 0 is one band-pass whose top is 0 dB.
    for (const float r : { 0.0f, 0.5f, 1.0f })
        EXPECT_NEAR (DualFilterIcon::responseDb (700.0f, 700.0f, 700.0f, 0.0f, r, 0, false), 0.0f, 0.01f);
    // "Band" at resonance 0, 12 dB/oct: no bumps, two edges.
    EXPECT_LT (DualFilterIcon::responseDb (20000.0f, 1000.0f, 1000.0f, 1.5f, 0.0f, 1, false), -20.0f);

    // Formant, "Four A" at vowel 0 (F1 281 Hz): a shift of -251 Hz puts F1 at 30 Hz, which drops out.
    const float kept = FormantIcon::responseDb (40.0f, 0.0f, 0.0f, -250.0f, 0.5f, 1);
    const float dropped = FormantIcon::responseDb (40.0f, 0.0f, 0.0f, -251.0f, 0.5f, 1);
    EXPECT_GT (kept - dropped, 20.0f);

    // Comb at 220 Hz: a faint band and a fine curve carrying most of the opacity.
    CombIcon::CurveSet set;
    CombCurveParams comb;
    comb.f0 = 220.0f;
    CombIcon::computeCurveSet (set, comb, 2000.0f);
    EXPECT_NEAR (set.weight[0], 0.237f, 0.002f);
    EXPECT_FLOAT_EQ (set.weight[96], set.weight[0]);
}

TEST (ResponseModels, CombPolarityMovesTheTeethAndHighFeedbackKeepsThemWide)
{
    CombCurveParams p;
    p.f0 = 500.0f;
    p.g = 0.9f;
    const float peakPositive = combResponseDb (500.0f, p);
    const float troughPositive = combResponseDb (250.0f, p);
    EXPECT_GT (peakPositive, troughPositive + 20.0f);
    p.positive = false;
    EXPECT_GT (combResponseDb (250.0f, p), combResponseDb (500.0f, p) + 20.0f);

    // Feedback 0.995 without normalising: the true peak hits the top clamp.
    p.positive = true;
    p.g = 0.995f;
    CombIcon::CurveSet set;
    CombIcon::computeCurveSet (set, p, 2000.0f);
    EXPECT_FLOAT_EQ (set.fine[96], 0.05f);   // 500 Hz
    // Every point stays inside the clamp.
    for (float v : set.fine)
        EXPECT_TRUE (v >= 0.05f && v <= 0.95f);
}

TEST (CrusherWave, BitDepthRateAndSmoothing)
{
    BitcrushIcon::Wave wave;

    BitcrushIcon::renderWave (wave, 1.0f, 48000.0f, 0.0f);
    std::set<float> values (wave.begin(), wave.end());
    EXPECT_EQ (values, (std::set<float> { -1.0f, 0.0f, 1.0f }));
    EXPECT_FLOAT_EQ (periodCurveY (1.0f), 0.12f);
    EXPECT_FLOAT_EQ (periodCurveY (-1.0f), 0.88f);

    BitcrushIcon::renderWave (wave, 8.0f, 20.0f, 0.0f);
    for (float v : wave)
        EXPECT_EQ (v, 0.0f);

    BitcrushIcon::renderWave (wave, 16.0f, 48000.0f, 0.0f);
    int runs = 1;
    for (int i = 1; i < 256; ++i)
        runs += wave[(size_t) i] != wave[(size_t) i - 1] ? 1 : 0;
    EXPECT_EQ (runs, 48);

    // Full smoothing at 11025 Hz: a 1841 Hz squared Butterworth passes the second harmonic at 0.42.
    BitcrushIcon::Wave held, smoothed;
    BitcrushIcon::renderWave (held, 8.0f, 11025.0f, 0.0f);
    BitcrushIcon::renderWave (smoothed, 8.0f, 11025.0f, 100.0f);
    const auto h2 = harmonic (held.data(), 2), s2 = harmonic (smoothed.data(), 2);
    ASSERT_GT (std::abs (h2), 1.0e-3);
    EXPECT_NEAR (std::abs (s2) / std::abs (h2), 0.418, 0.01);
    EXPECT_NEAR (std::arg (harmonic (smoothed.data(), 1)), std::arg (harmonic (held.data(), 1)), 1.0e-3);
}

TEST (MagneticHeights, LossAndWobbleMapToTheBand)
{
    struct Case { float gain, wobble, height; };
    for (const auto& c : { Case { 1.0f, 0.0f, 0.36f }, Case { 0.0158f, 0.0f, 0.0f }, Case { 0.005f, 0.0f, 0.0f },
                           Case { 0.5f, 0.0f, (1.0f - 6.0206f / 36.0f) * 0.36f }, Case { 1.0f, -36.0f, 0.0f },
                           Case { 0.5f, 3.0f, (1.0f - 3.0206f / 36.0f) * 0.36f } })
        EXPECT_NEAR (magneticLevelHeight (c.gain, c.wobble), c.height, 1.0e-3f) << c.gain << " " << c.wobble;
}
} // namespace
} // namespace lumvar::ui
