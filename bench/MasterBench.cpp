#include "RealTime.h"

#include "graph/MasterSection.h"
#include "processor/LumvarAudioProcessor.h"

namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;

void setParam (lumvar::LumvarAudioProcessor& p, const juce::String& id, float value)
{
    if (auto* param = p.stateTree.getParameter (id))
        param->setValueNotifyingHost (param->convertTo0to1 (value));
}

/** Drive, compressor, Clean Bass and a part-dry mix behind a 300-sample graph: every stage of the section runs. */
void masterEverythingOn (benchmark::State& state)
{
    lumvar::LumvarAudioProcessor processor; // owns the master parameters
    lumvar::MasterSection master;
    master.bindParameters (processor.stateTree);
    setParam (processor, "master.drive.on", 1.0f);
    setParam (processor, "master.comp.on", 1.0f);
    setParam (processor, "master.comp.mode", 2.0f); // the three-band mode is the dearest
    setParam (processor, "master.bass.on", 1.0f);
    setParam (processor, "master.mix", 70.0f);
    setParam (processor, "master.mixlaw", 1.0f);
    master.prepare (rate, block);

    juce::AudioBuffer<float> buffer (2, block);
    lumvar::bench::timeBlocks (state, { rate, block }, buffer, [&] (juce::AudioBuffer<float>& b)
                               {
                                   master.processInput (b);
                                   master.process (b, -1.0f, 300);
                               });
}
} // namespace

BENCHMARK (masterEverythingOn)->UseManualTime();
