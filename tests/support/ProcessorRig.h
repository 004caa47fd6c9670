#pragma once

#include "processor/LumvarAudioProcessor.h"

#include <memory>

namespace lumvar::test
{
enum class Signal { silence, impulse, sine, noise };

/** A stereo test signal of the given length; sines and noise at the given peak amplitude. */
juce::AudioBuffer<float> makeSignal (Signal kind, int numSamples, double sampleRate,
                                     double frequency = 1000.0, float amplitude = 0.5f, int channels = 2);

/** A prepared processor driven block by block, with measurements of what comes out. */
class ProcessorRig
{
public:
    explicit ProcessorRig (double sampleRate = 48000.0, int blockSize = 512);

    LumvarAudioProcessor& processor() { return *proc; }

    /** Sets a host-visible or effect parameter in its own units; false when no such parameter exists. */
    bool set (const juce::String& id, float value);
    float get (const juce::String& id) const;

    /** Renders the signal through the processor in blocks and returns the output. */
    juce::AudioBuffer<float> render (const juce::AudioBuffer<float>& input);

    double sampleRate() const { return rate; }
    int blockSize() const { return block; }

private:
    std::unique_ptr<LumvarAudioProcessor> proc;
    double rate;
    int block;
};

juce::RangedAudioParameter* findParameter (LumvarAudioProcessor&, const juce::String& id);
/** Sets a parameter of either tree in its own units, as a host would. */
void setParameter (LumvarAudioProcessor&, const juce::String& id, float value);
/** A parameter's value in its own units. */
float parameterValue (LumvarAudioProcessor&, const juce::String& id);

/** Applying a state switches empty slots off, so their switches are the one thing a round trip may change. */
inline bool isEmptySlotSwitch (LumvarAudioProcessor& p, const juce::String& id)
{
    const int slot = slotIndexOf (id);
    if (slot < 0 || id != slotPrefix (slot) + "enabled")
        return false;
    auto* type = p.stateTree.getParameter (slotPrefix (slot) + "type");
    return type->convertFrom0to1 (type->getValue()) < 0.5f;
}

float peak (const juce::AudioBuffer<float>&, int channel);
float rms (const juce::AudioBuffer<float>&, int channel, int start = 0, int length = -1);
int countNonFinite (const juce::AudioBuffer<float>&);
/** Energy of channel 0 from start on, after a one-pole low-pass (or its complementary high-pass) at the corner. */
double bandEnergy (const juce::AudioBuffer<float>&, int start, float cornerHz, bool high, double sampleRate);
float maxAbsDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int offsetB = 0);
} // namespace lumvar::test
