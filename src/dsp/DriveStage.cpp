/*
 * Shapes audio with one of twelve nonlinear curves, oversampled, then removes DC, tilts the tone
 * with two shelves and sets the output level. process() settles one amount for the whole buffer,
 * derives gain and shelves from the voicing table, and feeds the buffer in chunks of at most the
 * prepared capacity through processChunk(). Two modes detour through processNormalised(), which
 * divides the signal by its own envelope before the curve and multiplies it back afterwards.
 * outputStage() then runs once over the whole buffer. Filters, followers, hold values and
 * oversamplers carry state between calls, so prepare() must come first and reset() marks a break
 * in the audio.
 */
#include "dsp/DriveStage.h"

#include "dsp/DspMath.h"
#include "dsp/FastMath.h"

#include <cmath>

namespace lumvar
{
const juce::StringArray& driveModeNames()
{
    // Built once, on the first call, and handed out by reference from then on. The rows of
    // voicingTable follow this same order, so a name inserted or moved here needs its row moved
    // with it.
    static const juce::StringArray names { "Overdrive", "Tube", "Dynamic", "Adaptive", "Clip", "Rectify",
                                           "X-Over", "Punch", "Fold", "Crush", "Broken", "Degrade" };
    return names;
}

namespace
{
// Two corners plus 3 amount rows x 5 tone points x 3 values = 47. voicing() works out its indices
// from this layout, so a change of shape must be made there too.
constexpr int voicingEntries = 47;

/*  Voicing of each mode: low- and high-shelf corner (Hz), then three amount rows (0.25, 0.5, 1), each of five
    tone points (-1, -0.5, 0, 0.5, 1) as output dB, low-shelf dB, high-shelf dB. Tone 0 is flat everywhere.

    Negative tone darkens (low shelf up, high shelf down), positive tone thins (low shelf down, high shelf up),
    and every row goes deeper as the amount grows, so the tone control bites harder when the curve does:
    - Tube: broad low-mid warmth against a presence lift, the classic amp voicing around its 1.2 kHz corner.
    - Dynamic: the most transparent mode, so the gentlest, symmetric tilt.
    - Adaptive: a gentle tilt on top of its fixed per-row offsets, kept small because the offsets already thin it.
    - Clip, Fold, Broken: their upper harmonics are harsh, so the dark side leans on cutting the top
      (a rounder fuzz, a tamer fold, a blown speaker) while the thin side mainly strips the low end
      (tight clip, sparkle, a small radio speaker for Broken).
    - Rectify: the dark side restores the body that rectification moves an octave up; the thin side cuts the
      low rumble it leaves and opens the air shelf.
    - X-Over and Degrade: their corners sit at the band edges (high shelf at 123 Hz and 37 Hz), so the two
      shelves act as a broad tilt between sub and top.
    - Punch: the dark side thickens the low end with little top cut; the thin side adds snap in the presence.
    - Crush: flat, its character is the quantiser alone.
    Output dB cancels the level the shelves add to the mode's own output for pink-noise input at that amount,
    and stays at 0 dB where the shelves take level away, so turning the tone never makes these modes louder.
    Overdrive's row is the reference the others were built around and keeps its own partial compensation.   */
constexpr float voicingTable[DriveStage::numModes][voicingEntries] = {
    //   tone -1               tone -0.5             tone 0     tone 0.5               tone 1
    // Overdrive
    { 451, 4351,
      -3.91,  4.76, 2.81,    -0.4, 2.17,  1.32,   0, 0, 0,   -1.02, -3.99, -2.54,     -1.7, -11.55, -5.45,
      -9.15, 13.18, 6.51,   -0.53, 4.53,  0.38,   0, 0, 0,   -1.94, -5.04,  0.08,    -7.38,  -7.06, 10.65,
      -7.29, 17.52, 2.18,   -0.47, 7.23, -0.67,   0, 0, 0,   -5.46, -1.92,  9.03,   -14.26,  -1.37, 21.05 },
    // Tube
    { 1178, 4709,
      -2.52,     4,   -3,   -1.08,    2,  -1.5,   0, 0, 0,       0,    -2,     2,    -0.15,     -4,   4.5,
      -4.72,     7,   -5,    -1.9,  3.5,  -2.5,   0, 0, 0,   -0.11,  -3.5,   3.5,    -2.07,     -7,     7,
       -6.9,    10,   -7,   -2.61,    5,  -3.5,   0, 0, 0,   -1.41,    -5,     5,    -5.46,     -9,    10 },
    // Dynamic
    { 618, 2528,
       -1.5,     3,   -2,   -0.63,  1.5,    -1,   0, 0, 0,       0,  -1.5,   1.5,    -0.12,     -3,     3,
      -2.46,     5, -3.5,   -0.94,  2.5,  -1.5,   0, 0, 0,   -0.37,  -2.5,   2.5,    -1.71,     -5,     5,
      -3.86,     7,   -5,   -1.32,  3.5,  -2.5,   0, 0, 0,   -0.96,  -3.5,   3.5,    -3.46,     -7,     7 },
    // Adaptive
    { 115, 1447,
          0,     3,   -3,       0,  1.5,  -1.5,   0, 0, 0,   -0.51,  -1.5,   1.5,     -1.3,     -3,     3,
          0,     5,   -5,       0,  2.5,  -2.5,   0, 0, 0,   -1.02,  -2.5,     2,    -2.43,     -5,     4,
          0,     7,   -7,       0,  3.5,  -3.5,   0, 0, 0,   -1.61,  -3.5,   2.5,    -3.65,     -6,     5 },
    // Clip
    { 514, 2762,
      -1.04,     3,   -4,   -0.31,  1.5,    -2,   0, 0, 0,       0,    -2,   1.5,    -0.14,     -4,     3,
       -1.9,     5,   -7,    -0.4,  2.5,  -3.5,   0, 0, 0,   -0.32,  -3.5,   2.5,    -1.78,     -7,     5,
      -3.29,     7,  -10,   -0.73,  3.5,    -5,   0, 0, 0,   -0.96,    -5,   3.5,    -2.73,    -10,     6 },
    // Rectify
    { 282, 6788,
      -1.92,     4,   -3,   -0.78,    2,  -1.5,   0, 0, 0,       0,    -3,     2,        0,     -6,     4,
      -2.84,     6,   -5,   -1.01,    3,  -2.5,   0, 0, 0,       0,  -4.5,     3,    -1.34,     -9,     6,
      -0.22,     8,   -7,       0,    4,  -3.5,   0, 0, 0,   -2.34,    -6,     4,    -5.62,    -12,     8 },
    // X-Over
    { 4181, 123,
       -1.3,     3,   -2,   -0.56,  1.5,    -1,   0, 0, 0,       0,    -2,   1.5,        0,     -4,     3,
      -2.34,     5, -3.5,   -1.08,  2.5,  -1.5,   0, 0, 0,       0,  -3.5,   2.5,    -0.43,     -6,   4.5,
      -2.42,     6,   -5,    -0.8,    3,  -2.5,   0, 0, 0,   -0.21,    -5,   3.5,    -1.72,     -8,     6 },
    // Punch
    { 508, 2904,
       -1.8,   3.5, -1.5,   -0.68,  1.5,  -0.5,   0, 0, 0,   -0.13,  -1.5,     2,    -0.79,     -3,     4,
      -3.18,     6, -2.5,   -1.27,    3,    -1,   0, 0, 0,   -1.02,  -2.5,   3.5,    -2.92,     -5,   6.5,
      -4.46,     8, -3.5,   -1.64,    4,  -1.5,   0, 0, 0,   -2.19,  -3.5,     5,     -5.4,     -7,     9 },
    // Fold
    { 132, 11551,
      -0.95,     3,   -4,   -0.37,  1.5,    -2,   0, 0, 0,       0,  -1.5,     2,    -0.07,     -3,     4,
      -0.89,     5,   -7,   -0.14,  2.5,  -3.5,   0, 0, 0,   -0.62,  -2.5,   3.5,    -1.57,     -5,     6,
          0,     7,  -10,       0,  3.5,    -5,   0, 0, 0,    -3.2,  -3.5,     5,    -5.65,     -7,     8 },
    // Crush
    { 300, 3000,
          0,     0,    0,       0,    0,     0,   0, 0, 0,       0,     0,     0,        0,      0,     0,
          0,     0,    0,       0,    0,     0,   0, 0, 0,       0,     0,     0,        0,      0,     0,
          0,     0,    0,       0,    0,     0,   0, 0, 0,       0,     0,     0,        0,      0,     0 },
    // Broken
    { 325, 1654,
       -0.8,     3,   -5,   -0.13,  1.5,  -2.5,   0, 0, 0,       0,    -4,     2,    -0.58,     -8,     4,
      -2.06,     5,   -8,   -0.45,  2.5,    -4,   0, 0, 0,   -0.17,    -6,     3,    -2.25,    -12,     6,
      -2.16,     6,  -12,   -0.09,    3,    -6,   0, 0, 0,   -1.34,    -8,     4,    -4.75,    -16,     8 },
    // Degrade
    { 776, 37,
          0,     2,   -2,       0,    1,    -1,   0, 0, 0,       0,    -2,     1,        0,     -4,     2,
      -0.76,     4,   -3,   -0.17,    2,  -1.5,   0, 0, 0,       0,    -4,   1.5,        0,     -8,     3,
      -1.87,     6,   -4,   -0.54,    3,    -2,   0, 0, 0,       0,    -6,     2,    -0.59,    -12,     4 },
};

// Fixed (low-shelf, high-shelf) dB added to each amount row of "Adaptive" before interpolation.
constexpr float adaptiveShelfOffsets[3][2] = { { -1.2f, 2.0f }, { -3.0f, 3.4f }, { -5.0f, 5.0f } };

// The five-point tables below hold values at amounts 0, 0.25, 0.5, 0.75 and 1, read through
// interp5().
constexpr float dynamicDrive[5] { 0.5f, 1.7f, 8.0f, 12.0f, 16.0f };
// The output level in dB for a normalised input of 1, not the plain gain after the curve:
// setupShaper() divides the tanh of the drive back out.
constexpr float dynamicMakeupDb[5] { 0.63f, -2.29f, -4.64f, -5.54f, -6.74f };
constexpr float adaptiveDrive[5] { 0.5f, 1.9f, 10.0f, 16.0f, 20.0f };
constexpr float adaptiveMakeupDb[5] { -0.87f, -3.94f, -6.17f, -7.07f, -8.07f };
// At full amount the bias of 4.75 sits almost at the top of the tanh (about 0.9998). Once that
// offset is subtracted, positive input has next to no room left while negative input can swing by
// nearly 2, so the curve becomes almost one-sided.
constexpr float tubeBias[5] { 0.05f, 0.15f, 0.5f, 1.5f, 4.75f };
constexpr float degradeGainDb[5] { 0.0f, -2.4f, -4.8f, -6.5f, -5.0f };

// Straight-line interpolation in a five-point table, with the amount held to 0..1. An amount of
// 0.6 gives p = 2.4, so the result lies 0.4 of the way from t[2] to t[3]: for dynamicDrive, 8 +
// 0.4 x 4 = 9.6.
float interp5 (const float (&t)[5], float a) noexcept
{
    const float p = 4.0f * juce::jlimit (0.0f, 1.0f, a);
    // Capped at 3 so that t[i + 1] exists: an amount of 1 gives p = 4, which becomes i = 3 with a
    // fraction of 1 and returns exactly t[4].
    const int i = juce::jmin ((int) p, 3);
    return t[i] + (t[i + 1] - t[i]) * (p - (float) i);
}

// One sample of a first-order filter in transposed form, where a single state value holds both the
// input and output history. Each shelf and channel needs its own state.
float processShelf (DriveStage::ShelfCoefficients c, float& state, float x) noexcept
{
    const float y = c.b0 * x + state;
    state = c.b1 * x - c.a1 * y;
    return y;
}
} // namespace

//==============================================================================
float DriveStage::Shaper::apply (float x) const noexcept
{
    // Crush and X-Over do not use this product: the first works on x directly, the second applies
    // the drive only after its dead zone.
    const float v = drive * x;
    switch (mode)
    {
        case overdrive:
        case dynamic:
        case adaptive:
            return tanhBranchFree (v) * makeup;
        case tube:
            // Subtracting the curve's value at zero input keeps silence at zero although the bias
            // moves the working point.
            return (tanhBranchFree (v + bias) - biasShift) * makeup;
        case clip:
            return juce::jlimit (-ceiling, ceiling, v);
        case rectify:
        {
            const float t = tanhBranchFree (v);
            // Blends from plain tanh to full rectification as |v| goes from 1.5 to 5.5, so quiet
            // passages keep their polarity. At v = -3.5, k is 0.5 and the two halves cancel to 0;
            // at -5.5 and beyond the output is fully positive.
            const float k = juce::jlimit (0.0f, 1.0f, (std::abs (v) - 1.5f) * 0.25f);
            return (k * std::abs (t) + (1.0f - k) * t) * makeup;
        }
        case xOver:
        {
            // The threshold is subtracted rather than gated, so the curve leaves the dead zone
            // from 0 without a jump: 0.07 becomes 0.01 before the drive.
            const float dead = x > 0.06f ? x - 0.06f : (x < -0.06f ? x + 0.06f : 0.0f);
            return tanhBranchFree (drive * dead) * makeup;
        }
        case punch:
        {
            // Above |v| = 1 the equivalent form avoids overflowing v^8 on very hot input.
            const float av = std::abs (v);
            // Both forms are the same function and meet at |v| = 1, where each gives the ceiling
            // divided by 2^(1/8), about 0.917 of it. An edit to one must be mirrored in the other
            // or a step appears there.
            if (av <= 1.0f)
                return v * ceiling / std::pow (1.0f + std::pow (av, 8.0f), 0.125f);
            return std::copysign (ceiling, v) / std::pow (std::pow (av, -8.0f) + 1.0f, 0.125f);
        }
        case fold:
            return (std::sin (v + bias) - biasShift) * makeup;
        case crush:
            return std::round (x / step) * step * makeup;
        case broken:
        {
            const float c = juce::jlimit (-ceiling, ceiling, v);
            const float av = std::abs (v);
            // Above half the ceiling, narrow bands of level drop to 0.6 of their value: those
            // where |v| lies within 0.067 above a multiple of 1/3. With a ceiling of 0.505, v =
            // 0.35 gives 3 x 0.35 = 1.05, fraction 0.05, and so 0.21. The test uses the unclipped
            // level, so the drops go on recurring on peaks that are already clipped.
            if (av > 0.5f * ceiling)
            {
                const float scaled = 3.0f * av;
                if (scaled - std::floor (scaled) < 0.2f)
                    return c * 0.6f;
            }
            return c;
        }
        // Degrade ends up here too, as its curve needs memory between samples; shaperLoop() deals
        // with it before any Shaper is built.
        default:
            return x;
    }
}

// Turns mode and amount into the constants that apply() reads, so the costly powers and tanh calls
// run once per chunk and band instead of once per sample. Fields a mode does not set keep the
// defaults of Shaper.
DriveStage::Shaper DriveStage::setupShaper (int mode, float amount)
{
    Shaper s;
    s.mode = mode;
    const float a = juce::jlimit (0.0f, 1.0f, amount);
    switch (mode)
    {
        case overdrive:
        case xOver:
            s.drive = dbToGain (40.0f * a);
            // The makeup takes back half of the drive in decibels. At amount 1 the drive is x100
            // and the makeup x0.1, so small signals rise by 20 dB while the saturated level falls
            // to 0.1.
            s.makeup = dbToGain (-20.0f * a);
            break;
        case tube:
            s.drive = dbToGain (40.0f * a);
            s.makeup = dbToGain (-20.0f * a);
            s.bias = interp5 (tubeBias, a);
            s.biasShift = std::tanh (s.bias);
            break;
        case dynamic:
            s.drive = interp5 (dynamicDrive, a);
            // Dividing by tanh(drive) makes a normalised peak of 1 come out at exactly the table's
            // level. At amount 0 the drive is 0.5, and 0.63 dB (1.075) over tanh 0.5 (0.462) gives
            // a makeup of 2.33.
            s.makeup = dbToGain (interp5 (dynamicMakeupDb, a)) / std::tanh (s.drive);
            break;
        case adaptive:
            s.drive = interp5 (adaptiveDrive, a);
            s.makeup = dbToGain (interp5 (adaptiveMakeupDb, a)) / std::tanh (s.drive);
            break;
        case clip:
            s.drive = dbToGain (34.0f * a);
            s.ceiling = dbToGain (-6.0f - 12.0f * a * a);
            break;
        case rectify:
        {
            // An extra trim in dB made of three line segments that join without a step: 0 up to
            // amount 0.25, -3.1 at 0.5 and -13.8 at 1. With the other terms the makeup at full
            // amount is 2 - 3.8 - 13.8 = -15.6 dB.
            const float h = a <= 0.25f ? 0.0f : (a <= 0.5f ? -12.4f * (a - 0.25f) : -3.1f - 21.4f * (a - 0.5f));
            s.drive = dbToGain (27.5f * a + 3.8f);
            s.makeup = dbToGain (2.0f * a - 3.8f + h);
            break;
        }
        case punch:
            s.ceiling = dbToGain (-3.2f - 12.4f * a);
            // Needs the ceiling from the line above. Since apply() multiplies by the ceiling
            // again, it cancels for small signals, whose gain is then just 26.6 dB x amount: unity
            // at amount 0.
            s.drive = dbToGain (26.6f * a) / s.ceiling;
            break;
        case fold:
            s.drive = dbToGain (37.5f * a - 1.0f);
            s.makeup = dbToGain (-0.35f - 20.0f * a);
            s.bias = 0.6f;
            s.biasShift = std::sin (0.6f);
            break;
        case crush:
            // A range of 2 split into 2^(9.5 - 8a) steps: about 0.0028 at amount 0 and 0.707 at
            // amount 1, where an input within -1..1 can only land on -0.707, 0 or 0.707.
            s.step = 2.0f / std::pow (2.0f, 9.5f - 8.0f * a);
            s.makeup = dbToGain (-4.0f * a);
            break;
        case broken:
            s.drive = dbToGain (17.0f * a);
            s.ceiling = 0.775f - 0.27f * a;
            break;
        default:
            break;
    }
    return s;
}

// Interpolates the table along tone and then along amount, giving the output level and both
// shelves. Mode, amount and tone are clamped, so the lookups stay inside the table.
DriveVoicing DriveStage::voicing (int mode, float amount, float tone)
{
    const auto& table = voicingTable[juce::jlimit (0, numModes - 1, mode)];
    const float a = juce::jlimit (0.0f, 1.0f, amount);

    // Tone -1..1 becomes a position 0..4 over the five points. Tone 0.25 gives d = 2.5, halfway
    // between the points for 0 and 0.5; the cap at 3 below keeps point k + 1 within the row at
    // tone 1.
    const float d = juce::jlimit (0.0f, 4.0f, (tone + 1.0f) * 2.0f);
    const int k = juce::jmin ((int) d, 3);
    const float toneFraction = d - (float) k;

    // The amount rows are unevenly spaced, so this maps 0.25, 0.5 and 1 to 0, 1 and 2. Amount 0.75
    // gives e = 1.5, so r = 1 and h = 0.5: midway between the rows for 0.5 and 1.
    const float e = a <= 0.25f ? 0.0f : (a <= 0.5f ? 4.0f * (a - 0.25f) : 2.0f * (a - 0.5f) + 1.0f);
    const int r = juce::jmin ((int) e, 1);
    const float h = a < 0.25f ? 0.0f : e - (float) r;

    // Reads value j (0 output dB, 1 low shelf, 2 high shelf) of one amount row at the current
    // tone. The adaptive offsets go on the shelves at every tone, so that mode is not flat at tone
    // 0: at amount 0.5 it still has -3 dB low and +3.4 dB high.
    auto rowValue = [&] (int row, int j)
    {
        const float lo = table[2 + 15 * row + 3 * k + j];
        const float hi = table[2 + 15 * row + 3 * (k + 1) + j];
        float value = lo + (hi - lo) * toneFraction;
        if (mode == adaptive && j > 0)
            value += adaptiveShelfOffsets[row][j - 1];
        return value;
    };

    float values[3];
    for (int j = 0; j < 3; ++j)
    {
        const float first = rowValue (r, j);
        const float second = rowValue (r + 1, j);
        // Below amount 0.25 there is no lower row to blend with, so the first row fades linearly
        // in decibels instead: amount 0.1 uses 0.4 of it, and amount 0 leaves 0 dB throughout.
        values[j] = first + (second - first) * h;
        if (a < 0.25f)
            values[j] *= 4.0f * a;
    }
    // The order alternates level and corner and differs from the table's, where both corners come
    // first.
    return { values[0], table[0], values[1], table[1], values[2] };
}

// The quantiser step runs from 2 / 1024 at amount 0 to 2 / 16 = 0.125 at amount 1.
float DriveStage::degradeStep (float amount) { return 2.0f / std::pow (2.0f, 10.0f - 6.0f * amount); }

// First-order shelves by the bilinear transform. The low shelf has gain g at DC and 1 at Nyquist,
// the high shelf the reverse. The gain moves only the zero; the pole depends on the corner alone,
// and at 0 dB b1 equals a1 with b0 = 1, which passes the signal unchanged.
DriveStage::ShelfCoefficients DriveStage::shelfCoefficients (double fs, float frequency, float gainDb, bool high)
{
    // Staying below Nyquist keeps the tangent positive and finite, and with it the pole inside the
    // unit circle; the lower bound avoids a division by zero.
    const double f = juce::jmin (juce::jmax ((double) frequency, 10.0), 0.45 * fs);
    const double g = dbToGain ((double) gainDb);
    const double c = 1.0 / std::tan (juce::MathConstants<double>::pi * f / fs);
    ShelfCoefficients s;
    if (high)
    {
        s.b0 = (float) ((c * g + 1.0) / (1.0 + c));
        s.b1 = (float) ((1.0 - c * g) / (1.0 + c));
    }
    else
    {
        s.b0 = (float) ((c + g) / (1.0 + c));
        s.b1 = (float) ((g - c) / (1.0 + c));
    }
    s.a1 = (float) ((1.0 - c) / (1.0 + c));
    return s;
}

//==============================================================================
DriveStage::DriveStage() = default;
DriveStage::~DriveStage() = default;

// Allocates the oversamplers and working buffers, so it does not belong on the audio thread. It
// may be called again: existing oversamplers are kept and only set up anew.
void DriveStage::prepare (double newSampleRate, int capacity)
{
    sampleRate = newSampleRate;
    // At least 1, because process() advances by this amount and would never finish with 0.
    blockCapacity = juce::jmax (capacity, 1);

    for (int set = 0; set < 2; ++set)
    {
        for (auto& os : oversamplers[(size_t) set])
        {
            if (os == nullptr)
                os = std::make_unique<Oversampler> (set == 0 ? 2 : 0);
            os->initProcessing ((size_t) blockCapacity);
        }
        // The first oversampler speaks for its whole set, whose members are all constructed alike.
        latency[set] = juce::roundToInt (oversamplers[(size_t) set][0]->getLatencyInSamples());
    }

    for (auto& b : bandBuffers)
        b.setSize (2, blockCapacity, false, true, true);
    // Two channels for each of three bands, addressed as band x 2 + channel.
    envelopeBuffer.setSize (6, blockCapacity, false, true, true);

    const juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) blockCapacity, 2 };
    for (auto* f : { &lowSplit, &highSplit, &lowBandAllpass })
        f->prepare (spec);
    lowSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    lowSplit.setCutoffFrequency (250.0f);
    highSplit.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
    highSplit.setCutoffFrequency (2500.0f);
    lowBandAllpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
    lowBandAllpass.setCutoffFrequency (2500.0f);

    // The ramp length is a count of samples, 20 ms worth: 882 at 44.1 kHz.
    amountSmoother.reset ((int) std::floor (0.02 * sampleRate));
    reset();
}

// Clears the signal history and leaves the amount smoother and coefficients alone; process()
// computes the coefficients afresh for each buffer.
void DriveStage::reset()
{
    for (auto& set : oversamplers)
        for (auto& os : set)
            if (os != nullptr)
                os->reset();
    for (auto* shelf : { &lowShelf, &highShelf })
        shelf->state[0] = shelf->state[1] = 0.0f;
    lowSplit.reset();
    highSplit.reset();
    lowBandAllpass.reset();
    for (auto& band : envelopeState)
        band[0] = band[1] = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        dcX1[ch] = dcY1[ch] = degradeHold[ch] = 0.0f;
    degradePhase = 0.0f;
}

void DriveStage::process (juce::AudioBuffer<float>& buffer, int lowLatency, int mode, float amount, float tone)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0 || oversamplers[0][0] == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;
    const int set = lowLatency != 0 ? 1 : 0;
    mode = juce::jlimit (0, numModes - 1, mode);

    amountSmoother.setTargetValue (amount);
    // Moves the ramp on by the whole buffer and takes the value at its end, so curve, shelves and
    // output gain stay constant within a buffer and change in steps between buffers. At 44.1 kHz a
    // 441-sample buffer covers half of the 882-sample ramp. The tone is not smoothed.
    const float a = amountSmoother.skip (numSamples);

    const auto v = voicing (mode, a, tone);
    outputGain = dbToGainOrSilence (v.outputDb);
    lowShelf.c = shelfCoefficients (sampleRate, v.lowShelfHz, v.lowShelfDb, false);
    highShelf.c = shelfCoefficients (sampleRate, v.highShelfHz, v.highShelfDb, true);
    followerAttack = onePoleCoefficient (5.0, sampleRate);
    followerRelease = onePoleCoefficient (50.0, sampleRate);

    // A buffer longer than the prepared capacity is split, as the working buffers hold no more:
    // 1000 samples at a capacity of 512 run as 512 and 488. State carries over from chunk to
    // chunk.
    for (int start = 0; start < numSamples; start += blockCapacity)
        processChunk (buffer, start, juce::jmin (blockCapacity, numSamples - start), channels, set, mode, a);

    outputStage (buffer, channels, numSamples);
}

void DriveStage::processChunk (juce::AudioBuffer<float>& buffer, int start, int length, int channels,
                               int set, int mode, float a)
{
    if (mode == dynamic || mode == adaptive)
    {
        processNormalised (buffer, start, length, channels, set, mode, a);
        return;
    }

    auto& os = *oversamplers[(size_t) set][0];
    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) start,
                                        (size_t) length);
    auto up = os.processSamplesUp (block);
    shaperLoop (up.getSubsetChannelBlock (0, (size_t) channels), mode, a, (int) os.getOversamplingFactor());
    os.processSamplesDown (block);
}

// Makes the distortion independent of the input level: each band is divided by its envelope,
// shaped, then multiplied by that same envelope so the dynamics return. Dynamic works on the full
// range, Adaptive on three bands.
void DriveStage::processNormalised (juce::AudioBuffer<float>& buffer, int start, int length, int channels,
                                    int set, int mode, float a)
{
    const int bands = mode == adaptive ? 3 : 1;
    // An outside detector signal is used only if it covers all channels and this whole chunk;
    // otherwise the stage follows its own input. It steers just the envelope, never the audio: a
    // signal peaking at 0.5 against a detector envelope of 0.1 reaches the curve at 5.
    const bool external = mode == dynamic && detector != nullptr && detector->getNumChannels() >= channels
                          && detector->getNumSamples() >= start + length;

    for (int ch = 0; ch < channels; ++ch)
    {
        const float* in = buffer.getReadPointer (ch, start);
        const float* key = external ? detector->getReadPointer (ch, start) : nullptr;
        float* bandOut[3] {};
        float* envOut[3] {};
        for (int b = 0; b < bands; ++b)
        {
            bandOut[b] = bandBuffers[b].getWritePointer (ch);
            envOut[b] = envelopeBuffer.getWritePointer (b * 2 + ch);
        }

        for (int i = 0; i < length; ++i)
        {
            float s[3] { in[i], 0.0f, 0.0f };
            if (mode == adaptive)
            {
                // The low band also passes the high split's all-pass, so the three bands share one phase and sum flat.
                float low = 0.0f, rest = 0.0f;
                lowSplit.processSample (ch, in[i], low, rest);
                s[0] = lowBandAllpass.processSample (ch, low);
                highSplit.processSample (ch, rest, s[1], s[2]);
            }
            for (int b = 0; b < bands; ++b)
            {
                const float d = key != nullptr ? key[i] : s[b];
                auto& ms = envelopeState[b][ch];
                ms = follow (ms, d * d, followerAttack, followerRelease);
                // The root of twice the mean square equals the peak of a steady sine, so a sine
                // enters the curve at about 1. The floor of 0.001 prevents division by zero in
                // silence and limits the boost to x1000.
                const float env = juce::jmax (std::sqrt (2.0f * ms), 0.001f);
                envOut[b][i] = env;
                bandOut[b][i] = s[b] / env;
            }
        }
    }

    // The bands are summed into this buffer below, so it must start at zero, and only after every
    // channel's input has been read above.
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::clear (buffer.getWritePointer (ch, start), length);

    for (int b = 0; b < bands; ++b)
    {
        // Each band keeps an oversampler to itself, because the filters inside hold that band's
        // history.
        auto& os = *oversamplers[(size_t) set][(size_t) b];
        juce::dsp::AudioBlock<float> block (bandBuffers[b].getArrayOfWritePointers(), (size_t) channels, 0,
                                            (size_t) length);
        auto up = os.processSamplesUp (block);
        shaperLoop (up.getSubsetChannelBlock (0, (size_t) channels), mode, a, (int) os.getOversamplingFactor());
        os.processSamplesDown (block);

        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::addWithMultiply (buffer.getWritePointer (ch, start),
                                                          envelopeBuffer.getReadPointer (b * 2 + ch),
                                                          bandBuffers[b].getReadPointer (ch), length);
    }
}

// Applies the curve in place at the oversampled rate. The tanh and tube loops repeat the formulas
// of Shaper::apply(), so a change to one has to be made in both.
void DriveStage::shaperLoop (juce::dsp::AudioBlock<float> block, int mode, float a, int factor)
{
    const int channels = (int) block.getNumChannels();
    const int n = (int) block.getNumSamples();

    if (mode == degrade)
    {
        const float step = degradeStep (a);
        const float gain = dbToGain (interp5 (degradeGainDb, a));
        // Divided by the oversampling factor so the hold rate is the same in both latency modes.
        const float increment = juce::jmin (1.0f, std::pow (10.0f, -a * 0.5f) / (float) factor);
        float* data[2] { block.getChannelPointer (0), channels > 1 ? block.getChannelPointer (1) : nullptr };
        for (int i = 0; i < n; ++i)
        {
            // Both channels share this phase, so they are sampled at the same instants. Phase and
            // held values persist, which keeps the staircase unbroken across chunks.
            degradePhase += increment;
            if (degradePhase >= 1.0f)
            {
                degradePhase -= 1.0f;
                for (int ch = 0; ch < channels; ++ch)
                    degradeHold[ch] = std::round (data[ch][i] / step) * step;
            }
            for (int ch = 0; ch < channels; ++ch)
                data[ch][i] = gain * degradeHold[ch];
        }
        return;
    }

    const auto shaper = setupShaper (mode, a);
    // The common curves get loops of their own, free of the mode switch, so they vectorise.
    const auto run = [&] (auto curve)
    {
        for (int ch = 0; ch < channels; ++ch)
        {
            auto* data = block.getChannelPointer ((size_t) ch);
            for (int i = 0; i < n; ++i)
                data[i] = curve (data[i]);
        }
    };
    const float drive = shaper.drive, makeup = shaper.makeup, bias = shaper.bias, shift = shaper.biasShift;
    switch (mode)
    {
        case overdrive:
        case dynamic:
        case adaptive:
            run ([=] (float x) { return tanhBranchFree (drive * x) * makeup; });
            return;
        case tube:
            run ([=] (float x) { return (tanhBranchFree (drive * x + bias) - shift) * makeup; });
            return;
        default:
            run ([&] (float x) { return shaper.apply (x); });
            return;
    }
}

// Runs at the original rate after all chunks are done. The DC blocker comes first, so the offset
// that one-sided curves such as Tube and Rectify produce is gone before the low shelf could boost
// it.
void DriveStage::outputStage (juce::AudioBuffer<float>& buffer, int channels, int numSamples)
{
    // 10 Hz DC blocker.
    const float r = (float) (1.0 - 20.0 * juce::MathConstants<double>::pi / sampleRate);
    for (int ch = 0; ch < channels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        float x1 = dcX1[ch], y1 = dcY1[ch];
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = data[i];
            const float y = x - x1 + r * y1;
            x1 = x;
            y1 = y;
            const float shaped = processShelf (highShelf.c, highShelf.state[ch],
                                               processShelf (lowShelf.c, lowShelf.state[ch], y));
            data[i] = shaped * outputGain;
        }
        // The history lives in locals during the loop and is stored back here, so the next buffer
        // continues without a click.
        dcX1[ch] = x1;
        dcY1[ch] = y1;
    }
}
} // namespace lumvar
