#pragma once

#include "core/TempoProvider.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/echo/EchoChamberEffect.h"

#include <cstdint>
#include <vector>

namespace lumvar
{
/**
    The echo chamber written plainly, one sample at a time through each stage in the order the design gives them,
    reading the same parameters as EchoChamberEffect. Tests hold the effect's kernels to it; nothing else runs it.
*/
class EchoChamberReference : public Effect
{
public:
    EchoChamberReference (ModulationEngine& engine, const juce::String& prefix, const TempoProvider& tempo);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    using Section = Biquad<float>;

    /** Sections in series, as many as a block's design uses. */
    template <int capacity>
    struct Chain
    {
        Section sections[capacity];
        int count = 0;
        void add (Section design) noexcept;
        float process (float x) noexcept;
        void clear() noexcept;
    };

    /** One feedback loop's filters, per channel. */
    struct LoopBank
    {
        Section decayLow, decayPeak, decayHigh, highCut;
        Chain<6> band;
        Chain<2> saturationLowPass, lowCut;
    };

    /** Four Schroeder allpasses in series. */
    struct Diffuser
    {
        std::vector<float> buffers[4];
        int index[4] {};
        float process (float x, const int* lengths, float coefficient) noexcept;
    };

    struct SatState
    {
        float envelope = 0.0f, dcIn = 0.0f, dcOut = 0.0f;
    };

    void updateBlock (int mode);
    double delaySeconds (float timeMs, float division) const noexcept;
    float read (const std::vector<float>& line, int index, double position) const noexcept;
    float saturate (SatState& state, float x, float drive, float scale) const noexcept;
    float processLoop (LoopBank& bank, Diffuser* diffuser, SatState& sat, int ch, float x) noexcept;
    float outputChain (int ch, float v, float wobbleOffset) noexcept;
    void wobbleStep (float offsets[2]) noexcept;

    const TempoProvider& tempo;
    ReferenceParameters v;
    double sampleRate = 44100.0;

    std::vector<float> inputLine[2], loopA[2], loopB[2], wobbleLine[2];
    int writeIndex = 0, lineLength = 0, wobbleIndex = 0, wobbleLength = 0;

    float smoothedBase[2] {}, smoothedSecond[2] {};
    bool firstBlock = true;
    float delayCoefficient = 0.0f;
    float attack = 1.0f, release = 1.0f, dcPole = 0.999f;

    LoopBank bankA[2], bankB[2];
    Section outputTone[2][3], rhythmHighCut[2], preFilter[2];
    bool rhythmHighCutOn = false, preFilterOn = false, highCutOn = false;
    Chain<1> outputSatLowPass[2];
    Chain<4> styleFilters[2];
    Diffuser diffuserA[2], diffuserB[2], outputDiffuser[2];
    SatState satA[2], satB[2], satOut[2];
    DcBlocker outputBlockers[2];
    int diffuserLengths[2][4] { { 1, 1, 1, 1 }, { 1, 1, 1, 1 } };
    float diffuserSum[2] { 4.0f, 4.0f };
    float loopTrim = 1.0f, bandTrimGain = 1.0f, outputSatGain = 1.0f;

    // The block's settings.
    int mode = 0;
    float baseTarget[2] {}, secondTarget[2] {}, firstOffset[2] {};
    RhythmTaps taps;
    float tapPosition[2][16] {};
    float gainOdd[2] { 1, 1 }, gainEven[2] { 1, 1 };
    float sinTheta = 0.0f, cosTheta = 1.0f;
    bool fbMixOn = false, crossFb = false, crossCompensated = false;
    float bal[2] { 1, 1 }, gainLeft = 1.0f, gainRight = 1.0f, feelShift = 0.0f, grooveAmount = 0.0f;
    echochamber::SatShape shape;
    float makeupThreshold = 0.0f, makeupRate = 1.0f, makeupMax = 0.0f, trimSquared = 1.0f;
    bool diffLoop = false, wobFB = false, wobOut = false, locked = true;
    int wobShape = 0;
    double wobRate = 1.0, driftRate = 1.0, lockOffset = 0.0;
    float lockCos = 1.0f;

    // The wobble.
    double wobblePhase[2] {};
    float wobbleHeld[2] {}, wobblePrevious[2] {}, wobbleCurrent[2] {};
    std::uint32_t wobbleSeed[2] { 74565u, 424090u };

    using Smoothed = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;
    Smoothed loopGain, inputGain, outputGain, widthKnob, diffusionKnob, loopDrive, outputDrive, wobbleDepth;
    float outputGainNow = 1.0f, diffusionNow = 0.0f, depthNow = 0.0f;
    float loopDriveNow = 1.0f, loopScaleNow = 1.0f, outputDriveNow = 1.0f, outputScaleNow = 1.0f;
};
} // namespace lumvar
