#pragma once

#include "dsp/CompressorStage.h"
#include "dsp/DriveStage.h"
#include "core/ParameterHelpers.h"

#include <atomic>

namespace lumvar
{
/**
    The last stage of the signal path: master drive, compressor, output gain, Clean Bass and master mix.

    Per block the processor calls processInput() after its input gain and before the graph, then process()
    after the graph with the output gain and the graph's latency. The dry copy that processInput() keeps is
    delayed by the graph's latency plus the active stages' own, so dry and wet stay aligned.
*/
class MasterSection
{
public:
    /** The fourteen master parameters of the host layout, "magnitude" last. */
    static void addParameters (params::Layout&);

    /** Keeps pointers to the raw values of the thirteen "master." parameters; a missing one stays null. */
    void bindParameters (juce::AudioProcessorValueTreeState& stateTree);

    /** Sizes every buffer for blocks of max(maxBlock, 8192) samples and resets. Allocates; no audio may run. */
    void prepare (double sampleRate, int maxBlock);
    /** Clears the stages, the dry path and the crossover; ramps and the low-latency setting are kept. */
    void reset();

    /** Audio thread, before the graph: applies a low-latency change, latches the switches, keeps the dry copy
        and runs the drive when it is placed before the effects. */
    void processInput (juce::AudioBuffer<float>& view);

    /** Audio thread, after the graph, on the same block: drive when placed after the effects, compressor,
        output gain, dry alignment, Clean Bass and the master mix. Blocks of any length. */
    void process (juce::AudioBuffer<float>& view, float outputGainDb, int graphLatency);

    /** The section's own latency for the current switches and the requested low-latency setting. Any thread. */
    int getLatencySamples() const;

    /** Largest total delay (graph plus the stages' own) the dry path follows; a larger total is clamped to it.
        At least max(1 s, 2^18 samples) of graph latency on top of both stages. Valid after prepare(). */
    int getMaxDryDelay() const noexcept { return maxDryDelay; }

    /** Written by the processor (atomic exchange); taken over by the audio thread at the next processInput(). */
    std::atomic<bool> lowLatencyRequested { false };

    /** Level change of the compressor over the last block in dB (0 when off or silent); read by the panel. */
    std::atomic<float> gainReduction { 0.0f };

private:
    using Param = const std::atomic<float>*;
    using Crossover = juce::dsp::LinkwitzRileyFilter<float>;
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void applyDrive (juce::AudioBuffer<float>& buffer);
    void applyCompressor (juce::AudioBuffer<float>& buffer);
    void applyOutputGain (juce::AudioBuffer<float>& buffer, float outputGainDb);
    void writeDry (const juce::AudioBuffer<float>& view, int channels, int numSamples);
    void readDry (int channels, int numSamples, int delay, int start, int length);
    void mixChunk (juce::AudioBuffer<float>& view, int channels, int start, int length, bool bassOn, bool solo,
                   int law);

    Param driveOn = nullptr, driveMode = nullptr, driveAmount = nullptr, driveTone = nullptr,
          drivePosition = nullptr, compOn = nullptr, compMode = nullptr, compAmount = nullptr, bassOn = nullptr,
          bassFreq = nullptr, bassSolo = nullptr, mix = nullptr, mixLaw = nullptr;

    double sampleRate = 44100.0;
    int blockCapacity = 0;
    int lowLatencyApplied = 0;

    DriveStage drive;
    bool driveActive = false, compActive = false, drivePost = false;
    CompressorStage compressor;

    // The dry path is a ring of the gained input, written before the graph runs and read after it at the
    // block's total latency; it holds the largest delay plus a whole capacity block.
    juce::AudioBuffer<float> dryRing;
    int ringLength = 0;
    int ringWrite = 0;
    int maxDryDelay = 0;
    juce::AudioBuffer<float> dryBuffer; // the aligned dry of one chunk

    Crossover bassLow, bassHigh;
    float lastBassFreq = 0.0f;
    Smoother mixSmoother, outputGainSmoother;
};
} // namespace lumvar
