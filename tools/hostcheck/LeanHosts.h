#pragma once

// The side-by-side benchmark's own block loop for a VST3 and an LV2 plug-in: what a lean real host does per
// block and no more. Everything a block needs is built once; a block points the buses at the caller's buffer,
// resets the lists the plug-in may have written, and calls the plug-in.

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

namespace lumvar::peerbench
{
/** How one side's blocks reach what it runs. */
class BlockRunner
{
public:
    virtual ~BlockRunner() = default;
    virtual void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) = 0;
    virtual int numInputs() const = 0;
    virtual int numOutputs() const = 0;
};

/** A processor through its own processBlock: ours called directly, or a plug-in through JUCE's hosting. */
class ProcessorRunner final : public BlockRunner
{
public:
    explicit ProcessorRunner (juce::AudioProcessor& p) : processor (p) {}
    void process (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { processor.processBlock (buffer, midi); }
    int numInputs() const override { return processor.getTotalNumInputChannels(); }
    int numOutputs() const override { return processor.getTotalNumOutputChannels(); }

private:
    juce::AudioProcessor& processor;
};

/** A VST3 plug-in that JUCE loaded and prepared, processed by calling its audio processor directly. The host's
    side per block is what a real host passes: the bus buffers, an empty input parameter change list, an output
    parameter change list and event lists for the plug-in to write into, and the process context. The first block
    goes through JUCE's own path, which hands the plug-in the parameter changes set on the instance before. */
std::unique_ptr<BlockRunner> makeLeanVst3 (juce::AudioPluginInstance& prepared, juce::String& error);

/** An LV2 plug-in hosted here directly through lilv (JUCE's LV2 instance does not hand out its handle): ports
    connected once, control inputs at their defaults and `settings` (by port name), each block only resets the atom
    sequences and runs the plug-in. */
class LeanLv2
{
public:
    static std::unique_ptr<LeanLv2> load (const juce::String& uri, double sampleRate, int maxBlockSize,
                                          const std::vector<std::pair<const char*, float>>& settings,
                                          juce::String& error);
    virtual ~LeanLv2() = default;
    virtual BlockRunner& runner() = 0;
};
} // namespace lumvar::peerbench
