/*
 * Cuts a block into sub-blocks so that modulation, effect MIDI and the effect graph meet each
 * change at the sample where it falls. beginBlock first stores the host's tempo and position in
 * the shared TempoProvider. process then works piece by piece: it applies due scene messages,
 * moves the transport, picks a length, measures the detector levels and runs engine, MIDI and
 * graph in that order. prepare has to give the band followers their sample rate before process
 * filters with them.
 */
#include "processor/SubBlockScheduler.h"

#include "core/ParameterIds.h"

#include <cmath>

namespace lumvar
{
namespace
{
// Hosts occasionally report garbage transport; anything outside these bounds is treated as not reported.
constexpr double minHostBpm = 1.0, maxHostBpm = 1000.0;
constexpr double maxHostPpq = 1.0e9;
constexpr int maxBeatsPerBar = 64;

/** A missing parameter reads as 0. */
float valueOf (const std::atomic<float>* p) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : 0.0f;
}
} // namespace

SubBlockScheduler::SubBlockScheduler (ModulationEngine& modulation, EffectGraph& effectGraph, TempoProvider& tempo)
    : engine (modulation), graph (effectGraph), transport (tempo)
{
}

void SubBlockScheduler::bind (juce::AudioProcessorValueTreeState& state)
{
    followOn = state.getRawParameterValue (ids::followFilterOn);
    followHz = state.getRawParameterValue (ids::followFilterHz);
    followWidth = state.getRawParameterValue (ids::followFilterWidth);
    triggerOn = state.getRawParameterValue (ids::triggerFilterOn);
    triggerHz = state.getRawParameterValue (ids::triggerFilterHz);
    triggerWidth = state.getRawParameterValue (ids::triggerFilterWidth);
    triggerHysteresis = state.getRawParameterValue (ids::triggerHysteresis);
    triggerHoldOff = state.getRawParameterValue (ids::triggerHoldOff);
    recycleAmount = state.getRawParameterValue (ids::masterRecycle);
    sceneSwitch = state.getRawParameterValue (ids::sceneSwitch);
}

void SubBlockScheduler::prepare (double sampleRate)
{
    followerBand.prepare (sampleRate);
    triggerBand.prepare (sampleRate);
}

int SubBlockScheduler::sceneFromMidi (const juce::MidiMessage& m)
{
    if (m.isNoteOn() && m.getNoteNumber() >= 36 && m.getNoteNumber() <= 43)
        return m.getNoteNumber() - 36;
    if (m.isProgramChange() && m.getProgramChangeNumber() <= 7)
        return m.getProgramChangeNumber();
    return -1;
}

void SubBlockScheduler::beginBlock (const juce::Optional<juce::AudioPlayHead::PositionInfo>& position)
{
    if (! position.hasValue())
    {
        // Tempo, position, bar length and play state keep their last values; clearing ppqValid is
        // enough for process to treat the transport as not running.
        transport.ppqValid.exchange (false);
        return;
    }

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm >= minHostBpm && *bpm <= maxHostBpm)
        transport.bpm.exchange (*bpm);
    const auto ppq = position->getPpqPosition();
    const bool ppqUsable = ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) < maxHostPpq;
    if (ppqUsable)
        transport.ppq.exchange (*ppq);
    // Only the numerator counts, so 6/8 gives 6.0. A numerator outside 1 to 64 gives 4.0, while no
    // signature at all keeps the last bar length.
    if (const auto sig = position->getTimeSignature())
        transport.beatsPerBar.exchange (sig->numerator < 1 || sig->numerator > maxBeatsPerBar ? 4.0 : (double) sig->numerator);
    transport.playing.exchange (position->getIsPlaying());
    transport.ppqValid.exchange (ppqUsable);
}

int SubBlockScheduler::process (juce::AudioBuffer<float>& view, const juce::MidiBuffer& midi, juce::MidiBuffer& effectMidi,
                                int detectorChannels, float blockLevel, bool clearRecycle)
{
    const int total = view.getNumSamples();
    const bool running = transport.ppqValid.load() && transport.playing.load();
    // Sub-block positions are computed from this start instead of being summed, so rounding does
    // not build up: at 120 BPM and 48000 Hz, sample 24000 lies at startPpq + 1.0.
    const double startPpq = transport.ppq.load();
    const double bpm = juce::jmax (transport.bpm.load(), 20.0);
    const double rate = engine.getSampleRate();

    auto& sequencer = engine.getSequencer();
    sequencer.setSwitchMode (juce::jlimit (0, 2, (int) std::lround (valueOf (sceneSwitch))));

    SubBlockContext context;
    context.followerLevel = blockLevel;
    context.trigger.level = blockLevel;
    // Before bind the context keeps its own trigger defaults; valueOf would put zeros there.
    if (triggerHysteresis != nullptr && triggerHoldOff != nullptr)
    {
        context.trigger.hysteresisDb = valueOf (triggerHysteresis);
        context.trigger.holdOffMs = valueOf (triggerHoldOff);
    }

    const bool audioDriven = engine.audioDrivenEnvelopeRouted();
    // About one millisecond with a floor of 16 samples: 48 at 48000 Hz, 16 at 8000 Hz.
    const int longestDriven = juce::jmax (16, (int) std::nearbyint (rate * 0.001));
    const bool followFiltered = audioDriven && valueOf (followOn) > 0.5f;
    const bool triggerFiltered = audioDriven && valueOf (triggerOn) > 0.5f;
    if (followFiltered)
        followerBand.setBand (valueOf (followHz), valueOf (followWidth));
    if (triggerFiltered)
        triggerBand.setBand (valueOf (triggerHz), valueOf (triggerWidth));

    auto* core = graph.beginBlock (valueOf (recycleAmount) * 0.01f, clearRecycle);
    const bool recycling = graph.isRecycling();

    auto nextScene = midi.cbegin();
    // Keeps nextScene on a scene-select message or at the end, so sceneFromMidi cannot give -1 for
    // it in the loop below.
    const auto skipToScene = [&]
    {
        while (nextScene != midi.cend() && sceneFromMidi ((*nextScene).getMessage()) < 0)
            ++nextScene;
    };
    skipToScene();

    int pos = 0, count = 0;
    while (pos < total)
    {
        while (nextScene != midi.cend() && (*nextScene).samplePosition <= pos)
        {
            sequencer.setSelectedScene (juce::jlimit (0, 7, sceneFromMidi ((*nextScene).getMessage())));
            ++nextScene;
            skipToScene();
        }

        // The transport moves to this sub-block first: the sequencer measures its next event from here.
        if (running && pos > 0)
            transport.ppq.exchange (startPpq + pos * (bpm / 60.0) / rate);

        int n = total - pos;
        // The loop above has used up the messages at or before pos, so this distance is at least
        // 1. With a scene message at sample 100 and a 48-sample limit, the cuts fall at 48, 96 and
        // 100, unless the sequencer has an earlier event.
        if (nextScene != midi.cend())
            n = juce::jmin (n, (*nextScene).samplePosition - pos);
        if (audioDriven)
            n = juce::jmin (n, longestDriven);
        if (recycling)
            n = juce::jmin (n, RecycleRing::length);
        // The sequencer gets the other limits as its longest allowed length. pos moves on by what
        // it returns, so the loop depends on a result of at least 1.
        n = sequencer.samplesToNextEvent (rate, transport, juce::jmax (1, n));

        context.start = pos;
        context.numSamples = n;
        context.fullPass = pos == 0;
        if (audioDriven)
        {
            // Measured before the graph writes to these samples, so the detectors hear the block's
            // input.
            float plain = 0.0f;
            if (! view.hasBeenCleared())
                for (int ch = 0; ch < detectorChannels; ++ch)
                    plain = juce::jmax (plain, view.getMagnitude (ch, pos, n));
            const float follow = followFiltered ? followerBand.process (view, detectorChannels, pos, n) : plain;
            context.followerLevel = follow;
            // An unfiltered trigger uses the plain peak even when the follower is filtered.
            context.trigger.level = triggerFiltered ? triggerBand.process (view, detectorChannels, pos, n)
                                                    : (followFiltered ? plain : follow);
        }

        engine.process (context);
        if (core != nullptr)
            core->renderMidi (effectMidi, pos);
        graph.processSubBlock (core, view, pos, n);

        pos += n;
        ++count;
    }
    graph.endBlock();
    return count;
}
} // namespace lumvar
