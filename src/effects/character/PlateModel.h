#pragma once

#include "core/ParameterHelpers.h"
#include "dsp/Biquad.h"
#include "dsp/DspMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <vector>

namespace lumvar
{
namespace params
{
struct Row;
}

/** A delay line on a power-of-two ring. */
struct PlateLine
{
    std::vector<float> buffer;
    int mask = 0;
    int w = 0;

    void size (int n);
    void clear();
    /** The value written p writes ago (p >= 1). */
    float read (int p) const noexcept { return buffer[(size_t) ((w - p) & mask)]; }
    float readFractional (float d) const noexcept
    {
        const int i = (int) d;
        const float f = d - (float) i;
        const float a = buffer[(size_t) ((w - i) & mask)];
        const float b = buffer[(size_t) ((w - i - 1) & mask)];
        return a + (b - a) * f;
    }
    /** After a write: the value d samples back, the sample just written 0 back, straight between neighbours. */
    float readBack (float d) const noexcept
    {
        if (d < 1.0f)
            return read (1);
        const int whole = (int) d;
        const float a = read (whole + 1);
        return a + (read (whole + 2) - a) * (d - (float) whole);
    }
    void write (float x) noexcept
    {
        buffer[(size_t) w] = x;
        w = (w + 1) & mask;
    }
    /** n values from ring index start on (wrapping), into dst. */
    void copyOut (int start, int n, float* dst) const noexcept
    {
        start &= mask;
        const int first = std::min (n, mask + 1 - start);
        std::copy_n (buffer.data() + start, first, dst);
        std::copy_n (buffer.data(), n - first, dst + first);
    }
    /** n values from ring index start on: the ring's own where they do not wrap, else copied into spare. */
    const float* span (int start, int n, float* spare) const noexcept
    {
        start &= mask;
        if (start + n <= mask + 1)
            return buffer.data() + start;
        copyOut (start, n, spare);
        return spare;
    }
    /** What read (p) returns at each of the next n samples when none of them is written first (p >= n). */
    const float* ahead (int p, int n, float* spare) const noexcept { return span (w - p, n, spare); }
    /** Where the next n writes go: into the ring itself where they do not wrap, else into spare; commit then
        makes them written. */
    float* nextWrites (int n, float* spare) noexcept { return w + n <= mask + 1 ? buffer.data() + w : spare; }
    void commit (const float* x, int n) noexcept
    {
        if (x == buffer.data() + w)
            w = (w + n) & mask;
        else
            writeBlock (x, n);
    }
    void writeBlock (const float* x, int n) noexcept
    {
        const int first = std::min (n, mask + 1 - w);
        std::copy_n (x, first, buffer.data() + w);
        std::copy_n (x + first, n - first, buffer.data());
        w = (w + n) & mask;
    }
};

/** The random drift and the slow sine's phase that move one half's first allpass, stepped once a sample. */
struct PlateDrift
{
    float phase = 0.0f, smoothed = 0.0f, target = 0.0f, countdown = 0.0f;

    /** One sample at rate fs: smoothing is 1 / (0.15 fs), phaseStep 0.06 / fs. */
    [[gnu::always_inline]] void step (juce::Random& random, float fs, float smoothing, float phaseStep) noexcept
    {
        countdown -= 1.0f;
        if (countdown <= 0.0f)
        {
            const float u1 = random.nextFloat();
            const float u2 = random.nextFloat();
            countdown = (fs / 1.1f) * (0.7f + 0.6f * u1);
            target = 2.0f * u2 - 1.0f;
        }
        smoothed += (target - smoothed) * smoothing;
        phase += phaseStep;
        if (phase >= 1.0f)
            phase -= 1.0f;
    }
};

/**
    The plate as a model: its parameters, the plate tables, the network's geometry and loss, the electronics and
    filter designs, and the gate. Pure functions, shared by the effect and its plain reference; the pictures read
    the decay from here.
*/
struct PlateModel
{
    enum class P
    {
        plate, electronics, decay, preDelay, modulation, drive, level, lowCut, highCut, lowSlope, highSlope, eq,
        eq1Gain, eq1Freq, eq1Q, eq2Gain, eq2Freq, eq2Q, width, pan, gate, gateDepth, enabled, count
    };
    static constexpr int numPlates = 5, colourCount = 8;

    static void addParameters (params::Layout& layout, const juce::String& prefix);
    static std::span<const params::Row> parameterRows();
    static const juce::StringArray& plateNames();

    /** The six table rates r0 to r5 (dB per second) of a plate at a decay 0..1. */
    static std::array<float, 6> decayRates (int plate, float decay) noexcept;
    /** The rates the loop runs with: the table's, with the net loss held above a floor in every region. */
    static std::array<float, 6> loopRates (int plate, float decay) noexcept;
    /** Decay rate in dB per second at a frequency, as the loop applies it. */
    static float decayRateAt (int plate, float decay, float frequency) noexcept;
    static double shelfResponseDb (double corner, double gainDb, bool lowShelf, double frequency, double fs) noexcept;
    /** First-order shelf {b0, b1, a1}: unity at one end, gainDb at the other. */
    static std::array<float, 3> shelfSection (double frequency, double gainDb, bool lowShelf, double fs) noexcept;
    static std::array<double, 5> eqSection (int type, double frequency, double gainDb, double q, double fs) noexcept;
    static std::array<double, 5> cutSection (bool highPass, double frequency, double q, double fs) noexcept;
    /** {pre, post} gains of the electronics around the shaper. */
    static std::array<float, 2> driveGains (int electronics, float driveDb) noexcept;
    /** The electronics' curves, 2049 points over -8..8, built at the first call. */
    using ShaperTable = std::array<float, 2049>;
    static const ShaperTable& shaperTable (bool tube);
    static float shapeWith (const ShaperTable& t, float x) noexcept
    {
        // Written so that a NaN lands on the first point (jlimit would pass it through into the index).
        const float u = (x * 0.0625f + 0.5f) * 2048.0f;
        const float p = u > 0.0f ? std::min (u, 2048.0f) : 0.0f;
        const int i = std::min ((int) p, 2047);
        return t[(size_t) i] + (t[(size_t) i + 1] - t[(size_t) i]) * (p - (float) i);
    }
    static float shape (bool tube, float x) noexcept { return shapeWith (shaperTable (tube), x); }

    /** What a plate's decay sets beside the loop: the output's level compensation (a gain), the gain of the
        early taps and the amount of the short echo. */
    struct DecayVoicing
    {
        float levelCompensation = 1.0f, earlyGain = 1.0f, echoAmount = 0.0f;
    };
    static DecayVoicing decayVoicing (int plate, float decay) noexcept;
    /** Colour band k (0..7, in processing order) of a plate. */
    static std::array<double, 5> colourSection (int plate, int band, double sampleRate) noexcept;
    /** The loop shelves' corners in Hz: c0 low shelf, c1 to c3 high shelves, c4 low shelf. */
    static std::array<float, 5> shelfCorners (int plate) noexcept;
    /** The extra pre-delay in samples and the short echo's length in seconds. */
    static std::array<double, 2> shortDelays (int plate, double sampleRate) noexcept;

    // The network: four input diffusers, then per half a modulated allpass, a delay, the loop's loss, a second
    // allpass and a second delay; each half hears the other's previous output.
    static constexpr float diffuserCoefficients[4] = { 0.75f, 0.75f, 0.625f, 0.625f };
    static constexpr float firstAllpass = 0.7f, secondAllpass = 0.5f, echoAllpass = 0.6f, tapScale = 0.6f;
    enum TapLine { lineD1 = 0, lineA2 = 1, lineD2 = 2 };
    struct Tap
    {
        int half = 0, line = lineD1, position = 1;
        float weight = 0.0f;
    };
    /** One channel's tank for a plate at a rate. The extra tap always reads the first delay of its half. */
    struct TankGeometry
    {
        int diffuserLength[4] { 1, 1, 1, 1 };
        float a1Base[2] {};
        int d1Length[2] { 2, 2 }, a2Length[2] { 2, 2 }, d2Length[2] { 2, 2 };
        float loopTime[2] {};
        Tap taps[7];
        Tap extra;
        float diffuserWeight[4] {};
    };
    static TankGeometry tankGeometry (int channel, double fs, int plate) noexcept;
    /** The ring sizes of a channel's tank at a rate, for any plate; every ring but the modulated allpasses'
        gets room more samples. */
    struct TankSizes
    {
        int diffusers[4], a1[2], d1[2], a2[2], d2[2];
    };
    static TankSizes tankSizes (int channel, double fs, int room) noexcept;
    /** The ring sizes of the pre-delay, the echo and its allpasses (these with room more samples), and the
        allpasses' lengths. */
    struct EchoSizes
    {
        int preDelay, echo, allpass[4], allpassLength[4];
    };
    static EchoSizes echoSizes (double fs, int room) noexcept;
    /** The seed of a channel's modulation. */
    static int seed (int channel) noexcept { return 24301 + 77 * channel; }
    /** The first allpass's read position from the drift's sine and random value; scale is fs / 48000 x
        modulation 0..1. T is a float or a lane type. */
    template <typename T>
    static T allpassDelay (T sine, T smoothed, float scale, T base) noexcept
    {
        return ((sine * 0.5f + 0.5f) * 60.0f + (smoothed * 0.5f + 0.5f) * 30.0f) * scale + base;
    }

    /** A half's loss per round: the broadband gain and five first-order shelves {b0, b1, a1}, in order. */
    struct LoopLoss
    {
        float gain = 0.0f;
        std::array<float, 3> shelves[5] {};
    };
    static LoopLoss loopLoss (const std::array<float, 6>& rates, const std::array<float, 5>& corners, float loopTime,
                              double fs) noexcept;

    /** The electronics' sections {b0, b1, a1}, the Solid envelope's coefficients and the DC blockers' pole. */
    struct Electronics
    {
        std::array<float, 3> tubePre, tubeDe, solidDetector;
        float solidAttack, solidRelease, dcPole;
        const ShaperTable* tube;
        const ShaperTable* solid;
    };
    static Electronics electronics (double fs) noexcept;
    /** One sample of the Solid electronics: the detector's envelope sets a soft-knee compression into the
        Solid curve. */
    static float solidSample (FirstOrder<float>& detector, float& envelope, const Electronics& e, float x) noexcept
    {
        const float u = std::abs (detector.process (x));
        envelope += (u - envelope) * (u > envelope ? e.solidAttack : e.solidRelease);
        const float l = envelope > 0.0f ? std::max (20.0f * std::log10 (envelope), -120.0f) : -120.0f;
        const float k = l + 12.848f;
        const float reduction = 2.0f * k < -1.847f ? 0.0f
                              : 2.0f * k > 1.847f  ? k / 3.028f - k
                                                   : -0.669749f * (k + 0.9235f) * (k + 0.9235f) / 3.694f;
        return shapeWith (*e.solid, x * dbToGain (reduction));
    }

    /** The output filters of the ten filter knobs (low cut, high cut, low slope, high slope, then each EQ band's
        gain, frequency and Q): the cuts' orders (1, 2 or 4), their first-order sections {b0, b1, a1} and their
        second-order sections, and the two EQ bands. */
    struct Filters
    {
        int lowOrder = 2, highOrder = 2;
        std::array<float, 3> lowFirst {}, highFirst {};
        std::array<double, 5> lowCut {}, highCut {}, bands[2] {};
    };
    static Filters filters (const std::array<float, 10>& knobs, double fs) noexcept;

    /** The gate's constants for a block. */
    struct GateSettings
    {
        bool on = false;
        float thresholdPower = 0.0f, releaseDb = 0.0f, depthAboveFloor = 0.0f;
        float kA = 0.0f, kB = 0.0f, kOpen = 0.0f, kFall = 0.0f, kDown = 0.0f, kUp = 0.0f;
    };
    static GateSettings gateSettings (float gate, float depth, double fs) noexcept;
    /** The gate's followers of the dry input's power and its attenuation. */
    struct Gate
    {
        float a = 0.0f, b = 0.0f, amount = 0.0f, db = 0.0f;

        /** The gain for one dry sample pair (only while the gate is on). */
        float gain (const GateSettings& g, float xL, float xR) noexcept
        {
            const float power = (xL * xL + xR * xR) * 0.5f;
            a += (power - a) * g.kA;
            b += (power - b) * g.kB;
            if (a > g.thresholdPower)
                amount += (1.0f - amount) * g.kOpen;
            const float la = 10.0f * std::log10 (a + 1.0e-12f);
            const float lb = 10.0f * std::log10 (b + 1.0e-12f);
            const float u = juce::jlimit (0.0f, 1.0f, (lb + 44.5f) / 6.8f);
            const float v = juce::jlimit (0.0f, 1.0f, (g.releaseDb - la) / 3.0f);
            amount -= amount * g.kFall * u * v;
            const float k = juce::jlimit (0.0f, 1.0f, la - lb);
            const float target = -amount * ((1.0f - (1.0f - k) * u) * g.depthAboveFloor + 2.31f);
            db += (target - db) * (db < target ? g.kUp : g.kDown);
            return dbToGainOrSilence (db);
        }

        void clear() noexcept { a = b = amount = db = 0.0f; }
    };

    /** What the smoothed values glide to over a block, from the knobs. */
    struct Targets
    {
        int electronics = 0;
        float pre = 1.0f, post = 1.0f, preDelay = 0.0f, width = 1.0f, pan = 0.0f;
    };
    static Targets targets (float electronics, float drive, float preDelay, float width, float pan, double fs) noexcept;
    /** The smoothed values' ramp, and the pre-delay's, in seconds. */
    static double rampSeconds (double fs) noexcept { return std::floor (0.02 * fs) / fs; }
    static double preDelayRampSeconds (double fs) noexcept { return std::floor (0.1 * fs) / fs; }
};
} // namespace lumvar
