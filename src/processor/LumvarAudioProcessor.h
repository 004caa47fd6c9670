#pragma once

#include <limits>

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "graph/EffectGraph.h"
#include "dsp/LatencyDelay.h"
#include "graph/MasterSection.h"
#include "modulation/ModulationEngine.h"
#include "effects/echo/EchoChamberStyleMemory.h"
#include "processor/EffectParameterHost.h"
#include "core/ParameterIds.h"
#include "processor/PresetManager.h"
#include "processor/SlotControls.h"
#include "processor/Snapshots.h"
#include "processor/StateUpgrade.h"
#include "processor/SubBlockScheduler.h"
#include "core/TempoProvider.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace lumvar
{
class LumvarAudioProcessor : public juce::AudioProcessor,
                             public juce::ChangeBroadcaster,
                             public juce::AudioProcessorValueTreeState::Listener,
                             public juce::AsyncUpdater
{
public:
    LumvarAudioProcessor();
    ~LumvarAudioProcessor() override;

    const juce::String getName() const override { return "Lumvara"; }
    void prepareToPlay (double sampleRate, int maximumBlockSize) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    void reset() override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    void parameterChanged (const juce::String& parameterID, float newValue) override;
    void handleAsyncUpdate() override;

    static juce::AudioProcessorValueTreeState::ParameterLayout makeParameterLayout();
    static juce::AudioProcessorValueTreeState::ParameterLayout makeEffectParameterLayout();

    /** Rebinds the slot controls and rebuilds the graph from the current parameters. Message thread. */
    void rebuild();
    /** The scene a MIDI message selects, or -1: note-on 36..43 or program change 0..7. */
    static int sceneFromMidi (const juce::MidiMessage& message);
    static float meanSquare (const juce::AudioBuffer<float>& view, int channels);
    /** meanSquare, with the peak magnitude of each of the first two channels measured in the same pass (0 for a
        channel not measured or a cleared buffer); a sample that is not a number is no channel's peak. */
    static float measureLevels (const juce::AudioBuffer<float>& view, int channels, float (&peaks)[2]);

    // Whole states: host blobs, presets, snapshots and undo all go through these. Message thread; the host's
    // own calls (state, programs, prepareToPlay, releaseResources) may come from any thread but the audio
    // thread, and are handed to the message thread.
    juce::ValueTree copyStateTree();
    juce::ValueTree captureState();
    /** Applies a whole state; a tree that is not a "LumvarState" (letter case aside) is ignored. */
    void applyState (const juce::ValueTree& tree);
    /** Applies a preset's state, keeping the master section's values while it is locked; a tree that is a private
        copy (privateCopy) is applied in place, without another copy. */
    void loadPresetState (const juce::ValueTree& tree, bool privateCopy = false);
    void runWhileLoading (const std::function<void()>& fn);
    static const juce::StringArray& masterParameterIds();
    juce::RangedAudioParameter* findParameter (const juce::String& id) const;
    using IdSet = std::unordered_set<juce::String, stateUpgrade::StringHash>;
    static void addMissingDefaults (const IdSet& present, juce::ValueTree& target,
                                    juce::AudioProcessor& owner);
    void replaceTrees (juce::ValueTree combined);
    static bool migrateState (juce::ValueTree& state, int fromVersion);
    static constexpr int stateVersion = 15;

    /** True for a "LumvarState" tree, whatever the letter case of its type: the only tree a state may come from. */
    static bool isStateTree (const juce::ValueTree& tree);
    /** The tree as a state typed exactly "LumvarState" (its children moved over when only the case differed),
        or an invalid tree for anything else. */
    static juce::ValueTree asStateTree (juce::ValueTree tree);

    // The editor's snapshot buttons (SnapshotList holds the rules). Message thread.
    bool addSnapshot() { return snapshots.add (*this); }
    bool switchSnapshot (int index) { return snapshots.switchTo (*this, index); }
    bool deleteCurrentSnapshot() { return snapshots.deleteCurrent (*this); }
    void recallSnapshot (const juce::ValueTree& tree) { snapshots.recall (*this, tree); }
    /** Marks an unedited copy as edited once the live state no longer matches it; the editor calls this periodically. */
    void detectSnapshotEdit() { snapshots.detectEdit (*this); }

    // Slot moves and state utilities.
    void moveSlot (int a, int b);
    void setLowLatency (bool on);
    bool isLowLatency() const noexcept { return lowLatency.load(); }
    void rememberEchoChamberStyle (int slot);
    bool echoChamberStyleEdited (int slot) const;
    std::uint64_t stateFingerprint() const;

    /** Runs its function on the message thread, once per burst of triggers. */
    struct CallbackUpdater : juce::AsyncUpdater
    {
        std::function<void()> update;
        void handleAsyncUpdate() override
        {
            if (update)
                update();
        }
    };
    using LatencyUpdater = CallbackUpdater;

    juce::UndoManager undoManager;
    EffectParameterHost effectParameterHost;
    juce::AudioProcessorValueTreeState effectTree;
    juce::AudioProcessorValueTreeState stateTree;
    TempoProvider tempo;
    SidechainInput sidechain;
    ModulationEngine modulation { stateTree, effectTree, tempo };
    SlotControls slotControls { stateTree, effectTree };
    PresetManager presets { *this, stateTree };
    EffectGraph graph;
    SubBlockScheduler scheduler { modulation, graph, tempo };
    juce::dsp::Gain<float> inputGain;
    MasterSection master;
    LatencyUpdater latencyUpdater;
    /** Sends every host parameter's value again once the host's own program call has returned. */
    CallbackUpdater programSync;
    LatencyDelay bypassDelay;
    bool bypassDelayActive = false;

    // Written by the audio thread once per block, read by the meters' timers.
    std::atomic<float> inputPeak[2] {};
    std::atomic<float> outputPeak[2] {};
    std::atomic<float> inputLoudness { 0.0f };
    std::atomic<float> outputLoudness { 0.0f };
    // Counts the blocks processed, so that an editor's pictures can tell a still processor from a playing one.
    std::atomic<std::uint32_t> blocksProcessed { 0 };

    std::atomic<bool> masterLocked { false };
    bool loadingFlag = false;
    EchoChamberStyleMemory styleMemory { effectTree };
    SnapshotList snapshots;
    juce::MidiBuffer effectMidi;
    std::atomic<bool> lowLatency { false };
    std::atomic<bool> recycleClearRequest { true };

    // Kept across editor instances, not saved: the page last shown and the scope's chosen view. Message thread.
    int editorPage = 0;
    int scopeView = 1;

    /** How many sub-blocks the last block was cut into; read by tests. */
    int lastSubBlockCount = 0;

private:
    // The bodies of the host's state calls, on the message thread.
    void writeHostState (juce::MemoryBlock& destData);
    void readHostState (const void* data, int sizeInBytes);
    void prepareOnMessageThread (double sampleRate, int maximumBlockSize);
    /** Writes every parameter's value into its tree entry without undo, so no later flush of the trees records a
        step for a value that an apply has already set. */
    void writeValuesIntoTrees();
    /** applyState on a tree that is already a private copy, so it is edited in place. */
    void applyOwnState (juce::ValueTree tree);
    /** Where a parameter lives: which processor, its index there, and the slot whose type or switch it is. */
    struct KnownParameter
    {
        bool effect = false;
        int index = -1;
        int slot = -1;
        bool slotType = false;
    };
    using KnownParameters = std::unordered_map<juce::String, KnownParameter, stateUpgrade::StringHash>;
    /** Every parameter of both trees by id, built on first use; applying a state asks it ten thousand times. */
    const KnownParameters& knownParameters();
    /** Makes the two trees the parameter trees' states, keeping the undo history only while loading. */
    void installTrees (juce::ValueTree host, juce::ValueTree effects);
    /** Writes a tree laid out like a parameter tree's live state over it, entry by entry; false, untouched, when
        the layouts differ. */
    bool writeOverLiveTree (juce::AudioProcessorValueTreeState& tree, const juce::ValueTree& next);
    /** The parameter of all (one tree's parameters) that a tree entry at this position holds, or nullptr. */
    juce::RangedAudioParameter* parameterOfEntry (const juce::ValueTree& entry, int position,
                                                  const juce::Array<juce::AudioProcessorParameter*>& all, bool effect);
    void publishSidechain (juce::AudioBuffer<float>& buffer);
    void processWholeBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypass);
    void runBypassPath (juce::AudioBuffer<float>& view, juce::MidiBuffer& midi);
    void reportLatency();
    int totalLatency() const;

    KnownParameters parameterIndex;
    size_t lastBlobSize = 0;
    std::atomic<float>* inputGainDb = nullptr;
    // What the block-rate coefficients were last worked out from: the input gain's and the loudness follower's.
    float appliedInputGainDb = std::numeric_limits<float>::quiet_NaN();
    int loudnessBlock = -1;
    double loudnessRate = 0.0;
    float loudnessCoefficient = 0.0f;
    std::atomic<float>* outputGainDb = nullptr;
    std::atomic<float>* bypassParam = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumvarAudioProcessor)
};

/** A missing parameter reads as 0. */
inline float readParam (const std::atomic<float>* p) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
}
} // namespace lumvar
