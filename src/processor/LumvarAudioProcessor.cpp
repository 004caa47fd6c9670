#include "processor/LumvarAudioProcessor.h"

#include "core/RoutingIds.h"

#include <cmath>

namespace lumvar
{
namespace
{
juce::StringArray listenedSlotIds()
{
    juce::StringArray ids;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        ids.add (slotPrefix (slot) + "type");
        ids.add ("route." + juce::String (slot) + ".branch");
        ids.add (routeStartId (slot));
        ids.add ("split." + juce::String (slot) + ".mode");
    }
    ids.add ("seq.scene");
    return ids;
}

const juce::StringArray latencySwitchIds { "master.drive.on", "master.comp.on" };

// Hosts occasionally report garbage transport; anything outside these bounds is treated as not reported.
constexpr double minHostBpm = 1.0, maxHostBpm = 1000.0;
constexpr double maxHostPpq = 1.0e9;
constexpr int maxBeatsPerBar = 64;

// Nine slots of the longest-latency effects stay below this many samples.
constexpr int maxBypassDelay = 1 << 18;

float magnitudeOf (const juce::AudioBuffer<float>& view, int channel, int start, int n)
{
    if (channel >= view.getNumChannels() || view.hasBeenCleared() || n <= 0)
        return 0.0f;
    return view.getMagnitude (channel, start, n);
}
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

    auto raw = [this] (const char* id) { return stateTree.getRawParameterValue (id); };
    inputGainDb = raw ("input_gain");
    followOn = raw ("follow.filter.on");
    followHz = raw ("follow.filter.hz");
    followWidth = raw ("follow.filter.width");
    triggerOn = raw ("trigger.filter.on");
    triggerHz = raw ("trigger.filter.hz");
    triggerWidth = raw ("trigger.filter.width");
    triggerHysteresis = raw ("trigger.hysteresis");
    triggerHoldOff = raw ("trigger.holdOff");
    outputGainDb = raw ("output_gain");
    recycleAmount = raw ("master.recycle");
    bypassParam = raw ("bypass");
    sceneSwitch = raw ("seq.scene_switch");

    master.bindParameters (stateTree);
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
void LumvarAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    juce::dsp::ProcessSpec spec { sampleRate, (juce::uint32) juce::jmax (1, maximumBlockSize), 2 };
    inputGain.prepare (spec);
    if (sampleRate > 0.0)
        inputGain.reset();
    inputGain.setRampDurationSeconds (0.02);

    master.lowLatencyRequested.exchange (lowLatency.load());
    master.prepare (sampleRate, maximumBlockSize);
    modulation.prepare (sampleRate, maximumBlockSize);
    followerBand.prepare (sampleRate);
    triggerBand.prepare (sampleRate);
    graph.prepare (sampleRate, maximumBlockSize);
    // Room for whatever latency a full chain can report, not only one second of it.
    bypassDelay.prepare (sampleRate, maximumBlockSize, juce::jmax ((int) sampleRate, maxBypassDelay, 2 * totalLatency()));
    effectMidi.ensureSize (6152); // effects' MIDI must never allocate on the audio thread
    recycleSmoother.reset ((int) std::floor (0.05 * sampleRate));
    recycleSmoother.setCurrentAndTargetValue (recycleSmoother.getTargetValue());
    recycleClearRequest.exchange (true);
    reportLatency();
}

void LumvarAudioProcessor::releaseResources() { graph.reset(); }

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
void LumvarAudioProcessor::storeTransport()
{
    auto* head = getPlayHead();
    const auto position = head != nullptr ? head->getPosition() : juce::Optional<juce::AudioPlayHead::PositionInfo>();
    if (! position.hasValue())
    {
        tempo.ppqValid.exchange (false);
        return;
    }

    if (const auto bpm = position->getBpm(); bpm.hasValue() && std::isfinite (*bpm) && *bpm >= minHostBpm && *bpm <= maxHostBpm)
        tempo.bpm.exchange (*bpm);
    const auto ppq = position->getPpqPosition();
    const bool ppqUsable = ppq.hasValue() && std::isfinite (*ppq) && std::abs (*ppq) < maxHostPpq;
    if (ppqUsable)
        tempo.ppq.exchange (*ppq);
    if (const auto sig = position->getTimeSignature())
        tempo.beatsPerBar.exchange (sig->numerator < 1 || sig->numerator > maxBeatsPerBar ? 4.0 : (double) sig->numerator);
    tempo.playing.exchange (position->getIsPlaying());
    tempo.ppqValid.exchange (ppqUsable);
}

void LumvarAudioProcessor::publishSidechain (juce::AudioBuffer<float>& buffer)
{
    sidechain = {};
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
    const int n = view.getNumSamples();
    if (channels <= 0 || n <= 0)
        return 0.0f;
    double sum = 0.0;
    for (int ch = 0; ch < channels; ++ch)
    {
        const auto* x = view.getReadPointer (ch);
        for (int i = 0; i < n; ++i)
            sum += (double) x[i] * x[i];
    }
    return (float) (sum / ((double) channels * n));
}

int LumvarAudioProcessor::sceneFromMidi (const juce::MidiMessage& m)
{
    if (m.isNoteOn() && m.getNoteNumber() >= 36 && m.getNoteNumber() <= 43)
        return m.getNoteNumber() - 36;
    if (m.isProgramChange() && m.getProgramChangeNumber() <= 7)
        return m.getProgramChangeNumber();
    return -1;
}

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
    publishSidechain (buffer);

    const int outputs = juce::jmin (getMainBusNumOutputChannels(), buffer.getNumChannels());
    juce::AudioBuffer<float> view (buffer.getArrayOfWritePointers(), outputs, n);

    for (int ch = 0; ch < 2; ++ch)
        inputPeak[ch] = ch < outputs ? magnitudeOf (view, ch, 0, n) : 0.0f;

    storeTransport();

    const float blockLevel = juce::jmax (0.0f, inputPeak[0], inputPeak[1]);
    modulation.followerLevel = blockLevel;
    modulation.trigger.level = blockLevel;

    if (hostBypass || readParam (bypassParam) > 0.5f)
    {
        runBypassPath (view, midi);
        return;
    }
    bypassDelayActive = false;

    const float gainDb = readParam (inputGainDb);
    inputGain.setGainLinear (gainDb > -100.0f ? std::pow (10.0f, gainDb / 20.0f) : 0.0f);
    const int measured = juce::jmin (2, outputs);
    const float meanIn = meanSquare (view, measured);
    if (outputs > 0)
    {
        juce::dsp::AudioBlock<float> block (view);
        inputGain.process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    master.processInput (view);

    effectMidi.clear();
    processSubBlocks (view, midi);

    midi.clear();
    for (const auto metadata : effectMidi)
        if (metadata.samplePosition >= 0)
            midi.addEvent (metadata.data, metadata.numBytes, metadata.samplePosition);

    master.process (view, readParam (outputGainDb), graph.getLatencySamples());

    for (int ch = 0; ch < 2; ++ch)
        outputPeak[ch] = ch < outputs ? magnitudeOf (view, ch, 0, n) : 0.0f;

    if (meanIn > 1.0e-7f)
    {
        const float meanOut = meanSquare (view, measured);
        const double rate = getSampleRate() > 0.0 ? getSampleRate() : 44100.0;
        const float a = (float) (1.0 - std::exp (-(double) n / rate));
        inputLoudness = inputLoudness <= 0.0f ? meanIn : inputLoudness + a * (meanIn - inputLoudness);
        outputLoudness = outputLoudness <= 0.0f ? meanOut : outputLoudness + a * (meanOut - outputLoudness);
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
    outputPeak[0] = inputPeak[0];
    outputPeak[1] = inputPeak[1];
}

void LumvarAudioProcessor::processSubBlocks (juce::AudioBuffer<float>& view, const juce::MidiBuffer& midi)
{
    const int total = view.getNumSamples();
    const bool running = tempo.ppqValid.load() && tempo.playing.load();
    const double startPpq = tempo.ppq.load();
    const double bpm = juce::jmax (tempo.bpm.load(), 20.0);
    const double rate = modulation.getSampleRate();

    auto& sequencer = modulation.getSequencer();
    sequencer.setSwitchMode (juce::jlimit (0, 2, (int) std::lround (readParam (sceneSwitch))));

    if (triggerHysteresis != nullptr && triggerHoldOff != nullptr)
    {
        modulation.trigger.hysteresisDb = readParam (triggerHysteresis);
        modulation.trigger.holdOffMs = readParam (triggerHoldOff);
    }

    const bool audioDriven = modulation.audioDrivenEnvelopeRouted();
    const int longestDriven = juce::jmax (16, (int) std::nearbyint (rate * 0.001));
    const int detectorChannels = juce::jmin (view.getNumChannels(), getMainBusNumInputChannels(), 2);
    const bool followFiltered = audioDriven && readParam (followOn) > 0.5f;
    const bool triggerFiltered = audioDriven && readParam (triggerOn) > 0.5f;
    if (followFiltered)
        followerBand.setBand (readParam (followHz), readParam (followWidth));
    if (triggerFiltered)
        triggerBand.setBand (readParam (triggerHz), readParam (triggerWidth));

    const float recycle = juce::jlimit (0.0f, 0.7f, readParam (recycleAmount) * 0.01f);
    recycleSmoother.setTargetValue (recycle);
    const bool recycling = recycle > 0.0f || recycleSmoother.isSmoothing();
    const int recycleChannels = juce::jmin (2, view.getNumChannels());

    auto* core = graph.getCurrent();
    if (recycleClearRequest.exchange (false) || core != recycleCore)
    {
        recycleCore = core;
        std::memset (recycleRing, 0, sizeof (recycleRing));
        recycleWrite = 0;
    }
    if (! recycling && recyclePreviouslyActive)
    {
        std::memset (recycleRing, 0, sizeof (recycleRing));
        recycleWrite = 0;
    }
    recyclePreviouslyActive = recycling;

    auto nextScene = midi.cbegin();
    const auto skipToScene = [&]
    {
        while (nextScene != midi.cend() && sceneFromMidi ((*nextScene).getMessage()) < 0)
            ++nextScene;
    };
    skipToScene();

    lastSubBlockCount = 0;
    int pos = 0;
    while (pos < total)
    {
        while (nextScene != midi.cend() && (*nextScene).samplePosition <= pos)
        {
            modulation.getSequencer().setSelectedScene (juce::jlimit (0, 7, sceneFromMidi ((*nextScene).getMessage())));
            ++nextScene;
            skipToScene();
        }

        int n = total - pos;
        if (nextScene != midi.cend())
            n = juce::jmin (n, (*nextScene).samplePosition - pos);
        if (audioDriven)
            n = juce::jmin (n, longestDriven);
        if (recycling)
            n = juce::jmin (n, recycleLength);
        n = sequencer.samplesToNextEvent (rate, tempo, juce::jmax (1, n));

        if (audioDriven)
        {
            float plain = 0.0f;
            if (! view.hasBeenCleared())
                for (int ch = 0; ch < detectorChannels; ++ch)
                    plain = juce::jmax (plain, view.getMagnitude (ch, pos, n));
            const float follow = followFiltered ? followerBand.process (view, detectorChannels, pos, n) : plain;
            modulation.followerLevel = follow;
            modulation.trigger.level = triggerFiltered ? triggerBand.process (view, detectorChannels, pos, n)
                                                       : (followFiltered ? plain : follow);
        }

        if (running)
            tempo.ppq.exchange (startPpq + pos * (bpm / 60.0) / rate);

        modulation.process (n, pos == 0);

        if (core != nullptr)
            core->renderMidi (effectMidi, pos);

        sidechain.offset = pos;

        if (recycling)
        {
            for (int i = 0; i < n; ++i)
            {
                const float g = recycleSmoother.getNextValue();
                for (int ch = 0; ch < recycleChannels; ++ch)
                {
                    float x = g * recycleRing[ch][(recycleWrite + i) % recycleLength];
                    if (std::abs (x) > 1.0f)
                        x = std::copysign (1.0f + std::tanh (std::abs (x) - 1.0f), x);
                    view.addSample (ch, pos + i, x);
                }
            }
        }

        if (core != nullptr)
        {
            if (pos == 0 && n == total)
                core->process (view);
            else
            {
                juce::AudioBuffer<float> sub (view.getArrayOfWritePointers(), view.getNumChannels(), pos, n);
                core->process (sub);
            }
        }

        if (recycling)
        {
            for (int ch = 0; ch < recycleChannels; ++ch)
                for (int k = 0; k < n; ++k)
                    recycleRing[ch][(recycleWrite + k) % recycleLength] = view.getSample (ch, pos + k);
            recycleWrite = (recycleWrite + n) % recycleLength;
        }

        pos += n;
        ++lastSubBlockCount;
    }

    sidechain.offset = 0;
    tempo.ppq.exchange (startPpq);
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
    if (index == presets.size() ? presets.loadInit() : presets.load (index))
    {
        updateHostDisplay (juce::AudioProcessor::ChangeDetails().withProgramChanged (true));
        programSync.triggerAsyncUpdate();
    }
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
    if (parameterID == "seq.scene")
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

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new lumvar::LumvarAudioProcessor(); }
