#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/character/PlateEffect.h"

namespace lumvar
{
/**
    The plate written plainly: one sample at a time through the input stages, each channel's figure-of-eight
    network and its echo, the output filters, pan, width and gate, reading the same parameters as PlateEffect
    and configuring its networks through the same tank geometry and loss. Tests hold the effect's kernels to
    it; nothing else runs it.
*/
class PlateReference : public Effect
{
public:
    PlateReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    /** The slow sine and the random drift that move a half's first allpass. */
    struct Modulation
    {
        float phase = 0.0f, smoothed = 0.0f, target = 0.0f, countdown = 0.0f;
    };

    void setPlate (int plate);
    void updateDecay (bool force);
    void updateFilters();
    float tankSample (int channel, float x, float modulationScale) noexcept;
    float echoSample (int channel, float y) noexcept;

    ReferenceParameters v;
    double fs = 48000.0;
    int currentPlate = -1;

    PlateShelfLanes shelves;
    PlateTank tanks[2];
    Modulation modulation[2][2];
    juce::Random random[2];
    PlateLine preDelayLines[2];
    PlateEcho echoes[2];
    int echoLength = 1, echoAllpassLength[4] { 1, 1, 1, 1 };
    float echoAmount = 0.0f, extraPreDelay = 0.0f, earlyGain = 1.0f, levelCompensation = 1.0f, lastDecay = -1.0f;

    float dcIn[2] {}, dcOut[2] {}, dcR = 0.0f;
    float solidEnv[2] {}, solidAttack = 0.0f, solidRelease = 0.0f;
    FirstOrder<float> tubePre[2], tubeDe[2], solidDetector[2];
    Biquad<float> colour[2][8], lowCut[2][2], highCut[2][2], bands[2][2];
    FirstOrder<float> lowCut1[2], highCut1[2];
    int lowOrder = 2, highOrder = 2;
    DcBlocker outputBlockers[2];
    float gateA = 0.0f, gateB = 0.0f, gateAmount = 0.0f, gateDb = 0.0f;

    juce::SmoothedValue<float> preGain, postGain, level, preDelay, width, pan;

    JUCE_DECLARE_NON_COPYABLE (PlateReference)   // the tanks point into shelves
};
} // namespace lumvar
