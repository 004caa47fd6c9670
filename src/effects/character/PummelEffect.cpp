#include "effects/character/PummelEffect.h"

#include "core/ParameterRows.h"
#include "dsp/FastMath.h"
#include "dsp/Kernels.h"
#include "dsp/Lanes.h"
#include "modulation/ModulationEngine.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace lumvar
{
namespace
{
using namespace params;

juce::String tenthsText (float v) { return decimals (10.0f * v, 1); }

// The FIR's corner: 20 kHz at 0 down to 500 Hz at 1.
juce::String darknessText (float v)
{
    const auto hz = 20000.0f * std::pow (0.025f, unit01 (v));
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, 1) + " kHz";
    return whole (hz) + " Hz";
}

enum class P { crush, crunch, darkness, fast, enabled, count };

const Row rows[] = {
    //       id          label       start  end   step    default
    linear ("crush",    "Crush",    0.0f, 1.0f, 0.001f, 0.3f, tenthsText),
    linear ("crunch",   "Crunch",   0.0f, 1.0f, 0.001f, 0.0f, tenthsText),
    linear ("darkness", "Darkness", 0.0f, 1.0f, 0.001f, 0.0f, darknessText),
    toggle ("fast",     "Fast", true),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

/*  The FIR's target response in dB: one row per darkness step of 0.05, one column per frequency 20 x 1200^(x / 63) Hz
    (20 Hz to 24 kHz, logarithmic). Made as follows. Rows 0, 5, 10, 15 and 20 are anchored at the columns for
    20 Hz, 212.5 Hz, 1,027 Hz, 2,259 Hz, 4,965 Hz, 10,916 Hz and 24 kHz (0, 21, 35, 42, 49, 56, 63); between those
    anchors each row follows a monotone cubic (Fritsch-Carlson) through them, so a row never overshoots its
    neighbours. Two smooth raised-sine bumps that vanish at their anchors give the family its character: a lift of
    about 0.17 dB ahead of the knee of row 10 (columns 21 to 35, peaking at 0.33 dB) and a stop-band dip below the
    top octave of row 20 (columns 56 to 63, bottoming at -70.23 dB). Rows in between are the linear blend, in dB,
    of the two anchored rows around them, so darkness moves the response continuously. Values are rounded to
    hundredths, which keeps every anchor exact. */
constexpr int toneRows = 21, toneColumns = 64;
const float pummelToneTable[toneRows][toneColumns] = {
    { // row 0, darkness 0.00
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.14f,
        0.14f,   0.14f,   0.14f,   0.14f,   0.14f,   0.14f,   0.13f,   0.13f,   0.13f,   0.12f,   0.12f,   0.11f,   0.09f,   0.07f,   0.04f,   0.01f,
       -0.03f,  -0.07f,  -0.13f,  -0.21f,  -0.30f,  -0.42f,  -0.55f,  -0.69f,  -0.84f,  -1.01f,  -1.21f,  -1.43f,  -1.68f,  -1.96f,  -2.25f,  -2.55f,
    },
    { // row 1, darkness 0.05
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.14f,   0.14f,   0.14f,   0.14f,   0.14f,   0.14f,   0.14f,   0.13f,   0.13f,   0.13f,   0.12f,   0.11f,   0.10f,   0.07f,   0.05f,   0.01f,
       -0.03f,  -0.07f,  -0.16f,  -0.33f,  -0.57f,  -0.87f,  -1.19f,  -1.54f,  -1.90f,  -2.29f,  -2.74f,  -3.25f,  -3.81f,  -4.42f,  -5.06f,  -5.74f,
    },
    { // row 2, darkness 0.10
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.14f,   0.14f,   0.14f,   0.14f,   0.14f,   0.13f,   0.13f,   0.13f,   0.12f,   0.11f,   0.10f,   0.07f,   0.05f,   0.01f,
       -0.03f,  -0.07f,  -0.20f,  -0.46f,  -0.85f,  -1.31f,  -1.84f,  -2.40f,  -2.96f,  -3.57f,  -4.27f,  -5.07f,  -5.94f,  -6.88f,  -7.88f,  -8.93f,
    },
    { // row 3, darkness 0.15
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.14f,   0.14f,   0.14f,   0.14f,   0.13f,   0.13f,   0.12f,   0.11f,   0.10f,   0.07f,   0.05f,   0.02f,
       -0.02f,  -0.07f,  -0.23f,  -0.59f,  -1.12f,  -1.76f,  -2.48f,  -3.25f,  -4.02f,  -4.85f,  -5.81f,  -6.88f,  -8.07f,  -9.34f, -10.70f, -12.12f,
    },
    { // row 4, darkness 0.20
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.14f,   0.14f,   0.13f,   0.13f,   0.12f,   0.11f,   0.10f,   0.08f,   0.05f,   0.02f,
       -0.02f,  -0.07f,  -0.27f,  -0.72f,  -1.39f,  -2.20f,  -3.13f,  -4.10f,  -5.08f,  -6.13f,  -7.34f,  -8.70f, -10.19f, -11.80f, -13.51f, -15.31f,
    },
    { // row 5, darkness 0.25
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.14f,   0.14f,   0.13f,   0.13f,   0.12f,   0.11f,   0.10f,   0.08f,   0.05f,   0.02f,
       -0.02f,  -0.07f,  -0.30f,  -0.85f,  -1.66f,  -2.65f,  -3.77f,  -4.96f,  -6.14f,  -7.41f,  -8.87f, -10.52f, -12.32f, -14.26f, -16.33f, -18.50f,
    },
    { // row 6, darkness 0.30
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,
        0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.15f,   0.16f,   0.16f,   0.17f,   0.17f,   0.18f,   0.18f,   0.18f,   0.18f,   0.18f,   0.17f,
        0.16f,   0.15f,   0.15f,   0.14f,   0.14f,   0.13f,   0.12f,   0.10f,   0.07f,   0.05f,   0.01f,  -0.05f,  -0.18f,  -0.36f,  -0.58f,  -0.83f,
       -1.11f,  -1.41f,  -1.90f,  -2.74f,  -3.85f,  -5.14f,  -6.54f,  -7.96f,  -9.34f, -10.74f, -12.29f, -13.98f, -15.78f, -17.68f, -19.67f, -21.73f,
    },
    { // row 7, darkness 0.35
        0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,
        0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.17f,   0.18f,   0.20f,   0.21f,   0.22f,   0.22f,   0.22f,   0.20f,   0.19f,
        0.17f,   0.16f,   0.14f,   0.14f,   0.13f,   0.11f,   0.09f,   0.06f,   0.01f,  -0.04f,  -0.09f,  -0.22f,  -0.46f,  -0.80f,  -1.21f,  -1.69f,
       -2.21f,  -2.75f,  -3.51f,  -4.64f,  -6.04f,  -7.63f,  -9.30f, -10.97f, -12.54f, -14.08f, -15.71f, -17.44f, -19.24f, -21.10f, -23.01f, -24.95f,
    },
    { // row 8, darkness 0.40
        0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,
        0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.16f,   0.17f,   0.18f,   0.20f,   0.22f,   0.24f,   0.25f,   0.26f,   0.25f,   0.23f,   0.21f,
        0.18f,   0.16f,   0.14f,   0.13f,   0.12f,   0.10f,   0.06f,   0.01f,  -0.05f,  -0.12f,  -0.20f,  -0.38f,  -0.73f,  -1.23f,  -1.84f,  -2.54f,
       -3.30f,  -4.08f,  -5.11f,  -6.53f,  -8.23f, -10.12f, -12.07f, -13.98f, -15.73f, -17.41f, -19.13f, -20.90f, -22.69f, -24.51f, -26.34f, -28.18f,
    },
    { // row 9, darkness 0.45
        0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,
        0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.19f,   0.22f,   0.24f,   0.27f,   0.29f,   0.29f,   0.28f,   0.26f,   0.23f,
        0.19f,   0.16f,   0.14f,   0.13f,   0.11f,   0.08f,   0.03f,  -0.03f,  -0.11f,  -0.20f,  -0.30f,  -0.54f,  -1.01f,  -1.67f,  -2.47f,  -3.39f,
       -4.39f,  -5.42f,  -6.71f,  -8.42f, -10.43f, -12.61f, -14.83f, -16.98f, -18.93f, -20.74f, -22.55f, -24.36f, -26.15f, -27.93f, -29.68f, -31.40f,
    },
    { // row 10, darkness 0.50
        0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,
        0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.17f,   0.18f,   0.20f,   0.23f,   0.27f,   0.30f,   0.32f,   0.33f,   0.31f,   0.29f,   0.25f,
        0.20f,   0.17f,   0.14f,   0.12f,   0.10f,   0.06f,   0.01f,  -0.07f,  -0.17f,  -0.28f,  -0.41f,  -0.71f,  -1.29f,  -2.10f,  -3.11f,  -4.25f,
       -5.48f,  -6.76f,  -8.31f, -10.31f, -12.62f, -15.09f, -17.60f, -19.99f, -22.13f, -24.08f, -25.97f, -27.82f, -29.61f, -31.34f, -33.02f, -34.63f,
    },
    { // row 11, darkness 0.55
       -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.05f,
       -0.05f,  -0.05f,  -0.05f,  -0.05f,  -0.06f,  -0.06f,  -0.05f,  -0.04f,  -0.02f,   0.00f,   0.01f,   0.02f,   0.00f,  -0.02f,  -0.07f,  -0.12f,
       -0.18f,  -0.24f,  -0.29f,  -0.34f,  -0.40f,  -0.52f,  -0.68f,  -0.88f,  -1.12f,  -1.40f,  -1.70f,  -2.21f,  -3.06f,  -4.17f,  -5.49f,  -6.93f,
       -8.44f,  -9.93f, -11.63f, -13.68f, -15.98f, -18.41f, -20.86f, -23.19f, -25.30f, -27.24f, -29.13f, -30.96f, -32.74f, -34.46f, -36.11f, -37.71f,
    },
    { // row 12, darkness 0.60
       -0.26f,  -0.26f,  -0.26f,  -0.26f,  -0.26f,  -0.26f,  -0.26f,  -0.26f,  -0.26f,  -0.27f,  -0.27f,  -0.27f,  -0.27f,  -0.27f,  -0.27f,  -0.27f,
       -0.27f,  -0.27f,  -0.28f,  -0.28f,  -0.28f,  -0.28f,  -0.28f,  -0.28f,  -0.27f,  -0.27f,  -0.27f,  -0.29f,  -0.32f,  -0.36f,  -0.42f,  -0.49f,
       -0.56f,  -0.64f,  -0.72f,  -0.79f,  -0.91f,  -1.10f,  -1.36f,  -1.69f,  -2.08f,  -2.51f,  -2.99f,  -3.72f,  -4.83f,  -6.24f,  -7.87f,  -9.61f,
      -11.39f, -13.11f, -14.94f, -17.05f, -19.35f, -21.74f, -24.12f, -26.40f, -28.48f, -30.41f, -32.28f, -34.10f, -35.87f, -37.57f, -39.21f, -40.79f,
    },
    { // row 13, darkness 0.65
       -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.48f,  -0.49f,  -0.49f,  -0.49f,  -0.49f,  -0.49f,
       -0.50f,  -0.50f,  -0.50f,  -0.50f,  -0.51f,  -0.51f,  -0.51f,  -0.52f,  -0.52f,  -0.54f,  -0.56f,  -0.59f,  -0.64f,  -0.70f,  -0.77f,  -0.85f,
       -0.95f,  -1.04f,  -1.15f,  -1.25f,  -1.41f,  -1.68f,  -2.05f,  -2.50f,  -3.03f,  -3.63f,  -4.29f,  -5.22f,  -6.60f,  -8.31f, -10.25f, -12.30f,
      -14.34f, -16.28f, -18.25f, -20.42f, -22.71f, -25.06f, -27.38f, -29.60f, -31.65f, -33.57f, -35.44f, -37.25f, -39.00f, -40.69f, -42.31f, -43.86f,
    },
    { // row 14, darkness 0.70
       -0.69f,  -0.69f,  -0.69f,  -0.69f,  -0.70f,  -0.70f,  -0.70f,  -0.70f,  -0.70f,  -0.70f,  -0.70f,  -0.70f,  -0.71f,  -0.71f,  -0.71f,  -0.71f,
       -0.72f,  -0.72f,  -0.72f,  -0.73f,  -0.73f,  -0.73f,  -0.74f,  -0.75f,  -0.77f,  -0.80f,  -0.84f,  -0.89f,  -0.96f,  -1.03f,  -1.12f,  -1.22f,
       -1.33f,  -1.45f,  -1.57f,  -1.70f,  -1.91f,  -2.26f,  -2.73f,  -3.31f,  -3.99f,  -4.75f,  -5.58f,  -6.73f,  -8.37f, -10.38f, -12.63f, -14.98f,
      -17.30f, -19.46f, -21.57f, -23.79f, -26.08f, -28.38f, -30.63f, -32.80f, -34.83f, -36.74f, -38.59f, -40.39f, -42.13f, -43.80f, -45.41f, -46.94f,
    },
    { // row 15, darkness 0.75
       -0.91f,  -0.91f,  -0.91f,  -0.91f,  -0.91f,  -0.91f,  -0.91f,  -0.92f,  -0.92f,  -0.92f,  -0.92f,  -0.92f,  -0.93f,  -0.93f,  -0.93f,  -0.93f,
       -0.94f,  -0.94f,  -0.95f,  -0.95f,  -0.96f,  -0.96f,  -0.97f,  -0.99f,  -1.03f,  -1.07f,  -1.13f,  -1.20f,  -1.28f,  -1.37f,  -1.47f,  -1.59f,
       -1.71f,  -1.85f,  -2.00f,  -2.16f,  -2.42f,  -2.84f,  -3.42f,  -4.12f,  -4.95f,  -5.87f,  -6.87f,  -8.23f, -10.14f, -12.45f, -15.01f, -17.66f,
      -20.25f, -22.63f, -24.88f, -27.16f, -29.44f, -31.70f, -33.89f, -36.00f, -38.00f, -39.90f, -41.75f, -43.53f, -45.26f, -46.92f, -48.50f, -50.02f,
    },
    { // row 16, darkness 0.80
       -1.80f,  -1.80f,  -1.80f,  -1.80f,  -1.80f,  -1.81f,  -1.81f,  -1.81f,  -1.81f,  -1.81f,  -1.81f,  -1.82f,  -1.82f,  -1.82f,  -1.83f,  -1.83f,
       -1.84f,  -1.84f,  -1.84f,  -1.85f,  -1.85f,  -1.86f,  -1.87f,  -1.90f,  -1.94f,  -1.99f,  -2.06f,  -2.14f,  -2.23f,  -2.34f,  -2.46f,  -2.59f,
       -2.74f,  -2.90f,  -3.07f,  -3.26f,  -3.56f,  -4.06f,  -4.74f,  -5.58f,  -6.55f,  -7.63f,  -8.79f, -10.35f, -12.51f, -15.11f, -17.95f, -20.86f,
      -23.65f, -26.16f, -28.46f, -30.75f, -33.02f, -35.23f, -37.38f, -39.45f, -41.40f, -43.61f, -46.20f, -48.57f, -50.25f, -51.24f, -52.01f, -53.13f,
    },
    { // row 17, darkness 0.85
       -2.69f,  -2.69f,  -2.69f,  -2.70f,  -2.70f,  -2.70f,  -2.70f,  -2.70f,  -2.70f,  -2.71f,  -2.71f,  -2.71f,  -2.71f,  -2.72f,  -2.72f,  -2.73f,
       -2.73f,  -2.74f,  -2.74f,  -2.75f,  -2.75f,  -2.76f,  -2.77f,  -2.80f,  -2.85f,  -2.91f,  -2.98f,  -3.07f,  -3.18f,  -3.30f,  -3.44f,  -3.59f,
       -3.76f,  -3.94f,  -4.14f,  -4.35f,  -4.70f,  -5.28f,  -6.07f,  -7.04f,  -8.15f,  -9.38f, -10.71f, -12.46f, -14.88f, -17.76f, -20.88f, -24.05f,
      -27.05f, -29.68f, -32.04f, -34.34f, -36.59f, -38.77f, -40.87f, -42.89f, -44.80f, -47.32f, -50.65f, -53.60f, -55.24f, -55.57f, -55.51f, -56.23f,
    },
    { // row 18, darkness 0.90
       -3.59f,  -3.59f,  -3.59f,  -3.59f,  -3.59f,  -3.59f,  -3.59f,  -3.59f,  -3.60f,  -3.60f,  -3.60f,  -3.61f,  -3.61f,  -3.61f,  -3.62f,  -3.62f,
       -3.63f,  -3.63f,  -3.64f,  -3.65f,  -3.65f,  -3.66f,  -3.68f,  -3.71f,  -3.76f,  -3.83f,  -3.91f,  -4.01f,  -4.13f,  -4.27f,  -4.42f,  -4.59f,
       -4.78f,  -4.99f,  -5.21f,  -5.45f,  -5.84f,  -6.50f,  -7.40f,  -8.50f,  -9.75f, -11.14f, -12.62f, -14.58f, -17.25f, -20.41f, -23.82f, -27.25f,
      -30.45f, -33.21f, -35.61f, -37.94f, -40.17f, -42.31f, -44.37f, -46.33f, -48.20f, -51.03f, -55.10f, -58.64f, -60.24f, -59.90f, -59.01f, -59.34f,
    },
    { // row 19, darkness 0.95
       -4.48f,  -4.48f,  -4.48f,  -4.48f,  -4.48f,  -4.48f,  -4.48f,  -4.49f,  -4.49f,  -4.49f,  -4.50f,  -4.50f,  -4.50f,  -4.51f,  -4.51f,  -4.52f,
       -4.52f,  -4.53f,  -4.54f,  -4.54f,  -4.55f,  -4.56f,  -4.58f,  -4.61f,  -4.67f,  -4.74f,  -4.84f,  -4.95f,  -5.08f,  -5.23f,  -5.40f,  -5.59f,
       -5.80f,  -6.03f,  -6.28f,  -6.54f,  -6.98f,  -7.73f,  -8.73f,  -9.95f, -11.36f, -12.90f, -14.54f, -16.69f, -19.62f, -23.07f, -26.76f, -30.44f,
      -33.85f, -36.73f, -39.19f, -41.53f, -43.74f, -45.85f, -47.86f, -49.77f, -51.60f, -54.74f, -59.55f, -63.67f, -65.23f, -64.22f, -62.52f, -62.44f,
    },
    { // row 20, darkness 1.00
       -5.37f,  -5.37f,  -5.37f,  -5.37f,  -5.37f,  -5.37f,  -5.38f,  -5.38f,  -5.38f,  -5.39f,  -5.39f,  -5.39f,  -5.40f,  -5.40f,  -5.41f,  -5.41f,
       -5.42f,  -5.43f,  -5.44f,  -5.44f,  -5.45f,  -5.46f,  -5.48f,  -5.52f,  -5.58f,  -5.66f,  -5.77f,  -5.89f,  -6.03f,  -6.20f,  -6.39f,  -6.60f,
       -6.83f,  -7.08f,  -7.35f,  -7.64f,  -8.13f,  -8.95f, -10.06f, -11.41f, -12.96f, -14.66f, -16.46f, -18.81f, -21.99f, -25.72f, -29.70f, -33.64f,
      -37.26f, -40.26f, -42.77f, -45.12f, -47.32f, -49.39f, -51.35f, -53.21f, -55.00f, -58.45f, -64.00f, -68.71f, -70.23f, -68.55f, -66.02f, -65.55f,
    },
};

constexpr double twoPi = juce::MathConstants<double>::twoPi;

float timeCoefficient (double seconds, double fs) { return (float) (1.0 - std::exp (-1.0 / (seconds * fs))); }

double besselI0 (double x)
{
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 64 && term > 1.0e-12 * sum; ++k)
    {
        const double h = x / (2.0 * k);
        term *= h * h;
        sum += term;
    }
    return sum;
}

/** The fast compressor's curve, branch-free so the loops over it vectorise. */
inline float kneeCurve (float level) noexcept
{
    const float x = level + 19.8f;
    const float above = x / 13.0f - 19.8f;
    const float knee = level - 0.9230769f * (x + 8.85f) * (x + 8.85f) / 35.4f;
    return 2.0f * x < -17.7f ? level : (2.0f * x > 17.7f ? above : knee);
}

float crunchTarget (float crunch) { return dbToGain (31.0f * juce::jlimit (0.0f, 1.0f, crunch)); }
} // namespace

void PummelEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Pummel", rows);
}
} // namespace lumvar

namespace lumvar
{
float PummelEffect::gainCurve (float level) noexcept
{
    return kneeCurve (level);
}

float PummelEffect::crushDb (float crush) noexcept
{
    const float c = 10.0f * juce::jlimit (0.0f, 1.0f, crush);
    return 3.894f * c + 5.48f - 0.0672f * c * c;
}

float PummelEffect::softClip (float x) noexcept
{
    const float u = x / 0.34f, u2 = u * u, u4 = u2 * u2;
    return x / std::sqrt (std::sqrt (std::sqrt (1.0f + u4 * u4)));   // x / (1 + u^8)^(1/8)
}

float PummelEffect::toneDb (float darkness, float frequency) noexcept
{
    const float e = 20.0f * juce::jlimit (0.0f, 1.0f, darkness);
    const int r = juce::jmin ((int) e, toneRows - 2);
    const float x = juce::jlimit (0.0f, 63.0f, std::log (juce::jmax (frequency, 1.0f) / 20.0f) * 63.0f / std::log (1200.0f));
    const int c = juce::jmin ((int) x, toneColumns - 2);
    auto along = [c, x] (const float* row) { return row[c] + (row[c + 1] - row[c]) * (x - (float) c); };
    const float lo = along (pummelToneTable[r]), hi = along (pummelToneTable[r + 1]);
    return lo + (hi - lo) * (e - (float) r);
}

PummelEffect::PummelEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void PummelEffect::prepare (double fs, int maxBlock)
{
    sampleRate = fs;
    dyn.attack = timeCoefficient (0.00058, fs);
    dyn.release = timeCoefficient (0.0145, fs);
    dyn.rise = timeCoefficient (0.0133, fs);
    dyn.fall = timeCoefficient (0.0122, fs);
    dyn.floorRise = timeCoefficient (0.0052, fs);
    dyn.floorFall = (float) (80.2 / fs);
    dyn.smoothing = (float) (1.0 - std::exp (-twoPi * std::min (0.45 * fs, 1613.0) / fs));
    dyn.tick = (float) (1.0 / fs);

    // Input high-pass at 25.87 Hz, Q 0.468.
    const double w = 162.54600916979484 / fs, cw = std::cos (w), alpha = std::sin (w) / 0.936, n = 1.0 + alpha;
    input.b0 = input.b2 = (float) ((1.0 + cw) / 2.0 / n);
    input.b1 = (float) (-(1.0 + cw) / n);
    input.a1 = (float) (-2.0 * cw / n);
    input.a2 = (float) ((1.0 - alpha) / n);
    input.dcR = (float) std::exp (-234.17433 / fs);
    k8 = (float) (1.0 - std::exp (-50.265484 / fs));

    latency = juce::jmax (8, (int) std::lround (64.0 * fs / 48000.0));
    const int length = firLength();
    transformSize = 1;
    while (transformSize <= 8 * latency)
        transformSize *= 2;

    window.assign ((size_t) length, 0.0f);
    for (int i = 0; i < length; ++i)
    {
        const double t = 2.0 * i / (length - 1) - 1.0;
        window[(size_t) i] = (float) (besselI0 (6.0 * std::sqrt (std::max (0.0, 1.0 - t * t))) / besselI0 (6.0));
    }
    cosines.resize ((size_t) transformSize);
    for (int i = 0; i < transformSize; ++i)
        cosines[(size_t) i] = (float) std::cos (twoPi * i / transformSize);
    binHz.resize ((size_t) transformSize / 2 + 1);
    for (size_t i = 0; i < binHz.size(); ++i)
        binHz[i] = (float) ((double) i * fs / transformSize);
    binMagnitude.assign (binHz.size(), 0.0f);
    tapsA.assign ((size_t) length, 0.0f);
    tapsB.assign ((size_t) length, 0.0f);

    // Every design the audio thread may need, so that a moving darkness costs an interpolation, not a design.
    toneGrid.assign ((size_t) ((toneSteps + 1) * length), 0.0f);
    std::vector<float> taps ((size_t) length, 0.0f);
    for (int step = 0; step <= toneSteps; ++step)
    {
        designTone (taps, (float) step / (float) toneSteps);
        std::copy (taps.begin(), taps.end(), toneGrid.begin() + step * length);
    }

    chunkSize = juce::jlimit (64, 8192, maxBlock);
    for (int ch = 0; ch < 2; ++ch)
    {
        history[ch].assign ((size_t) (length - 1 + chunkSize), 0.0f);
        shaped[ch].assign ((size_t) chunkSize, 0.0f);
    }
    for (auto* v : { &level1, &level2, &comp1, &comp2, &crush, &crunch, &reductions, &faded })
        v->assign ((size_t) chunkSize, 0.0f);
    polarities.assign ((size_t) chunkSize, 0);

    const int ramp = (int) std::floor (0.02 * fs);
    crushGain.reset (ramp);
    crunchGain.reset (ramp);
    lastDarkness = -1.0f;
    reset();
}

void PummelEffect::designTone (std::vector<float>& target, float darkness)
{
    const int half = transformSize / 2;
    for (int k = 0; k <= half; ++k)
        binMagnitude[(size_t) k] = dbToGainOrSilence (toneDb (darkness, binHz[(size_t) k]));
    const int mask = transformSize - 1;
    for (int j = 0; j < firLength(); ++j)
    {
        const int u = j - latency;
        double s = binMagnitude[0] + binMagnitude[(size_t) half] * ((u & 1) != 0 ? -1.0 : 1.0);
        for (int k = 1; k < half; ++k)
            s += 2.0 * binMagnitude[(size_t) k] * cosines[(size_t) ((k * u) & mask)];
        target[(size_t) j] = (float) (s / transformSize) * window[(size_t) j];
    }
}

void PummelEffect::toneTaps (std::vector<float>& target, float darkness) const noexcept
{
    const int length = firLength();
    const int count = juce::jmin (length, (int) target.size());
    const float position = juce::jlimit (0.0f, 1.0f, darkness) * (float) toneSteps;
    const int step = juce::jmin ((int) position, toneSteps - 1);
    const float f = position - (float) step;
    const float* lo = toneGrid.data() + step * length;
    const float* hi = lo + length;
    for (int j = 0; j < count; ++j)
        target[(size_t) j] = lo[j] + f * (hi[j] - lo[j]);
}

void PummelEffect::reset()
{
    dyn.env1 = dyn.env2 = dyn.env3 = dyn.gr = dyn.pump = dyn.hold = 0.0f;
    dyn.polarity = dyn.latchedPolarity = false;
    dyn.floorDb = -37.7f;
    for (int ch = 0; ch < 2; ++ch)
        dyn.smoothed[ch] = input.s1[ch] = input.s2[ch] = input.dcX1[ch] = input.dcY1[ch] = outHp[ch] = 0.0f;
    for (auto& h : history)
        std::fill (h.begin(), h.end(), 0.0f);
    crushGain.setCurrentAndTargetValue (dbToGain (crushDb (params.value (P::crush))));
    crunchGain.setCurrentAndTargetValue (crunchTarget (params.value (P::crunch)));
    lastDarkness = juce::jlimit (0.0f, 1.0f, params.value (P::darkness));
    if (! toneGrid.empty())
        toneTaps (tapsA, lastDarkness);
}

// The sample loops. The serial ones carry their recurrences in as few dependent steps as the arithmetic allows;
// the others are plain loops over a chunk that vectorise. Each is a kernel, built per instruction set; without
// contraction every build gives the baseline's floats.

void PummelEffect::filterInput (InputFilter& f, const float* const* in, int channels, const float* crush,
                                float* const* out, int n) noexcept
{
    runKernel ([&, in, channels, crush, out, n] () {
        // The state in locals, so that it stays in registers rather than going through memory each sample.
        const float b0 = f.b0, b1 = f.b1, b2 = f.b2, a1 = f.a1, a2 = f.a2, r = f.dcR;
        const int count = channels > 1 ? 2 : 1;
        float s1[2] = { f.s1[0], f.s1[1] }, s2[2] = { f.s2[0], f.s2[1] };
        float x1[2] = { f.dcX1[0], f.dcX1[1] }, y1[2] = { f.dcY1[0], f.dcY1[1] };
        auto step = [&] (int j, float x) noexcept
        {
            const float y = b0 * x + s1[j];
            s1[j] = b1 * x - a1 * y + s2[j];
            s2[j] = b2 * x - a2 * y;
            const float dc = (y + y1[j] - x1[j]) * r;
            x1[j] = y;
            y1[j] = dc;
            return dc;
        };
        // Both channels in one pass, so that their recurrences overlap.
        if (count == 2)
            for (int i = 0; i < n; ++i)
            {
                const float d0 = step (0, in[0][i]), d1 = step (1, in[1][i]);
                out[0][i] = crush[i] * d0;
                out[1][i] = crush[i] * d1;
            }
        else
            for (int i = 0; i < n; ++i)
                out[0][i] = crush[i] * step (0, in[0][i]);
        for (int j = 0; j < count; ++j)
        {
            f.s1[j] = s1[j];
            f.s2[j] = s2[j];
            f.dcX1[j] = x1[j];
            f.dcY1[j] = y1[j];
        }
        // A mono input is its own second channel: the stereo-linked detectors then see b = a.
        if (channels < 2)
            std::copy (out[0], out[0] + n, out[1]);
    });
}

namespace
{
// The detectors carry their scalars in 128-bit vectors (every lane holds the same value), so that each decision is
// a compare and a blend: on plain floats the compiler turns their rise-or-fall into a jump, which noise makes hard
// to predict. Lane arithmetic rounds as the scalar form. (The gain computer stays on floats: its jumps mostly go
// one way, and blends there would put every path on its chain from one sample to the next.)
using Scalar = FloatLanes4;
using ScalarMask = IntLanes4;

forcedinline Scalar splat (float x) noexcept { return Scalar { x, x, x, x }; }
// std::max and std::min, operand order included (they keep the first of two equal values).
forcedinline Scalar larger (Scalar a, Scalar b) noexcept { return a < b ? b : a; }
forcedinline Scalar smaller (Scalar a, Scalar b) noexcept { return b < a ? b : a; }
forcedinline Scalar magnitude (Scalar a) noexcept { return (Scalar) ((ScalarMask) a & 0x7fffffff); }
} // namespace

void PummelEffect::followLevels (Dynamics& d, const float* const* s, float* env1, float* env2,
                                 std::int32_t* polarity, int n) noexcept
{
    runKernel ([&, s, env1, env2, polarity, n] () LUMVARA_LANES_BODY {
        Scalar e1 = splat (d.env1), e2 = splat (d.env2), v = splat (d.smoothed[0]), w = splat (d.smoothed[1]);
        ScalarMask negative = d.polarity ? ScalarMask {} - 1 : ScalarMask {};
        const Scalar attack = splat (d.attack), release = splat (d.release), smoothing = splat (d.smoothing);
        const Scalar half = splat (0.5f), zero {};
        const float* const left = s[0];
        const float* const right = s[1];
        for (int i = 0; i < n; ++i)
        {
            const Scalar a = splat (left[i]), b = splat (right[i]);
            const Scalar m = larger (magnitude ((a - b) * half), magnitude ((a + b) * half));
            e1 += (m - e1) * (m > e1 ? attack : release);

            v += (a - v) * smoothing;
            w += (b - w) * smoothing;
            const Scalar side = magnitude ((v - w) * half), mid = magnitude ((v + w) * half);
            const Scalar b2 = larger (side, mid);
            const ScalarMask sign = (side > mid ? v - w : v + w) * half < zero;
            negative = e2 < b2 ? sign : negative;
            e2 += (b2 - e2) * (b2 > e2 ? attack : release);

            env1[i] = e1[0];
            env2[i] = e2[0];
            polarity[i] = negative[0];
        }
        d.env1 = e1[0];
        d.env2 = e2[0];
        d.smoothed[0] = v[0];
        d.smoothed[1] = w[0];
        d.polarity = negative[0] != 0;
    });
}

void PummelEffect::compressionOf (float* envToT, float* c, int n) noexcept
{
    runKernel ([&, envToT, c, n] () {
        // 20 log10 x = 20 log10 (2) log2 x; log2Fast's 2e-7 makes it within 1.3e-6 dB.
        for (int i = 0; i < n; ++i)
        {
            const float t = 6.02059991f * log2Fast (std::max (envToT[i], 1.0e-6f));
            envToT[i] = t;
            c[i] = std::max (t - kneeCurve (t), 0.0f);
        }
    });
}

void PummelEffect::computeGain (Dynamics& d, const float* t1, const float* c1, const float* c2,
                                const std::int32_t* polarity, float* reduction, int n) noexcept
{
    runKernel ([&, t1, c1, c2, polarity, reduction, n] () {
        float env3 = d.env3, gr = d.gr, pump = d.pump, hold = d.hold, floorDb = d.floorDb;
        bool latched = d.latchedPolarity;
        const float rise = d.rise, fall = d.fall, floorRise = d.floorRise, floorFall = d.floorFall;
        const float extra = d.extra, grRelease = d.grRelease;
        const float tick = d.tick, holdStep = 10.0f * d.tick;
        // The pump's fall is a small step off a large value, so its rounding adds up over a long decay: it keeps the
        // one subtraction of the plain form, whose rounding the exact result stays close to.
        const float decay[2] = { d.pumpDecay, 0.49f * d.pumpDecay };

        // Every decision is a select, so noise costs no mispredicted branches.
        for (int i = 0; i < n; ++i)
        {
            const float target = c2[i];
            env3 += (target - env3) * (target > env3 ? rise : fall);
            const float x = target - env3;
            const float level = t1[i], fast = c1[i];

            // The floor follows the programme level; transients well above it engage the pump.
            const float h = std::min (std::max ((level - floorDb - 30.2f) / 22.5f, 0.0f), 1.0f);
            const float fallen = pump <= 39.9f ? std::max (floorDb - floorFall, level) : floorDb;
            floorDb = level > floorDb ? floorDb + (level - floorDb) * floorRise : fallen;
            floorDb = std::max (floorDb, -37.7f);

            // The pump rises to a target above it (to 52 at most), latching the polarity as it passes 39.9.
            const float compressor = std::max (x - 16.1f, 0.0f) * 7.64f * h + fast;
            const bool negative = polarity[i] != 0;
            auto raise = [&] (bool when, float to)
            {
                const bool up = when && pump < to;
                const float raised = std::min (to, 52.0f);
                latched = up && pump <= 39.9f && raised > 39.9f ? negative : latched;
                pump = up ? raised : pump;
                return up;
            };
            // The fall's size at the pump's three possible values, worked out before the raises pick one, so that
            // it is off the chain from one sample's pump to the next.
            auto fallAt = [] (float p) noexcept { return std::max (50.0f - p, 0.0f) * 0.32f + 33.6f; };
            const float second = std::max (fast - 42.1f, 0.0f) * 2.93f * extra + fast;
            const float fallKept = fallAt (pump), fallFirst = fallAt (std::min (compressor, 52.0f)),
                        fallSecond = fallAt (std::min (second, 52.0f));
            const bool first = raise (true, compressor);
            const bool again = raise (extra > 0.0f && x > 12.3f, second);
            const float fall = again ? fallSecond : (first ? fallFirst : fallKept);

            hold = fast > 48.1f ? std::min (hold + holdStep, 0.4f) : (hold > 0.0f ? hold - tick : hold);
            const float step = decay[latched ? 1 : 0] * fall;
            const float decayed = std::max (pump - step, 0.0f);
            pump = hold <= 0.0f && pump > 0.0f ? decayed : pump;

            const float k = std::max (pump > 39.9f ? pump : 0.0f, compressor);
            gr = k <= gr ? gr + (k - gr) * grRelease : k;
            reduction[i] = std::min (gr, 50.0f);
        }
        d.env3 = env3;
        d.gr = gr;
        d.pump = pump;
        d.hold = hold;
        d.floorDb = floorDb;
        d.latchedPolarity = latched;
    });
}

void PummelEffect::saturate (const float* reduction, const float* crunch, float* const* s, int channels, int n) noexcept
{
    runKernel ([&, reduction, crunch, s, channels, n] () {
        // Both channels in one pass: the gain is the same for both, so it is taken once.
        float* const x = s[0];
        float* const y = s[channels > 1 ? 1 : 0];
        auto shape = [] (float v, float c) noexcept
        {
            const float t = 0.3f * tanhBranchFree (v / 0.3f);
            return softClip ((0.5f * t * t + v) * c);
        };
        if (channels > 1)
            for (int i = 0; i < n; ++i)
            {
                // 10^(-dB / 20), within 2e-7 relative.
                const float g = exp2Fast (-0.166096405f * reduction[i]);
                x[i] = shape (g * x[i], crunch[i]);
                y[i] = shape (g * y[i], crunch[i]);
            }
        else
            for (int i = 0; i < n; ++i)
                x[i] = shape (exp2Fast (-0.166096405f * reduction[i]) * x[i], crunch[i]);
    });
}

namespace
{
/** The output high-pass of one channel, a sample at a time: line[i] = in[i] - hp, then hp follows in[i]. */
struct HighPassFeed
{
    const float* in = nullptr;
    float* line = nullptr;
    float k = 0.0f;
};

// Blocks of outputs, each output the taps' products summed in tap order in one lane of `sums` independent vector
// sums. Returns how many outputs it wrote (whole blocks only). With a feed, the high-pass that writes the FIR's
// input runs one block ahead of it, a step every other tap: its chain from one sample to the next then overlaps
// the sums' throughput instead of running on its own before them.
template <typename V, int sums, bool feeding>
forcedinline int firBlocks (const float* x, const float* t, int length, float* out, int n, HighPassFeed feed,
                            float& state) noexcept
{
    constexpr int lanes = (int) (sizeof (V) / sizeof (float)), block = lanes * sums;
    float hp = state;
    int done = 0;
    const float* const in = feed.in;
    float* const line = feed.line;
    const float k = feed.k;
    auto step = [&] () noexcept
    {
        const float c = in[done];
        line[done] = c - hp;
        hp += (c - hp) * k;
        ++done;
    };
    auto runTo = [&] (int end) noexcept
    {
        while (done < end)
            step();
    };
    if constexpr (feeding)
        runTo (std::min (block, n));
    int i = 0;
    for (; i + block <= n; i += block)
    {
        const int ahead = std::min (i + 2 * block, n);
        // The sums stay in registers: set and stored lane vector by lane vector, never through memory as a whole.
        V acc[sums];
        for (int q = 0; q < sums; ++q)
            acc[q] = V {};
        for (int m = 0; m < length; ++m)
        {
            const float a = t[m];
            const float* src = x + i - m;
            for (int q = 0; q < sums; ++q)
                acc[q] += a * loadLanes<V> (src + lanes * q);
            if constexpr (feeding)
                if ((m & 1) != 0 && done < ahead)
                    step();
        }
        for (int q = 0; q < sums; ++q)
            storeLanes (out + i + lanes * q, acc[q]);
        if constexpr (feeding)
            runTo (ahead);
    }
    if constexpr (feeding)
    {
        runTo (n);
        state = hp;
    }
    return i;
}

template <typename V, int sums>
forcedinline int firBlocks (const float* x, const float* t, int length, float* out, int n, float* highPass,
                            HighPassFeed feed) noexcept
{
    float unused = 0.0f;
    return highPass != nullptr ? firBlocks<V, sums, true> (x, t, length, out, n, feed, *highPass)
                               : firBlocks<V, sums, false> (x, t, length, out, n, feed, unused);
}
} // namespace

void PummelEffect::fir (float* hist, const float* t, int length, float* out, int n, float* highPass, float k,
                        const float* in) noexcept
{
    runKernel ([&, hist, t, length, out, n, highPass, k, in] (auto kernel) {
        float* const x = hist + length - 1;
        const HighPassFeed feed { in, x, k };
        // Vectors of the build's own width: a wider type would be split and go through memory on every tap.
        constexpr Kernel kind = decltype (kernel)::value;
        int i = kind == Kernel::avx512 ? firBlocks<FloatLanes16, 4> (x, t, length, out, n, highPass, feed)
                : kind == Kernel::avx2 ? firBlocks<FloatLanes8, 8> (x, t, length, out, n, highPass, feed)
                                       : firBlocks<FloatLanes4, 8> (x, t, length, out, n, highPass, feed);
        for (; i < n; ++i)
        {
            float acc = 0.0f;
            for (int m = 0; m < length; ++m)
                acc += t[m] * x[i - m];
            out[i] = acc;
        }
    });
}

void PummelEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (n == 0 || channels == 0 || history[0].empty())
        return;

    const float crushValue = params.value (P::crush);
    const bool fast = params.on (P::fast);
    dyn.extra = juce::jlimit (0.0f, 1.0f, (crushValue * 10.0f - 7.19f) / 0.52999973f);
    crushGain.setTargetValue (dbToGain (crushDb (crushValue)));
    crunchGain.setTargetValue (crunchTarget (params.value (P::crunch)));
    dyn.grRelease = timeCoefficient ((16.0f * juce::jlimit (0.0f, 1.0f, crushValue) + (fast ? 30.0f : 100.0f)) * 0.001f,
                                     sampleRate);
    dyn.pumpDecay = (float) ((fast ? 1.0 : 0.52) / sampleRate);
    const float darkness = juce::jlimit (0.0f, 1.0f, params.value (P::darkness));
    const bool fading = std::abs (darkness - lastDarkness) > 0.0001f;
    if (fading)
    {
        toneTaps (tapsB, darkness);
        lastDarkness = darkness;
    }

    float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    for (int start = 0; start < n; start += chunkSize)
        processChunk (io, channels, start, juce::jmin (chunkSize, n - start), n, fading);
    if (fading)
        std::swap (tapsA, tapsB);
}

namespace
{
template <typename Smoothed>
void fillRamp (Smoothed& value, float* out, int n) noexcept
{
    if (! value.isSmoothing())
    {
        std::fill (out, out + n, value.getTargetValue());
        return;
    }
    for (int i = 0; i < n; ++i)
        out[i] = value.getNextValue();
}
} // namespace

void PummelEffect::processChunk (float* const* io, int channels, int start, int n, int total, bool fading) noexcept
{
    fillRamp (crushGain, crush.data(), n);
    fillRamp (crunchGain, crunch.data(), n);

    const float* in[2] = { io[0] + start, io[1] + start };
    float* s[2] = { shaped[0].data(), shaped[1].data() };
    filterInput (input, in, channels, crush.data(), s, n);
    followLevels (dyn, s, level1.data(), level2.data(), polarities.data(), n);
    compressionOf (level1.data(), comp1.data(), n);
    compressionOf (level2.data(), comp2.data(), n);
    computeGain (dyn, level1.data(), comp1.data(), comp2.data(), polarities.data(), reductions.data(), n);
    saturate (reductions.data(), crunch.data(), s, channels, n);

    const int length = firLength();
    const int keep = length - 1;
    for (int j = 0; j < channels; ++j)
    {
        float* h = history[j].data();

        // The first pass also runs the output high-pass into the history behind the FIR's past inputs.
        float* out = io[j] + start;
        fir (h, tapsA.data(), length, out, n, &outHp[j], k8, s[j]);
        if (fading)
        {
            fir (h, tapsB.data(), length, faded.data(), n, nullptr, 0.0f, nullptr);
            for (int i = 0; i < n; ++i)
                out[i] += ((float) (start + i + 1) / (float) total) * (faded[(size_t) i] - out[i]);
        }
        std::copy (h + n, h + n + keep, h);
    }
}
} // namespace lumvar
