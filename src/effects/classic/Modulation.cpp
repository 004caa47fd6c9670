#include "effects/classic/Modulation.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

// Shared by chorus, flanger and phaser, all under the word "Mod".
const Row rows[] = {
    //      id          label       start  end     step    skew  default
    number ("rate",     "Rate",     0.05f, 12.0f,  0.001f, 0.4f, 1.2f),
    toggle ("sync",     "Sync", false),
    choice ("division", "Division", noteDivisionChoices, 8),
    number ("depth",    "Depth",    0.0f,  1.0f,   0.001f, 1.0f, 0.4f),
    number ("feedback", "Feedback", 0.0f,  0.95f,  0.001f, 1.0f, 0.0f),
    number ("stereo",   "Stereo",   0.0f,  180.0f, 0.1f,   1.0f, 90.0f),
    toggle ("enabled",  "On", true),
};

const Row phaserRows[] = {
    //       id        label     start   end      step  centre   default
    choice  ("stages", "Stages", Modulation::stageChoices, 2),
    centred ("center", "Center", 100.0f, 8000.0f, 0.1f, 1200.0f, 1200.0f),
    toggle  ("notch",  "Notch", false),
};
} // namespace

void Modulation::addParameters (params::Layout& layout, const juce::String& prefix, ModulationMode mode)
{
    addRows (layout, prefix, "Mod", rows);
    if (mode == ModulationMode::phaser)
        addRows (layout, prefix, "Phaser", phaserRows);
}

const juce::StringArray& Modulation::stageChoices()
{
    static const juce::StringArray names { "2", "4", "6", "8", "10", "12" };
    return names;
}
} // namespace lumvar
