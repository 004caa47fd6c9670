#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "dsp/Lanes.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/character/PlateModel.h"

#include <array>
#include <vector>

namespace lumvar
{
/** Both channels side by side: left in lane 0, right in lane 1. */
using PlateLanes = FloatLanes4;
/** A second-order section whose coefficients both channels share, each channel in its lane. */
using PlateBiquad = Biquad<PlateLanes>;

/** What the four halves of the two tanks run side by side, lane 2 tank + half, so that one pass runs all four:
    the loop shelves and the first allpasses' modulation (the random drift and the slow sine, evaluated every
    sineSpan samples and drawn straight in between). */
struct PlateTankLanes
{
    static constexpr int stages = 5, lanes = 4;
    FirstOrder<PlateLanes> stage[stages];
    PlateLanes phase {}, smoothed {}, target {}, countdown {}, sine {}, sineSlope {};
};

/** One channel's figure-of-eight plate network (PlateModel), run a segment at a time. */
struct PlateTank
{
    PlateLine diffusers[4];
    PlateLine a1[2], d1[2], a2[2], d2[2];
    PlateModel::TankGeometry geometry;
    const PlateLine* tapSource[8] {};   // the taps' lines, then the extra tap's, set with the geometry
    float loopGain[2] {};
    PlateTankLanes* shared = nullptr;   // shared by the two tanks; this one's lanes start at lane
    int lane = 0;
    float cross[2] {};

    static constexpr int sineSpan = 32;
    int sineLeft = 0;   // samples until the sine is evaluated again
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
    /** Both halves' first-allpass read positions of count tanks over a segment, at[2 tank + half][sample]. */
    template <int count>
    static void modulateSegment (PlateTank* tanks, float (*at)[maxSegment], int n, float modulationScale) noexcept;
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

/** A stereo plate reverb of five plate models and three electronics voicings (PlateModel), run in segments with
    both channels side by side. Output is wet only. */
class PlateEffect final : public Effect, public PlateModel
{
public:
    PlateEffect (ModulationEngine& engine, juce::String prefix);
    ~PlateEffect() override;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    void setPlate (int p);
    void updateDecay (bool force);
    void updateFilters (bool force);
    using Lanes = PlateLanes;
    /** Both channels' stages before the tanks over a segment, into lanes 0 and 1 of v; the right one runs even
        for a mono buffer. */
    void inputSegment (const float* xL, const float* xR, Lanes* v, int n, int electronics) noexcept;
    /** Level, pan, width and gate on the filtered wet pair y (lanes 0 and 1) into the output. */
    void outputStage (const Lanes* y, const float* inL, const float* inR, float* outL, float* outR, int n) noexcept;
    /** The echo added to one channel's tank output over a segment, in place. */
    void echoSegment (PlateEcho& echo, float* y, int n) noexcept;

    ParameterView params;
    double fs = 48000.0;
    int currentPlate = -1;

    PlateTankLanes tankLanes;
    PlateTank tanks[2];
    PlateLine preDelayLines[2];
    DcBlocker inputBlockers[2];
    // The electronics' curves are asymmetric: what of their even products gets past the input's blocker, just
    // above 0 Hz, the tank holds longest of all; it is taken out again at the output.
    DcBlocker outputBlockers[2];
    float solidEnv[2] {};
    FirstOrder<float> tubePre[2], tubeDe[2], solidDetector[2];
    Electronics design {};
    float lastDecay = -1.0f;

    PlateEcho echoes[2];
    int echoLength = 1;
    int echoAllpassLength[4] { 1, 1, 1, 1 };
    int segment = 1;   // samples run stage by stage, no longer than any delay they bridge
    float echoAmount = 0.0f, extraPreDelay = 0.0f, earlyGain = 1.0f;

    PlateBiquad colour[colourCount];
    float levelCompensation = 1.0f;

    PlateBiquad lowCut[2], highCut[2];
    FirstOrder<float> lowCut1[2], highCut1[2];
    int lowOrder = 2, highOrder = 2;
    PlateBiquad bands[2];
    std::array<float, 10> lastFilters {};

    Gate gate;
    GateSettings gateSettings;
    float lastGate[2] {};   // the gate and depth knobs gateSettings was worked out for, when gateKnown
    bool gateKnown = false;

    juce::SmoothedValue<float> preGain, postGain, level, preDelay, width, pan;
    juce::AudioBuffer<float> scratch;
    std::vector<Lanes> wetBlock;   // the block's wet pair, sized by prepare

    JUCE_DECLARE_NON_COPYABLE (PlateEffect)   // the tanks point into tankLanes
};
} // namespace lumvar
