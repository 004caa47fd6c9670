#include "effects/echo/EchoChamberModel.h"

#include "effects/echo/EchoStyles.h"

namespace lumvar
{
float EchoChamberModel::styleValue (int style, int index) noexcept
{
    const auto& row = echoStyles[juce::jlimit (0, numEchoStyles - 1, style)];
    if (index >= 0 && index < numStylePresetValues)
        return row.preset[index];
    return index == 32 ? 0.73f : 0.0f;   // "mkRate"; the other make-up, Q and clip controls rest at 0
}

const juce::StringArray& advancedParameterIds()
{
    // Remembered style blocks are indexed in this order, which differs from the layout order at the end.
    static const juce::StringArray ids {
        "lowFreq",  "lowGain",  "lowDecay",     "midFreq",  "midRes",        "midGain",  "midDecay",
        "highFreq", "highGain", "highDecay",    "diffAmount", "diffSize",    "diffLoop", "wobDepth",
        "wobRate",  "wobSync",  "wobShape",     "wobFB",    "wobOut",        "decaySat", "outSat",
        "satType",  "hcFreq",   "hcDepth",      "lcFreq",   "lcDepth",       "bandLow",  "bandLowOrder",
        "bandHigh", "bandHighOrder", "bandTrim", "mkShift", "mkRate",        "mkMax",    "satClip",
        "bandLowQ", "bandHighQ", "bandLowLoopQ"
    };
    return ids;
}
} // namespace lumvar
