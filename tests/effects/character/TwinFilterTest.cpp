/*
 * Measures a two-filter effect against independent models, from its static knob maps up to the
 * whole signal chain. The first tests call the maps and the stage design directly; the response
 * tests then render quiet sines, which keep the shaper linear, and compare them with an analytic
 * stage formula times the expected trim. The envelope tests read the indicators and display values
 * that processing leaves behind, while the style and lifecycle tests mostly compare renders.
 * Finally a sample-by-sample rebuild on library powers and tanh bounds the error of the effect's
 * faster arithmetic.
 */
#include "effects/character/TwinFilterEffect.h"

#include "effects/character/CharacterFixture.h"

#include <cmath>
#include <complex>

namespace lumvar::test
{
namespace
{
using TF = TwinFilterEffect;

/** The effect on slot 0 with the settings applied before it is prepared; it is built with the rig's tempo. */
struct Fixture
{
    // The settings must be in the rig before make runs, because the effect is prepared there.
    // Anything set later, as with setSlot, reaches an effect that already exists.
    explicit Fixture (Settings settings = {}, double sampleRate = 48000.0, int blockSize = 512)
        : rig (pid::twinfilter, 0, sampleRate, blockSize)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        effect = rig.make<TwinFilterEffect> (rig.processor.tempo);
    }

    // The same effect instance serves each call, so filter and envelope states carry over from one
    // render to the next unless reset is called between them.
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input, int chunk = 0)
    {
        return rig.render (*effect, input, chunk);
    }

    // Index 0 holds the envelope's value at the end of the last block. Index 1 holds its phase in
    // Draw mode and -1 in the Follow and Random modes, which have no phase to show.
    float indicator (int index) { return rig.engine().indicators[0].values[(size_t) index].load(); }

    // The rig is declared before the effect so that it is constructed first and destroyed last;
    // the effect is built from the rig's engine and tempo.
    EffectRig rig;
    std::unique_ptr<TwinFilterEffect> effect;
};

constexpr double fs = 48000.0;
constexpr float pi = 3.14159265f;

// The order is the numeric value of the shape parameters and of the shape field in FilterSettings,
// so it can't be rearranged here alone. Some tests also rely on there being four, pairing a shape
// with 3 - shape.
enum Shape { lowPass = 0, bandPass, highPass, bandReject };
enum StyleIndex { clean = 0, fat, squash, dirt, crunch, shred, pump, opAmp };

// The frequency knob spans three decades, from 19.75 Hz at 0 to 19750 Hz at 1. The values used
// most below are 0.468 for about 501 Hz, 0.5 for about 625 Hz and 0.568 for about 999 Hz.
float knobHz (float v) { return 19.75f * std::pow (1000.0f, v); }
float dbOf (double gain) { return (float) (20.0 * std::log10 (gain)); }

juce::AudioBuffer<float> sine (double hz, float amplitude, int numSamples = 24000, int channels = 2)
{
    return makeSignal (Signal::sine, numSamples, fs, hz, amplitude, channels);
}

juce::AudioBuffer<float> constant (float level, int numSamples, int channels = 2)
{
    juce::AudioBuffer<float> b (channels, numSamples);
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::fill (b.getWritePointer (ch), level, numSamples);
    return b;
}

/** Steady complex response at a frequency, from the second half of a long sine. */
std::complex<double> response (Fixture& f, double hz, float amplitude = 0.01f, int channel = 0)
{
    // An amplitude of 0.01 stays on the straight part of the shaper. Dividing the two complex
    // components keeps the phase as well as the gain, which the parallel routing test depends on.
    // The skipped first 12000 samples let the filters settle and forget the tone of an earlier
    // call.
    const auto in = sine (hz, amplitude);
    return componentAt (f.render (in), channel, hz, fs, 12000) / componentAt (in, channel, hz, fs, 12000);
}

/** One trapezoidal stage's response: the bilinear image of the analog prototype with the cutoff prewarped. */
std::complex<double> stageResponse (int shape, float stageQuality, double cutoff, double hz)
{
    // At the cutoff s is exactly j and d becomes j * k. The low-pass and high-pass then have a
    // gain equal to the quality, the band-pass has a gain of 1 and the band reject a gain of 0;
    // several tests measure at that point for this reason.
    const std::complex<double> s (0.0, std::tan (pi * hz / fs) / std::tan (pi * cutoff / fs));
    const double k = 1.0 / stageQuality;
    const auto d = s * s + k * s + 1.0;
    switch (shape)
    {
        case lowPass:  return 1.0 / d;
        case bandPass: return k * s / d;
        case highPass: return s * s / d;
        default:       return (s * s + 1.0) / d;
    }
}

float maxAbsDifferenceOf (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    // The loops take their bounds from a, so b needs at least as many channels and samples.
    float m = 0.0f;
    for (int ch = 0; ch < a.getNumChannels(); ++ch)
        for (int i = 0; i < a.getNumSamples(); ++i)
            m = std::max (m, std::abs (a.getSample (ch, i) - b.getSample (ch, i)));
    return m;
}

/** A slot-level parameter (envelope or stereo) in its own units, published. */
void setSlot (Fixture& f, const juce::String& name, float value)
{
    // These names sit under the slot's prefix and not under the effect's own, so rig.set with its
    // effect names is not used for them. Publishing afterwards makes the new value visible to the
    // effect.
    setParameter (f.rig.processor, slotPrefix (0) + name, value);
    f.rig.publish();
}

// Op-Amp's curve has unity slope well below its knee, so low-level measurements see the filters alone.
constexpr std::pair<const char*, float> linearStyle { "style", (float) opAmp };
} // namespace

//==============================================================================
TEST (TwinFilterMaps, ResonanceKnobFollowsItsTableAndRisesSixOctavesInTheLastStep)
{
    // The entries are 0.05 of knob travel apart, from 0 to 0.95. The remaining step climbs from
    // 153 to 153 * 64 = 9792, which is six octaves, and half of that step gives three octaves, or
    // 153 * 8.
    const float table[] = { 0.72f, 0.9f, 0.97f, 1.06f, 1.14f, 1.23f, 1.34f, 1.65f, 1.97f, 2.33f,
                            2.82f, 3.96f, 5.0f, 6.3f, 7.94f, 10.0f, 20.65f, 42.1f, 85.8f, 153.0f };
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR (TF::resonanceFromKnob (0.05f * (float) i), table[i], table[i] * 1.0e-5f) << i;
    EXPECT_NEAR (TF::resonanceFromKnob (1.0f), 9792.0f, 0.05f);
    EXPECT_NEAR (TF::resonanceFromKnob (0.975f), 153.0f * 8.0f, 0.01f);
    // Geometric between the steps.
    EXPECT_NEAR (TF::resonanceFromKnob (0.775f), std::sqrt (10.0f * 20.65f), 1.0e-3f);
    // Knob values outside 0 to 1 are held at the ends of the map.
    EXPECT_FLOAT_EQ (TF::resonanceFromKnob (-1.0f), 0.72f);
    EXPECT_NEAR (TF::resonanceFromKnob (2.0f), 9792.0f, 0.05f);

    // The inverse map must give the knob position back to about float precision, because the
    // display of a modulated resonance knob goes through both maps.
    for (float x = 0.0f; x <= 1.0f; x += 0.0137f)
        EXPECT_NEAR (TF::knobFromResonance (TF::resonanceFromKnob (x)), x, std::ldexp (1.0f, -24) + 1.0e-7f) << x;
    // Qualities beyond the ends of the map give exactly 0 and 1, with no extrapolation.
    EXPECT_EQ (TF::knobFromResonance (0.5f), 0.0f);
    EXPECT_EQ (TF::knobFromResonance (20000.0f), 1.0f);
}

TEST (TwinFilterMaps, CompensationCurvesPassTheirBreakpointsAndFallAsTheResonanceRises)
{
    struct Point { float q, db; };
    // Up to 2.81 these are table points. Beyond that the curve loses 10 dB for each tenfold rise:
    // 28.1 gives -4.52 - 10 = -14.52 dB and 281 gives -24.52 dB. Below 0.72 it stays at 0.
    const Point resonance[] = { { 0.72f, 0.0f }, { 0.97f, -0.51f }, { 1.14f, -1.01f }, { 1.34f, -1.58f },
                                { 1.96f, -3.05f }, { 2.81f, -4.52f }, { 0.5f, 0.0f },
                                { 28.1f, -14.52f }, { 281.0f, -24.52f } };
    for (const auto& p : resonance)
        EXPECT_NEAR (TF::resonanceCompensationDb (p.q), p.db, 1.0e-4f) << p.q;
    // Halfway in log q between two points lies halfway in dB.
    EXPECT_NEAR (TF::resonanceCompensationDb (std::sqrt (1.14f * 1.34f)), -1.295f, 1.0e-4f);

    // This extra correction for stacked stages is not monotonic. It is 0 up to 20.65, deepest at
    // 85.8 and comes back to -2.9 dB at 153, where it stays.
    const Point stage[] = { { 10.0f, 0.0f }, { 20.65f, 0.0f }, { 42.1f, -3.8f }, { 85.8f, -4.8f }, { 111.7f, -4.0f },
                            { 139.6f, -3.2f }, { 153.0f, -2.9f }, { 9792.0f, -2.9f } };
    for (const auto& p : stage)
        EXPECT_NEAR (TF::stageCompensationDb (p.q), p.db, 1.0e-4f) << p.q;

    // The trim stops following the quality at 153, so 9792 is expected to use the same value,
    // about -21.9 dB. A four-stage low-pass at 153 thus gets -21.9 - 0.35 - 2.9, about -25.1 dB. A
    // single stage goes without the -2.9 dB, and a band reject gets a flat -0.15 dB whatever its
    // quality.
    const float at153 = TF::resonanceCompensationDb (153.0f);
    struct Trim { float q; int stages, shape; float db; };
    const Trim trims[] = { { 0.72f, 1, lowPass, -0.35f },
                           { 153.0f, 4, lowPass, at153 - 0.35f - 2.9f },
                           { 4.0f, 1, bandPass, TF::resonanceCompensationDb (4.0f) - 0.35f },
                           { 9792.0f, 2, highPass, at153 - 0.35f - 2.9f },
                           { 9792.0f, 1, highPass, at153 - 0.35f },
                           { 50.0f, 3, bandReject, -0.15f } };
    for (const auto& t : trims)
        EXPECT_NEAR (TF::filterTrimDb (t.q, t.stages, t.shape), t.db, 1.0e-4f) << t.q << " " << t.stages;
}

TEST (TwinFilterMaps, StagesTogetherPeakLikeOneStageOfTheKnobsQuality)
{
    // A second-order low-pass has no peak above 1 until its quality passes 0.7071, so the gain is
    // 1 below that. Above it the peak is q / sqrt(1 - 1 / (4 q^2)), slightly more than q.
    EXPECT_EQ (TF::resonanceGain (0.5f), 1.0f);
    EXPECT_NEAR (TF::resonanceGain (10.0f), 10.0f / std::sqrt (1.0f - 1.0f / 400.0f), 1.0e-4f);
    // For q = 4 and two stages the total peak is 4.032, so each stage must peak at its square
    // root, 2.008, which takes a stage quality of about 1.94. Using sqrt(4) = 2 directly would
    // overshoot.
    for (float q : { 0.72f, 1.5f, 4.0f, 20.0f, 153.0f })
    {
        EXPECT_EQ (TF::stageQ (q, 1), q);
        for (int n = 2; n <= 4; ++n)
            EXPECT_NEAR (std::pow (TF::resonanceGain (TF::stageQ (q, n)), (float) n), TF::resonanceGain (q),
                         TF::resonanceGain (q) * 1.0e-4f) << q << " x" << n;
    }
    // With no peak to share out, the stacked stages all fall back to 0.7071, even where the knob's
    // quality is lower.
    EXPECT_EQ (TF::stageQ (0.6f, 4), 0.7071f);
}

TEST (TwinFilterMaps, StageDesignHoldsItsFrequencyAndTurnsTheDampingNegativeAtTheTop)
{
    // The stage frequency is held between 5 Hz and 0.49 of the sample rate, here 23520 Hz. Without
    // the upper limit, 30000 Hz would lie past half the sample rate, where the tangent turns
    // negative.
    const auto high = designStage (30000.0f, 0.72f, fs);
    EXPECT_FLOAT_EQ (high.g, std::tan (pi * (float) (0.49 * fs) / (float) fs));
    const auto low = designStage (1.0f, 0.72f, fs);
    EXPECT_FLOAT_EQ (low.g, std::tan (pi * 5.0f / (float) fs));
    EXPECT_FLOAT_EQ (designStage (1000.0f, 2.0f, fs).k, 0.5f);
    // The damping k is normally 1 / quality, as in the line above. A quality as huge as 1e7 is the
    // signal for self-oscillation and gives a small negative damping in place of 1e-7.
    EXPECT_EQ (designStage (1000.0f, 1.0e7f, fs).k, -0.005f);

    // The top of the knob: the quality passes 300, every stage gets the negative damping.
    const TF::FilterSettings top { 1000.0f, TF::resonanceFromKnob (1.0f), 0.0f, 0.0f, 0.0f, 0.0f, 4, bandPass };
    // The second argument of designFilter is the envelope value that scales the modulation depths,
    // and the third is a shift of the cutoff in octaves. Both are 0 here, so the knob alone brings
    // about the negative damping.
    EXPECT_EQ (TF::designFilter (top, 0.0f, 0.0f, fs).coefficients.k, -0.005f);
    // "freq" 0 with -10 octaves at full envelope is held at 5 Hz.
    const TF::FilterSettings bottom { knobHz (0.0f), 0.72f, 0.0f, -10.0f, 0.0f, 0.0f, 2, lowPass };
    // Unlimited, this would be 19.75 / 1024, about 0.02 Hz, so the limit has to act after the
    // modulation and not on the knob's frequency.
    EXPECT_FLOAT_EQ (TF::designFilter (bottom, 1.0f, 0.0f, fs).coefficients.g, low.g);
}

TEST (TwinFilterMaps, OpAmpCurveSaturatesAtItsKneeHoweverLoud)
{
    // Loud samples once came out as inf / inf = 0 from the power form of this curve.
    const TF::ShaperCurve opAmpCurve { 1.0f, 0.0f, 0.987f, 0.987f, 40.0f };
    // The curve has no bias and equal knees, so it must be odd, never fall and never pass 0.987.
    // With an exponent of 40 a plain power overflows a float soon after an input of 9, which is
    // why the inputs are dense around there.
    float last = 0.0f;
    for (float x : { 0.1f, 0.5f, 0.9f, 1.0f, 2.0f, 9.0f, 10.0f, 16.0f, 100.0f, 1.0e6f, 1.0e30f })
    {
        const float y = TF::shapeCurve (opAmpCurve, x);
        EXPECT_GE (y, last) << x;
        EXPECT_LE (y, 0.987f) << x;
        EXPECT_FLOAT_EQ (TF::shapeCurve (opAmpCurve, -x), -y) << x;
        last = y;
    }
    EXPECT_NEAR (TF::shapeCurve (opAmpCurve, 16.0f), 0.987f, 1.0e-6f);
    EXPECT_NEAR (TF::shapeCurve (opAmpCurve, 0.1f), 0.1f, 1.0e-6f);

    // Clean's curve keeps 0 at 0 despite its bias.
    const TF::ShaperCurve cleanCurve { 0.983f, 0.182f, 0.832f, 0.656f, 3.02f };
    // The shaped value of the bias itself is subtracted from the output, so silence stays silent.
    // The next check uses an input loud enough to overflow a naive power; a collapse to 0 or a NaN
    // would fail it.
    EXPECT_EQ (TF::shapeCurve (cleanCurve, 0.0f), 0.0f);
    EXPECT_GT (TF::shapeCurve (cleanCurve, 1.0e8f), 0.0f);
}

//==============================================================================
TEST (TwinFilterResponse, OneLowPassStageAtTheLowestResonanceIsTrimmedByAThirdOfADecibel)
{
    const float v = 0.568f;
    // The poles parameter counts from 0, so 0 means one stage and 3 means four. A resonance knob
    // at 0 gives a quality of 0.72.
    Fixture f ({ linearStyle, { "freq1", v }, { "poles1", 0.0f }, { "res1", 0.0f } });
    const double cutoff = knobHz (v);
    const double trim = std::pow (10.0, -0.35 / 20.0);
    for (double hz : { 50.0, 300.0, cutoff, 3000.0, 8000.0 })
    {
        const auto expected = trim * stageResponse (lowPass, 0.72f, cutoff, hz);
        EXPECT_NEAR (std::abs (response (f, hz)), std::abs (expected), std::abs (expected) * 0.003 + 1.0e-5) << hz;
    }
    // Far below the cutoff the stage's gain is 1, which leaves just the trim. At the cutoff the
    // gain is the quality, 0.72 or -2.85 dB, plus the same trim.
    EXPECT_NEAR (dbOf (std::abs (response (f, 50.0))), -0.35f, 0.01f);
    EXPECT_NEAR (dbOf (std::abs (response (f, cutoff))), dbOf (0.72) - 0.35f, 0.02f);
}

TEST (TwinFilterResponse, AHighPassOrBandRejectAloneLeaksItsInputAndNotWithASecondFilter)
{
    const float v = 0.568f;
    const double cutoff = knobHz (v);
    {
        // Far below a high-pass the leak dominates: 0.045 of the trimmed input.
        Fixture f ({ linearStyle, { "freq1", v }, { "poles1", 1.0f }, { "shape1", highPass } });
        const double trim = std::pow (10.0, TF::filterTrimDb (0.72f, 2, highPass) / 20.0);
        // 40 Hz lies at about 1/25 of the cutoff, where two high-pass stages pass only a few
        // millionths. The leak is added as a complex sum because it reaches the output together
        // with the filtered signal.
        const auto stage = stageResponse (highPass, TF::stageQ (0.72f, 2), cutoff, 40.0);
        EXPECT_NEAR (std::abs (response (f, 40.0)), std::abs (trim * (stage * stage + 0.045)), 2.0e-4);
        EXPECT_NEAR (std::abs (response (f, 40.0)), 0.045 * trim, 0.002);
    }
    {
        // At a band reject's centre only the leak remains.
        Fixture f ({ linearStyle, { "freq1", v }, { "poles1", 0.0f }, { "shape1", bandReject } });
        EXPECT_NEAR (std::abs (response (f, cutoff)), 0.045 * std::pow (10.0, -0.15 / 20.0), 2.0e-4);
    }
    {
        // With filter 2 on (a wide-open low-pass after it) the high-pass's deep stop band is back.
        Fixture f ({ linearStyle, { "freq1", v }, { "poles1", 1.0f }, { "shape1", highPass }, { "filter2", 1.0f },
                     { "freq2", 1.0f } });
        // The leak alone would hold the output near -27 dB, so a result under -80 dB proves that
        // it is gone.
        EXPECT_LT (dbOf (std::abs (response (f, 40.0))), -80.0f);
    }
}

TEST (TwinFilterResponse, ABandPassAtQualityFourIsMadeUpByItsQualityAndTrimmed)
{
    const float knob = 0.557f;
    const float q = TF::resonanceFromKnob (knob);
    // The knob value lies between the table's 3.96 at 0.55 and 5.0 at 0.6, giving roughly 4.09.
    // The expectations below use the computed q and not the round 4.
    ASSERT_NEAR (q, 4.0f, 0.2f);
    const float v = 0.568f;
    Fixture f ({ linearStyle, { "freq1", v }, { "poles1", 0.0f }, { "shape1", bandPass }, { "res1", knob } });
    const double centre = knobHz (v);
    // The stage itself passes its centre with a gain of 1 whatever its quality, so the whole q in
    // this expectation comes from the make-up gain.
    const double expected = q * std::pow (10.0, (TF::resonanceCompensationDb (q) - 0.35) / 20.0);
    EXPECT_NEAR (std::abs (response (f, centre)), expected, expected * 0.003);
    // The stage itself is the wider one the band shapes get.
    const float sq = q * (1.0f + 0.414f * std::pow (0.7071f / q, 2.5f));
    // The centre can't reveal the stage's quality, since the gain there is 1 for any value. Half
    // the centre frequency higher, the slope depends on it.
    const double off = centre * 1.5;
    EXPECT_NEAR (std::abs (response (f, off)), expected * std::abs (stageResponse (bandPass, sq, centre, off)),
                 expected * 0.005);
}

TEST (TwinFilterResponse, SeriesMultipliesAndParallelAddsTheTwoFilters)
{
    const float v1 = 0.568f, v2 = 0.468f;
    const double c1 = knobHz (v1), c2 = knobHz (v2);
    const double trim = std::pow (10.0, -0.35 / 20.0);
    for (bool parallel : { false, true })
    {
        SCOPED_TRACE (parallel ? "parallel" : "series");
        Fixture f ({ linearStyle, { "freq1", v1 }, { "poles1", 0.0f }, { "filter2", 1.0f }, { "freq2", v2 },
                     { "poles2", 0.0f }, { "shape2", highPass }, { "gain2", -6.0f },
                     { "parallel", parallel ? 1.0f : 0.0f } });
        const double g2 = std::pow (10.0, -6.0 / 20.0);
        for (double hz : { 100.0, 400.0, 1000.0, 3000.0 })
        {
            // Both filters get the 0.35 dB trim, and the second one also its -6 dB gain. The
            // high-pass needs no leak term here because two filters are on.
            const auto h1 = trim * stageResponse (lowPass, 0.72f, c1, hz);
            const auto h2 = trim * g2 * stageResponse (highPass, 0.72f, c2, hz);
            const auto expected = parallel ? h1 + h2 : h1 * h2;
            // The difference is taken between complex values. Two parallel paths can add or cancel
            // depending on their phases, and comparing magnitudes would hide an error there.
            EXPECT_NEAR (std::abs (response (f, hz) - expected), 0.0, std::abs (expected) * 0.004 + 1.0e-5) << hz;
        }
    }
}

TEST (TwinFilterResponse, StereoSpreadMovesTheTwoCutoffsApartByATenthOfAnOctavePerPercent)
{
    const float v = 0.5f;
    const double base = knobHz (v);
    const double trim = std::pow (10.0, -0.35 / 20.0);
    struct Case { float stereo; double octaves0, octaves1; };
    // Each channel moves by 0.05 octave per percent, in opposite directions. At 40 % the left
    // cutoff goes up two octaves to about 2500 Hz and the right one down two to about 156 Hz, four
    // octaves apart.
    for (const Case& c : { Case { 0.0f, 0.0, 0.0 }, Case { 40.0f, 2.0, -2.0 }, Case { -30.0f, -1.5, 1.5 } })
    {
        SCOPED_TRACE (c.stereo);
        Fixture f ({ linearStyle, { "freq1", v }, { "poles1", 0.0f } });
        setSlot (f, "stereo", c.stereo);
        const double cut0 = base * std::exp2 (c.octaves0), cut1 = base * std::exp2 (c.octaves1);
        // At its own cutoff each channel answers with the stage's quality.
        const auto out0 = f.render (sine (cut0, 0.01f));
        // The second tone has to start from cleared states, as the first did, and not from the
        // ringing of a tone at another frequency.
        f.effect->reset();
        const auto out1 = f.render (sine (cut1, 0.01f));
        EXPECT_NEAR (amplitudeAt (out0, 0, cut0, fs, 12000) / 0.01, 0.72 * trim, 0.003);
        EXPECT_NEAR (amplitudeAt (out1, 1, cut1, fs, 12000) / 0.01, 0.72 * trim, 0.003);
    }
    // 100 % puts them ten octaves apart, before the frequency limits.
    const TF::FilterSettings s { (float) base, 0.72f, 0.0f, 0.0f, 0.0f, 0.0f, 1, lowPass };
    // Five octaves turn 625 Hz into about 19986 Hz or 19.5 Hz. Both lie inside the limits of 23520
    // Hz and 5 Hz, so the clamp does not disturb the comparison.
    EXPECT_NEAR (TF::designFilter (s, 0.0f, 5.0f, fs).coefficients.g, std::tan (pi * (float) (base * 32.0) / (float) fs), 1.0e-5f);
    EXPECT_NEAR (TF::designFilter (s, 0.0f, -5.0f, fs).coefficients.g, std::tan (pi * (float) (base / 32.0) / (float) fs), 1.0e-7f);
}

//==============================================================================
TEST (TwinFilterEnvelope, FollowModeOpensOnlyTheFilterOfTheChannelThatPlays)
{
    // A loud tone on the left, a faint probe of the same tone on the right, above a low cutoff.
    auto measure = [] (float freqMod)
    {
        // The cutoff starts near 157 Hz, so the 2000 Hz tone sits on the steep slope of two
        // stages, about 24 dB per octave. A small shift of the cutoff then shows up as a large
        // change in level.
        Fixture f ({ linearStyle, { "freq1", 0.3f }, { "poles1", 1.0f }, { "freqMod1", freqMod } });
        setSlot (f, "env.a.mode", 1.0f);
        auto in = sine (2000.0, 0.5f);
        // The right channel ends up at 0.5 * 0.002 = 0.001. Its own envelope can then open the
        // filter by only about 0.004 octave, which is worth roughly 0.1 dB on that slope.
        in.applyGain (1, 0, in.getNumSamples(), 0.002f);
        const auto out = f.render (in);
        return std::pair { amplitudeAt (out, 0, 2000.0, fs, 12000) / 0.5, amplitudeAt (out, 1, 2000.0, fs, 12000) / 0.001 };
    };
    const auto still = measure (0.0f);
    const auto moved = measure (4.0f);
    EXPECT_GT (dbOf (moved.first / still.first), 20.0f);
    EXPECT_NEAR (dbOf (moved.second / still.second), 0.0f, 0.1f);
}

TEST (TwinFilterEnvelope, FollowerSettlesOnTheDrivenLevelByItsLaw)
{
    struct Case { float law, drive, level, expected; };
    // Law 0 shows the driven level itself: 0.25 with 6 dB of drive gives 0.499. Law 1 maps
    // decibels as (dB + 36) / 30, so 0.25, which is -12.04 dB, gives 0.799, and with -12 dB of
    // drive 0.399.
    const Case cases[] = { { 0.0f, 0.0f, 0.25f, 0.25f },
                           { 0.0f, 6.0f, 0.25f, 0.25f * std::pow (10.0f, 0.3f) },
                           { 1.0f, 0.0f, 0.25f, (20.0f * std::log10 (0.25f) + 36.0f) / 30.0f },
                           { 1.0f, -12.0f, 0.25f, (20.0f * std::log10 (0.25f) - 12.0f + 36.0f) / 30.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.law) + " " + juce::String (c.drive));
        Fixture f ({ { "input", c.drive } });
        setSlot (f, "env.a.mode", 1.0f);
        setSlot (f, "env.a.followLaw", c.law);
        // One second of a constant level lets the follower settle, and a constant has no ripple
        // that would blur the reading.
        f.render (constant (c.level, 48000));
        EXPECT_NEAR (f.indicator (0), c.expected, 1.0e-4f);
        EXPECT_EQ (f.indicator (1), -1.0f);
    }
}

TEST (TwinFilterEnvelope, AdsrTriggersOnTheLevelBeforeTheDriveAndSettlesOnItsSustain)
{
    // Per block of 64: the ADSR value reached by its end.
    auto trace = [] (float drive, float level)
    {
        // The indicator keeps just the value at the end of a block, so blocks of 64 samples give a
        // trace with a point every 1.33 ms.
        Fixture f ({ { "input", drive } }, fs, 64);
        setSlot (f, "env.a.mode", 4.0f);
        setSlot (f, "env.a.adsrSustain", 0.5f);
        setSlot (f, "env.a.adsrDecay", 20.0f);
        std::vector<float> values;
        juce::AudioBuffer<float> in (2, 64);
        for (int block = 0; block < 600; ++block)
        {
            // Ten silent blocks come first, then 290 blocks or 387 ms of signal, then 400 ms of
            // silence for the release. The sign flips from sample to sample, so the magnitude
            // stays at the level throughout.
            const float x = block >= 10 && block < 300 ? level : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 64; ++i)
                    in.setSample (ch, i, (i % 2 == 0 ? x : -x));
            f.render (in);
            values.push_back (f.indicator (0));
        }
        return values;
    };
    // -34 dBFS stays under the -30 dB threshold however hard it is driven.
    for (float drive : { 0.0f, 24.0f })
        for (float v : trace (drive, 0.02f))
            EXPECT_EQ (v, 0.0f) << drive;

    // 0.1 is -20 dBFS and clears the threshold. The trace must be the same with 18 dB of drive,
    // since neither the trigger nor the shape of the ADSR may depend on it.
    const auto plain = trace (0.0f, 0.1f);
    const auto driven = trace (18.0f, 0.1f);
    for (size_t i = 0; i < plain.size(); ++i)
        EXPECT_NEAR (plain[i], driven[i], 1.0e-5f) << i;
    EXPECT_EQ (plain[9], 0.0f);
    EXPECT_GT (plain[10], 0.9f);                 // a 1 ms attack is over within the first 64-sample block
    EXPECT_NEAR (plain[299], 0.5f, 1.0e-5f);     // decayed to the sustain
    EXPECT_EQ (plain.back(), 0.0f);              // released within 300 ms
}

TEST (TwinFilterEnvelope, DrawModeReadsTheCurveAtEverySamplesPhaseAndShowsThePhase)
{
    Fixture f;
    setSlot (f, "env.a.freeRate", 3.0f);
    setSlot (f, "env.a.rate", (float) SlotEnvelope::rateNames().size() - 2.0f);   // free rate
    // The engine's own envelope supplies the reference position, so the test holds for whatever
    // speed the rate setting works out to.
    auto& env = f.rig.engine().envelope (0);
    juce::AudioBuffer<float> in (2, 512);
    in.clear();
    for (int block = 0; block < 40; ++block)
    {
        // The engine has to run before the effect, because it sets the block's start position and
        // cycles per sample that the effect reads. These calls are made by hand so that the same
        // position can be used for the expectation.
        f.rig.engine().process (512, true);
        f.effect->process (in);
        // The indicators show the last sample of the block, which is index 511 and not 512. The
        // phase is the fractional part of the running position.
        const double end = env.getBlockStartPosition() + 511.0 * env.getCyclesPerSample();
        const float phase = (float) (end - std::floor (end));
        EXPECT_NEAR (f.indicator (1), phase, 1.0e-6f) << block;
        // The default triangle.
        EXPECT_NEAR (f.indicator (0), phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase, 1.0e-4f) << block;
    }
}

TEST (TwinFilterEnvelope, RandomModeSmoothsTowardsTheStepOfEachSample)
{
    Fixture f;
    setSlot (f, "env.a.mode", 3.0f);
    setSlot (f, "env.a.smooth", 0.0f);
    auto& env = f.rig.engine().envelope (0);
    juce::AudioBuffer<float> in (2, 512);
    in.clear();
    int checked = 0;
    for (int block = 0; block < 400; ++block)
    {
        f.rig.engine().process (512, true);
        f.effect->process (in);
        EXPECT_EQ (f.indicator (1), -1.0f);
        const double end = env.getBlockStartPosition() + 511.0 * env.getCyclesPerSample();
        // A smoothing time of 0.0001 s is 4.8 samples, so 111 samples amount to more than 23 time
        // constants and the remainder is far below the tolerance. Blocks in which a new step
        // begins after sample 400 are skipped, as they may still be moving.
        const double start = env.getBlockStartPosition() + 400.0 * env.getCyclesPerSample();
        // Smoothing 0 means 0.0001 s: 111 samples after the step began it holds that step's value.
        if (std::floor (start) == std::floor (end))
        {
            EXPECT_NEAR (f.indicator (0), env.randomValueAt ((std::int64_t) std::floor (end)), 1.0e-6f) << block;
            ++checked;
        }
    }
    // Guards against the condition above skipping so many blocks that the test would prove
    // nothing.
    EXPECT_GT (checked, 300);
}

TEST (TwinFilterEnvelope, ModulatedKnobsShowTheirMovingValuesAndOthersTheirOwn)
{
    Fixture f ({ { "freq1", 0.4f }, { "freqMod1", 2.0f }, { "res1", 0.5f }, { "resMod1", 12.0f },
                 { "gain1", 3.0f }, { "freqMod2", 3.0f } });
    setSlot (f, "env.a.mode", 1.0f);
    auto& engine = f.rig.engine();
    auto* freq1 = engine.findTarget (f.rig.prefix + "freq1");
    auto* res1 = engine.findTarget (f.rig.prefix + "res1");
    auto* gain1 = engine.findTarget (f.rig.prefix + "gain1");
    auto* freq2 = engine.findTarget (f.rig.prefix + "freq2");
    // A value the knob could never show by itself; finding it unchanged at the end proves that
    // nothing wrote to it.
    freq2->display.store (-99.0f);
    f.render (constant (0.25f, 48000));

    const float x = f.indicator (0);
    ASSERT_NEAR (x, 0.25f, 1.0e-4f);
    // The envelope of 0.25 times 2 octaves moves the cutoff by half an octave. The whole knob
    // covers about 9.97 octaves, so the display goes from 0.4 to about 0.45.
    EXPECT_NEAR (freq1->display.load(), 0.4f + x * 2.0f * std::log (2.0f) / std::log (1000.0f), 1.0e-5f);
    EXPECT_EQ (freq1->displayHold.load(), 4);
    // The resonance is modulated in decibels of quality and then mapped back to the knob: 0.25 *
    // 12 = 3 dB raises 2.82 to about 3.98, which is a knob position near 0.551.
    EXPECT_NEAR (res1->display.load(),
                 TF::knobFromResonance (TF::resonanceFromKnob (0.5f) * std::pow (10.0f, x * 12.0f / 20.0f)), 1.0e-6f);
    // Without level modulation the gain shows its own value; filter 2 is off, so its knobs are left alone.
    EXPECT_NEAR (gain1->display.load(), 3.0f, 1.0e-4f);
    EXPECT_EQ (freq2->display.load(), -99.0f);
}

TEST (TwinFilterEnvelope, DepthsSetToZeroByTheHostLeaveTheKnobsDisplayToTheEngine)
{
    // A host's 0 on these centred ranges arrives as a few millionths; it still means no modulation.
    Fixture f ({ { "freqMod1", 0.0f }, { "resMod1", 0.0f }, { "levelMod1", 0.0f } });
    // Follow mode with a steady input keeps the envelope well above 0, so a depth wrongly taken as
    // real would set the hold counter.
    setSlot (f, "env.a.mode", 1.0f);
    auto& engine = f.rig.engine();
    f.render (constant (0.25f, 4800));
    for (const char* name : { "freq1", "res1", "gain1" })
        EXPECT_EQ (engine.findTarget (f.rig.prefix + name)->displayHold.load(), 0) << name;
}

//==============================================================================
TEST (TwinFilterStyles, OpAmpDrivenHardStillGivesItsFullSquareWave)
{
    auto fundamental = [] (float drive)
    {
        Fixture f ({ linearStyle, { "input", drive }, { "freq1", 1.0f }, { "poles1", 0.0f } });
        return amplitudeAt (f.render (sine (200.0, 1.0f)), 0, 200.0, fs, 12000);
    };
    // A square wave of height 0.987 has a fundamental 4 / pi times as high, about 1.257, and the
    // trim lowers it to 1.207.
    const double square = 4.0 / juce::MathConstants<double>::pi * 0.987 * std::pow (10.0, -0.35 / 20.0);
    EXPECT_NEAR (fundamental (24.0f), square, square * 0.03);
    // With 12 dB the sine is only about four times as high as the knee, so its edges are less
    // steep and the result is allowed to stay further from the ideal square.
    EXPECT_NEAR (fundamental (12.0f), square, square * 0.05);
}

TEST (TwinFilterStyles, WithoutFilterTwoTheOutputShapingAndShredsRawScaleNeverAct)
{
    // Dirt with filter 2 off shapes the input; so the low-pass sees a shaped signal whose level does not
    // follow the drive, and Shred's 0.479 never reaches it.
    for (int style : { dirt, shred })
    {
        Fixture quiet ({ { "style", (float) style }, { "freq1", 1.0f }, { "poles1", 0.0f } });
        Fixture loud ({ { "style", (float) style }, { "freq1", 1.0f }, { "poles1", 0.0f }, { "input", 24.0f } });
        const double a = amplitudeAt (quiet.render (sine (200.0, 1.0f)), 0, 200.0, fs, 12000);
        const double b = amplitudeAt (loud.render (sine (200.0, 1.0f)), 0, 200.0, fs, 12000);
        // The inputs differ by 24 dB, so an output difference below 6 dB shows that the input was
        // shaped before it reached the filter.
        EXPECT_LT (dbOf (b / a), 6.0f) << style;
        EXPECT_GT (a, 0.3) << style;
    }
    // With filter 2 on and Dirt, a low-pass filter 1 sees the raw input and shapes its output instead: a loud
    // tone far above its cutoff is attenuated before the shaper and scales linearly. A band reject passes the
    // same tone but shapes its input, so the loud one is compressed.
    auto linearity = [] (float shape1)
    {
        // freq1 at 0.2 puts the cutoff near 79 Hz, more than six octaves under the 8000 Hz tone.
        // The two amplitudes are 40 dB apart, so a chain that stays linear must return 40 dB, and
        // a shaper that acts on the loud tone returns less.
        auto level = [shape1] (float amplitude)
        {
            Fixture f ({ { "style", (float) dirt }, { "freq1", 0.2f }, { "poles1", 0.0f }, { "shape1", shape1 },
                         { "filter2", 1.0f }, { "freq2", 1.0f } });
            return amplitudeAt (f.render (sine (8000.0, amplitude)), 0, 8000.0, fs, 12000);
        };
        return dbOf (level (0.9f) / level (0.009f));
    };
    EXPECT_NEAR (linearity ((float) lowPass), 40.0f, 0.15f);
    EXPECT_LT (linearity ((float) bandReject), 36.0f);
}

TEST (TwinFilterStyles, FullResonanceStaysFiniteAndBoundedEverywhere)
{
    EffectRig rig (pid::twinfilter, 0, fs, 512);
    auto noise = makeSignal (Signal::noise, 8192, fs, 1000.0, 1.0f);
    float loudest = 0.0f;
    for (int style = 0; style < 8; ++style)
        for (int shape = 0; shape < 4; ++shape)
            for (int poles = 0; poles < 4; ++poles)
                for (int routing = 0; routing < 3; ++routing)
                    for (float freq : { 0.0f, 0.5f, 1.0f })
                    {
                        // These values go in before the effect is constructed below, so each
                        // combination is rendered by a fresh instance with no state left from the
                        // previous one.
                        rig.modulate ("style", (float) style);
                        rig.modulate ("shape1", (float) shape);
                        // Mirroring the shape and the frequency of filter 2 pairs different
                        // filters without adding two more loops to the 1152 combinations.
                        rig.modulate ("shape2", (float) (3 - shape));
                        rig.modulate ("poles1", (float) poles);
                        rig.modulate ("poles2", (float) poles);
                        rig.modulate ("res1", 1.0f);
                        rig.modulate ("res2", 1.0f);
                        rig.modulate ("freq1", freq);
                        rig.modulate ("freq2", 1.0f - freq);
                        rig.modulate ("input", 24.0f);
                        // Routing 0 is filter 1 alone, 1 is both in series and 2 is both in
                        // parallel.
                        rig.modulate ("filter2", routing > 0 ? 1.0f : 0.0f);
                        rig.modulate ("parallel", routing == 2 ? 1.0f : 0.0f);
                        auto effect = std::make_unique<TwinFilterEffect> (rig.engine(), rig.prefix, rig.processor.tempo);
                        effect->prepare (fs, 512);
                        const auto out = rig.render (*effect, noise);
                        float peak = 0.0f;
                        bool finite = true;
                        for (int ch = 0; ch < 2; ++ch)
                            for (int i = 0; i < out.getNumSamples(); ++i)
                            {
                                // The separate flag is needed because std::max keeps the old peak
                                // when the new value is a NaN, so the peak alone would not notice
                                // one.
                                finite = finite && std::isfinite (out.getSample (ch, i));
                                peak = std::max (peak, std::abs (out.getSample (ch, i)));
                            }
                        ASSERT_TRUE (finite) << style << " " << shape << " " << poles << " " << routing << " " << freq;
                        EXPECT_LT (peak, 64.0f) << style << " " << shape << " " << poles << " " << routing << " " << freq;
                        loudest = std::max (loudest, peak);
                    }
    std::cout << "loudest at full resonance: " << loudest << "\n";
}

TEST (TwinFilterLifecycle, BlocksOfAnyLengthAndMonoBuffersGiveTheSameSound)
{
    // Each block starts with a fresh design; between blocks only the states carry over.
    auto run = [] (int chunk, int channels, bool follow)
    {
        Fixture f ({ { "res1", 0.7f }, { "style", (float) squash }, { "filter2", 1.0f },
                     { "shape2", (float) bandPass }, { "parallel", 1.0f } });
        if (follow)
        {
            // With the follower moving the cutoff, the design changes during a block. Without it
            // the coefficients stay constant, and this decides below whether block lengths may
            // affect the result.
            f.rig.set ("freqMod1", 3.0f);
            setSlot (f, "env.a.mode", 1.0f);
        }
        return f.render (makeSignal (Signal::noise, 8192, fs, 1000.0, 0.5f, channels), chunk);
    };
    // Blocks shorter and longer than the effect's own chunks of work.
    for (int chunk : { 13, 1000 })
        EXPECT_EQ (maxAbsDifferenceOf (run (chunk, 2, false), run (512, 2, false)), 0.0f) << chunk;

    // Moving, a block of 13 redesigns at its own start, a little off the grid of 8: the sound barely changes.
    const auto eight = run (8, 2, true);
    const auto thirteen = run (13, 2, true);
    double error = 0.0, total = 0.0;
    for (int i = 0; i < eight.getNumSamples(); ++i)
    {
        // The energy of the difference is compared with the energy of the signal; -30 dB means an
        // RMS error of about 3 %. An exact match can't be expected, since the redesigns fall on
        // different samples.
        error += juce::square (eight.getSample (0, i) - thirteen.getSample (0, i));
        total += juce::square (eight.getSample (0, i));
    }
    EXPECT_LT (dbOf (std::sqrt (error / total)), -30.0f);

    // Run with the follower on, so that the envelope of the first channel also has to be
    // independent of whether a second one exists.
    const auto mono = run (512, 1, true);
    const auto stereo = run (512, 2, true);
    for (int i = 0; i < mono.getNumSamples(); ++i)
        ASSERT_EQ (mono.getSample (0, i), stereo.getSample (0, i)) << i;
}

TEST (TwinFilterLifecycle, EachChannelOfAStereoBufferSoundsAsItWouldAlone)
{
    // Stereo runs the two channels' cascades side by side; each must come out as its own mono run, also where the
    // states saturate (full resonance) and where the input leaks past a lone high-pass or band reject.
    EffectRig rig (pid::twinfilter, 0, fs, 512);
    // The right channel is the left one backwards.
    const auto left = makeSignal (Signal::noise, 4096, fs, 1000.0, 0.7f, 1);
    juce::AudioBuffer<float> right (1, left.getNumSamples()), noise (2, left.getNumSamples());
    // Reversed noise gives the right channel the same level but different samples at each moment,
    // so any mixing of states between the channels would show.
    for (int i = 0; i < left.getNumSamples(); ++i)
        right.setSample (0, i, left.getSample (0, left.getNumSamples() - 1 - i));
    noise.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
    noise.copyFrom (1, 0, right, 0, 0, left.getNumSamples());
    for (int shape = 0; shape < 4; ++shape)
        for (int poles = 0; poles < 4; ++poles)
            for (bool series : { false, true })
                for (float res : { 0.5f, 1.0f })
                {
                    rig.modulate ("style", (float) (series ? dirt : crunch));
                    rig.modulate ("shape1", (float) shape);
                    rig.modulate ("poles1", (float) poles);
                    rig.modulate ("shape2", (float) (3 - shape));
                    // Filter 2 gets 3 - poles, so the two cascades of a series run have different
                    // lengths, and between them the combinations cover one to four stages for each
                    // filter.
                    rig.modulate ("poles2", (float) (3 - poles));
                    rig.modulate ("res1", res);
                    // The two resonance knobs swap 0.5 and 1.0, so in each series run one filter
                    // is at the very top, where its states saturate, while the other is not.
                    rig.modulate ("res2", 1.5f - res);
                    rig.modulate ("input", 12.0f);
                    rig.modulate ("filter2", series ? 1.0f : 0.0f);
                    // Building the effect inside the lambda gives the stereo run and both mono
                    // runs identical empty states to start from.
                    const auto alone = [&] (const juce::AudioBuffer<float>& in)
                    {
                        TwinFilterEffect effect (rig.engine(), rig.prefix, rig.processor.tempo);
                        effect.prepare (fs, 512);
                        return rig.render (effect, in);
                    };
                    const auto both = alone (noise);
                    const auto l = alone (left), r = alone (right);
                    for (int i = 0; i < noise.getNumSamples(); ++i)
                    {
                        ASSERT_EQ (both.getSample (0, i), l.getSample (0, i)) << shape << " " << poles << " " << series << " " << res << " at " << i;
                        ASSERT_EQ (both.getSample (1, i), r.getSample (0, i)) << shape << " " << poles << " " << series << " " << res << " at " << i;
                    }
                }
}

//==============================================================================
namespace
{
/** The library-power forms of the shaper curve and of the stage quality and the library-tanh form of the state
    saturation, which the effect's faster forms must follow. */
float exactPowerClip (float u, float knee, float exponent)
{
    // Above the knee the power is taken of 1 / r in place of r. The two forms are equal in exact
    // arithmetic, but r = 1000 to the power 40 is far beyond a float, whereas its inverse merely
    // vanishes and leaves the knee. At r = 1 both give knee * 2^(-1 / exponent).
    const float r = std::abs (u) / knee;
    if (r <= 1.0f)
        return u * std::pow (1.0f + std::pow (r, exponent), -1.0f / exponent);
    return std::copysign (knee * std::pow (1.0f + std::pow (r, -exponent), -1.0f / exponent), u);
}

float exactCurve (const TF::ShaperCurve& c, float x)
{
    // The knee is chosen by the sign after the bias has been added, so a small negative input on a
    // positively biased curve still meets the positive knee. Subtracting the clipped bias brings
    // the output for 0 back to 0.
    const auto clip = [&c] (float u) { return exactPowerClip (u, u >= 0.0f ? c.positiveKnee : c.negativeKnee, c.exponent); };
    return c.gain * clip (c.bias + x) - c.gain * clip (c.bias);
}

float exactSaturation (float v, float clip)
{
    // The state passes unchanged up to 70 % of the clip, and tanh squeezes everything above into
    // the remaining 30 %. For a clip of 1, an input of 0.8 becomes 0.7 + 0.3 * tanh(1 / 3), about
    // 0.796. Value and slope are continuous where the parts meet.
    const float e = 0.7f * clip, a = std::abs (v), d = clip - e;
    return a <= e ? v : std::copysign (e + d * std::tanh ((a - e) / d), v);
}

float exactCascade (CascadeState& s, float a, const CascadeCoefficients& c, int stages, int shape, float clip, bool leak)
{
    // The leak uses the input of the whole cascade, and a is overwritten by each stage, so the
    // input has to be kept.
    const float x0 = a;
    for (int i = 0; i < stages; ++i)
    {
        const float diff = a - s.ic2[i];
        const float band = c.a1 * s.ic1[i] + c.a2 * diff;
        const float low = s.ic2[i] + c.a2 * s.ic1[i] + c.a3 * diff;
        // Both states take the trapezoidal update, twice the new output minus the old state. Only
        // the first one is saturated; that limits the oscillation when a negative k feeds energy
        // in on each cycle. The updates have to follow the band and low values, which need the old
        // states.
        s.ic1[i] = exactSaturation (2.0f * band - s.ic1[i], clip);
        s.ic2[i] = 2.0f * low - s.ic2[i];
        a = shape == lowPass ? low : shape == bandPass ? c.k * band : shape == highPass ? a - c.k * band - low : a - c.k * band;
    }
    return leak && (shape == highPass || shape == bandReject) ? a + 0.045f * x0 : a;
}

/** The stage quality of a filter as the library's powers give it: c = gain^(1 / n), the band shapes widened by a
    power 2.5, the top of the range ringing. */
float exactStageQuality (float q, int n, int shape)
{
    float sq = q;
    if (n > 1)
    {
        // c is the peak each stage must have for n of them to reach the gain of the whole filter.
        // The next line solves the peak formula for the quality, and a c of 1 means no peak and
        // gives 0.7071.
        const float c = std::pow (TF::resonanceGain (q), 1.0f / (float) n);
        sq = c <= 1.0f ? 0.7071f : std::sqrt ((c + std::sqrt (c * c - 1.0f)) * c * 0.5f);
    }
    if (shape == bandPass || shape == bandReject)
        sq *= 1.0f + 0.414f * std::pow (0.7071f / sq, 2.5f);
    // The test is on the knob's quality and not on the stage's, so several stages switch to
    // ringing together. designStage turns 1e7 into its negative damping.
    return q > 300.0f ? 1.0e7f : sq;
}

// The fields are gain, bias, positive knee, negative knee and exponent. The position in this array
// is not the StyleIndex: Dirt is 3 there, but its curve is entry 2 here.
const TF::ShaperCurve styleCurves[] = { { 0.983f, 0.182f, 0.832f, 0.656f, 3.02f }, { 1.0f, 0.0f, 10.0f, 10.0f, 2.0f },
                                        { 0.98f, 0.071f, 0.589f, 0.482f, 2.8f },   { 0.975f, 0.065f, 0.451f, 0.369f, 3.04f },
                                        { 0.714f, 0.342f, 0.54f, 0.677f, 2.26f },  { 1.0f, 0.0f, 0.987f, 0.987f, 40.0f },
                                        { 1.0f, 0.0f, 1.0f, 1.0f, 3.7f } };
} // namespace

TEST (TwinFilterFastForms, ShaperCurvesAndSaturationFollowTheLibraryForms)
{
    for (const auto& curve : styleCurves)
    {
        float worst = 0.0f, worstAt = 0.0f;
        for (float x = -12.0f; x <= 12.0f; x += 0.0007f)
        {
            const float exact = exactCurve (curve, x);
            // Relative to the output, but not finer than the rounding of the bias's own clip, which cancels.
            const float e = std::abs (TF::shapeCurve (curve, x) - exact) / (std::abs (exact) + 0.05f);
            if (e > worst)
                worst = e, worstAt = x;
        }
        EXPECT_LT (worst, 1.0e-6f) << curve.exponent << " at " << worstAt;
    }
    // The sweep runs to four times the clip and in steps proportional to it, so both the straight
    // part and the tanh part are covered equally at each size.
    for (float clip : { 0.05f, 0.85f, 1.3f })
        for (float v = -4.0f * clip; v <= 4.0f * clip; v += 0.0003f * clip)
            EXPECT_NEAR (saturateState (v, clip), exactSaturation (v, clip), 3.0e-7f * clip) << v;
}

TEST (TwinFilterFastForms, StageQualitiesFollowTheLibraryPowers)
{
    // Two stages and the band shapes' widening take roots instead of the powers.
    for (int n = 1; n <= 4; ++n)
        for (int shape = 0; shape < 4; ++shape)
            for (float q = 0.25f; q < 400.0f; q *= 1.001f)
            {
                // The sweep multiplies q by 1.001 and passes 300, so it also covers the jump to
                // negative damping. That is why the tolerance for k is scaled by its absolute
                // value.
                const TF::FilterSettings s { 1000.0f, q, 0.0f, 0.0f, 0.0f, 0.0f, n, shape };
                const auto d = TF::designFilter (s, 0.0f, 0.0f, fs).coefficients;
                const auto e = designStage (1000.0f, exactStageQuality (q, n, shape), fs);
                ASSERT_NEAR (d.k, e.k, std::abs (e.k) * 1.2e-6f) << q << " x" << n << " shape " << shape;
                ASSERT_NEAR (d.a1, e.a1, e.a1 * 1.2e-6f) << q << " x" << n << " shape " << shape;
            }
    // Other stage counts keep the power itself.
    for (float q : { 0.8f, 3.0f, 150.0f })
        for (int n : { 3, 4 })
            EXPECT_EQ (TF::stageQ (q, n), exactStageQuality (q, n, lowPass)) << q << " x" << n;
}

TEST (TwinFilterFastForms, WholeChainStaysWithinAHundredDecibelsOfTheExactForm)
{
    // A resonant single filter on the shaped input, and Dirt's two shaped filters in series.
    struct Case
    {
        int style;
        float res1;
        int shape1, stages1;
        bool filter2;
        int shape2, stages2;
        float drive;   // the style's output drive in dB
    };
    const Case cases[] = {
        { clean, 0.8f, lowPass, 2, false, lowPass, 2, 1.34f },
        { clean, 0.9f, highPass, 4, false, lowPass, 2, 1.34f },
        { dirt, 0.5f, bandPass, 2, true, lowPass, 2, 0.86f },
    };
    const auto input = makeSignal (Signal::noise, 9600, fs, 0.0, 0.5f, 2);
    for (const auto& c : cases)
    {
        // freq1, freq2 and res2 are not set, so the effect runs on their defaults. The settings
        // rebuilt below have to match those: 0.5 and 0.6 for the frequency knobs, and the default
        // quality of FilterSettings for filter 2.
        Fixture f ({ { "style", (float) c.style }, { "res1", c.res1 }, { "shape1", (float) c.shape1 },
                     { "poles1", (float) (c.stages1 - 1) }, { "filter2", c.filter2 ? 1.0f : 0.0f },
                     { "shape2", (float) c.shape2 }, { "poles2", (float) (c.stages2 - 1) } });
        const auto out = f.render (input);

        TF::FilterSettings s1, s2;
        s1.frequencyHz = knobHz (0.5f);
        s1.quality = TF::resonanceFromKnob (c.res1);
        s1.stages = c.stages1;
        s1.shape = c.shape1;
        s2.frequencyHz = knobHz (0.6f);
        s2.stages = c.stages2;
        s2.shape = c.shape2;
        // designFilter still supplies the trim, make-up and level. Only the coefficients are
        // replaced by ones from the exact stage quality, so the comparison isolates the faster
        // arithmetic.
        auto d1 = TF::designFilter (s1, 0.0f, 0.0f, fs), d2 = TF::designFilter (s2, 0.0f, 0.0f, fs);
        d1.coefficients = designStage (s1.frequencyHz, exactStageQuality (s1.quality, c.stages1, c.shape1), fs);
        d2.coefficients = designStage (s2.frequencyHz, exactStageQuality (s2.quality, c.stages2, c.shape2), fs);
        const auto& curve = styleCurves[c.style == clean ? 0 : 2];
        const float drive = std::pow (10.0f, c.drive / 20.0f);
        // The limit of the filter states depends on the style: 0.98 * 1.3 = 1.274 for Clean and
        // 0.65 * 1.3 = 0.845 for Dirt.
        const float clip = (c.style == clean ? 0.98f : 0.65f) * 1.3f;
        // The drive is divided out again after the curve, so it changes how early the signal bends
        // without changing the gain of quiet signals.
        const auto shapeOut = [&] (float y) { return exactCurve (curve, y * drive) / drive; };

        // Both styles bias their shapers, so the output goes through the DC blocker.
        const double blockerPole = std::exp (-juce::MathConstants<double>::twoPi * 5.0 / fs);
        double worst = 0.0, peak = 0.0;
        for (int ch = 0; ch < 2; ++ch)
        {
            // Filter and blocker states belong to one channel and have to start at zero for each,
            // as they do in a freshly prepared effect.
            CascadeState a, b;
            double blockerIn = 0.0, blockerOut = 0.0;
            for (int i = 0; i < input.getNumSamples(); ++i)
            {
                const float x = input.getSample (ch, i);
                float y;
                if (c.filter2)
                {
                    // In series each filter is followed by its own shaper. The make-up gain is
                    // applied before the curve and so affects the distortion, while the level
                    // comes after it and scales the result alone. No leak is added with two
                    // filters on.
                    const float u = shapeOut (exactCascade (a, x * d1.trim, d1.coefficients, c.stages1, c.shape1, clip, false) * d1.makeUp) * d1.level;
                    y = shapeOut (exactCascade (b, u * d2.trim, d2.coefficients, c.stages2, c.shape2, clip, false) * d2.makeUp) * d2.level;
                }
                else
                {
                    // With a single filter the curve acts on the input, without the output drive,
                    // and the filter comes last. The leak is switched on here, but of these cases
                    // it affects only the high-pass.
                    y = exactCascade (a, exactCurve (curve, x) * d1.trim, d1.coefficients, c.stages1, c.shape1, clip, true) * d1.makeUp * d1.level;
                }
                // A first difference with a pole at about 0.99935, for a corner of 5 Hz. blockerIn
                // must still hold the previous sample here and is updated afterwards. The
                // arithmetic is in double because the pole lies so close to 1.
                blockerOut = y - blockerIn + blockerPole * blockerOut;
                blockerIn = y;
                y = (float) blockerOut;
                worst = std::max (worst, (double) std::abs (out.getSample (ch, i) - y));
                peak = std::max (peak, (double) std::abs (y));
            }
        }
        // The error is judged relative to the peak, so a nearly silent output would make the ratio
        // meaningless. The bound of -100 dB is an error of one part in 100000.
        ASSERT_GT (peak, 0.05) << c.style;
        EXPECT_LT (dbOf (worst / peak), -100.0f) << c.style << " " << c.shape1 << ": " << dbOf (worst / peak) << " dB";
    }
}
} // namespace lumvar::test
