#include "effects/core/Compressor.h"

#include "effects/core/CoreRows.h"

namespace lumvar
{
namespace
{
using namespace core;

// At or below 20.5 Hz the detector filter is bypassed, so the text says so.
juce::String sidechainText (float hz, int)
{
    if (hz <= 20.5f)
        return "Off";
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 1) + " kHz";
    return juce::String (juce::roundToInt (hz)) + " Hz";
}

// Reads the shown forms back: "Off", kilohertz, or a number of hertz.
float sidechainFromText (const juce::String& text)
{
    const auto t = text.trim();
    if (t.startsWithIgnoreCase ("Off"))
        return 20.0f;
    return t.getFloatValue() * (t.endsWithIgnoreCase ("kHz") ? 1000.0f : 1.0f);
}

const Row compressorRows[] = {
    //      id           name                 start   end      step   skew  default
    number ("threshold", "Comp Threshold",    -60.0f, 0.0f,    0.01f, 1.0f, -12.0f),
    number ("ratio",     "Comp Ratio",        1.0f,   20.0f,   0.01f, 0.4f, 4.0f),
    number ("attack",    "Comp Attack",       0.1f,   200.0f,  0.01f, 0.4f, 10.0f),
    number ("release",   "Comp Release",      5.0f,   2000.0f, 0.01f, 0.4f, 100.0f),
    number ("makeup",    "Comp Makeup",       -12.0f, 24.0f,   0.01f, 1.0f, 0.0f),
    toggle ("enabled",   "Comp On",           true),
    number ("scHpf",     "Comp SC High-Pass", 20.0f,  1000.0f, 0.1f,  0.3f, 20.0f, sidechainText, sidechainFromText),
};
} // namespace

void Compressor::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, compressorRows);
}
} // namespace lumvar
