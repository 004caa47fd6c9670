#include "effects/character/SwirlModel.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
const double swirlDivisionBeats[8] = { 0.125, 0.25, 0.5, 1.0, 2.0, 4.0, 8.0, 16.0 };

const float SwirlModel::stepValues[numStepValues] = {
    0.484f, 0.403f, 0.673f, 0.642f, 0.258f, 0.223f, 0.189f, 0.447f, 0.148f, 0.962f, 0.742f, 0.28f,
    0.101f, 0.063f, 0.038f, 0.057f, 0.164f, 0.465f, 0.245f, 0.27f,  0.591f, 0.541f, 0.006f, 0.472f,
    0.437f, 0.808f, 1.0f,   0.148f, 0.465f, 0.248f, 0.283f, 0.623f, 0.61f,  0.201f, 0.55f,  0.899f,
    0.635f, 0.553f, 0.472f, 0.421f, 0.742f, 0.811f, 0.742f, 0.34f,  0.314f, 0.572f, 0.44f,  0.767f,
    0.836f, 0.789f, 0.484f, 0.635f, 0.484f, 0.855f, 0.05f,  0.28f,  0.811f, 0.113f, 0.113f,
};

namespace
{
// How the voicings were made. Fifteen rows are fitted measurements and stand as they are (marked *). The others
// follow the names and the fitted rows:
// - stage counts: "A x B" is A chain-one and B chain-two stages; a plain count N is N chain-one stages with chain
//   two either absent (where the voicing has none) or a copy of chain one at the same ratio, as PM 24 has;
// - ratioA = cot (pi / n) (2 for two stages), which puts the swept frequency on the chain's middle peak, with the
//   notches where the chain turns by an odd multiple of pi; a plain chain two takes cot (pi / nB);
// - weights 0.49 / 0.49: "g + h" (chain input and output) for most, "x + h" (input and output) for the
//   Classic family; gain = 1 / (sum of the weights' magnitudes, times the second pass's), which holds the sweep's
//   peak at unity without resonance, as the fitted rows come close to;
// - feedback: +1 for plain names, -1 for "-" variants and for "A x B" chains (a resonance where chain two turns by
//   pi); resScale, resOffset and wetSlope stay 1, 0, 1 unless the name asks otherwise;
// - the characters: "L" and "Low" put chain two lower, "Hi", "High" and "HiWay" higher, "Peak" and "Jet" add a
//   resonance floor, "Squeezer" a steeper resonance, "Fat" less wet-gain compensation and a low chain two,
//   "Breath" a gentle feedback, "SeeSaw" and "OuterIn" a difference pass after a sum pass, "ThinFace" the
//   subtracting weights of ThinMan on five stages at its stated ratio, "Custom 7x22" the voicing of Custom 8x18.
// Ninety, Two-Oh-One, Dual 6 and Custom repeat Classic 4, Classic 2, Classic 6 and PM 6 exactly.
constexpr PhaserStyle g2 (int n, float ratioA, int delayed, float fbScale, int nB, float ratioB)
{
    return { n, ratioA, 0.49f, 0.49f, 0.0f, 1.04123f, 1, 0.49f, 0.49f, 0.0f, delayed, fbScale, nB, ratioB, 0.0f,
             1.0f, 0.0f, 1.0f };
}
constexpr PhaserStyle g1 (int n, float ratioA, int delayed, float fbScale, int nB, float ratioB)
{
    return { n, ratioA, 0.49f, 0.49f, 0.0f, 1.02041f, 0, 0.0f, 0.0f, 0.0f, delayed, fbScale, nB, ratioB, 0.0f,
             1.0f, 0.0f, 1.0f };
}
constexpr PhaserStyle classic (int n, float ratioA)
{
    return { n, ratioA, 0.0f, 0.49f, 0.49f, 1.02041f, 0, 0.0f, 0.0f, 0.0f, 0, 1.0f, 0, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f };
}
constexpr PhaserStyle with (PhaserStyle r, float resScale, float resOffset, float wetSlope)
{
    r.resScale = resScale;
    r.resOffset = resOffset;
    r.wetSlope = wetSlope;
    return r;
}

constexpr PhaserStyle classic4 { 4, 0.9999f, 0.0f, 0.49034f, 0.48836f, 1.01078f, 0, 0.0f, 0.0f, 0.0f, 0, 1.0f, 0,
                                 0.0f, 0.0f, 1.0f, 0.0f, 1.0f };   // *
constexpr PhaserStyle classic2 = classic (2, 2.0f);
constexpr PhaserStyle classic6 = classic (6, 1.73205f);
constexpr PhaserStyle pm6 = g1 (6, 1.73205f, 0, 1.0f, 0, 0.0f);
} // namespace

// clang-format off
const PhaserStyle phaserStyleTable[numSwirlStyles] = {
    //  n   ratioA     mixG      mixH      mixX      gain   passes  mix2G     mix2H     mix2X  delayed  fbScale  nB  ratioB      hp  resScale  resOffset  wetSlope
    { 11, 3.40411f, 0.47716f, 0.45526f, 0.00014f, 1.17402f, 1, 0.46194f, 0.4605f, -0.00318f, 1, 0.97989f, 2, 1.98515f, 0.0f, 1.04845f, -0.2447f, 1.04381f },   // Super 12 *
    { 8, 2.41421f, 0.48f, 0.46f, 0.0f, 1.1439f, 1, 0.47f, 0.46f, 0.0f, 1, 0.98f, 2, 2.0f, 0.0f, 1.04f, -0.2f, 1.04f },   // Super 8
    { 7, 2.07572f, 0.49537f, 0.49195f, 0.0f, 1.01379f, 1, 0.49539f, 0.49198f, 0.0f, 1, -1.0f, 5, 1.2325f, 0.0f, 1.0f, 0.0f, 1.0f },   // Super 7x5L
    { 7, 2.07572f, 0.49537f, 0.49195f, 0.0f, 1.01379f, 1, 0.49539f, 0.49198f, 0.0f, 1, -1.0f, 5, 2.465f, 0.0f, 1.0f, 0.0f, 1.0f },   // Super 7x5 *
    g2 (7, 2.07652f, 1, -1.0f, 1, 2.07652f),   // Super 7-1
    g2 (7, 2.07652f, 1, 1.0f, 7, 2.07652f),    // Super 7
    g2 (6, 1.73205f, 1, 1.0f, 6, 1.73205f),    // Super 6
    g2 (5, 1.37638f, 1, -1.0f, 5, 1.37638f),   // Super 5-
    g2 (5, 1.37638f, 0, 1.0f, 0, 0.0f),        // Super 5
    g2 (4, 1.0f, 1, 1.0f, 4, 1.0f),            // Super 4
    g2 (3, 0.57735f, 1, -1.0f, 3, 0.57735f),   // Super 3-
    g2 (3, 0.57735f, 0, 1.0f, 0, 0.0f),        // Super 3
    g2 (2, 2.0f, 0, 1.0f, 2, 2.0f),            // Super 2
    { 6, 1.73255f, 0.48504f, 0.47282f, 0.0f, 1.03159f, 1, 0.49104f, 0.47867f, 0.0f, 0, -1.0f, 2, 3.79295f, 0.0f, 1.0f, 0.0f, 1.0f },   // Rezo 6 Hi *
    { 6, 1.73255f, 0.48504f, 0.47282f, 0.0f, 1.03159f, 1, 0.49104f, 0.47867f, 0.0f, 0, -1.0f, 2, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f },      // Rezo 6 Mid
    { 7, 2.07652f, 0.48504f, 0.47282f, 0.0f, 1.03159f, 1, 0.49104f, 0.47867f, 0.0f, 0, -1.0f, 2, 0.3f, 0.0f, 1.0f, 0.0f, 1.0f },      // Rezo 7 Low
    { 6, 1.73255f, 0.48504f, 0.47282f, 0.0f, 1.03159f, 1, 0.49104f, 0.47867f, 0.0f, 0, -1.0f, 2, 0.25f, 0.0f, 1.0f, 0.0f, 1.0f },     // Rezo 6 Low
    { 24, 7.57124f, 0.49892f, 0.49506f, 0.0f, 1.0103f, 0, 0.0f, 0.0f, 0.0f, 1, 1.0f, 24, 7.57099f, 0.0f, 0.96347f, 0.0f, 1.03529f },   // PM 24 *
    { 23, 14.4457f, 0.0028f, 0.43364f, -0.43443f, 1.16257f, 0, 0.0f, 0.0f, 0.0f, 1, -0.9903f, 12, 3.79448f, 0.0f, 1.03826f, -0.29965f, 1.03356f },   // PM 23x12 *
    g1 (16, 5.02734f, 1, 1.0f, 16, 5.02734f),   // PM 16
    g1 (12, 3.73205f, 1, -1.0f, 10, 3.07768f),  // PM 12x10
    g1 (12, 3.73205f, 0, 1.0f, 0, 0.0f),        // PM 12
    { 11, 3.40344f, 0.00784f, 0.57445f, 0.57085f, 0.87189f, 0, 0.0f, 0.0f, 0.0f, 1, -0.99918f, 6, 20.3607f, 0.0f, 1.01925f, 0.00782f, 1.03372f },   // PM 11x6 *
    g1 (11, 3.40569f, 1, 1.0f, 11, 3.40569f),   // PM 11
    g1 (8, 2.41421f, 1, -1.0f, 6, 1.73205f),    // PM 8x6
    g1 (8, 2.41421f, 0, 1.0f, 0, 0.0f),         // PM 8
    g1 (7, 2.07652f, 1, -1.0f, 15, 4.70463f),   // PM 7x15
    g1 (7, 2.07652f, 1, -1.0f, 5, 1.37638f),    // PM 7x5
    g1 (7, 2.07652f, 1, -1.0f, 3, 0.57735f),    // PM 7x3
    g1 (6, 1.73205f, 1, -1.0f, 9, 2.74748f),    // PM 6x9
    with (g1 (6, 1.73205f, 1, 1.0f, 6, 1.73205f), 1.0f, 3.0f, 1.0f),   // PM 6 Peak
    pm6,                                        // PM 6
    g1 (5, 1.37638f, 1, -1.0f, 6, 1.73205f),    // PM 5x6
    g1 (5, 1.37638f, 1, 1.0f, 5, 2.75276f),     // PM 5 High
    g1 (4, 1.0f, 1, -1.0f, 2, 2.0f),            // PM 4x2
    { 4, 0.99992f, 0.49296f, 0.49038f, 0.0f, 1.00528f, 0, 0.0f, 0.0f, 0.0f, 0, 1.0f, 0, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f },   // PM 4 *
    g1 (3, 0.57735f, 1, -1.0f, 17, 5.34953f),   // PM 3x17
    g1 (3, 0.57735f, 1, -1.0f, 14, 4.38129f),   // PM 3x14
    g2 (2, 2.0f, 1, -1.0f, 4, 1.0f),            // PM 2x4
    g1 (2, 2.0f, 0, 1.0f, 2, 2.0f),             // PM 2
    { 12, 3.72897f, 0.0f, 0.49262f, 0.49249f, 1.00345f, 0, 0.0f, 0.0f, 0.0f, 0, 1.0f, 0, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f },   // Classic 12 *
    classic (9, 2.74748f),   // Classic 9
    classic (7, 2.07652f),   // Classic 7
    classic6,                // Classic 6
    classic (5, 1.37638f),   // Classic 5
    classic4,                // Classic 4 *
    classic (3, 0.57735f),   // Classic 3
    classic2,                // Classic 2
    { 3, 0.5773f, 0.00343f, 0.4928f, 0.47135f, 1.03148f, 1, -0.00225f, 0.48882f, 0.5141f, 1, -0.97652f, 10, 6.30089f, 0.0f, 1.06658f, -0.12909f, 1.0375f },   // WishWash *
    { 8, 2.41421f, 0.003f, 0.49f, 0.49f, 1.0359f, 1, -0.002f, 0.49f, 0.49f, 1, -0.98f, 8, 0.6f, 0.0f, 1.05f, -0.1f, 1.03f },   // Vacuum
    { 3, 1.73187f, 0.4239f, -0.45382f, 0.0f, 1.06597f, 1, 0.54315f, -0.52146f, 0.0f, 1, -1.0f, 3, 1.73153f, 0.0f, 0.97538f, 0.27187f, 1.00961f },   // ThinMan *
    { 5, 3.07701f, 0.4239f, -0.45382f, 0.0f, 1.06597f, 1, 0.54315f, -0.52146f, 0.0f, 1, -1.0f, 5, 3.07701f, 0.0f, 0.97538f, 0.27187f, 1.00961f },   // ThinFace
    { 9, 2.74648f, -0.00393f, 0.50432f, 0.50435f, 1.0006f, 0, 0.0f, 0.0f, 0.0f, 1, 0.98468f, 21, 1.00713f, 0.0f, 0.97966f, 0.00155f, 1.02632f },   // The Trine *
    with (g1 (6, 1.73205f, 1, 1.0f, 12, 3.73205f), 1.2f, 0.0f, 1.1f),   // Squeezer
    { 4, 1.0f, 0.49f, 0.49f, 0.0f, 1.04123f, 1, 0.49f, -0.49f, 0.0f, 1, 1.0f, 4, 1.0f, 0.0f, 1.0f, 0.0f, 1.0f },   // SeeSaw
    { 4, 1.0f, 0.0f, 0.49f, 0.49f, 1.02041f, 0, 0.0f, 0.0f, 0.0f, 1, -1.0f, 2, 0.5f, 0.0f, 1.0f, 0.0f, 1.0f },     // Scoopy
    g2 (7, 2.07652f, 0, 1.0f, 3, 0.57735f),   // Primes
    classic4,                                 // Ninety
    with (g1 (4, 1.0f, 1, 1.0f, 4, 1.0f), 1.05f, 4.0f, 1.0f),   // Jet 4
    { 6, 1.73205f, 0.0f, 0.49f, 0.49f, 1.04123f, 1, 0.0f, 0.49f, -0.49f, 1, -1.0f, 6, 1.73205f, 0.0f, 1.0f, 0.0f, 1.0f },   // OuterIn
    g1 (6, 1.73205f, 1, -1.0f, 4, 4.0f),      // HiWay
    { 12, 3.72963f, 0.49474f, 0.49193f, -0.00037f, 1.01992f, 0, 0.0f, 0.0f, 0.0f, 1, -0.99616f, 21, 13.21158f, 0.0f, 1.01223f, 0.09273f, 1.03661f },   // Oog 12 *
    with (g2 (4, 1.0f, 1, 1.0f, 2, 2.0f), 1.0f, 0.0f, 0.8f),    // FatFace
    with (g2 (4, 1.0f, 1, 1.0f, 4, 0.25f), 1.0f, 0.0f, 0.8f),   // FatBottom
    classic2,                                 // Two-Oh-One
    with (g1 (4, 1.0f, 1, -0.6f, 4, 1.0f), 0.8f, 0.0f, 1.0f),   // Breath 4
    classic6,                                 // Dual 6
    { 4, 1.0011f, -0.01183f, 0.45438f, 0.46432f, 1.10264f, 0, 0.0f, 0.0f, 0.0f, 1, -0.99674f, 22, 0.09201f, 0.14091f, 1.09541f, -0.76212f, 1.03103f },   // Basement *
    pm6,                                      // Custom
    { 7, 2.07652f, -0.00448f, 0.55762f, 0.56055f, 0.90228f, 0, 0.0f, 0.0f, 0.0f, 1, -0.97778f, 22, 3.01892f, 0.0f, 1.09186f, -0.59146f, 1.03232f },   // Custom 7x22
    { 8, 2.41384f, -0.00448f, 0.55762f, 0.56055f, 0.90228f, 0, 0.0f, 0.0f, 0.0f, 1, -0.97778f, 18, 3.01892f, 0.0f, 1.09186f, -0.59146f, 1.03232f },   // Custom 8x18 *
};

const SwirlAnalogRow swirlAnalogTable[8] = {
    //  threshold   ratio   knee     make-up
    {    2.063f,  2.919f,  6.441f, -0.124f },   // Clean
    {  -14.527f,  1.785f, 23.231f, -0.071f },   // Fat
    {  -14.25f,   1.888f, 23.26f,  -0.092f },   // Squash
    {    0.568f,  2.979f, 16.643f, -0.133f },   // Dirt
    {    5.675f,  2.044f,  6.541f, -0.037f },   // Crunch
    {    8.285f,  5.323f, 10.87f,  -6.178f },   // Shred
    {  -25.976f,  8.769f, 24.398f, -0.16f  },   // Pump
    {    6.421f,  1.053f,  0.985f, -0.119f },   // Op-Amp
};
// clang-format on

namespace
{
// The shaper curves keep their measured points exactly; between them each is a monotone cubic (Fritsch-Carlson
// limited Hermite) through those points and the origin, leaving the origin with slope 1 where monotonicity allows,
// so every curve is smooth, rises everywhere it is not flat and saturates where its points do.
constexpr int numKnots = 9;
constexpr float knotX[numKnots] = { -8.0f, -4.0f, -1.0f, -0.5f, 0.0f, 0.5f, 1.0f, 4.0f, 8.0f };
// clang-format off
constexpr float knotY[8][numKnots] = {
    //  -8        -4        -1        -0.5   0    0.5      1        4        8
    { -0.7135f, -0.7135f, -0.6054f, -0.4032f, 0, 0.4942f, 0.7885f, 0.9933f, 0.9993f },   // Clean
    { -1.3164f, -1.2382f, -0.7537f, -0.45f,   0, 0.4603f, 0.7794f, 1.2751f, 1.3441f },   // Fat
    { -2.0393f, -1.8033f, -0.8616f, -0.4745f, 0, 0.4795f, 0.8773f, 1.8479f, 2.0781f },   // Squash
    { -0.7336f, -0.7202f, -0.5741f, -0.4005f, 0, 0.4062f, 0.583f,  0.7255f, 0.7369f },   // Dirt
    { -0.4281f, -0.4281f, -0.3955f, -0.3232f, 0, 0.3465f, 0.4163f, 0.4417f, 0.4424f },   // Crunch
    { -0.2757f, -0.2757f, -0.2757f, -0.2726f, 0, 0.6835f, 1.5677f, 4.2459f, 4.6457f },   // Shred
    { -0.1015f, -0.1015f, -0.1014f, -0.1009f, 0, 0.101f,  0.1015f, 0.1015f, 0.1015f },   // Pump
    { -7.8931f, -4.001f,  -1.0001f, -0.5f,    0, 0.5f,    0.9999f, 3.999f,  7.8863f },   // Op-Amp
};
// clang-format on

struct ShaperCurves
{
    float points[8][swirlShaperPoints];

    ShaperCurves()
    {
        for (int c = 0; c < 8; ++c)
        {
            const float* y = knotY[c];
            double chord[numKnots - 1], slope[numKnots];
            for (int k = 0; k + 1 < numKnots; ++k)
                chord[k] = (y[k + 1] - y[k]) / (double) (knotX[k + 1] - knotX[k]);
            for (int k = 1; k + 1 < numKnots; ++k)
                slope[k] = chord[k - 1] * chord[k] <= 0.0 ? 0.0 : 2.0 / (1.0 / chord[k - 1] + 1.0 / chord[k]);
            slope[4] = 1.0;
            slope[0] = std::max (0.0, (3.0 * chord[0] - slope[1]) / 2.0);
            slope[numKnots - 1] = std::max (0.0, (3.0 * chord[numKnots - 2] - slope[numKnots - 2]) / 2.0);
            // Fritsch-Carlson: a slope beyond three times a neighbouring chord would overshoot.
            for (int k = 0; k < numKnots; ++k)
            {
                double limit = 1.0e9;
                if (k > 0)
                    limit = std::min (limit, 3.0 * chord[k - 1]);
                if (k + 1 < numKnots)
                    limit = std::min (limit, 3.0 * chord[k]);
                slope[k] = std::clamp (slope[k], 0.0, limit);
            }
            for (int i = 0; i < swirlShaperPoints; ++i)
            {
                const double x = 16.0 * i / 1024.0 - 8.0;
                int k = 0;
                while (k < numKnots - 2 && x > knotX[k + 1])
                    ++k;
                const double h = knotX[k + 1] - knotX[k], t = (x - knotX[k]) / h;
                const double t2 = t * t, t3 = t2 * t;
                points[c][i] = (float) ((2 * t3 - 3 * t2 + 1) * y[k] + (t3 - 2 * t2 + t) * h * slope[k]
                                        + (-2 * t3 + 3 * t2) * y[k + 1] + (t3 - t2) * h * slope[k + 1]);
            }
        }
    }
};

const ShaperCurves shaperCurves;
} // namespace

const float* swirlShaperCurve (int index) noexcept { return shaperCurves.points[juce::jlimit (0, 7, index)]; }
} // namespace lumvar
