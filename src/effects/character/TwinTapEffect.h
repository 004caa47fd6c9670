#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "dsp/Biquad.h"
#include "dsp/Lanes.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <vector>

namespace lumvar
{
/** The twin tap's second-order section. */
using TapBiquad = Biquad<float>;
/** Its first-order section, in direct form I. */
using TapFirstOrder = FirstOrderDirect<float>;

/** A float ring read back by Lagrange interpolation. */
struct TapLine
{
    std::vector<float> buffer;
    int mask = 0;
    int w = 0;

    void write (float x) noexcept
    {
        buffer[(size_t) w] = x;
        w = (w + 1) & mask;
    }
    /** The value written x (>= 1) samples before the most recent one. */
    float read (float x) const noexcept;
    /** What read (x) gives with the write index at writeIndex. */
    float readAt (float x, int writeIndex) const noexcept;

    /** The eight-point read's weights at a fraction f, for the nodes k = i - 3 .. i + 4 in turn. */
    using Weights = std::array<float, 8>;
    static Weights weightsAt (float f) noexcept;
    /** The eight-point read at i + f (i >= 3) with the weights of f. */
    float readWith (const Weights& weights, int i, int writeIndex) const noexcept;
};

/** The running total of the VCO's increments, stamped on every written sample, so that a read position can be
    found by its warped age. Kept in double precision: it runs for hours without renormalising. */
struct WarpTimeline
{
    std::vector<double> stamps;
    double total = 0.0;
    int hint = 1;

    void record (int index) noexcept { stamps[(size_t) index] = total; }
    float find (float target, int writeIndex, int mask, int limit) noexcept;
    /** find, for the engine's loop to inline. */
    float findInline (float target, int writeIndex, int mask, int limit) noexcept;
};

/** A stereo two-tap delay with six routings, tempo-synced or free times and a clock multiplier. Output is wet. */
class TwinTapEffect final : public Effect
{
public:
    TwinTapEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);
    ~TwinTapEffect() override;

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    /** The six routings between the two taps, shared by every slot. */
    static const juce::StringArray& algorithmNames();

    /** A time knob in milliseconds: 0 at 0, 8000 at 1. */
    static float knobToMs (float v);
    /** The VCO amount of a knob, 0 to 1 along a fitted curve. */
    static float vcoCurve (float v);
    /** The low cut's corner: 0.1 Hz to 1000 Hz. */
    static float lowCutHz (float v);
    static juce::String frequencyText (float hz);
    /** Left and right gains of a pan knob. */
    static std::array<float, 2> panGains (float v);
    /** {corner Hz, amount} of the high-cut knob. */
    static std::array<float, 2> highCutResponse (float v);
    static float compand (float x) noexcept;
    static float writeClip (float v) noexcept;

    /** One tap's delay in seconds from its knobs: "beats" (0..1 spans 4.072 beats) when counting in beats, else
        the "time" knob; then "adjust" and the "multiply" index (0..3) applied. */
    static double periodSeconds (bool inBeats, float timeKnob, float beatsKnob, float adjust, int multiply,
                                 double bpm) noexcept;
    /** A feedback knob's loop gain, 1.25 at full travel. */
    static float loopGain (float knob) noexcept;

    /** The delay of tap A (0) or B (1) in seconds, clock multiplier included. */
    double tapSeconds (int tap) const;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    struct ToneChain
    {
        TapFirstOrder highPass, lowPass, shelf, onePole;
        float process (float x, float amount, bool onePoleOn) noexcept;
        void clear() noexcept;
    };
    struct WriteChain
    {
        TapBiquad elliptic[4];
        TapFirstOrder preEmphasis, deEmphasis;
        TapBiquad extraLowPass, eq1, eq2;
        /** The stages after the elliptic low-pass, whose sections run in ellipticLanes. */
        float finish (float x, bool extraOn, bool eqOn) noexcept;
        void clear() noexcept;
    };

    void setClockFactor (int h);
    void updateCuts();
    int multiplier() const;
    void computeTargets (bool ramp);
    static constexpr int maxSegment = 64;
    /** n internal samples (at most maxSegment) with inputs x; the taps' reads go to tapA and tapB. */
    void internalSegment (const float* x, float* tapA, float* tapB, int n) noexcept;
    /** The feedback, routing and write chains of n internal samples, given their taps, into the lines. */
    void writeSegment (const float* x, const float* tapA, const float* tapB, int n) noexcept;

    ParameterView params;
    const TempoProvider& tempo;

    double sampleRate = 48000.0;
    int clockFactor = 1;
    int counter = 0;
    TapLine lineA, lineB;
    // Both write chains' elliptic sections (the same design), chain A in lane 0 and B in lane 1.
    Biquad<FloatLanes4> ellipticLanes[4];
    WarpTimeline warpA, warpB;
    float lastA = 0.0f, lastB = 0.0f;
    double vcoPhase = 0.0;
    juce::SmoothedValue<float> delayA, delayB, inputGain, outputA, outputB;

    TapBiquad decimation[4], interpolationL[4], interpolationR[4];
    ToneChain feedbackA, feedbackB, rolloffL, rolloffR;
    WriteChain writeA, writeB;
    float highCutAmount = 0.0f;
    bool extraLowPassOn = true, equalisersOn = false, feedbackOnePoleOn = true, outputOnePoleOn = true;
    std::array<float, 3> cutCache { -1.0f, -1.0f, -1.0f };
    float gdFilters = 0.0f, gdResample = 0.0f;

    // Per-block values the internal sample reads.
    int algorithm = 5;
    bool freeze = false, link = false;
    float gainA = 0.0f, gainB = 0.0f, incrementA = 0.0f, incrementB = 0.0f, signA = 1.0f, signB = 1.0f;
    double vcoStep = 0.0;
    int shape = 2;
};
} // namespace lumvar
