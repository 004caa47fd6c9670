#pragma once

#include "core/ParameterHelpers.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/Lanes.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <vector>

namespace lumvar
{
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
    void write (float x) noexcept
    {
        buffer[(size_t) w] = x;
        w = (w + 1) & mask;
    }
    /** n values from ring index start on (wrapping), into dst. */
    void copyOut (int start, int n, float* dst) const noexcept;
    /** What read (p) returns at each of the next n samples when none of them is written first (p >= n). */
    void readAhead (int p, int n, float* dst) const noexcept { copyOut (w - p, n, dst); }
    void writeBlock (const float* x, int n) noexcept;
};

/** Both channels side by side: left in lane 0, right in lane 1. */
using PlateLanes = FloatLanes4;
/** A second-order section whose coefficients both channels share, each channel in its lane. */
using PlateBiquad = Biquad<PlateLanes>;

/** The loop shelves of both tanks' halves side by side, lane 2 tank + half, so that one pass runs all four. */
struct PlateShelfLanes
{
    static constexpr int stages = 5, lanes = 4;
    FirstOrder<PlateLanes> stage[stages];
};

/** One channel's figure-of-eight plate network: four input diffusers, two cross-coupled lossy halves, taps. */
struct PlateTank
{
    struct Tap
    {
        int half = 0, line = 0, position = 1;
        float weight = 0.0f;
        const PlateLine* source = nullptr;   // the line of half and line, set with the geometry
    };

    PlateLine diffusers[4];
    int diffuserLength[4] { 1, 1, 1, 1 };
    PlateLine a1[2], d1[2], a2[2], d2[2];
    float a1Base[2] {};
    int d1Length[2] { 2, 2 }, a2Length[2] { 2, 2 }, d2Length[2] { 2, 2 };
    float loopTime[2] {};
    float loopGain[2] {};
    PlateShelfLanes* shelves = nullptr;   // shared by the two tanks; this one's lanes start at lane
    int lane = 0;
    float cross[2] {};
    Tap taps[7];
    Tap extra;
    float diffuserWeight[4] {};

    float phase[2] {}, smoothed[2] {}, target[2] {}, countdown[2] {};
    // The 0.06 Hz sine, evaluated every sineSpan samples and drawn straight in between.
    static constexpr int sineSpan = 32;
    float sine[2] {}, sineSlope[2] {};
    int sineLeft = 0;
    juce::Random random;
    int seed = 0;

    void prepare (int channel, double fs);
    void setGeometry (int channel, double fs, int plate);
    void setLoss (const std::array<float, 6>& rates, const std::array<float, 5>& corners, double fs);
    void clear();
    /** Back to the modulation's starting point, as after preparation. */
    void restartModulation();
    /** n samples through count tanks (1 or 2): inputs x[t], outputs out[t]; modulationScale = fs / 48000 x
        modulation 0..1. n is at most maxSegment and no more than any tank's segmentLimit(). */
    template <int count>
    static void processSegment (PlateTank* tanks, const float* const* x, float* const* out, int n, float modulationScale,
                                float earlyGain) noexcept;
    static constexpr int maxSegment = 64;
    /** The shortest fixed delay inside the network: a segment that long reads only what earlier segments wrote. */
    int segmentLimit() const noexcept;

private:
    void modulate() noexcept;
    // The modulation's steps at the prepared rate, worked out once.
    float rate = 48000.0f, smoothingStep = 0.0f, phaseStep = 0.0f;
};

/** An echo line and four short allpasses that add a diffused echo while the decay is short. */
struct PlateEcho
{
    PlateLine echo;
    PlateLine allpass[4];

    void clear();
};

/** A stereo plate reverb of five plate models and three electronics voicings. Output is wet only. */
class PlateEffect final : public Effect
{
public:
    PlateEffect (ModulationEngine& engine, juce::String prefix);
    ~PlateEffect() override;

    static void addParameters (params::Layout& layout, const juce::String& prefix);
    static const juce::StringArray& plateNames();

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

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
    /** The electronics' curves, 2049 points over -8..8. */
    static float shape (bool tube, float x) noexcept;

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

private:
    void setPlate (int p);
    void updateDecay (bool force);
    void updateFilters (bool force);
    using Lanes = PlateLanes;
    /** Both channels' stages before the tanks over a segment, into lanes 0 and 1 of v; the right one runs even
        for a mono buffer. */
    void inputSegment (const float* xL, const float* xR, Lanes* v, int n, int electronics) noexcept;
    /** The echo added to one channel's tank output over a segment, in place. */
    void echoSegment (PlateEcho& echo, float* y, int n) noexcept;

    ParameterView params;
    double fs = 48000.0;
    int currentPlate = -1;

    PlateShelfLanes shelfLanes;
    PlateTank tanks[2];
    PlateLine preDelayLines[2];
    float dcIn[2] {}, dcOut[2] {};
    // The electronics' curves are asymmetric: what of their even products gets past the input's blocker, just
    // above 0 Hz, the tank holds longest of all; it is taken out again at the output.
    DcBlocker outputBlockers[2];
    float solidEnv[2] {};
    FirstOrder<float> tubePre[2], tubeDe[2], solidDetector[2];
    float solidAttack = 0.0f, solidRelease = 0.0f, dcR = 0.0f;
    float lastDecay = -1.0f;

    PlateEcho echoes[2];
    int echoLength = 1;
    int echoAllpassLength[4] { 1, 1, 1, 1 };
    int segment = 1;   // samples run stage by stage, no longer than any delay they bridge
    float echoAmount = 0.0f, extraPreDelay = 0.0f, earlyGain = 1.0f;

    static constexpr int colourCount = 8;
    PlateBiquad colour[colourCount];
    float levelCompensation = 1.0f;

    PlateBiquad lowCut[2], highCut[2];
    FirstOrder<float> lowCut1[2], highCut1[2];
    int lowOrder = 2, highOrder = 2;
    PlateBiquad bands[2];
    std::array<float, 10> lastFilters {};

    float gateA = 0.0f, gateB = 0.0f, gateAmount = 0.0f, gateDb = 0.0f;

    juce::SmoothedValue<float> preGain, postGain, level, preDelay, width, pan;
    juce::AudioBuffer<float> scratch;

    JUCE_DECLARE_NON_COPYABLE (PlateEffect)   // the tanks point into shelfLanes
};
} // namespace lumvar
