/*
 * Checks the Swirl phaser at three levels: its constant tables and knob maps, the static
 * arithmetic called directly, and whole effects rendered through a test rig. The Swirl fixture
 * sets parameters first and then builds the effect, so rendered tests start from known settings
 * and empty state. The later tests compare faster processing paths with plain reference forms,
 * either written out in the test or taken from SwirlReference, within stated error bounds. Noise
 * inputs are seeded, so a failure repeats exactly.
 */
#include "dsp/Kernels.h"
#include "effects/character/SwirlCompressor.h"
#include "effects/character/SwirlEffect.h"
#include "effects/character/SwirlReference.h"
#include "effects/character/ThrobEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Gives -1 for a name that is not in the list, since that is what indexOf returns. Most callers
// use the result directly as an index into phaserStyleTable, so the spelling passed in must match
// the list exactly.
int styleIndex (const char* name) { return swirlStyleNames().indexOf (name); }

// Fills one channel after the other from a single generator, so the channels carry different noise
// while the same seed repeats the same buffer. Samples lie between -amplitude and +amplitude.
juce::AudioBuffer<float> whiteNoise (int channels, int samples, float amplitude, int seed = 5)
{
    juce::AudioBuffer<float> b (channels, samples);
    juce::Random random (seed);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < samples; ++i)
            b.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

// With a value of 0 this doubles as the silent buffer that impulses and tones are then written
// into.
juce::AudioBuffer<float> constant (int channels, int samples, float value)
{
    juce::AudioBuffer<float> b (channels, samples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (b.getWritePointer (c), value, samples);
    return b;
}

// One effect together with the rig that hosts it. The rig is declared before the effect, so it is
// built first and destroyed last, and the effect never outlives the processor and tempo it was
// made from.
struct Swirl
{
    explicit Swirl (std::initializer_list<std::pair<const char*, float>> settings = {}, double rate = 48000.0)
        : rig (pid::swirl, 0, rate, 512)
    {
        // The parameters are set before make, so the effect is constructed and prepared with these
        // values. A misspelled parameter name fails here under its own name instead of leaving a
        // default in place unnoticed.
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
        effect = rig.make<SwirlEffect> (rig.processor.tempo);
    }

    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& in) { return rig.render (*effect, in); }
    // The sweep value the effect last published. The tests read it after a render and compare it
    // with the shape or step value times the sweep depth.
    float indicator() { return rig.engine().indicators[0].values[0].load(); }

    EffectRig rig;
    std::unique_ptr<SwirlEffect> effect;
};

// The frequency factor of the sweep depth at the given frequency.
float factorAt (float hz) { return SwirlEffect::depthScale (1.0f, 1.0f, hz); }
} // namespace

TEST (Swirl, StatedStyleRowsAreReproduced)
{
    struct Stated
    {
        const char* name;
        // Filled by position from the braces below, so a field added to or moved within
        // PhaserStyle shifts the meaning of each stated row.
        PhaserStyle row;
    };
    // clang-format off
    const Stated stated[] = {
        { "Super 12", { 11, 3.40411f, 0.47716f, 0.45526f, 0.00014f, 1.17402f, 1, 0.46194f, 0.4605f, -0.00318f, 1, 0.97989f, 2, 1.98515f, 0, 1.04845f, -0.2447f, 1.04381f } },
        { "Super 7x5", { 7, 2.07572f, 0.49537f, 0.49195f, 0, 1.01379f, 1, 0.49539f, 0.49198f, 0, 1, -1, 5, 2.465f, 0, 1, 0, 1 } },
        { "Rezo 6 Hi", { 6, 1.73255f, 0.48504f, 0.47282f, 0, 1.03159f, 1, 0.49104f, 0.47867f, 0, 0, -1, 2, 3.79295f, 0, 1, 0, 1 } },
        { "PM 24", { 24, 7.57124f, 0.49892f, 0.49506f, 0, 1.0103f, 0, 0, 0, 0, 1, 1, 24, 7.57099f, 0, 0.96347f, 0, 1.03529f } },
        { "PM 23x12", { 23, 14.4457f, 0.0028f, 0.43364f, -0.43443f, 1.16257f, 0, 0, 0, 0, 1, -0.9903f, 12, 3.79448f, 0, 1.03826f, -0.29965f, 1.03356f } },
        { "PM 11x6", { 11, 3.40344f, 0.00784f, 0.57445f, 0.57085f, 0.87189f, 0, 0, 0, 0, 1, -0.99918f, 6, 20.3607f, 0, 1.01925f, 0.00782f, 1.03372f } },
        { "PM 4", { 4, 0.99992f, 0.49296f, 0.49038f, 0, 1.00528f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1 } },
        { "Classic 12", { 12, 3.72897f, 0, 0.49262f, 0.49249f, 1.00345f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1 } },
        { "Classic 4", { 4, 0.9999f, 0, 0.49034f, 0.48836f, 1.01078f, 0, 0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1 } },
        { "WishWash", { 3, 0.5773f, 0.00343f, 0.4928f, 0.47135f, 1.03148f, 1, -0.00225f, 0.48882f, 0.5141f, 1, -0.97652f, 10, 6.30089f, 0, 1.06658f, -0.12909f, 1.0375f } },
        { "ThinMan", { 3, 1.73187f, 0.4239f, -0.45382f, 0, 1.06597f, 1, 0.54315f, -0.52146f, 0, 1, -1, 3, 1.73153f, 0, 0.97538f, 0.27187f, 1.00961f } },
        { "The Trine", { 9, 2.74648f, -0.00393f, 0.50432f, 0.50435f, 1.0006f, 0, 0, 0, 0, 1, 0.98468f, 21, 1.00713f, 0, 0.97966f, 0.00155f, 1.02632f } },
        { "Oog 12", { 12, 3.72963f, 0.49474f, 0.49193f, -0.00037f, 1.01992f, 0, 0, 0, 0, 1, -0.99616f, 21, 13.21158f, 0, 1.01223f, 0.09273f, 1.03661f } },
        { "Basement", { 4, 1.0011f, -0.01183f, 0.45438f, 0.46432f, 1.10264f, 0, 0, 0, 0, 1, -0.99674f, 22, 0.09201f, 0.14091f, 1.09541f, -0.76212f, 1.03103f } },
        { "Custom 8x18", { 8, 2.41384f, -0.00448f, 0.55762f, 0.56055f, 0.90228f, 0, 0, 0, 0, 1, -0.97778f, 18, 3.01892f, 0, 1.09186f, -0.59146f, 1.03232f } },
    };
    // clang-format on
    for (const auto& s : stated)
    {
        SCOPED_TRACE (s.name);
        const int index = styleIndex (s.name);
        // Leaves the test on an unknown name, before -1 could be used as an index into the table.
        ASSERT_GE (index, 0);
        const auto& r = phaserStyleTable[index];
        const auto& e = s.row;
        EXPECT_EQ (r.n, e.n);
        EXPECT_EQ (r.passes, e.passes);
        EXPECT_EQ (r.fbDelayed, e.fbDelayed);
        EXPECT_EQ (r.nB, e.nB);
        // Both arrays must list the same fields in the same order, because a failure reports just
        // the position: column 4 is gain, column 8 is fbScale and column 10 is hp. The integer
        // fields are compared exactly above, these within 0.001.
        const float got[] = { r.ratioA, r.mixG, r.mixH, r.mixX, r.gain, r.mix2G, r.mix2H, r.mix2X, r.fbScale,
                              r.ratioB, r.hp, r.resScale, r.resOffset, r.wetSlope };
        const float want[] = { e.ratioA, e.mixG, e.mixH, e.mixX, e.gain, e.mix2G, e.mix2H, e.mix2X, e.fbScale,
                               e.ratioB, e.hp, e.resScale, e.resOffset, e.wetSlope };
        for (size_t i = 0; i < std::size (got); ++i)
            EXPECT_NEAR (got[i], want[i], 0.001f) << "column " << i;
    }
}

TEST (Swirl, StyleTableHasTheStatedShape)
{
    ASSERT_EQ (swirlStyleNames().size(), numSwirlStyles);
    // Exact names are tried before prefixes, and the difference matters: "Custom" in a name list
    // does not take in "Custom 8x18", nor does "PM 2" take in "PM 2x4" or "PM 24". The prefixes
    // end in a space so that they match the whole first word.
    const auto inSet = [] (int index, std::initializer_list<const char*> names, std::initializer_list<const char*> prefixes)
    {
        const auto name = swirlStyleNames()[index];
        for (auto* n : names)
            if (name == n)
                return true;
        for (auto* p : prefixes)
            if (name.startsWith (p))
                return true;
        return false;
    };
    for (int i = 0; i < numSwirlStyles; ++i)
    {
        const auto& r = phaserStyleTable[i];
        SCOPED_TRACE (swirlStyleNames()[i]);
        const bool two = inSet (i, { "PM 2x4", "WishWash", "Vacuum", "ThinMan", "ThinFace", "SeeSaw", "Primes",
                                     "OuterIn", "FatFace", "FatBottom" }, { "Super ", "Rezo " });
        // The passes field is a flag and not a count: 1 means the signal runs through two passes,
        // 0 through one.
        EXPECT_EQ (r.passes, two ? 1 : 0);
        // An exact zero is meant. PM 23x12 has a mixG of 0.0028 and The Trine one of -0.00393, and
        // both count as styles that have it.
        const bool noG = inSet (i, { "Scoopy", "Ninety", "OuterIn", "Two-Oh-One", "Dual 6" }, { "Classic " });
        EXPECT_EQ (r.mixG == 0.0f, noG);
        if (noG && r.passes == 1)
            EXPECT_EQ (r.mix2G, 0.0f);
        const bool noChainTwo = inSet (i, { "Super 5", "Super 3", "PM 12", "PM 8", "PM 6", "PM 4", "Ninety",
                                            "Two-Oh-One", "Dual 6", "Custom" }, { "Classic " });
        EXPECT_EQ (r.nB == 0, noChainTwo);
        const bool solved = inSet (i, { "Super 5", "Super 3", "Super 2", "PM 12", "PM 8", "PM 6", "PM 4", "PM 2",
                                        "Primes", "Ninety", "Two-Oh-One", "Dual 6", "Custom" }, { "Classic ", "Rezo " });
        EXPECT_EQ (r.fbDelayed, solved ? 0 : 1);
        EXPECT_EQ (r.hp > 0.0f, swirlStyleNames()[i] == "Basement");
        EXPECT_GE (r.n, 2);
        EXPECT_LE (r.n, 24);
        EXPECT_LE (r.nB, 24);
        EXPECT_LE (std::abs (r.fbScale), 1.0f);

        const auto name = swirlStyleNames()[i];
        if (name != "PM 23x12" && name != "ThinMan" && name != "ThinFace")
        {
            // At the swept frequency n stages should turn the phase by one full cycle, so each
            // turns by 2 pi / n, which puts the ratio at 1 / tan(pi / n). Four stages give 1, and
            // 24 give 7.596, where the stored 7.57124 lies within the tolerance of 0.040. Two
            // stages would need a ratio of 0, so 2 stands in its place.
            const double expected = r.n == 2 ? 2.0 : 1.0 / std::tan (juce::MathConstants<double>::pi / r.n);
            EXPECT_NEAR (r.ratioA, expected, 0.005 * expected + 0.002);
        }
    }
    EXPECT_NEAR (phaserStyleTable[styleIndex ("ThinFace")].ratioA, 3.07701f, 0.001f);

    const std::pair<const char*, const char*> repeats[] = {
        { "Ninety", "Classic 4" }, { "Two-Oh-One", "Classic 2" }, { "Dual 6", "Classic 6" }, { "Custom", "PM 6" }
    };
    // Compares whole rows with the row type's own equality, without a tolerance, so editing one
    // style of a pair without the other fails here.
    for (const auto& [copy, original] : repeats)
        EXPECT_TRUE (phaserStyleTable[styleIndex (copy)] == phaserStyleTable[styleIndex (original)]) << copy;
}

// Each curve is a table over inputs from -8 to 8 with 64 points to the unit. Input x sits at index
// (x + 8) * 64, so -0.5 is at 480, 0 at 512 and 8 at 1024, which needs 1025 points.
TEST (Swirl, ShaperCurvesPassTheStatedPointsAndRise)
{
    const float xs[] = { -8, -4, -1, -0.5f, 0.5f, 1, 4, 8 };
    // clang-format off
    const float stated[8][8] = {
        { -0.7135f, -0.7135f, -0.6054f, -0.4032f, 0.4942f, 0.7885f, 0.9933f, 0.9993f },
        { -1.3164f, -1.2382f, -0.7537f, -0.45f,   0.4603f, 0.7794f, 1.2751f, 1.3441f },
        { -2.0393f, -1.8033f, -0.8616f, -0.4745f, 0.4795f, 0.8773f, 1.8479f, 2.0781f },
        { -0.7336f, -0.7202f, -0.5741f, -0.4005f, 0.4062f, 0.583f,  0.7255f, 0.7369f },
        { -0.4281f, -0.4281f, -0.3955f, -0.3232f, 0.3465f, 0.4163f, 0.4417f, 0.4424f },
        { -0.2757f, -0.2757f, -0.2757f, -0.2726f, 0.6835f, 1.5677f, 4.2459f, 4.6457f },
        { -0.1015f, -0.1015f, -0.1014f, -0.1009f, 0.101f,  0.1015f, 0.1015f, 0.1015f },
        { -7.8931f, -4.001f,  -1.0001f, -0.5f,    0.5f,    0.9999f, 3.999f,  7.8863f },
    };
    // clang-format on
    for (int c = 0; c < 8; ++c)
    {
        // Analog style 0 has no curve, so curve c belongs to the name at c + 1.
        SCOPED_TRACE (analogStyleNames()[c + 1]);
        const float* curve = swirlShaperCurve (c);
        for (int j = 0; j < 8; ++j)
            EXPECT_NEAR (curve[juce::roundToInt ((xs[j] + 8.0f) * 64.0f)], stated[c][j], 0.001f) << xs[j];
        // Exactly zero at the centre, so that silence going into the shaper stays silence.
        EXPECT_EQ (curve[512], 0.0f);
        // Equal neighbours are allowed because several curves go flat at their ends: the first
        // reads -0.7135 at both -8 and -4.
        for (int k = 1; k < swirlShaperPoints; ++k)
            ASSERT_GE (curve[k], curve[k - 1]) << k;
        // Near the origin the curve passes small signals at about their own level.
        const float slope = (curve[513] - curve[511]) / (2.0f * 16.0f / 1024.0f);
        EXPECT_GT (slope, 0.5f);
        EXPECT_LT (slope, 1.5f);
    }
}

// Frequency runs as 5 * 4000^v, so the middle of the knob is the geometric mean of 5 and 20000,
// about 316.23 Hz. Positions outside 0 to 1 are held to the ends.
TEST (Swirl, KnobMaps)
{
    struct Point { float v, want, tolerance; };
    for (const auto& p : { Point { 0, 5, 1.0e-4f }, Point { 0.5f, 316.23f, 0.01f }, Point { 1, 20000, 0.5f },
                           Point { -1, 5, 1.0e-4f }, Point { 2, 20000, 0.5f } })
        EXPECT_NEAR (SwirlEffect::frequencyHz (p.v), p.want, p.tolerance) << p.v;
    // The rate is 10^(4.82 v - 2.296) held between 0.02 and 100 Hz. At 0.5 that is 10^0.114 =
    // 1.3002. At 0 the bare formula would give about 0.005 and at 1 about 334, so both show the
    // limits, while 0.124 and 0.891 sit close to where the limits take over.
    for (const auto& p : { Point { 0.5f, 1.3002f, 0.001f }, Point { 0, 0.02f, 1.0e-6f }, Point { 0.124f, 0.02f, 2.0e-4f },
                           Point { 0.891f, 100, 0.5f }, Point { 1, 100, 1.0e-3f } })
        EXPECT_NEAR (SwirlEffect::rateHz (p.v), p.want, p.tolerance) << p.v;
    // Resonance is made of straight pieces that steepen towards the top. The points at 0.625 and
    // 0.975 lie midway between their neighbours and check the straightness: 15 between 10 and 20,
    // and 112.5 between 45 and 180.
    for (const auto& p : { Point { 0, 0, 0 }, Point { 0.2f, 2.4f, 1.0e-5f }, Point { 0.25f, 3, 1.0e-5f },
                           Point { 0.5f, 10, 1.0e-5f }, Point { 0.625f, 15, 1.0e-4f }, Point { 0.75f, 20, 1.0e-5f },
                           Point { 0.95f, 45, 1.0e-4f }, Point { 0.975f, 112.5f, 1.0e-3f }, Point { 1, 180, 1.0e-4f },
                           Point { 3, 180, 1.0e-4f }, Point { -1, 0, 0 } })
        EXPECT_NEAR (SwirlEffect::resonanceDb (p.v), p.want, p.tolerance) << p.v;

    // The sweep depth's frequency factor.
    EXPECT_NEAR (factorAt (400.0f), 0.557f, 1.0e-6f);
    EXPECT_NEAR (factorAt (20000.0f), 0.1f, 1.0e-6f);
    EXPECT_NEAR (factorAt (18.0f), 1.0f, 5.0e-3f);
    // Exact equality, unlike the line above: at the bottom of the range the factor is held at 1
    // and does not merely come near it.
    EXPECT_EQ (factorAt (5.0f), 1.0f);
    // Out-of-range and negative arguments together: 2 and -8 give +8 times the factor, neither 16
    // times nor a negative depth.
    EXPECT_NEAR (SwirlEffect::depthScale (2.0f, -8.0f, 400.0f), 8.0f * 0.557f, 1.0e-5f);

    // Resonance to feedback: 20 dB is 0.9 of feedback on one pass, 1 - 10^-0.5 on two; the wet gain falls.
    const auto& pm4 = phaserStyleTable[styleIndex ("PM 4")];
    const auto& super7 = phaserStyleTable[styleIndex ("Super 7")];
    EXPECT_NEAR (SwirlEffect::feedbackAmount (pm4, 20.0f), 0.9f, 1.0e-6f);
    // One pass uses 1 - 10^(-dB / 20). With two passes each has to supply half the decibels, so 20
    // dB becomes 1 - 10^(-10 / 20), about 0.684, and the two peaks of 10 dB add up again to 20.
    EXPECT_NEAR (SwirlEffect::feedbackAmount (super7, 20.0f), 1.0f - std::pow (10.0f, -0.5f), 1.0e-6f);
    // The feedback stops just short of 1 however many decibels are asked for, since a loop gain of
    // 1 would no longer decay. Negative resonance gives no feedback at all.
    EXPECT_NEAR (SwirlEffect::feedbackAmount (pm4, 500.0f), 0.9999f, 1.0e-6f);
    EXPECT_EQ (SwirlEffect::feedbackAmount (pm4, -10.0f), 0.0f);
    // The wet gain drops by 0.241 dB for each dB of resonance, so 20 dB costs 4.82 dB on top of
    // the row's own gain of 1.00528.
    EXPECT_NEAR (SwirlEffect::wetGain (pm4, 20.0f), 1.00528f * std::pow (10.0f, -0.241f), 1.0e-5f);
    EXPECT_NEAR (SwirlEffect::wetGain (pm4, 0.0f), 1.00528f, 1.0e-6f);

    // A quarter of the sample rate makes the tangent 1, and there the coefficient crosses zero.
    // The next two lines pin the limits on the frequency: a floor of 2 Hz and a ceiling of 0.45 of
    // the rate, 43200 Hz here.
    EXPECT_NEAR (SwirlEffect::allpassCoefficient (24000.0, 96000.0), 0.0f, 1.0e-6f);
    EXPECT_EQ (SwirlEffect::allpassCoefficient (1.0, 96000.0), SwirlEffect::allpassCoefficient (2.0, 96000.0));
    EXPECT_EQ (SwirlEffect::allpassCoefficient (90000.0, 96000.0), SwirlEffect::allpassCoefficient (43200.0, 96000.0));
}

TEST (Swirl, FastWarpingFollowsTheExactTangent)
{
    // The control updates' float tangent against the double one, across the swept range and past both clamps.
    for (const double rate : { 88200.0, 96000.0, 192000.0 })
    {
        double worstTangent = 0.0, worstCoefficient = 0.0;
        for (double hz = 0.5; hz < 0.6 * rate; hz *= 1.01)
        {
            // Repeats the limits of the fast form by hand. The frequency goes through float first
            // because the fast form receives it that way; otherwise the rounding of the argument
            // would be counted as an error of the tangent.
            const double held = juce::jlimit (1.0, 0.45 * rate, (double) (float) hz);
            const double exact = std::tan (juce::MathConstants<double>::pi * held / rate);
            const double fast = SwirlEffect::warpedTangent ((float) hz, 1.0f, (float) rate);
            worstTangent = std::max (worstTangent, std::abs (fast - exact) / exact);
            // Measured as an absolute difference, since the coefficient passes through zero at a
            // quarter of the rate, where a relative error would have nothing to divide by.
            worstCoefficient = std::max (worstCoefficient,
                                         std::abs ((double) SwirlEffect::allpassCoefficientFast ((float) hz, (float) rate)
                                                   - (double) SwirlEffect::allpassCoefficient ((double) (float) hz, rate)));
        }
        EXPECT_LT (worstTangent, 1.0e-6) << rate;
        EXPECT_LT (worstCoefficient, 3.0e-7) << rate;
    }
}

TEST (Swirl, FourTangentsAtOnceAreTheScalarOnesBitForBit)
{
    // Across the swept range, past both clamps, and at a NaN, which must pass through as the scalar form lets it.
    constexpr float lowest[4] = { 1.0f, 2.0f, 1.0f, 2.0f };
    for (const float rate : { 88200.0f, 96000.0f, 192000.0f })
        for (float hz = 0.25f; hz < 0.6f * rate; hz *= 1.003f)
        {
            // The lanes get different frequencies so that a mix-up between them shows. Near the
            // end of the loop the last lane asks for almost twice the sample rate, and the third
            // stays lowest, reaching the lower limit for longest. The NaN appears on the first
            // step alone, next to three ordinary values that must not be disturbed by it.
            const float in[4] = { hz, hz * 1.37f, hz * 0.21f, hz == 0.25f ? std::nanf ("") : hz * 3.3f };
            float got[4];
            SwirlEffect::warpedTangents (in, lowest, rate, got);
            for (int i = 0; i < 4; ++i)
            {
                const float want = SwirlEffect::warpedTangent (in[i], lowest[i], rate);
                // A NaN never compares equal, even to itself, so it needs its own branch instead
                // of the equality check.
                if (std::isnan (want))
                {
                    EXPECT_TRUE (std::isnan (got[i])) << in[i];
                }
                else
                {
                    ASSERT_EQ (got[i], want) << in[i] << " at " << rate;
                }
            }
        }
}

TEST (Swirl, Texts)
{
    EffectRig rig (pid::swirl);
    const auto text = [&rig] (const char* id, float value)
    {
        // Values are given in the parameter's own units, such as 45 for stepGlide, and converted
        // to the 0 to 1 range that getText expects. An unknown id yields the word "missing", so
        // the comparison fails readably and no null pointer is used.
        auto* p = findParameter (rig.processor, rig.prefix + id);
        return p != nullptr ? p->getText (p->convertTo0to1 (value), 64) : juce::String ("missing");
    };
    // The text shows the knob position in hundredths and not decibels: 0.2 reads as 20 although it
    // stands for 2.4 dB.
    EXPECT_EQ (text ("resonance", 0.2f), "20");
    EXPECT_EQ (text ("depth", 0.5f), "50 %");
    EXPECT_EQ (text ("frequency", 0.0f), "5.0 Hz");
    EXPECT_EQ (text ("frequency", 0.5f), "316 Hz");
    EXPECT_EQ (text ("frequency", 0.667f), "1.26 kHz");
    EXPECT_EQ (text ("frequency", 1.0f), "20.0 kHz");
    EXPECT_EQ (text ("rate", 0.5f), "1.3 Hz");
    EXPECT_EQ (text ("stepGlide", 45.0f), "45 ms");
    EXPECT_EQ (rig.parameterNames().size(), 55u);
}

TEST (Swirl, Shapes)
{
    // A plain ramp, so the value that comes back tells which point was read.
    float points[32] {};
    for (int i = 0; i < 32; ++i)
        points[i] = (float) i / 31.0f;
    struct Case { int shape; double phase; float want; };
    // Phases wrap into 0 to 1, so 1.5 reads as 0.5 and -0.01 as 0.99. Shape 4 is the triangle
    // doubled, less 0.5 and limited to 0 to 1: at 0.8 the triangle is 0.4 and the result 0.3, at
    // 0.1 it falls below zero and is held. Shape 7 picks a point without interpolating: 0.5 * 32
    // is point 16, worth 16/31.
    const Case cases[] = { { 0, 0.25, 0.5f }, { 0, 0.75, 0.5f }, { 0, 1.5, 1.0f }, { 1, 0.25, 0.125f },
                           { 2, 0.3, 0.3f },  { 3, 0.3, 0.7f },  { 4, 0.1, 0.0f }, { 4, 0.25, 0.5f },
                           { 4, 0.5, 1.0f },  { 4, 0.8, 0.3f },  { 5, 0.49, 1.0f }, { 5, 0.5, 0.0f },
                           { 6, 0.5, 1.0f },  { 6, 0.25, 0.5f }, { 7, 0.5, 16.0f / 31.0f }, { 7, 0.999, 1.0f },
                           { 7, -0.01, 1.0f } };
    for (const auto& c : cases)
        EXPECT_NEAR (SwirlEffect::shapeValue (c.shape, c.phase, points), c.want, 1.0e-6f) << c.shape << " " << c.phase;
}

TEST (Swirl, ResponseHasItsNotchesWhereTheChainTurnsByOddMultiplesOfPi)
{
    constexpr double pi = juce::MathConstants<double>::pi, fs = 96000.0;
    struct Case { const char* style; float centre; };
    for (const auto& c : { Case { "Classic 4", 1000.0f }, Case { "Classic 6", 500.0f }, Case { "PM 4", 2000.0f },
                           Case { "Classic 12", 300.0f } })
    {
        SCOPED_TRACE (c.style);
        const auto& r = phaserStyleTable[styleIndex (c.style)];
        // The tangent at the chain's own corner frequency, the centre times ratioA. The lag below
        // divides by it, so a stage has turned by a quarter cycle when f reaches that corner.
        const double t = std::tan (pi * c.centre * r.ratioA / fs);
        // Phase lag of the chain and its one-sample delay.
        const auto lag = [&] (double f) { return r.n * 2.0 * std::atan (std::tan (pi * f / fs) / t) + 2.0 * pi * f / fs; };
        int found = 0;
        // Each stage turns by at most pi, so n stages pass n / 2 odd multiples of pi for the even
        // lengths used here. Leaving out the one-sample delay, four stages around 1000 Hz have
        // their notches near 414 and 2414 Hz.
        for (int k = 0; k < r.n / 2; ++k)
        {
            double lo = 1.0, hi = 0.45 * fs;
            for (int it = 0; it < 100; ++it)
            {
                // Bisects on the geometric mean because the range covers several decades. It works
                // since the lag rises steadily with frequency: while it is still short of the
                // target the lower bound moves up, otherwise the upper one moves down.
                const double mid = std::sqrt (lo * hi);
                (lag (mid) < (2 * k + 1) * pi ? lo : hi) = mid;
            }
            const float notch = (float) lo;
            const float depth = SwirlEffect::responseCurve (styleIndex (c.style), c.centre, 0.0f, notch);
            EXPECT_LT (depth, -35.0f) << notch;
            EXPECT_LT (depth, SwirlEffect::responseCurve (styleIndex (c.style), c.centre, 0.0f, notch * 1.03f));
            EXPECT_LT (depth, SwirlEffect::responseCurve (styleIndex (c.style), c.centre, 0.0f, notch / 1.03f));
            ++found;
        }
        EXPECT_EQ (found, r.n / 2);
        // The swept frequency sits on the peak between them, held at unity by the wet gain.
        EXPECT_NEAR (SwirlEffect::responseCurve (styleIndex (c.style), c.centre, 0.0f, c.centre), 0.0f, 0.2f);
    }

    // Resonance lifts the peak of a positive-feedback style by what the loop adds less the wet-gain trim.
    // The one-sample delay in the loop pulls the peak a little below the swept frequency.
    float lifted = -1000.0f;
    // Searches a range around the centre for the highest point, because the peak does not sit
    // exactly at 1000 Hz.
    for (float f = 700.0f; f < 1300.0f; f += 1.0f)
        lifted = std::max (lifted, SwirlEffect::responseCurve (styleIndex ("PM 4"), 1000.0f, 0.75f, f));
    // Knob position 0.75 is 20 dB of resonance, and the wet gain takes back 0.241 of it, leaving
    // 15.18 dB.
    EXPECT_NEAR (lifted, 20.0f * (1.0f - 0.241f), 0.3f);

    // Never below the floor, and any style index is clamped.
    EXPECT_GE (SwirlEffect::responseCurve (styleIndex ("Classic 4"), 1000.0f, 0.0f, 414.2f), -180.0f);
    EXPECT_EQ (SwirlEffect::responseCurve (-5, 800.0f, 0.3f, 1000.0f), SwirlEffect::responseCurve (0, 800.0f, 0.3f, 1000.0f));
    // Index 70 is the last style, so 99 must give the same curve as 70.
    EXPECT_EQ (SwirlEffect::responseCurve (99, 800.0f, 0.3f, 1000.0f), SwirlEffect::responseCurve (70, 800.0f, 0.3f, 1000.0f));
}

TEST (Swirl, RezoVoicingsResonateHighMiddleAndLow)
{
    // Returns the frequency of the highest response, scanned in steps of one percent. The starting
    // level of -1000 dB lies far below the curve's floor of -180 dB, so the first frequency always
    // replaces it.
    const auto peakOf = [] (const char* style)
    {
        float best = -1000.0f, at = 0.0f;
        for (float f = 20.0f; f < 20000.0f; f *= 1.01f)
            if (const float db = SwirlEffect::responseCurve (styleIndex (style), 1000.0f, 0.9f, f); db > best)
            {
                best = db;
                at = f;
            }
        return at;
    };
    const float hi = peakOf ("Rezo 6 Hi"), mid = peakOf ("Rezo 6 Mid"), low = peakOf ("Rezo 6 Low");
    EXPECT_GT (hi, 2000.0f);
    EXPECT_GT (hi, mid);
    EXPECT_GT (mid, low);
    EXPECT_LT (low, 1000.0f);
}

TEST (Swirl, LatencyIsTheOversamplersAtBaseRatesAndNoneAtDoubleRates)
{
    for (double rate : { 44100.0, 48000.0, 88200.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        Swirl s ({ { "mix", 0.0f }, { "analog", 0.0f } }, rate);
        const int latency = s.effect->getLatencySamples();
        RecordProperty ("latency_" + std::to_string ((int) rate), latency);
        auto impulse = constant (2, 4096, 0.0f);
        impulse.setSample (0, 100, 1.0f);
        impulse.setSample (1, 100, 1.0f);
        const auto out = s.render (impulse);
        // Splits the tested rates between those that are oversampled and those that are not.
        // Without oversampling a mix of 0 has to return the input bit for bit, so the difference
        // is compared with exactly zero.
        if (rate > 70000.0)
        {
            EXPECT_EQ (latency, 0);
            EXPECT_EQ (maxAbsDifference (out, impulse), 0.0f);   // mix 0 at unity output gain passes the input
            continue;
        }
        EXPECT_GT (latency, 0);
        // A low tone comes out delayed by the reported latency: its phase lag matches to within a sample.
        const double f = 200.0;
        auto tone = constant (1, 24000, 0.0f);
        for (int i = 0; i < tone.getNumSamples(); ++i)
            tone.setSample (0, i, 0.5f * (float) std::sin (juce::MathConstants<double>::twoPi * f * i / rate));
        Swirl mono ({ { "mix", 0.0f }, { "analog", 0.0f } }, rate);
        const auto shifted = mono.render (tone);
        const auto in = componentAt (tone, 0, f, rate, 4000);
        const auto outTone = componentAt (shifted, 0, f, rate, 4000);
        EXPECT_NEAR (std::abs (outTone), std::abs (in), 0.01 * std::abs (in));
        // Turns the phase difference into samples. At 48 kHz a 200 Hz cycle is 240 samples, so one
        // sample is 1.5 degrees, and the lag is unambiguous as long as it stays below half a
        // cycle, 120 samples.
        double lag = std::arg (in / outTone) / (juce::MathConstants<double>::twoPi * f / rate);
        EXPECT_NEAR (lag, latency, 1.0);
    }
}

TEST (Swirl, EveryStyleAtFullResonanceStaysFiniteOnWhiteNoise)
{
    const auto noise = whiteNoise (2, 16000, 0.5f);
    EffectRig rig (pid::swirl);
    rig.set ("resonance", 1.0f);
    rig.set ("rate", 0.6f);
    for (int style = 0; style < numSwirlStyles; ++style)
        for (float analog : { 0.0f, 3.0f })
        {
            SCOPED_TRACE (swirlStyleNames()[style] + " analog " + juce::String (analog));
            rig.set ("style", (float) style);
            rig.set ("analog", analog);
            // A new effect for each combination, so that ringing left by one style cannot reach
            // the next.
            auto effect = rig.make<SwirlEffect> (rig.processor.tempo);
            const auto out = rig.render (*effect, noise);
            // Checked before the peak: a comparison with NaN is false, so std::max could drop one
            // and the level check would then pass.
            ASSERT_EQ (countNonFinite (out), 0);
            float peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                peak = std::max (peak, out.getMagnitude (c, 0, out.getNumSamples()));
            EXPECT_LT (peak, 1024.0f);
        }
}

TEST (Swirl, StepSourceAdvancesOnEachRiseAboveTheThreshold)
{
    Swirl s ({ { "source", 1.0f } });
    // The sweep depth to expect with the parameters this test leaves alone: 8 of modulation, half
    // depth, and the frequency factor at the middle of the knob. The indicator shows the current
    // step value times this.
    const float modL = 8.0f * 0.5f * factorAt (SwirlEffect::frequencyHz (0.5f));
    // Loud (-6 dB power, far above -29 dB) for 0.5 s: one step to the first value, which the glide reaches.
    s.render (constant (2, 24000, 0.5f));
    EXPECT_NEAR (s.indicator(), 0.484f * modL, 1.0e-3f);
    // Staying loud takes no further step.
    s.render (constant (2, 24000, 0.5f));
    EXPECT_NEAR (s.indicator(), 0.484f * modL, 1.0e-3f);
    // Falling below the re-arm level and rising again takes the second value.
    s.render (constant (2, 24000, 0.0f));
    // Half a second of silence comes first, which gives the detector time to fall and arm again;
    // without it the loud block would count as the same rise.
    s.render (constant (2, 24000, 0.5f));
    EXPECT_NEAR (s.indicator(), 0.403f * modL, 1.0e-3f);

    // After reset the walk starts again at the first value.
    s.effect->reset();
    s.render (constant (2, 24000, 0.5f));
    EXPECT_NEAR (s.indicator(), 0.484f * modL, 1.0e-3f);
}

TEST (Swirl, SweepFollowsSyncDepthAndShape)
{
    const float modL = 8.0f * 0.5f * factorAt (SwirlEffect::frequencyHz (0.5f));
    {
        // Synced to a playing transport, the phase is the song position over the division's beats.
        Swirl s ({ { "sync", 1.0f }, { "division", 3.0f } });
        auto& t = s.rig.processor.tempo;
        t.playing = true;
        t.ppqValid = true;
        t.ppq = 8.25;   // a quarter of a cycle of "1/4": the triangle is half way up
        s.render (constant (2, 64, 0.1f));
        EXPECT_NEAR (s.indicator(), 0.5f * modL, 1.0e-5f);
        // The position jumps from 8.25 to 10.5 and the sweep must follow at once, so the phase
        // comes from the song position itself and is not accumulated. Half a cycle is the top of
        // the triangle.
        t.ppq = 10.5;
        s.render (constant (2, 64, 0.1f));
        EXPECT_NEAR (s.indicator(), modL, 1.0e-5f);
    }
    {
        // Depth 0 stops the sweep.
        Swirl s ({ { "depth", 0.0f } });
        for (int i = 0; i < 20; ++i)
        {
            s.render (constant (2, 512, 0.1f));
            EXPECT_EQ (s.indicator(), 0.0f);
        }
    }
    {
        // "Square" at 1 Hz sits at the top for half a second, then at F.
        Swirl s ({ { "shape", 5.0f }, { "rate", (std::log10 (1.0f) + 2.296f) / 4.82f } });
        // The rate setting inverts the knob formula for 1 Hz, (0 + 2.296) / 4.82, about 0.476. The
        // square falls after 24000 samples: the first 512 lie before that, and the 25512 reached
        // after the next render lie beyond it but still within the first cycle.
        s.render (constant (2, 512, 0.1f));
        EXPECT_NEAR (s.indicator(), modL, 1.0e-5f);
        s.render (constant (2, 25000, 0.1f));
        EXPECT_NEAR (s.indicator(), 0.0f, 1.0e-5f);
    }
}

TEST (Swirl, MonoRunsTheLeftChannelAndStylesWithTwoPassesKeepChannelsApart)
{
    // Chosen for their different paths: a single pass without chain two, two passes with a chain
    // two, the style whose hp is above zero, and two passes with undelayed feedback.
    for (const char* style : { "PM 4", "Super 7x5", "Basement", "Rezo 6 Hi" })
    {
        SCOPED_TRACE (style);
        const auto noise = whiteNoise (1, 8000, 0.3f);
        juce::AudioBuffer<float> stereo (2, 8000);
        stereo.copyFrom (0, 0, noise, 0, 0, 8000);
        stereo.copyFrom (1, 0, noise, 0, 0, 8000);
        Swirl one ({ { "style", (float) styleIndex (style) }, { "resonance", 0.7f } });
        Swirl two ({ { "style", (float) styleIndex (style) }, { "resonance", 0.7f } });
        const auto mono = one.render (noise);
        const auto both = two.render (stereo);
        float diff = 0.0f;
        // Exact equality is required on both counts: the mono run against the left channel, and
        // the right channel against the left for equal input.
        for (int i = 0; i < 8000; ++i)
            diff = std::max ({ diff, std::abs (mono.getSample (0, i) - both.getSample (0, i)),
                               std::abs (both.getSample (1, i) - both.getSample (0, i)) });
        EXPECT_EQ (diff, 0.0f);
    }
}

TEST (Swirl, AnalogStylesBlockDcAndDigitalPassesIt)
{
    for (float analog : { 0.0f, 1.0f, 4.0f, 8.0f })
    {
        SCOPED_TRACE (analog);
        Swirl s ({ { "analog", analog }, { "depth", 0.0f }, { "resonance", 0.0f } });
        const auto out = s.render (constant (2, 96000, 0.25f));
        const float last = out.getSample (0, 95999);
        // At DC an allpass stage passes its input unchanged, so the digital path leaves the input
        // times both mix weights and the gain: 0.25 * 0.98334 * 1.00528, about 0.2471. The analog
        // styles have a DC blocker with a time constant near 32 ms, and two seconds is long enough
        // for the step to die away.
        if (analog == 0.0f)
            EXPECT_NEAR (last, 0.25f * (0.49296f + 0.49038f) * 1.00528f, 1.0e-3f);
        else
            EXPECT_NEAR (last, 0.0f, 1.0e-3f);
    }
}

// The stereo pass that process runs regroups the stage arithmetic (and fuses it where the processor can); against
// the stage-by-stage pass it may differ by float rounding only. The loop's resonance lifts that rounding: at 80 dB
// the feedback is 0.99 and the difference comes to about -88 dB of the output at worst, -100 dB and below at 20 dB.
TEST (Swirl, StereoPassFollowsTheStageByStagePassWithinRounding)
{
    constexpr double rate = 96000.0;
    constexpr int samples = 9600;
    const auto noise = whiteNoise (2, samples, 0.25f, 11);
    for (int style = 0; style < numSwirlStyles; ++style)
    {
        const auto& row = phaserStyleTable[style];
        const int passes = row.passes == 1 ? 2 : 1;
        // Chain two as the table gives it, even with no stages. A style without one is also run
        // with a copy of chain one, whose feedback is always delayed.
        std::vector<SwirlEffect::SecondChain> chains { { row.nB, row.ratioB, row.fbDelayed != 0 } };
        if (row.nB == 0)
            chains.push_back ({ row.n, row.ratioA, true });   // the copy of chain one that the offset brings in
        for (const auto& chain : chains)
            for (const auto& [resDb, boundDb] : { std::pair { 20.0f, -100.0f }, std::pair { 80.0f, -80.0f } })
            {
                SCOPED_TRACE (swirlStyleNames()[style] + " chain two " + juce::String (chain.stages) + " at "
                              + juce::String (resDb) + " dB");
                SwirlEffect::StereoPassState stereo[2] {};
                SwirlEffect::PhaserPassState single[2][2] {};
                SwirlEffect::PhaserCoefficients k[2];
                // The channels get different feedback, just as they get different sweeps and
                // noise, so a value taken from the wrong channel shows as an error.
                const float fb[2] = { SwirlEffect::feedbackAmount (row, resDb),
                                      SwirlEffect::feedbackAmount (row, resDb * 0.7f) };
                double error = 0.0, power = 0.0;
                for (int i = 0; i < samples; ++i)
                {
                    // Coefficients change every 16 samples and are held in between, and both forms
                    // read the same set.
                    if (i % 16 == 0)
                        for (int c = 0; c < 2; ++c)
                        {
                            // A sweep over six octaves, the channels half an octave apart.
                            const double fc = 60.0 * std::exp2 (3.0 + 3.0 * std::sin (0.002 * i) + 0.5 * c);
                            // The centre moves between 60 and 3840 Hz on the first channel and
                            // between about 85 and 5430 Hz on the second.
                            k[c].aA = SwirlEffect::allpassCoefficient (fc * row.ratioA, rate);
                            k[c].aB = SwirlEffect::allpassCoefficient (fc * chain.ratio, rate);
                            const double t = std::tan (juce::MathConstants<double>::pi
                                                       * juce::jlimit (1.0, 0.45 * rate, fc * row.hp) / rate);
                            // Where hp is zero, the values 1 and 0 take the high-pass out of the
                            // path. The tangent is still computed then, at the 1 Hz limit, but
                            // goes unused.
                            k[c].bHP = row.hp > 0.0f ? (float) (1.0 / (t + 1.0)) : 1.0f;
                            k[c].cHP = row.hp > 0.0f ? (float) ((t - 1.0) / (t + 1.0)) : 0.0f;
                        }
                    float x[2] = { noise.getSample (0, i), noise.getSample (1, i) };
                    float want[2] = { x[0], x[1] };
                    for (int pass = 0; pass < passes; ++pass)
                    {
                        // Works on x in place, while the plain form returns its result into want.
                        // The second pass therefore starts from each form's own output, and each
                        // pass keeps its own state.
                        SwirlEffect::stereoPhaserPass (stereo[pass], k, chain, style, x, fb, pass == 1);
                        for (int c = 0; c < 2; ++c)
                            want[c] = SwirlEffect::phaserPass (single[pass][c], k[c], chain, style, want[c], fb[c],
                                                               pass == 1);
                    }
                    for (int c = 0; c < 2; ++c)
                    {
                        ASSERT_TRUE (std::isfinite (x[c]));
                        error += juce::square ((double) x[c] - want[c]);
                        power += juce::square ((double) want[c]);
                    }
                }
                // Error power against signal power, in dB. The tiny constant keeps the logarithm
                // finite when the two forms agree exactly, which then reads as -400 dB.
                EXPECT_LT (10.0 * std::log10 (error / power + 1.0e-40), boundDb);
            }
    }
}

// The analog stage as its steps read in plain float with the library's decibels, against the stage as process runs
// it (fast base-2 decibels, both channels in a register, gains swept many samples at a time).
TEST (Swirl, AnalogStageFollowsItsStepsWithinRounding)
{
    constexpr double rate = 96000.0;
    constexpr int samples = 9600;
    for (int style = 1; style <= 8; ++style)
        for (float amplitude : { 0.02f, 0.3f, 2.0f })
        {
            SCOPED_TRACE (juce::String (style) + " at " + juce::String (amplitude));
            auto noise = whiteNoise (2, samples, amplitude, style);
            // Style 0 is the digital path and has no row, so rows and curves are both found at
            // style - 1.
            const auto& row = swirlAnalogTable[style - 1];
            const float* curve = swirlShaperCurve (style - 1);
            // One-pole factors for an attack of 1 ms and a release of 80 ms, or 200 ms for style
            // 7.
            const float attack = (float) std::exp (-1.0 / (0.001 * rate));
            const float release = (float) std::exp (-1.0 / ((style == 7 ? 200.0 : 80.0) * 0.001 * rate));
            const float makeUp = std::pow (10.0f, row.makeUpDb / 20.0f);
            const float r = (float) (1.0 - 31.415928 / rate);
            float want[2][samples];
            for (int c = 0; c < 2; ++c)
            {
                float e = 0.0f, lastS = 0.0f, lastOut = 0.0f;
                for (int i = 0; i < samples; ++i)
                {
                    const float x = noise.getSample (c, i);
                    e += (std::abs (x) - e) * (1.0f - (std::abs (x) > e ? attack : release));
                    // The logarithm of zero is minus infinity, so a silent envelope is set to the
                    // -120 dB floor directly.
                    const float l = e > 0.0f ? std::max (20.0f * std::log10 (e), -120.0f) : -120.0f;
                    const float o = l - row.thresholdDb;
                    float reduction = 0.0f;
                    // The two formulas meet at the upper edge of the knee. With a ratio of 4 and a
                    // knee of 6 dB, 3 dB over the threshold gives 3 / 4 - 3 = -2.25 by the first
                    // and -0.75 * 36 / 12 = -2.25 by the second. The lower limit of 0.01 avoids
                    // dividing by zero when the knee is 0.
                    if (2.0f * o > row.kneeDb)
                        reduction = o / row.ratio - o;
                    else if (2.0f * o >= -row.kneeDb)
                        reduction = (1.0f / row.ratio - 1.0f) * juce::square (o + row.kneeDb / 2.0f)
                                    / (2.0f * std::max (row.kneeDb, 0.01f));
                    const float g = reduction <= -100.0f ? 0.0f : std::pow (10.0f, reduction / 20.0f);
                    // Turns the level into a table position, 0 to 1024 for -8 to 8: an input of 1
                    // at unity gain lands on 576. Anything beyond is held at the end points.
                    const float p = juce::jlimit (0.0f, 1024.0f, (g * x / 16.0f + 0.5f) * 1024.0f);
                    // At the very top p is 1024. Holding k at 1023 keeps the k + 1 read inside the
                    // table, and the fraction of 1 then gives the last point exactly.
                    const int k = std::min ((int) p, 1023);
                    const float s = (curve[k] + (curve[k + 1] - curve[k]) * (p - (float) k)) * makeUp;
                    // The DC blocker: the change in the shaped signal plus a slowly fading share
                    // of the previous output.
                    lastOut = r * lastOut + (s - lastS);
                    lastS = s;
                    want[c][i] = lastOut;
                }
            }
            SwirlEffect::AnalogState state;
            // Overwrites the noise with its result, so the expected samples have to be worked out
            // before this call.
            SwirlEffect::analogStage (state, noise.getWritePointer (0), noise.getWritePointer (1), samples, style, rate);
            float worst = 0.0f, peak = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < samples; ++i)
                {
                    worst = std::max (worst, std::abs (noise.getSample (c, i) - want[c][i]));
                    peak = std::max (peak, std::abs (want[c][i]));
                }
            EXPECT_LT (worst, 1.0e-5f * std::max (peak, 1.0f));   // about 3e-6 seen
        }
}


// The fast gain, its slopes divided once per style, against the soft knee in double precision, in dB, for every
// style over levels from far below the knee to well above 0 dB.
TEST (Swirl, CompressorGainFollowsTheSoftKneeInDecibels)
{
    for (int style = 1; style <= 8; ++style)
    {
        SCOPED_TRACE (style);
        const auto k = SwirlModel::analogSettings (style, 96000.0);
        const auto& row = swirlAnalogTable[style - 1];
        double worst = 0.0;
        for (double level = -126.0; level <= 24.0; level += 0.0137)
        {
            const float envelope = (float) std::pow (10.0, level / 20.0);
            // Taken back from the rounded float envelope and not from level, so that rounding the
            // input is not charged to the gain.
            const double o = 20.0 * std::log10 ((double) envelope) - row.thresholdDb;
            const double ratio = row.ratio, knee = row.kneeDb;
            double reduction = 0.0;
            if (2.0 * o > knee)
                reduction = o / ratio - o;
            else if (2.0 * o >= -knee)
                reduction = (1.0 / ratio - 1.0) * (o + knee / 2.0) * (o + knee / 2.0) / (2.0 * std::max (knee, 0.01));
            const float g = swirlCompressorGain (envelope, k);
            // From -100 dB of reduction the gain may become exactly zero, which has no decibel
            // value. Stopping at -99 keeps the comparison clear of that edge.
            if (reduction < -99.0)
                continue;
            ASSERT_GT (g, 0.0f) << level;
            worst = std::max (worst, std::abs (20.0 * std::log10 ((double) g) - reduction));
        }
        EXPECT_LT (worst, 2.0e-5);
    }
}

// The long chains of a single pass run as two halves side by side; every length of them, odd or even, with and
// without chain two and its copy, follows the plain form on every kernel, in chunks that split the updates.
TEST (Swirl, LongSinglePassesFollowThePlainForm)
{
    const auto noise = whiteNoise (2, 6000, 0.3f, 9);
    int styles = 0;
    for (int style = 0; style < numSwirlStyles; ++style)
    {
        const auto& row = phaserStyleTable[style];
        // Takes the single-pass styles where either chain has at least 10 stages. PM 24 qualifies
        // by its first chain, Basement by its second with 22 stages, and Super 12 is left out
        // because it runs two passes.
        if (row.passes == 1 || std::max (row.n, row.nB) < 10)
            continue;
        ++styles;
        // Against the sweep, the offset modulation gives a style without chain two a copy of chain one.
        for (const float offset : { 0.0f, 1.0f })
            for (const Kernel kernel : allKernels)
            {
                // Kernels that the processor running the tests does not support are passed over,
                // so coverage depends on the machine.
                if (! kernelSupported (kernel))
                    continue;
                SCOPED_TRACE (swirlStyleNames()[style] + " offset " + juce::String (offset) + " on "
                              + kernelName (kernel));
                const ScopedKernel forced (kernel);
                Swirl swirl ({ { "style", (float) style }, { "resonance", 0.6f }, { "depth", 1.0f },
                               { "freqMod", -4.0f }, { "resOfsMod", offset }, { "rate", 0.8f } });
                // Built from the same rig, so the reference reads the same parameters and tempo as
                // the effect it is compared with.
                auto plain = swirl.rig.make<SwirlReference> (swirl.rig.processor.tempo);
                const auto got = swirl.rig.render (*swirl.effect, noise, 37);
                const auto want = swirl.rig.render (*plain, noise, 37);
                float peak = 0.0f, diff = 0.0f;
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < noise.getNumSamples(); ++i)
                    {
                        peak = std::max (peak, std::abs (want.getSample (c, i)));
                        diff = std::max (diff, std::abs (got.getSample (c, i) - want.getSample (c, i)));
                    }
                // Makes sure there is a signal to compare, since two silent outputs would agree
                // trivially. The allowed difference is relative to this peak.
                EXPECT_GT (peak, 0.05f);
                EXPECT_LT (diff, 2.0e-5f * peak);
            }
    }
    // Guards the filter at the top of the loop: if a table change left hardly any style to test,
    // the loop would otherwise pass without checking much.
    EXPECT_GT (styles, 5);
}
