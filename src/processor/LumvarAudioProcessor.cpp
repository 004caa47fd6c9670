#include "processor/LumvarAudioProcessor.h"

#include "core/RoutingIds.h"
#include "dsp/Lanes.h"
#include "processor/MessageThreadCall.h"

#include <cmath>

namespace lumvar
{
namespace
{
juce::StringArray listenedSlotIds()
{
    juce::StringArray listened;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        listened.add (slotTypeId (slot));
        listened.add (routeBranchId (slot));
        listened.add (routeStartId (slot));
        listened.add (splitModeId (slot));
    }
    listened.add (ids::scene);
    return listened;
}

const juce::StringArray latencySwitchIds { ids::masterDriveOn, ids::masterCompOn };

// Nine slots of the longest-latency effects stay below this many samples.
constexpr int maxBypassDelay = 1 << 18;

} // namespace

LumvarAudioProcessor::LumvarAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)
                                .withInput ("Sidechain", juce::AudioChannelSet::stereo(), false)),
      effectTree (effectParameterHost, &undoManager, "LumvarEffects", makeEffectParameterLayout()),
      stateTree (*this, &undoManager, "LumvarState", makeParameterLayout())
{
    inputGain.setGainLinear (0.0f);
    inputGain.setRampDurationSeconds (0.0);

    inputGainDb = stateTree.getRawParameterValue (ids::inputGain);
    outputGainDb = stateTree.getRawParameterValue (ids::outputGain);
    bypassParam = stateTree.getRawParameterValue (ids::bypass);

    master.bindParameters (stateTree);
    scheduler.bind (stateTree);
    graph.setSidechain (&sidechain);
    rebuild();

    for (const auto& id : listenedSlotIds())
        stateTree.addParameterListener (id, this);
    latencyUpdater.update = [this] { reportLatency(); };
    programSync.update = [this]
    {
        for (auto* p : getParameters())
            p->sendValueChangedMessageToListeners (p->getValue());
    };
    for (const auto& id : latencySwitchIds)
        stateTree.addParameterListener (id, this);
    for (int slot = 0; slot < numSlots; ++slot)
        rememberEchoChamberStyle (slot);

    // Each tree writes every parameter into its state on its first flush; done on its timer, that write would
    // land in the shared undo history as an unnamed step that undoes nothing. Flush now and start it empty.
    stateTree.copyState();
    effectTree.copyState();
    undoManager.clearUndoHistory();
}

LumvarAudioProcessor::~LumvarAudioProcessor()
{
    // No rebuild or latency report may run while the members go away.
    for (const auto& id : listenedSlotIds())
        stateTree.removeParameterListener (id, this);
    for (const auto& id : latencySwitchIds)
        stateTree.removeParameterListener (id, this);
    latencyUpdater.cancelPendingUpdate();
    programSync.cancelPendingUpdate();
    cancelPendingUpdate();
}

//==============================================================================
// Hosts call these from threads of their own; the work touches what the message thread's rebuilds, timers and
// editor touch, so it runs there, one call at a time.
void LumvarAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    callOnMessageThread ([&] { prepareOnMessageThread (sampleRate, maximumBlockSize); });
}

void LumvarAudioProcessor::releaseResources()
{
    callOnMessageThread ([this] { graph.reset(); });
}

void LumvarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    callOnMessageThread ([&] { writeHostState (destData); });
}

void LumvarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    callOnMessageThread ([&] { readHostState (data, sizeInBytes); });
}

void LumvarAudioProcessor::prepareOnMessageThread (double sampleRate, int maximumBlockSize)
{
    juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    inputGain.prepare (spec);
    if (sampleRate > 0.0)
        inputGain.reset();
    inputGain.setRampDurationSeconds (0.02);

    master.lowLatencyRequested.exchange (lowLatency.load());
    master.prepare (sampleRate, maximumBlockSize);
    modulation.prepare (sampleRate, maximumBlockSize);
    scheduler.prepare (sampleRate);
    graph.prepare (sampleRate, maximumBlockSize);
    // Room for whatever latency a full chain can report, not only one second of it.
    bypassDelay.prepare (sampleRate, maximumBlockSize, juce::jmax ((int) sampleRate, maxBypassDelay, 2 * totalLatency()));
    effectMidi.ensureSize (6152); // effects' MIDI must never allocate on the audio thread
    recycleClearRequest.exchange (true);
    reportLatency();
}

void LumvarAudioProcessor::reset()
{
    modulation.process (0, true);
    for (int i = 0; i < ModulationEngine::numEnvelopes; ++i)
        modulation.envelope (i).reset();
    graph.reset();
    master.reset();
    bypassDelay.reset();
    recycleClearRequest.exchange (true);
}

double LumvarAudioProcessor::getTailLengthSeconds() const { return graph.getTailSeconds(); }

int LumvarAudioProcessor::totalLatency() const
{
    return juce::jmax (0, graph.getLatencySamples() + master.getLatencySamples());
}

void LumvarAudioProcessor::reportLatency()
{
    const int latency = totalLatency();
    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

//==============================================================================
void LumvarAudioProcessor::publishSidechain (juce::AudioBuffer<float>& buffer)
{
    // The offset is the graph's: it sets it for every piece it hands an effect.
    sidechain.left = sidechain.right = nullptr;
    sidechain.numSamples = 0;
    if (getBusCount (true) < 2)
        return;
    auto* bus = getBus (true, 1);
    if (bus == nullptr || ! bus->isEnabled())
        return;
    const int first = bus->getChannelIndexInProcessBlockBuffer (0);
    const int count = bus->getNumberOfChannels();
    if (count < 1 || first < 0 || first + count > buffer.getNumChannels())
        return;
    sidechain.left = buffer.getReadPointer (first);
    sidechain.right = buffer.getReadPointer (count >= 2 ? first + 1 : first);
    sidechain.numSamples = buffer.getNumSamples();
}

float LumvarAudioProcessor::meanSquare (const juce::AudioBuffer<float>& view, int channels)
{
    float peaks[2];
    return measureLevels (view, channels, peaks);
}

float LumvarAudioProcessor::measureLevels (const juce::AudioBuffer<float>& view, int channels, float (&peaks)[2])
{
    peaks[0] = peaks[1] = 0.0f;
    const int n = view.getNumSamples();
    if (channels <= 0 || n <= 0)
        return 0.0f;
    // Sixteen independent float lanes (four registers of four), so the sum vectorises instead of waiting on one
    // running total; each lane adds its squares in sample order.
    using V = FloatLanes4;
    using B = IntLanes4;
    constexpr int lanes = 16, registers = lanes / 4;
    const auto magnitudeBits = lanesOf<B> (0x7fffffff);
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = view.getReadPointer (ch);
        V squares[registers] {}, top[registers] {};
        int i = 0;
        for (; i + lanes <= n; i += lanes)
            for (int r = 0; r < registers; ++r)
            {
                const auto v = loadLanes<V> (x + i + 4 * r);
                squares[r] += v * v;
                top[r] = lanesMax ((V) ((B) v & magnitudeBits), top[r]);
            }
        float peak = 0.0f;
        for (; i < n; ++i)
        {
            sum += (double) x[i] * x[i];
            const float a = std::abs (x[i]);
            peak = a > peak ? a : peak;
        }
        for (int r = 0; r < registers; ++r)
            for (int l = 0; l < 4; ++l)
                sum += squares[r][l];
        const auto highest = lanesMax (lanesMax (top[0], top[1]), lanesMax (top[2], top[3]));
        for (int l = 0; l < 4; ++l)
            peak = highest[l] > peak ? highest[l] : peak;
        if (ch < 2)
            peaks[ch] = view.hasBeenCleared() ? 0.0f : peak;
    }
    return (float) (sum / ((double) channels * n));
}

int LumvarAudioProcessor::sceneFromMidi (const juce::MidiMessage& m) { return SubBlockScheduler::sceneFromMidi (m); }

void LumvarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    processWholeBlock (buffer, midi, false);
}

void LumvarAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host's bypass takes the same latency-aligned path as the bypass switch.
    processWholeBlock (buffer, midi, true);
}

void LumvarAudioProcessor::processWholeBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool hostBypass)
{
    juce::ScopedNoDenormals noDenormals;

    const int n = buffer.getNumSamples();
    blocksProcessed.fetch_add (1, std::memory_order_relaxed);
    publishSidechain (buffer);

    const int outputs = juce::jmin (getMainBusNumOutputChannels(), buffer.getNumChannels());
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), outputs, n);

    // The peaks are the input's; so is the mean square, which the loudness follower compares with the output's.
    const int measured = juce::jmin (2, outputs);
    float peaks[2];
    const float meanIn = measureLevels (view, measured, peaks);
    for (int ch = 0; ch < 2; ++ch)
        inputPeak[ch].store (peaks[ch], std::memory_order_relaxed);

    auto* head = getPlayHead();
    scheduler.beginBlock (head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>());

    if (hostBypass || readParam (bypassParam) > 0.5f)
    {
        runBypassPath (view, midi);
        return;
    }
    bypassDelayActive = false;

    const float gainDb = readParam (inputGainDb);
    if (! (gainDb == appliedInputGainDb))
    {
        appliedInputGainDb = gainDb;
        inputGain.setGainLinear (gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f);
    }
    // At a resting 0 dB the samples pass as they are, as the output gain passes them.
    if (outputs > 0 && (inputGain.isSmoothing() || inputGain.getGainLinear() != 1.0f))
    {
        juce::dsp::AudioBlock<float> block (view);
        inputGain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    master.processInput (view);

    effectMidi.clear();
    const int detectorChannels = juce::jmin (view.getNumChannels(), getMainBusNumInputChannels(), 2);
    const float blockLevel = juce::jmax (0.0f, inputPeak[0].load (std::memory_order_relaxed),
                                         inputPeak[1].load (std::memory_order_relaxed));
    lastSubBlockCount = scheduler.process (view, midi, effectMidi, detectorChannels, blockLevel,
                                           recycleClearRequest.exchange (false));

    midi.clear();
    for (const auto metadata : effectMidi)
        if (metadata.samplePosition >= 0)
            midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    master.process (view, readParam (outputGainDb), graph.getLatencySamples());

    const float meanOut = measureLevels (view, measured, peaks);
    for (int ch = 0; ch < 2; ++ch)
        outputPeak[ch].store (peaks[ch], std::memory_order_relaxed);

    if (meanIn > 1.0e-7f)
    {
        const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
        if (n != loudnessBlock || rate != loudnessRate)
        {
            loudnessBlock = n;
            loudnessRate = rate;
            loudnessCoefficient = (float) (1.0 - std::exp (-(double) n / rate));
        }
        const float a = loudnessCoefficient;
        const auto follow = [a] (std::atomic<float>& level, float mean)
        {
            const float last = level.load (std::memory_order_relaxed);
            level.store (last <= 0.0f ? mean : last + a * (mean - last), std::memory_order_relaxed);
        };
        follow (inputLoudness, meanIn);
        follow (outputLoudness, meanOut);
    }
}

void LumvarAudioProcessor::runBypassPath (juce::AudioBuffer<float>& view, juce::MidiBuffer& midi)
{
    if (! bypassDelayActive)
        bypassDelay.reset();
    bypassDelayActive = true;

    bypassDelay.setDelay (juce::jlimit (0, bypassDelay.getCapacity(), totalLatency()));
    bypassDelay.process (view, view.getNumSamples());

    for (const auto metadata : midi)
    {
        const int scene = sceneFromMidi (metadata.getMessage());
        if (scene >= 0)
            modulation.getSequencer().setSelectedScene (juce::jmin (scene, 7));
    }
    midi.clear();
    for (int ch = 0; ch < 2; ++ch)
        outputPeak[ch].store (inputPeak[ch].load (std::memory_order_relaxed), std::memory_order_relaxed);
}

//==============================================================================
// The presets, then "Init". A host holds the current program as a 0..1 fraction of the count, so "no preset"
// needs a program of its own: reporting -1 gives it a default and value below 0, and reporting 0 would make its
// first choice of program 0 a change to the program it believes is current, which the VST3 wrapper skips.
int LumvarAudioProcessor::getNumPrograms() { return presets.size() + 1; }

int LumvarAudioProcessor::getCurrentProgram()
{
    const int count = presets.size();
    const int index = presets.getCurrentIndex();
    return index >= 0 && index < count ? index : count;
}

void LumvarAudioProcessor::setCurrentProgram (int index)
{
    // The host asks for this from inside its own parameter call, where the wrapper drops the changed values, so
    // they are sent again once the call has returned.
    callOnMessageThread ([this, index]
    {
        if (index == presets.size() ? presets.loadInit() : presets.load (index))
        {
            updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
            programSync.triggerAsyncUpdate();
        }
    });
}

const juce::String LumvarAudioProcessor::getProgramName (int index) { return presets.nameAt (index); }

bool LumvarAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    if (layouts.getMainInputChannelSet() != juce::AudioChannelSet::stereo()
        || layouts.getMainOutputChannelSet() != juce::AudioChannelSet::stereo())
        return false;
    if (layouts.inputBuses.size() > 1)
    {
        const auto& side = layouts.inputBuses.getReference (1);
        return side.isDisabled() || side == juce::AudioChannelSet::mono() || side == juce::AudioChannelSet::stereo();
    }
    return true;
}

void LumvarAudioProcessor::parameterChanged (const juce::String& parameterID, float newValue)
{
    if (parameterID == ids::scene)
        modulation.getSequencer().setSelectedScene (juce::jlimit (0, 7, (int) std::lround (newValue)));
    else if (latencySwitchIds.contains (parameterID))
        latencyUpdater.triggerAsyncUpdate();
    else
        triggerAsyncUpdate();
}

void LumvarAudioProcessor::handleAsyncUpdate() { rebuild(); }

void LumvarAudioProcessor::rebuild()
{
    slotControls.rebindAll();
    graph.setLowLatency (lowLatency.load());
    master.lowLatencyRequested.exchange (lowLatency.load());
    modulation.primeParkedTargets();
    graph.rebuild (stateTree, modulation, tempo);
    modulation.syncGateRows();
    reportLatency();
}
} // namespace lumvar

// A host may create the plug-in on a thread of its own; the trees' timers start ticking on the message thread
// while the constructor still flushes the trees and clears their shared history, so it is built there. The
// wrapper type to report is kept per thread, so it is handed over.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    const auto type = juce::PluginHostType::jucePlugInClientCurrentWrapperType;
    juce::AudioProcessor* made = nullptr;
    lumvar::callOnMessageThread ([&made, type]
    {
        juce::AudioProcessor::setTypeOfNextNewPlugin (type);
        made = new lumvar::LumvarAudioProcessor();
        juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    });
    return made;
}
