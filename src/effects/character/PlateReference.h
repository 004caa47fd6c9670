#pragma once

#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/character/PlateModel.h"

namespace lumvar
{
/**
    The plate written plainly: one sample at a time through the input stages, each channel's figure-of-eight
    network and its echo, the output filters, pan, width and gate, reading the same parameters as PlateEffect and
    set up by the same model (PlateModel). Tests hold the effect's kernels to it; nothing else runs it.
*/
class PlateReference : public Effect
{
public:
    PlateReference (ModulationEngine& engine, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    /** One channel's network, its loop's loss and its modulation. */
    struct Tank
    {
        PlateLine diffusers[4], a1[2], d1[2], a2[2], d2[2];
        PlateModel::TankGeometry geometry;
        FirstOrder<float> shelves[2][5];
        float loopGain[2] {}, cross[2] {};
        PlateDrift drift[2];
        juce::Random random;

        void clear();
        /** The line a tap reads. */
        const PlateLine& line (const PlateModel::Tap& tap) const noexcept;
    };

    void setPlate (int plate);
    void updateDecay (bool force);
    void updateFilters();
    float tankSample (Tank& tank, float x, float modulationScale) noexcept;
    float echoSample (int channel, float y) noexcept;

    ReferenceParameters v;
    double fs = 48000.0;
    int currentPlate = -1;

    Tank tanks[2];
    PlateLine preDelayLines[2];
    PlateLine echoLines[2], echoAllpasses[2][4];
    int echoLength = 1, echoAllpassLength[4] { 1, 1, 1, 1 };
    float echoAmount = 0.0f, extraPreDelay = 0.0f, earlyGain = 1.0f, levelCompensation = 1.0f, lastDecay = -1.0f;

    PlateModel::Electronics design {};
    DcBlocker inputBlockers[2], outputBlockers[2];
    float solidEnv[2] {};
    FirstOrder<float> tubePre[2], tubeDe[2], solidDetector[2];
    Biquad<float> colour[2][PlateModel::colourCount], lowCut[2][2], highCut[2][2], bands[2][2];
    FirstOrder<float> lowCut1[2], highCut1[2];
    int lowOrder = 2, highOrder = 2;
    PlateModel::Gate gate;

    juce::SmoothedValue<float> preGain, postGain, level, preDelay, width, pan;

    JUCE_DECLARE_NON_COPYABLE (PlateReference)
};
} // namespace lumvar
