#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace lumvar
{
/** The interface the graph drives every effect through; effects read their parameters from modulation targets. */
class Effect
{
public:
    virtual ~Effect() = default;

    virtual void prepare (double sampleRate, int maxBlock) = 0;
    /** In place; one or two channels, never more than the prepared block. */
    virtual void process (juce::AudioBuffer<float>& buffer) = 0;
    virtual void reset() = 0;
    virtual int getLatencySamples() const { return 0; }
    virtual double getTailSeconds() const { return 0.0; }
    virtual bool isGenerator() const { return false; }
    virtual void setLowLatency (bool) {}
    virtual void setBypassed (bool) {}
    /** Gives the dry signal whatever whole-band phase change the wet path imposes. */
    virtual void processDry (juce::AudioBuffer<float>& dry, int numSamples) { juce::ignoreUnused (dry, numSamples); }
    virtual void renderMidi (juce::MidiBuffer& midi, int samplePosition) { juce::ignoreUnused (midi, samplePosition); }
    virtual bool isSuspended() const { return suspended; }
    virtual void setSuspended (bool s) { suspended = s; }

private:
    bool suspended = false;
};
} // namespace lumvar
