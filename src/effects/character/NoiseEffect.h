#pragma once

#include "dsp/Biquad.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <atomic>
#include <cstdint>

namespace lumvar
{
class ModulationEngine;

/** Adds one of sixteen kinds of background noise; the only generator among the effects. */
class NoiseEffect : public Effect
{
public:
    NoiseEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    bool isGenerator() const override { return true; }

    static constexpr int numTypes = 16;
    static constexpr int numBands = 10;
    static constexpr int numLines = 8;

    /** What a noise type's picture draws from: octave-band gains, the loudest tonal line and the click rate. */
    struct TypeShape
    {
        float bands[numBands] {};
        int numLines = 0;
        float loudestLineDb = -200.0f;
        float clickRate = 0.0f;
    };
    /** The shape of noise type 0..15 (clamped), from the same table the generator plays. */
    static TypeShape typeShape (int type) noexcept;

private:
    using Section = Biquad<float>;

    void applyType (int type);
    void applyTone (float toneDb);

    std::atomic<float>* gainDisplay = nullptr;
    std::atomic<float>* heartbeat = nullptr;
    ParameterView params;

    double sampleRate = 44100.0;
    bool prepared = false;

    // Band lanes (channel x 10 + band), stored lane by lane so that all twenty run side by side: each a
    // generator, two equal band-pass sections (b1 = 0) and a gain; a band without gain draws nothing.
    static constexpr int numLanes = 2 * numBands;
    using Lanes = std::array<float, numLanes>;
    alignas (16) Lanes laneB0 {}, laneB2 {}, laneA1 {}, laneA2 {}, laneGain {}, laneOn {};
    alignas (16) Lanes firstS1 {}, firstS2 {}, secondS1 {}, secondS2 {};
    alignas (16) std::array<std::uint32_t, numLanes> laneMask {};
    std::array<std::array<Section, 2>, 2> highPass {}, lowPass {};
    bool highPassOn = false, lowPassOn = false;
    std::array<Section, 2> lowShelf {}, highShelf {};

    std::array<float, numLines> lineAmplitudes {};
    std::array<double, numLines> lineIncrements {}, linePhases {};
    int numActiveLines = 0;
    float lineOffsetCos = 1.0f, lineOffsetSin = 0.0f;

    int typeInForce = -1;
    float lastTone = 1.0e9f;

    alignas (16) std::array<std::uint32_t, numLanes + 2> generators {};   // the lanes', then A and B
    float mixCos = 1.0f, mixSin = 0.0f;
    float crackleProbability = 0.0f, crackleAmplitude = 0.0f, crackleDecay = 0.0f, crackleShare = 1.0f;
    std::array<float, 2> crackle {};

    float driftCurrent = 0.0f, driftTarget = 0.0f, driftCountdown = 0.0f, driftDepth = 0.0f;
    float followEnvelope = 0.0f, duckEnvelope = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (NoiseEffect)
};
} // namespace lumvar
