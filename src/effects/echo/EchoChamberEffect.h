#pragma once

#include "core/EffectTypes.h"
#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "dsp/DcBlocker.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"
#include "effects/echo/EchoChamberDesign.h"
#include "effects/echo/EchoChamberKernels.h"
#include "effects/echo/EchoChamberModel.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/**
    Stereo echo with two feedback loops per channel, tone shaping, saturation and diffusion in the loops, a wobble
    and a rhythm mode. Outputs the wet signal only; latency 0.
*/
class EchoChamberEffect : public Effect, public EchoChamberModel
{
public:
    EchoChamberEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);
    ~EchoChamberEffect() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

    /** The delay of a time and its division under the current "sync" and tempo, 0..5 s. */
    double delaySeconds (float timeMs, float division) const noexcept;
    /** computeRhythm of the current rhythm controls. */
    RhythmTaps currentRhythm (double bpm, float echoSeconds, float offsetSeconds) const noexcept;

private:
    void updateBlock (int mode);
    /** n wobble steps at depth 0 (any shape but S/H), whose offsets all come out the same. */
    void wobbleSkip (int n, float offsets[2]) noexcept;
    /** The cubic read position samples behind index, wrapping round the line. */
    float read (const std::vector<float>& line, int index, double position) const noexcept;
    /** read over count samples from write index start on, sample k at position[k]. */
    void readBlock (const std::vector<float>& line, int start, const double* position, int count, float* out) const noexcept;
    /** readBlock's places in a line of lineLength: worked out once for reads of several lines at the same positions. */
    struct ReadPlaces;
    void locate (int start, const double* position, int count, ReadPlaces& places) const noexcept;
    void gather (const std::vector<float>& line, const ReadPlaces& places, int count, float* out) const noexcept;
    /** count samples into a line from index start on, soft-clipped above 1. */
    void writeLine (std::vector<float>& line, int start, float* x, int count) noexcept;
    /** The smoothed values, wobble and read positions of the chunk's samples, into the scratch arrays. */
    void controlPass (int mode, int numSamples, bool blockStart) noexcept;
    /** One step of the smoothed values and what follows from them, into sample i of the scratch arrays. */
    void smoothStep (int i, bool start) noexcept;
    /** At most Scratch::size samples in place. */
    void processChunk (int mode, float* const* io, int numSamples, bool blockStart) noexcept;
    /** The loops over chunk samples from..to, none of whose loop reads reach a sample written within them. */
    void loopSegment (int mode, int from, int to) noexcept;
    /** Asks the cache for length samples of a line from index from on, wrapping round it. */
    void prefetch (const std::vector<float>& line, int from, int length) const noexcept;

    const TempoProvider& tempo;
    ParameterView params;
    double sampleRate = 44100.0;

    /** The parameter values in table order, as the block design reads them. */
    void readValues (float* values) const noexcept;

    echochamber::Lines lines;
    int writeIndex = 0, lineLength = 0;
    int wobbleIndex = 0, wobbleLength = 0;

    echochamber::GlidingDelays delays;
    echochamber::Timing timing;

    using Section = echochamber::Section;
    echochamber::LoopFilters<Section> bankA, bankB;
    echochamber::OutputFilters<Section> filters;
    echochamber::Diffuser diffuserA, diffuserB, outputDiffuser;
    echochamber::SatState satA, satB, satOut;
    // The asymmetric curves' even products go round the loops below the stages' own blockers' corner, where the low
    // shelf lifts them; what reaches the output of them is taken out there.
    DcBlocker outputBlockers[2];

    echochamber::Wobble wobble;

    echochamber::Smoothers smooth;
    echochamber::ControlValues now;

    // Per-block settings the sample loop reads.
    struct Block;
    std::unique_ptr<Block> block;
    struct Scratch;
    std::unique_ptr<Scratch> scratch;

    JUCE_DECLARE_NON_COPYABLE (EchoChamberEffect)
};
} // namespace lumvar
