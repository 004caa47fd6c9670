#include "effects/character/ValveEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

// The knobs are normalised; the texts show what the processing makes of them.
juce::String gainText (float v) { return decimals (unit01 (v) * 30.0f - 15.0f, 2) + " dB"; }
juce::String toneText (float v) { return decimals (unit01 (v) * 20.0f - 10.0f, 1); }
juce::String mixText (float v) { return decimals (v * 100.0f, 1) + " %"; }

const Row rows[] = {
    //       id        label      start  end   step     default
    linear ("input",  "Input",   0.0f, 1.0f, 0.0001f, 0.5f, gainText),
    linear ("output", "Output",  0.0f, 1.0f, 0.0001f, 0.5f, gainText),
    linear ("bass",   "Bass",    0.0f, 1.0f, 0.0001f, 0.5f, toneText),
    linear ("treble", "Treble",  0.0f, 1.0f, 0.0001f, 0.5f, toneText),
    linear ("mix",    "Mix",     0.0f, 1.0f, 0.0001f, 1.0f, mixText),
    choice ("mic",    "Mic/Line", { "Line", "Mic" }, 0),
    toggle ("noisy",  "Noisy", false),
    toggle ("enabled", "On", true),
};
} // namespace

void ValveEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Valve", rows);
}
} // namespace lumvar
