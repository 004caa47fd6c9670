#pragma once

#include "effects/Effect.h"
#include "dsp/SnapshotPublisher.h"
#include "graph/NodeProcessor.h"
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
        void process (juce::AudioBuffer<float>& buffer);
        void processStage (Stage& stage, juce::AudioBuffer<float>& buffer);
        void processNode (Node& node, juce::AudioBuffer<float>& buffer);
        void processSplit (Stage& stage, juce::AudioBuffer<float>& buffer);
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
    void process (juce::AudioBuffer<float>& buffer);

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

    JUCE_DECLARE_NON_COPYABLE (EffectGraph)
};
} // namespace lumvar
