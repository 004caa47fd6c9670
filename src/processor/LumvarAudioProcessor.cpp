#include "processor/LumvarAudioProcessor.h"

#include "ui/routing/RoutingIds.h"
#include "ui/shell/LumvarAudioProcessorEditor.h"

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

constexpr int currentStateVersion = 15;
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

    rebuild();

    for (const auto& id : listenedSlotIds())
        stateTree.addParameterListener (id, this);
    latencyUpdater.update = [this] { reportLatency(); };
    for (const auto& id : latencySwitchIds)
        stateTree.addParameterListener (id, this);
}

LumvarAudioProcessor::~LumvarAudioProcessor()
{
    // No rebuild or latency report may run while the members go away.
    for (const auto& id : listenedSlotIds())
        stateTree.removeParameterListener (id, this);
    for (const auto& id : latencySwitchIds)
        stateTree.removeParameterListener (id, this);
    latencyUpdater.cancelPendingUpdate();
    cancelPendingUpdate();
}

void LumvarAudioProcessor::prepareToPlay (double sampleRate, int maximumBlockSize)
{
    juce::ignoreUnused (sampleRate, maximumBlockSize);
    reportLatency();
}

void LumvarAudioProcessor::releaseResources() {}

void LumvarAudioProcessor::reset() {}

double LumvarAudioProcessor::getTailLengthSeconds() const { return 0.0; }

void LumvarAudioProcessor::storeTransport()
{
    auto* head = getPlayHead();
    if (head == nullptr)
        return;
    const auto position = head->getPosition();
    if (! position.hasValue())
        return;

    if (const auto bpm = position->getBpm())
        tempo.bpm.exchange (*bpm);
    tempo.playing.exchange (position->getIsPlaying());
    const auto ppq = position->getPpqPosition();
    tempo.ppqValid.exchange (ppq.hasValue());
    if (ppq.hasValue())
        tempo.ppq.exchange (*ppq);
    if (const auto sig = position->getTimeSignature())
        tempo.beatsPerBar.exchange ((double) sig->numerator);
}

void LumvarAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    juce::ScopedNoDenormals noDenormals;

    const int numSamples = buffer.getNumSamples();
    const int mainChannels = juce::jmin (2, getMainBusNumInputChannels(), buffer.getNumChannels());
    for (int ch = 0; ch < 2; ++ch)
        inputPeak[ch] = ch < mainChannels ? buffer.getMagnitude (ch, 0, numSamples) : 0.0f;

    storeTransport();

    if (readParam (bypassParam) > 0.5f)
    {
        runBypassPath (buffer, midi);
        return;
    }

    // Channels beyond the main output (the side-chain's) must not leak to the host.
    for (int ch = getMainBusNumOutputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);

    midi.clear();
    midi.addEvents (effectMidi, 0, numSamples, 0);
    effectMidi.clear();

    for (int ch = 0; ch < 2; ++ch)
        outputPeak[ch] = ch < buffer.getNumChannels() ? buffer.getMagnitude (ch, 0, numSamples) : 0.0f;
}

void LumvarAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // A host's bypass takes the same latency-aligned path as the bypass switch.
    juce::ScopedNoDenormals noDenormals;
    runBypassPath (buffer, midi);
}

void LumvarAudioProcessor::runBypassPath (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const int numSamples = buffer.getNumSamples();
    for (int ch = getMainBusNumOutputChannels(); ch < buffer.getNumChannels(); ++ch)
        buffer.clear (ch, 0, numSamples);
    midi.clear();
    outputPeak[0] = inputPeak[0];
    outputPeak[1] = inputPeak[1];
}

void LumvarAudioProcessor::reportLatency() { setLatencySamples (0); }

juce::AudioProcessorEditor* LumvarAudioProcessor::createEditor() { return new LumvarAudioProcessorEditor (*this); }

int LumvarAudioProcessor::getNumPrograms() { return 1; }

int LumvarAudioProcessor::getCurrentProgram() { return 0; }

void LumvarAudioProcessor::setCurrentProgram (int index) { juce::ignoreUnused (index); }

const juce::String LumvarAudioProcessor::getProgramName (int index)
{
    juce::ignoreUnused (index);
    return "Init";
}

void LumvarAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = stateTree.copyState();
    for (const auto& child : effectTree.copyState())
        state.appendChild (child.createCopy(), nullptr);
    state.setProperty ("stateVersion", currentStateVersion, nullptr);
    if (auto xml = state.createXml())
        copyXmlToBinary (*xml, destData);
}

void LumvarAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto xml = getXmlFromBinary (data, sizeInBytes);
    if (xml == nullptr || ! xml->hasTagName ("LumvarState"))
        return;
    const int version = xml->getIntAttribute ("stateVersion", -1);
    if (version < 5 || version > currentStateVersion)
        return;

    for (auto* entry : xml->getChildWithTagNameIterator ("PARAM"))
    {
        const auto id = entry->getStringAttribute ("id");
        auto* param = stateTree.getParameter (id);
        if (param == nullptr)
            param = effectTree.getParameter (id);
        if (param == nullptr || ! entry->hasAttribute ("value"))
            continue;
        const auto value = (float) entry->getDoubleAttribute ("value");
        if (! std::isfinite (value))
            continue;
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (param))
            ranged->setValueNotifyingHost (ranged->convertTo0to1 (value));
    }
    undoManager.clearUndoHistory();
}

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

void LumvarAudioProcessor::parameterChanged (const juce::String& parameterID, float)
{
    if (latencySwitchIds.contains (parameterID))
        latencyUpdater.triggerAsyncUpdate();
    else if (parameterID != "seq.scene")
        triggerAsyncUpdate();
}

void LumvarAudioProcessor::handleAsyncUpdate() { rebuild(); }

void LumvarAudioProcessor::rebuild()
{
    slotControls.rebindAll();
    reportLatency();
}
} // namespace lumvar

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter() { return new lumvar::LumvarAudioProcessor(); }
