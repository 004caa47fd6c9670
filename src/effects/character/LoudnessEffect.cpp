#include "effects/character/LoudnessEffect.h"

#include "core/ParameterRows.h"
#include "dsp/CompressorStage.h"

namespace lumvar
{
namespace
{
using namespace params;

juce::String percentText (float v) { return whole (v) + "%"; }

const Row rows[] = {
    //       id         label     start  end     step   default
    choice ("mode",    "Mode",   compressorModeNames(), 0),
    linear ("amount",  "Amount", 0.0f, 100.0f, 0.01f, 25.0f, percentText),
    toggle ("enabled", "On", true),
    linear ("tilt",    "Tilt",   0.0f, 100.0f, 0.01f,  0.0f, percentText),
    linear ("focus",   "Focus",  0.0f, 100.0f, 0.01f,  0.0f, percentText),
};
} // namespace

void LoudnessEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Loudness", rows);
}
} // namespace lumvar
