/*
 * Drives the signal into one of five styles. Each sample is scaled by the drive gain, passed
 * through the low-cut and tone sections, run through the style's recurrent network, then through a
 * DC blocker, the high-cut sections and the output gain. designSections turns knob positions into
 * six sections by interpolating tabulated breakpoints, and updateFilters calls it when a filter
 * setting has changed or reset forces it. prepare must come first, as it sets the rate that the
 * designs depend on and then calls reset. A change of style puts the network's state back to rest.
 */
#include "effects/character/OverloadEffect.h"
#include "effects/character/OverloadOwnValues.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

juce::String driveText (float v) { return decimals (v * 10.0f, 1); }

juce::String lowCutText (float v)
{
    if (v <= 0.0f)
        return "Off";
    return whole (v * 100.0f) + " %";
}

// Both sides count up from the centre: 0.25 reads Dark 50 and 1 reads Bright 100.
juce::String toneText (float v)
{
    if (v < 0.5f)
        return "Dark " + whole ((0.5f - v) * 200.0f);
    if (v > 0.5f)
        return "Bright " + whole ((v - 0.5f) * 200.0f);
    return "Flat";
}

juce::String highCutText (float v)
{
    if (v >= 1.0f)
        return "Off";
    return whole (v * 100.0f) + " %";
}

// The knob covers -24 to 0 dB, so 0.5 reads -12.0 dB; process maps it the same way.
juce::String outputText (float v) { return decimals (unit01 (v) * 24.0f - 24.0f, 1) + " dB"; }

enum class P { drive, style, punish, lowCut, thump, tone, highCut, steep, output, autoGain, enabled, count };

const Row rows[] = {
    //       id         label      start  end   step    default
    linear ("drive",   "Drive",   0.0f, 1.0f, 0.001f, 0.3f, driveText),
    choice ("style",   "Style",   { "Tape", "Console", "Germanium", "Triode", "Pentode" }, 0),
    toggle ("punish",  "Punish", false),
    linear ("lowCut",  "Low Cut", 0.0f, 1.0f, 0.001f, 0.0f, lowCutText),
    toggle ("thump",   "Thump", false),
    linear ("tone",    "Tone",    0.0f, 1.0f, 0.001f, 0.5f, toneText),
    linear ("highCut", "High Cut", 0.0f, 1.0f, 0.001f, 1.0f, highCutText),
    toggle ("steep",   "Steep", false),
    linear ("output",  "Output",  0.0f, 1.0f, 0.001f, 1.0f, outputText),
    toggle ("auto",    "Auto", false),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// Per style: drive curve (dB at drive 0, 0.1 .. 1), punish addition (dB at drive 0, 0.5, 1), level-trim
// breakpoints (drive dB -> trim dB) and the "Auto" gains (punish off, on) over drive 0, 0.25 .. 1. Each style's
// curves were measured so that the style sounds about equally loud across the drive range.
struct StyleCurves
{
    float drive[11];
    float punish[3];
    float trim[6][2];
    // Rows of trim in use. The others are zero-filled and must not be read as breakpoints.
    int trimPoints;
    float autoGain[2][5];
};

// Indexed by style, so the order has to match the choices of the style parameter.
const StyleCurves styleCurves[overloadStyles] = {
    { { 0.0f, 3.49412f, 6.85549f, 10.2171f, 13.5118f, 16.8732f, 20.2597f, 23.658f, 27.1157f, 30.6072f, 34.1074f },
      { 13.5708f, 15.8109f, 17.5407f },
      { { 0.0f, -0.156439f }, { 16.3589f, 0.355612f }, { 32.7909f, 0.491257f }, { 50.3316f, 0.0491474f } }, 4,
      { { 1.0f, 0.84f, 0.672f, 0.502f, 0.329f }, { 0.829f, 0.719f, 0.606f, 0.482f, 0.377f } } },
    { { 0.0f, 2.65498f, 6.04738f, 9.3607f, 12.6061f, 15.8572f, 19.0347f, 22.1634f, 25.2564f, 28.0153f, 30.2967f },
      { 14.523f, 15.9387f, 15.9759f },
      { { 0.0f, 0.0937305f }, { 16.5791f, 0.363371f }, { 33.1816f, 0.803062f }, { 49.1575f, 0.211869f } }, 4,
      { { 1.0f, 0.875f, 0.756f, 0.616f, 0.493f }, { 0.921f, 0.875f, 0.819f, 0.765f, 0.719f } } },
    { { 0.0f, 3.18919f, 6.30122f, 9.41788f, 12.5325f, 15.6566f, 18.7933f, 21.9423f, 25.0961f, 28.2776f, 31.4551f },
      { 14.0097f, 14.5577f, 15.2992f },
      { { 0.0f, 0.0487572f }, { 9.49077f, 1.07187f }, { 15.7605f, 0.222439f }, { 21.8278f, 1.85666f },
        { 31.172f, 0.871609f }, { 46.4713f, 0.83777f } }, 6,
      { { 1.0f, 0.857f, 0.71f, 0.549f, 0.406f }, { 0.858f, 0.783f, 0.7f, 0.616f, 0.53f } } },
    { { 0.0f, 2.31895f, 4.71754f, 7.11099f, 9.47992f, 11.8603f, 14.2329f, 16.5917f, 18.9436f, 21.284f, 23.609f },
      { 14.0152f, 16.3437f, 19.1077f },
      { { 0.0f, 0.217257f }, { 12.1772f, 0.468942f }, { 24.1946f, 0.591992f }, { 43.3023f, 0.132722f } }, 4,
      { { 1.0f, 0.863f, 0.774f, 0.653f, 0.54f }, { 0.896f, 0.848f, 0.803f, 0.738f, 0.691f } } },
    { { 0.0f, 3.17566f, 6.2351f, 9.43643f, 12.5362f, 15.779f, 18.8979f, 21.9386f, 25.1322f, 28.2656f, 31.4588f },
      { 12.7851f, 17.7221f, 20.2128f },
      { { 0.0f, 0.0631822f }, { 14.8978f, 0.266433f }, { 30.3386f, 0.360604f }, { 50.5514f, 0.456701f } }, 4,
      { { 1.0f, 0.866f, 0.728f, 0.588f, 0.454f }, { 0.921f, 0.875f, 0.819f, 0.756f, 0.71f } } },
};

// Filter settings over the knobs' travel. The first column is the knob position; geometric marks the columns
// (bit per column after the position) interpolated on a log scale.
struct Breakpoints
{
    // Rows lie one after another with columns values each. Positions must rise from 0 to 1, and
    // columns marked geometric must stay above 0, as their logarithm is taken.
    const float* data;
    int rows, columns;
    unsigned geometric;
};

const float lowCutData[] = {
    0.0f, 20.0f, 0.7f, 0.0f,                  0.1f, 30.1991f, 0.850893f, -6.57133f,
    0.2f, 43.9698f, 0.848085f, -13.1717f,     0.3f, 64.8671f, 0.847399f, -19.9854f,
    0.4f, 95.851f, 0.847867f, -26.7616f,      0.5f, 141.831f, 0.848533f, -33.6054f,
    0.6f, 208.781f, 0.848743f, -40.4038f,     0.7f, 309.633f, 0.849333f, -45.7386f,
    0.8f, 457.799f, 0.870225f, -60.0f,        0.9f, 675.717f, 0.850208f, -60.0f,
    1.0f, 996.371f, 0.866173f, -60.0f,
};

const float thumpData[] = {
    0.0f, 19.5971f, 2.43608f, -8.23724f,     0.1f, 28.2268f, 1.3969f, -60.0f,
    0.2f, 38.206f, 1.67567f, -8.54857f,      0.3f, 58.6294f, 1.49454f, -14.8335f,
    0.45f, 108.899f, 1.41813f, -25.0006f,    0.6f, 201.215f, 1.42369f, -35.5301f,
    0.8f, 456.163f, 1.50926f, -60.0f,        1.0f, 994.883f, 1.50676f, -60.0f,
};

// Position, low-shelf Hz and dB, high-shelf Hz and dB.
const float toneData[] = {
    0.0f, 123.71f, 6.15585f, 497.046f, -19.173f,         0.1f, 100.652f, 5.29066f, 558.396f, -15.2381f,
    0.2f, 88.8233f, 4.26248f, 627.24f, -11.2909f,        0.3f, 89.5892f, 3.19243f, 725.787f, -7.23935f,
    0.4f, 102.047f, 1.83618f, 850.026f, -3.37796f,       0.45f, 147.591f, 1.16346f, 1029.37f, -1.49352f,
    0.5f, 150.0f, 0.0f, 1500.0f, 0.0f,                   0.55f, 493.175f, -0.424792f, 2154.01f, 0.100553f,
    0.6f, 465.476f, -2.06412f, 1890.43f, 0.602157f,      0.7f, 485.275f, -5.54415f, 1734.15f, 1.60515f,
    0.8f, 501.455f, -9.15704f, 1595.95f, 2.60633f,       0.9f, 515.98f, -12.9941f, 1471.2f, 3.6053f,
    1.0f, 530.525f, -17.1481f, 1356.02f, 4.60161f,
};

const float highCutData[] = {
    0.0f, 1118.26f, -26.6348f,   0.1f, 1511.6f, -24.0474f,   0.2f, 2060.2f, -21.4933f,   0.3f, 2831.15f, -18.9842f,
    0.4f, 3926.16f, -16.5134f,   0.5f, 5495.41f, -14.0816f,  0.6f, 7735.46f, -11.6956f,  0.7f, 10837.6f, -9.35362f,
    0.8f, 14799.5f, -7.10838f,   0.9f, 19303.3f, -5.42506f,  1.0f, 23900.0f, 0.0f,
};

// Position, shelf Hz and dB, then Hz and Q of the three low-passes.
const float steepHighCutData[] = {
    0.0f, 581.83f, -16.3052f, 2113.1f, 2.34803f, 5008.34f, 0.3f, 5011.23f, 0.3f,
    0.05f, 378.085f, -60.0f, 1295.22f, 1.30158f, 2355.12f, 2.33586f, 3444.75f, 3.87321f,
    0.1f, 465.868f, -59.7866f, 1374.98f, 1.2352f, 2499.98f, 2.26599f, 3662.31f, 3.66446f,
    0.15f, 1819.27f, -7.61244f, 1471.57f, 0.498437f, 2214.95f, 1.28665f, 3548.04f, 2.35518f,
    0.2f, 607.273f, -60.0f, 1740.74f, 1.63193f, 3360.64f, 3.31223f, 8847.2f, 8.0f,
    0.25f, 682.497f, -60.0f, 1907.08f, 1.74777f, 3674.22f, 3.49716f, 9354.67f, 8.0f,
    0.3f, 1027.68f, -59.9999f, 2179.02f, 1.33014f, 4011.78f, 2.54931f, 10419.0f, 5.4405f,
    0.35f, 1427.43f, -60.0f, 2509.6f, 1.13696f, 4384.85f, 2.07376f, 11066.1f, 2.8965f,
    0.4f, 1943.97f, -14.9585f, 2874.71f, 0.988761f, 4714.25f, 1.7792f, 13644.0f, 5.38152f,
    0.45f, 3449.72f, -60.0f, 3516.84f, 0.777825f, 5011.57f, 1.43824f, 13831.2f, 4.78897f,
    0.5f, 10067.6f, -10.0347f, 3337.65f, 0.679751f, 5291.45f, 1.59215f, 15262.9f, 4.12681f,
    0.55f, 4364.96f, -13.6861f, 5424.95f, 1.77645f, 11642.4f, 0.3f, 18279.3f, 5.32605f,
    0.6f, 3511.97f, -11.7133f, 5958.23f, 1.81923f, 16931.1f, 0.3f, 19672.1f, 5.61629f,
    0.65f, 3912.63f, -60.0f, 6835.97f, 1.80247f, 19897.4f, 2.42339f, 21133.5f, 8.0f,
    0.7f, 5092.13f, -60.0f, 7964.62f, 1.6092f, 19388.5f, 1.61441f, 20425.0f, 8.0f,
    0.75f, 6616.62f, -60.0f, 9324.64f, 1.43976f, 19271.9f, 1.52276f, 20148.8f, 5.13302f,
    0.8f, 8220.29f, -28.5562f, 10924.6f, 1.327f, 19091.3f, 1.5336f, 20110.6f, 5.60014f,
    0.85f, 10163.2f, -55.2258f, 12810.5f, 1.21903f, 19286.6f, 1.53832f, 20168.9f, 5.25871f,
    0.9f, 12522.1f, -60.0f, 14982.9f, 1.10929f, 19756.4f, 1.58418f, 20554.6f, 6.35234f,
    0.95f, 15603.0f, -52.4085f, 17453.0f, 0.989875f, 20448.1f, 2.26262f, 21787.4f, 7.99979f,
    1.0f, 23900.0f, 0.0f, 23900.0f, 0.7f, 23900.0f, 0.7f, 23900.0f, 0.7f,
};

// 0b011 marks Hz and Q as geometric and leaves dB linear, since the dB values here are 0 or
// negative and have no logarithm.
const Breakpoints lowCutBreakpoints { lowCutData, 11, 4, 0b011 };
const Breakpoints thumpBreakpoints { thumpData, 8, 4, 0b011 };
const Breakpoints toneBreakpoints { toneData, 13, 5, 0b0101 };
const Breakpoints highCutBreakpoints { highCutData, 11, 3, 0b01 };
// Only bit 1, the shelf's dB column, is clear; the corner frequencies and the three Q columns are
// geometric.
const Breakpoints steepHighCutBreakpoints { steepHighCutData, 21, 9, 0b11111101 };

/** The settings at x (0..1) in columns 1.. of the table; out[0] stays unused. */
std::array<double, 9> interpolateBreakpoints (const Breakpoints& table, float x) noexcept
{
    const auto at = [&table] (int row, int column) { return (double) table.data[row * table.columns + column]; };
    int i = 0;
    // Stops at the last segment, so row i + 1 exists even for x = 1 or above, and the clamp on t
    // holds the end rows.
    while (i + 1 < table.rows - 1 && x > at (i + 1, 0))
        ++i;
    const double t = std::clamp ((x - at (i, 0)) / std::max (at (i + 1, 0) - at (i, 0), 0.000001), 0.0, 1.0);
    std::array<double, 9> out {};
    for (int c = 1; c < table.columns; ++c)
    {
        const double a = at (i, c), b = at (i + 1, c);
        // Low cut at 0.05 lies halfway between its first two rows: the corner is the geometric
        // mean of 20 and 30.1991 Hz, about 24.6 Hz, while the gain is the plain mean, about -3.29
        // dB.
        out[(size_t) c] = (table.geometric >> (c - 1)) & 1u ? std::exp (std::log (a) + (std::log (b) - std::log (a)) * t)
                                                            : a + (b - a) * t;
    }
    return out;
}

using Section = OverloadEffect::Section;

double prewarp (double f, double fs) noexcept
{
    // Held between 1 Hz and just under half the rate, where the tangent is positive and finite:
    // 23900 Hz at 44.1 kHz becomes 21609 Hz.
    f = std::min (std::max (f, 1.0), 0.49 * fs);
    return 1.0 / std::tan (juce::MathConstants<double>::pi * f / fs);
}

// Bilinear forms of (a s^2 + b s + c) / (d s^2 + e s + f) and (b s + a) / (d s + c), s normalised to the corner.
Section secondOrder (double k, double a, double b, double c, double d, double e, double f) noexcept
{
    // Puts s = k (1 - z^-1) / (1 + z^-1) into the fraction and divides by r, so that the leading
    // denominator coefficient is 1. The result lists b0, b1, b2, a1 and a2.
    const double m = k * k * a, o = k * k * d, r = k * e + o + f;
    return { (float) ((k * b + m + c) / r), (float) (2.0 * (c - m) / r), (float) ((m - k * b + c) / r),
             (float) (2.0 * (f - o) / r), (float) ((o - k * e + f) / r) };
}

struct FirstOrder
{
    double b0, b1, a1;
};

FirstOrder firstOrder (double k, double a, double b, double c, double d) noexcept
{
    // At 0 Hz the gain is a / c and at half the rate b / d, which is how the two shelves below
    // place their gain on one side.
    const double h = k * d + c;
    return { (k * b + a) / h, (a - k * b) / h, (c - k * d) / h };
}

Section resonantLowShelf (double fs, double hz, double q, double db) noexcept
{
    // The gain is g at 0 Hz and 1 far above the corner. At 0 dB numerator and denominator are
    // equal and the section passes its input.
    const double g = std::pow (10.0, db / 20.0);
    return secondOrder (prewarp (hz, fs), 1.0, std::sqrt (g) / q, g, 1.0, 1.0 / q, 1.0);
}

FirstOrder highShelf (double fs, double hz, double db) noexcept
{
    return firstOrder (prewarp (hz, fs), 1.0, std::pow (10.0, db / 20.0), 1.0, 1.0);
}

FirstOrder lowShelf (double fs, double hz, double db) noexcept
{
    return firstOrder (prewarp (hz, fs), std::pow (10.0, db / 20.0), 1.0, 1.0, 1.0);
}

Section asSection (const FirstOrder& s) noexcept { return { (float) s.b0, (float) s.b1, 0.0f, (float) s.a1, 0.0f }; }

Section lowPass (double fs, double hz, double q) noexcept
{
    // Only the constant term stays in the numerator, which gives unity gain at 0 Hz and a gain of
    // q at the corner.
    return secondOrder (prewarp (hz, fs), 0.0, 0.0, 1.0, 1.0, 1.0 / q, 1.0);
}

// Keeps a section's channel states while its coefficients change.
void design (Section& section, const Section& coefficients) noexcept
{
    section.b0 = coefficients.b0;
    section.b1 = coefficients.b1;
    section.b2 = coefficients.b2;
    section.a1 = coefficients.a1;
    section.a2 = coefficients.a2;
}

int clampStyle (int style) noexcept { return std::clamp (style, 0, overloadStyles - 1); }
} // namespace

void OverloadEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Overload", rows);
}

float OverloadEffect::driveDecibels (int style, float drive, bool punish) noexcept
{
    const auto& curves = styleCurves[clampStyle (style)];
    const float x = std::clamp (drive, 0.0f, 1.0f);
    // Tape at 0.25 with punish: halfway between 6.85549 and 10.2171 is 8.54 dB, and halfway
    // between the first two punish points adds 14.69 dB, 23.23 dB in all. The cap at 9 keeps i + 1
    // inside the table at full drive.
    const int i = std::min ((int) (10.0f * x), 9);
    float db = curves.drive[i] + (curves.drive[i + 1] - curves.drive[i]) * (10.0f * x - (float) i);
    if (punish)
    {
        const float y = 2.0f * x;
        const int j = std::min ((int) y, 1);
        db += curves.punish[j] + (curves.punish[j + 1] - curves.punish[j]) * (y - (float) j);
    }
    return db;
}

float OverloadEffect::levelTrimDecibels (int style, float driveDb) noexcept
{
    const auto& curves = styleCurves[clampStyle (style)];
    const auto& t = curves.trim;
    // Flat outside the breakpoints, linear between them. Tape at 23.23 dB lies 0.418 of the way
    // from 16.3589 to 32.7909 dB, so the trim is about 0.41 dB.
    if (driveDb <= t[0][0])
        return t[0][1];
    for (int i = 1; i < curves.trimPoints; ++i)
        if (t[i][0] > driveDb)
            return t[i - 1][1] + (driveDb - t[i - 1][0]) / (t[i][0] - t[i - 1][0]) * (t[i][1] - t[i - 1][1]);
    return t[curves.trimPoints - 1][1];
}

float OverloadEffect::autoAttenuationDecibels (int style, float drive, bool punish) noexcept
{
    const auto* a = styleCurves[clampStyle (style)].autoGain[punish ? 1 : 0];
    const float x = std::clamp (drive, 0.0f, 1.0f) * 4.0f;
    const int i = std::min ((int) x, 3);
    // The table's scale runs from 1 for 0 dB to 0 for 24 dB down: Tape at drive 0.25 with punish
    // reads 0.719, so the result is 24 - 17.26 = 6.74 dB. It is an attenuation, which process
    // subtracts.
    const float h = std::clamp (a[i] + (a[i + 1] - a[i]) * (x - (float) i), 0.0f, 1.0f);
    return 24.0f - 24.0f * h;
}

OverloadEffect::OverloadEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

OverloadEffect::OverloadEffect (const ParameterLookup& lookup) : params (lookup, rows) {}

// Builds the effect over a parameter lookup instead of an engine; the caller owns it.
std::unique_ptr<Effect> makeOverloadOver (const ParameterLookup& lookup)
{
    return std::make_unique<OverloadEffect> (lookup);
}

float OverloadEffect::currentDriveDb (int style) const noexcept
{
    return driveDecibels (style, params.value (P::drive), params.on (P::punish));
}

void OverloadEffect::resetNetworkState (int style, HiddenStateRing& ring) const noexcept
{
    // The rest state depends on the style's weights, so it has to be set with the style that runs
    // next. style is not clamped here.
    ring.setToRest (overloadWeights[style]);
}

void OverloadEffect::prepare (double sampleRate, int)
{
    fs = sampleRate;
    dcBlocker.setSampleRate (fs);
    // The rate in multiples of 48 kHz, held to 1 to 7 and passed to the network at each run: 96
    // kHz gives 2, 44.1 kHz gives 1.
    hiddenDelay = (float) std::clamp (fs / 48000.0, 1.0, 7.0);
    const int rampLength = (int) std::floor (0.02 * fs);
    inputGain.reset (rampLength);
    outputGain.reset (rampLength);
    reset();
}

void OverloadEffect::reset()
{
    // Read first, because the rest state and the starting drive gain below depend on it.
    currentStyle = params.choice (P::style);
    for (auto& ring : rings)
        resetNetworkState (currentStyle, ring);
    for (auto& s : section)
        for (int c = 0; c < 2; ++c)
            s.s1[c] = s.s2[c] = 0.0f;
    dcBlocker.clear();
    // Forced, because a new sample rate changes the designs but not the keys.
    updateFilters (true);
    // Starts at the full drive gain rather than ramping up to it.
    inputGain.setCurrentAndTargetValue (dbToGain (currentDriveDb (currentStyle)));
    // The output level alone: the first block ramps on to the trimmed and attenuated level.
    outputGain.setCurrentAndTargetValue (dbToGain (std::clamp (params.value (P::output), 0.0f, 1.0f) * 24.0f - 24.0f));
}

void OverloadEffect::updateFilters (bool force)
{
    const float lowCut = params.value (P::lowCut), tone = params.value (P::tone), highCut = params.value (P::highCut);
    const bool thump = params.on (P::thump), steep = params.on (P::steep);
    // The knobs stay within 0 to 1, so adding 2 encodes a switch in the same number: low cut 0.3
    // with thump is 2.3. The last two places stay 0.
    const std::array<float, 5> next { lowCut + (thump ? 2.0f : 0.0f), tone, highCut + (steep ? 2.0f : 0.0f), 0.0f, 0.0f };
    if (! force && next == keys)
        return;
    keys = next;

    // design copies coefficients only, so filters keep ringing through a change instead of
    // restarting.
    const auto designed = designSections (fs, lowCut, thump, tone, highCut, steep);
    for (size_t k = 0; k < section.size(); ++k)
        design (section[k], designed[k]);
}

std::array<OverloadEffect::Section, 6> OverloadEffect::designSections (double fs, float lowCut, bool thump, float tone,
                                                                       float highCut, bool steep) noexcept
{
    std::array<Section, 6> section {};
    const float lc = std::clamp (lowCut, 0.0f, 1.0f);
    // Thump filters even with the knob at 0, where its table already takes 8.2 dB off below about
    // 19.6 Hz. Plain low cut at 0 leaves section 0 as constructed.
    if (thump || lc > 0.0f)
    {
        const auto row = interpolateBreakpoints (thump ? thumpBreakpoints : lowCutBreakpoints, lc);
        section[0] = resonantLowShelf (fs, row[1], row[2], row[3]);
    }

    const auto t = interpolateBreakpoints (toneBreakpoints, std::clamp (tone, 0.0f, 1.0f));
    const auto hs = highShelf (fs, t[3], t[4]), ls = lowShelf (fs, t[1], t[2]);
    // Multiplies the two first-order shelves into one section. At tone 0.5 both are 0 dB, so
    // numerator and denominator match and process can skip the section.
    section[1] = { (float) (hs.b0 * ls.b0), (float) (hs.b1 * ls.b0 + ls.b1 * hs.b0), (float) (hs.b1 * ls.b1),
                   (float) (hs.a1 + ls.a1), (float) (hs.a1 * ls.a1) };

    const float hc = std::clamp (highCut, 0.0f, 1.0f);
    // Without steep only section 2 is designed; at 1 its shelf is 0 dB and passes the signal.
    if (! steep)
    {
        const auto row = interpolateBreakpoints (highCutBreakpoints, hc);
        section[2] = asSection (highShelf (fs, row[1], row[2]));
        return section;
    }
    const auto row = interpolateBreakpoints (steepHighCutBreakpoints, hc);
    section[2] = asSection (highShelf (fs, row[1], row[2]));
    for (int k = 0; k < 3; ++k)
    {
        const double hz = row[(size_t) (3 + 2 * k)], q = row[(size_t) (4 + 2 * k)];
        // A low-pass at or above 0.45 of the rate is left out: 20425 Hz is kept at 48 kHz, where
        // the limit is 21600 Hz, but dropped at 44.1 kHz, where it is 19845 Hz.
        if (hz < 0.45 * fs)
            section[(size_t) (3 + k)] = lowPass (fs, hz, q);
    }
    return section;
}

void OverloadEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    if (n == 0)
        return;
    const int channels = std::min (buffer.getNumChannels(), 2);

    const int style = params.choice (P::style);
    // State built up by one style's weights means nothing to another's, so the rings return to
    // rest before the new network runs.
    if (style != currentStyle)
    {
        for (auto& ring : rings)
            resetNetworkState (style, ring);
        currentStyle = style;
    }
    updateFilters (false);

    const float drive = params.value (P::drive);
    const bool punish = params.on (P::punish);
    const float driveDb = driveDecibels (style, drive, punish);
    // Tape at drive 0.25 with punish, full output and auto gain: 0 + 0.41 - 6.74, about -6.33 dB.
    // The trim is looked up with the drive that already includes punish.
    float outDb = std::clamp (params.value (P::output), 0.0f, 1.0f) * 24.0f - 24.0f + levelTrimDecibels (style, driveDb);
    if (params.on (P::autoGain))
        outDb -= autoAttenuationDecibels (style, drive, punish);
    inputGain.setTargetValue (dbToGainOrSilence (driveDb));
    outputGain.setTargetValue (dbToGainOrSilence (outDb));

    if (channels == 0)
    {
        // Nothing to render, but the ramps still move on by the block's length.
        inputGain.skip (n);
        outputGain.skip (n);
        return;
    }

    const auto& model = overloadNetwork (style);
    float* data[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    // A section whose zeros cancel its poles (b0 = 1, b1 = a1, b2 = a2: a pass-through, or a shelf at 0 dB) and
    // whose states are 0 returns its input and keeps its states at 0, so it is skipped.
    bool active[6];
    // Judged after updateFilters, so it fits this block's coefficients. A section that has just
    // become a pass-through runs on until its states have died out.
    for (size_t k = 0; k < 6; ++k)
    {
        const auto& s = section[k];
        const bool states = s.s1[0] != 0.0f || s.s2[0] != 0.0f || s.s1[1] != 0.0f || s.s2[1] != 0.0f;
        active[k] = states || s.b0 != 1.0f || s.b1 != s.a1 || s.b2 != s.a2;
    }

    // The filters in front of the network and behind it do not depend on it, so they run a stretch at a time
    // around one run of the network; the results are those of going sample by sample.
    constexpr int stretch = 64;
    // Stack buffers for one stretch. A block of 150 samples runs as 64, 64 and 22.
    alignas (64) float in[2][stretch], out[2][stretch], gOut[stretch];
    const float* const inputs[2] = { in[0], in[1] };
    float* const outputs[2] = { out[0], out[1] };
    for (int start = 0; start < n; start += stretch)
    {
        const int length = std::min (stretch, n - start);
        for (int i = 0; i < length; ++i)
        {
            // Both gains advance once per sample, outside the channel loop, so the channels stay
            // matched. The output gain is stored for the second pass.
            const float gIn = inputGain.getNextValue();
            gOut[i] = outputGain.getNextValue();
            for (int c = 0; c < channels; ++c)
            {
                // A non-finite sample, or one that the drive takes past the float range, would poison the filter
                // and recurrent states for good; it enters as silence.
                float y = gIn * data[c][start + i];
                y = std::isfinite (y) ? y : 0.0f;
                for (size_t k = 0; k < 2; ++k)
                    if (active[k])
                        y = section[k].run (c, y);
                in[c][i] = y;
            }
        }
        runOverloadNetwork (model, hiddenDelay, rings.data(), inputs, outputs, channels, length);
        for (int c = 0; c < channels; ++c)
        {
            // The states in locals for the stretch: the stores into the buffer could alias the members, which
            // would send each sample's recursion through memory.
            float previous = rings[(size_t) c].previousOutput;
            DcBlockerOf<float> coupling = dcBlocker.channel[c];
            const float pole = dcBlocker.r, gain = dcBlocker.g;
            Biquad<float> after[4];
            for (size_t k = 2; k < 6; ++k)
                after[k - 2] = section[k].section (c);
            float* const y = data[c] + start;
            for (int i = 0; i < length; ++i)
            {
                // The output coupling first: the networks leave the DC of their asymmetry to it.
                float z = coupling.process (out[c][i], pole, gain);
                for (size_t k = 2; k < 6; ++k)
                    if (active[k])
                        z = after[k - 2].process (z);
                // The output runs one sample late: the sample finished last is scaled by the
                // present gain. previousOutput carries it over to the next stretch or block, so no
                // sample is lost at the seams.
                y[i] = previous * gOut[i];
                previous = z;
            }
            // The working copies go back after each stretch; without this the next one would start
            // from old states.
            rings[(size_t) c].previousOutput = previous;
            dcBlocker.channel[c] = coupling;
            for (size_t k = 2; k < 6; ++k)
                section[k].keepState (c, after[k - 2]);
        }
    }
}
} // namespace lumvar
