#pragma once

#include "core/SubBlockContext.h"
#include "core/TempoProvider.h"
#include "dsp/BandFollower.h"
#include "graph/EffectGraph.h"
#include "modulation/ModulationEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace lumvar
{
/** Cuts each audio block into sub-blocks wherever something must change (scene-select MIDI, sequencer steps,
    ratchets and scene switches, audio-driven envelopes, recycle) and runs modulation, effect MIDI and the graph
    on each one. It is the one writer of the transport: the TempoProvider holds the position of the current
    sub-block's first sample from before anything measures from it until the next sub-block begins.
    Audio thread, apart from bind and prepare. */
class SubBlockScheduler
{
public:
    SubBlockScheduler (ModulationEngine& engine, EffectGraph& graph, TempoProvider& transport);

    /** Keeps pointers to the raw values of the detector, recycle and scene-switch parameters. */
    void bind (juce::AudioProcessorValueTreeState& state);
    /** Resets the band followers' states and forgets their bands. */
    void prepare (double sampleRate);

    /** Publishes the host's report for the coming block as the transport of its first sample: a tempo or a
        position that is not reported, or is out of bounds, keeps its last value; ppqValid says which. */
    void beginBlock (const juce::Optional<juce::AudioPlayHead::PositionInfo>& host);

    /** Runs the block in place, sub-block by sub-block; returns how many sub-blocks it was cut into.
        detectorChannels: how many channels the envelope detectors measure (0 to 2). blockLevel: the detector
        level for the whole block, used while no audio-driven envelope feeds a route. */
    int process (juce::AudioBuffer<float>& view, const juce::MidiBuffer& midi, juce::MidiBuffer& effectMidi,
                 int detectorChannels, float blockLevel, bool clearRecycle);

    /** The scene a MIDI message selects, or -1: note-on 36..43 with a velocity, or program change 0..7. */
    static int sceneFromMidi (const juce::MidiMessage& message);

    BandFollower followerBand, triggerBand;

private:
    ModulationEngine& engine;
    EffectGraph& graph;
    TempoProvider& transport;

    const std::atomic<float>* followOn = nullptr;
    const std::atomic<float>* followHz = nullptr;
    const std::atomic<float>* followWidth = nullptr;
    const std::atomic<float>* triggerOn = nullptr;
    const std::atomic<float>* triggerHz = nullptr;
    const std::atomic<float>* triggerWidth = nullptr;
    const std::atomic<float>* triggerHysteresis = nullptr;
    const std::atomic<float>* triggerHoldOff = nullptr;
    const std::atomic<float>* recycleAmount = nullptr;
    const std::atomic<float>* sceneSwitch = nullptr;
};
} // namespace lumvar
