#pragma once

#include "core/TempoProvider.h"
#include "dsp/Biquad.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ReferenceParameters.h"
#include "effects/echo/EchoChamberDesign.h"
#include "effects/echo/EchoChamberKernels.h"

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
    using Loop = echochamber::LoopFilters<Section>;

    /** Four Schroeder allpasses in series. */
    struct Diffuser
    {
        std::vector<float> buffers[4];
        int index[4] {};
        float process (float x, const int* lengths, float coefficient) noexcept;
    };

    struct SatState
    {
        float envelope = 0.0f;
        DcBlocker dc;
    };

    /** The parameter values in the order of EchoChamberModel::Control. */
    void readValues (float* values) const noexcept;
    void updateBlock (int mode);
    float read (const std::vector<float>& line, int index, double position) const noexcept;
    float saturate (SatState& state, float x, float drive, float scale) const noexcept;
    float processLoop (Loop& bank, Diffuser* diffuser, SatState& sat, int ch, float x) noexcept;
    float outputChain (int ch, float v, float wobbleOffset) noexcept;

    const TempoProvider& tempo;
    ReferenceParameters v;
    double sampleRate = 44100.0;
    echochamber::Timing timing;

    echochamber::Lines lines;
    int writeIndex = 0, lineLength = 0, wobbleIndex = 0, wobbleLength = 0;

    echochamber::GlidingDelays delays;

    Loop bankA[2], bankB[2];
    echochamber::OutputFilters<Section> filters[2];
    Diffuser diffuserA[2], diffuserB[2], outputDiffuser[2];
    SatState satA[2], satB[2], satOut[2];
    DcBlocker outputBlockers[2];

    // The block's settings.
    echochamber::BlockDesign b;
    echochamber::SatShape shape;

    echochamber::Wobble wobble;

    echochamber::Smoothers smooth;
    echochamber::ControlValues now;
};
} // namespace lumvar
