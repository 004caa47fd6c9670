#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/character/TwinFilterCascade.h"
#include "effects/character/TwinFilterEnvelope.h"
#include "effects/character/TwinFilterModel.h"

#include <array>
#include <atomic>

namespace lumvar
{
/** One or two resonant multi-mode filter cascades per channel, shaped by a style and moved by a slot envelope. */
class TwinFilterEffect final : public Effect, public TwinFilterModel
{
public:
    TwinFilterEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    /** A soft clipper's curve: gain, bias, knees for positive and negative arguments, and exponent. */
    struct ShaperCurve
    {
        float gain, bias, positiveKnee, negativeKnee, exponent;
    };
    /** gain x (c(bias + x) - c(bias)) with c(u) = u / (1 + |u / knee|^exponent)^(1 / exponent). */
    static float shapeCurve (const ShaperCurve& curve, float x) noexcept;

    // The resonance and level maps, shared with the effect's picture, are the model's.
    /** The input trim of a filter of quality q, its stage count and shape. */
    static float filterTrimDb (float q, int stages, int shape) noexcept;

    /** The design of one filter on one channel: its stages' coefficients and its three gains. */
    struct FilterDesign
    {
        CascadeCoefficients coefficients;
        float trim = 1.0f, makeUp = 1.0f, level = 1.0f;
    };
    /** The filter's knob values for a block. */
    struct FilterSettings
    {
        float frequencyHz = 0.0f;   // 19.75 x 1000^freq
        float quality = 0.72f;      // from the resonance knob
        float gainDb = 0.0f, freqMod = 0.0f, resMod = 0.0f, levelMod = 0.0f;
        int stages = 2, shape = lowPassShape;
        bool operator== (const FilterSettings&) const = default;
    };
    /** The filter for an envelope value and a stereo offset in octaves. */
    static FilterDesign designFilter (const FilterSettings& settings, float envelope, float offsetOctaves,
                                      double sampleRate) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override { return 0.5; }

private:
    struct Channel
    {
        CascadeState cascade[2];
        float peak = 0.0f, reduction = 0.0f, previous = 0.0f, slope = 0.0f;
        DcBlocker blocker;   // at the output, for the biased shapers
        FilterDesign design[2];
        std::array<float, 3> designedFor[2] {};   // the envelope's frequency, resonance and level moves
        bool designed[2] {};
    };

    /** Samples a block is worked through at a time: each stage runs over all of them before the next. */
    static constexpr int chunk = 256;
    static constexpr int chunkRuns = chunk / cascadeRun;
    static_assert (chunk % cascadeRun == 0, "designs fall on every run's first sample, whatever the chunk");

    /** One filter's designs for the runs of a chunk, on one channel. */
    struct ChunkDesigns
    {
        CascadeCoefficients coefficients[chunkRuns];
        float trim[chunkRuns], makeUp[chunkRuns], level[chunkRuns];
    };

    /** The dynamic styles' input shaping of at most a chunk. */
    void shapeDynamic (Channel& ch, const float* x, float* l, int len) noexcept;
    /** The static styles' input shaping of a run. */
    void shapeStatic (const float* x, float* l, int len) const noexcept;
    /** The output shaping of a run, in place. */
    void shapeOutputs (float* y, int len) const noexcept;
    void publish (float envelope, const FilterSettings (&settings)[2], bool filter2On) noexcept;

    ParameterView params;
    const TempoProvider& tempo;
    const std::atomic<float>* stereo = nullptr;
    std::atomic<float>* indicator[2] {};

    double sampleRate = 44100.0;
    std::array<Channel, 2> channels;
    float inverseInputGain = 1.0f;
    TwinFilterEnvelope envelope;

    // Per-block values the shaping reads.
    int style = 0;
    float styleDrive = 1.0f;
    float detectorScale = 1.0f, slopePole = 0.0f, releasePole = 0.0f, attackPole = 0.0f, inverseReference = 0.0f;
    FilterSettings lastSettings[2] {};
    float lastOffset[2] {};
    ChunkDesigns chunkDesigns[2][2] {};   // channel, filter
};
} // namespace lumvar
