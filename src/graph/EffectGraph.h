#pragma once

#include "effects/Effect.h"
#include "dsp/SnapshotPublisher.h"
#include "graph/NodeProcessor.h"
#include "graph/RecycleRing.h"
#include "core/TempoProvider.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/** The nine slots' routing as immutable snapshots; the audio thread runs the current one without locks. */
class EffectGraph final
{
public:
    struct SlotRoute
    {
        int nodeIndex = -1;
        int branch = 0;
        bool start = false;
        std::atomic<float>* level[3] {};
        int mode = 0;
        std::atomic<float>* crossover[2] {};
    };

    struct Node
    {
        std::unique_ptr<Effect> effect;
        int slot = 0;
        const std::atomic<float>* slotEnabled = nullptr;
        const std::atomic<float>* effectEnabled = nullptr;
        const std::atomic<float>* mix = nullptr;
        const std::atomic<float>* gain = nullptr;
        const std::atomic<float>* globalMixLaw = nullptr;
        const std::atomic<float>* slotLaw = nullptr;
        NodeProcessor processor;

        bool isActive() const noexcept;
        MixSettings mixSettings() const noexcept;
    };

    struct Branch
    {
        int number = 1;
        std::vector<int> nodes;
        const std::atomic<float>* level = nullptr;
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> levelRamp;
        LatencyDelay delay;
        juce::AudioBuffer<float> buffer;
        int latency = 0;

        float targetGain (int mode, int branchCount) const noexcept;
    };

    struct Stage
    {
        std::vector<int> serialNodes;
        std::vector<Branch> branches;
        int latency = 0;
        int mode = 0;
        const std::atomic<float>* crossover[2] {};
        juce::dsp::LinkwitzRileyFilter<float> filters[3];
        float lastLow = 0.0f, lastHigh = 0.0f;

        bool isSplit() const noexcept { return ! branches.empty(); }
    };

    struct Core
    {
        std::vector<Node> nodes;
        std::vector<Stage> stages;
        int latency = 0;
        int blockSize = 512;
        double sampleRate = 44100.0;
        SidechainInput* sidechain = nullptr;

        void buildStages (const std::vector<SlotRoute>& routes);
        void prepare (double sampleRate, int maxBlock);
        void reset();
        /** Runs the stages on the buffer in place. sidechainOffset is where the buffer's first sample lies in the
            block's side-chain; the side-chain offset is set from it for every piece handed to an effect. */
        void process (juce::AudioBuffer<float>& buffer, int sidechainOffset);
        void processStage (Stage& stage, juce::AudioBuffer<float>& buffer, int sidechainOffset);
        void processNode (Node& node, juce::AudioBuffer<float>& buffer, int sidechainOffset);
        void processSplit (Stage& stage, juce::AudioBuffer<float>& buffer, int sidechainOffset);
        void splitInput (Stage& stage, const juce::AudioBuffer<float>& input, int channels, int numSamples);
        void updateCrossovers (Stage& stage);
        double getTailSeconds() const;
        void renderMidi (juce::MidiBuffer& midi, int samplePosition);
    };

    EffectGraph();

    void rebuild (const juce::AudioProcessorValueTreeState& state, ModulationEngine& engine, const TempoProvider& tempo);
    void publish (std::vector<Node> nodes, const std::vector<SlotRoute>& routes);
    void prepare (double sampleRate, int maxBlock);
    void reset();
    int getLatencySamples() const;
    double getTailSeconds() const;

    /** The core the audio thread runs now; for comparing identities and, on the message thread, for tests. */
    Core* getCurrent() const noexcept { return cores.read(); }
    // Audio thread.
    void renderMidi (juce::MidiBuffer& midi, int samplePosition);
    /** The whole buffer through the current core, as one piece from side-chain offset 0. */
    void process (juce::AudioBuffer<float>& buffer);

    /** Audio thread, once per block: the core the block's sub-blocks run through and the recycle amount. The
        ring is cleared on request and when the core changed since the last block, so the output of an old
        routing is never fed into a new one. */
    Core* beginBlock (float recycleAmount, bool clearRecycle) noexcept;
    /** True while recycle runs: sub-blocks must then be at most RecycleRing::length samples long. */
    bool isRecycling() const noexcept { return recycle.isActive(); }
    /** Runs samples [start, start + numSamples) of the block through the core (none: they pass unchanged), with
        the recycle signal added before and captured after while recycle is active. */
    void processSubBlock (Core* core, juce::AudioBuffer<float>& block, int start, int numSamples);
    /** Ends the block's pass over the core beginBlock gave, so it may be freed once replaced. */
    void endBlock() noexcept;

    void setLowLatency (bool shouldBeLow) noexcept { lowLatency = shouldBeLow; }
    bool isLowLatency() const noexcept { return lowLatency; }
    void setSidechain (SidechainInput* input) noexcept { sidechain = input; }

    /** How many replaced cores still wait to be freed; for tests of the retirement timing. */
    int pendingRetirements() const { return cores.pendingRetirements(); }

private:
    using Cores = SnapshotPublisher<Core>;
    Cores cores;
    double sampleRate = 44100.0;
    int maxBlock = 512;
    bool lowLatency = false;
    SidechainInput* sidechain = nullptr;
    RecycleRing recycle;
    const Core* recycleCore = nullptr;   // the core whose output the ring holds

    JUCE_DECLARE_NON_COPYABLE (EffectGraph)
};
} // namespace lumvar
