#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

namespace lumvar
{
/** Sends a MIDI control change whenever its channel, controller or value moves (type 34); the audio passes. */
class MidiCC : public Effect
{
public:
    MidiCC (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>&) override {}
    void reset() override;
    void renderMidi (juce::MidiBuffer& midi, int samplePosition) override;

private:
    ParameterView params;
    int lastValue = -1, lastNumber = -1, lastChannel = -1;
};
} // namespace lumvar
