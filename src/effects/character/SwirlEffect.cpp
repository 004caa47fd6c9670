#include "effects/character/SwirlEffect.h"

#include "core/ParameterRows.h"
#include "effects/character/ThrobEffect.h"

#include <cmath>

namespace lumvar
{
const juce::StringArray& swirlStyleNames()
{
    static const juce::StringArray names {
        "Super 12", "Super 8", "Super 7x5L", "Super 7x5", "Super 7-1", "Super 7", "Super 6", "Super 5-", "Super 5",
        "Super 4", "Super 3-", "Super 3", "Super 2", "Rezo 6 Hi", "Rezo 6 Mid", "Rezo 7 Low", "Rezo 6 Low", "PM 24",
        "PM 23x12", "PM 16", "PM 12x10", "PM 12", "PM 11x6", "PM 11", "PM 8x6", "PM 8", "PM 7x15", "PM 7x5",
        "PM 7x3", "PM 6x9", "PM 6 Peak", "PM 6", "PM 5x6", "PM 5 High", "PM 4x2", "PM 4", "PM 3x17", "PM 3x14",
        "PM 2x4", "PM 2", "Classic 12", "Classic 9", "Classic 7", "Classic 6", "Classic 5", "Classic 4",
        "Classic 3", "Classic 2", "WishWash", "Vacuum", "ThinMan", "ThinFace", "The Trine", "Squeezer", "SeeSaw",
        "Scoopy", "Primes", "Ninety", "Jet 4", "OuterIn", "HiWay", "Oog 12", "FatFace", "FatBottom", "Two-Oh-One",
        "Breath 4", "Dual 6", "Basement", "Custom", "Custom 7x22", "Custom 8x18"
    };
    return names;
}

const juce::StringArray& swirlShapeNames()
{
    static const juce::StringArray names { "Triangle", "Peak", "Ramp Up", "Ramp Down", "Trapezoid", "Square",
                                           "Sine", "Custom" };
    return names;
}

const juce::StringArray& swirlDivisionNames()
{
    static const juce::StringArray names { "1/32", "1/16", "1/8", "1/4", "1/2", "1 Bar", "2 Bars", "4 Bars" };
    return names;
}

float SwirlEffect::frequencyHz (float v) { return 5.0f * std::pow (4000.0f, params::unit01 (v)); }

float SwirlEffect::rateHz (float v)
{
    return juce::jlimit (0.02f, 100.0f, std::pow (10.0f, 4.82f * params::unit01 (v) - 2.296f));
}

namespace
{
using namespace params;

juce::String frequencyText (float v)
{
    const auto hz = SwirlEffect::frequencyHz (v);
    if (hz >= 1000.0f)
        return decimals (hz / 1000.0f, hz < 10000.0f ? 2 : 1) + " kHz";
    return (hz < 100.0f ? decimals (hz, 1) : whole (hz)) + " Hz";
}

juce::String rateText (float v)
{
    const auto hz = SwirlEffect::rateHz (v);
    return (hz < 1.0f ? decimals (hz, 2) : hz < 10.0f ? decimals (hz, 1) : whole (hz)) + " Hz";
}

juce::String resonanceText (float v) { return whole (v * 100.0f); }
juce::String percentText (float v) { return whole (v * 100.0f) + " %"; }
juce::String octaveText (float v) { return decimals (v, 1) + " oct"; }
juce::String offsetText (float v) { return decimals (v, 2) + " oct"; }
juce::String decibelText (float v) { return decimals (v, 1) + " dB"; }
juce::String glideText (float v) { return whole (v) + " ms"; }

const Row leadingRows[] = {
    //       id           label          start    end    step    default
    choice ("style",     "Style",       swirlStyleNames(), 35),
    linear ("frequency", "Frequency",    0.0f,   1.0f, 0.001f,  0.5f, frequencyText),
    linear ("resonance", "Resonance",    0.0f,   1.0f, 0.001f,  0.2f, resonanceText),
    linear ("depth",     "Depth",        0.0f,   1.0f, 0.001f,  0.5f, percentText),
    linear ("freqMod",   "Freq Mod",   -10.0f,  10.0f, 0.01f,   8.0f, octaveText),
    choice ("shape",     "Shape",       swirlShapeNames(), 0),
    toggle ("sync",      "Sync", false),
    linear ("rate",      "Rate",         0.0f,   1.0f, 0.001f,  0.5f, rateText),
    choice ("division",  "Division",    swirlDivisionNames(), 3),
    linear ("lrOffset",  "L/R Offset",  -2.0f,   2.0f, 0.01f,   0.0f, offsetText),
    toggle ("lrReverse", "L/R Reverse", false),
    linear ("resMod",    "Res Mod",    -60.0f,  60.0f, 0.1f,    0.0f, decibelText),
    toggle ("resModRev", "Res Mod Rev", false),
    linear ("resOfsMod", "Res Ofs Mod", -12.0f, 12.0f, 0.01f,   0.0f, octaveText),
    toggle ("resOfsRev", "Res Ofs Rev", false),
    choice ("analog",    "Analog",      analogStyleNames(), 1),
    linear ("input",     "Input",      -24.0f,  24.0f, 0.01f,   0.0f, decibelText),
    linear ("output",    "Output",     -24.0f,  24.0f, 0.01f,   0.0f, decibelText),
    linear ("mix",       "Mix",          0.0f,   1.0f, 0.001f,  1.0f, percentText),
};

const Row trailingRows[] = {
    choice ("source",        "Source",         { "LFO", "Step" }, 0),
    linear ("stepThreshold", "Step Threshold", -60.0f,   0.0f, 0.1f, -29.0f, decibelText),
    linear ("stepGlide",     "Step Glide",       1.0f, 500.0f, 0.1f,  45.0f, glideText),
    toggle ("enabled",       "On", true),
};

// The custom points start as one triangle: up to 1 at the middle point and back down.
float customDefault (int i) { return i < 16 ? (float) i / 16.0f : 2.0f - (float) i / 16.0f; }
} // namespace

void SwirlEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Swirl", leadingRows);
    for (int i = 0; i < numCustomPoints; ++i)
        params::addFloat (layout, prefix + "c" + juce::String (i), "Swirl Custom " + juce::String (i + 1),
                          params::range (0.0f, 1.0f, 0.001f), customDefault (i), {}, textFunction (percentText));
    addRows (layout, prefix, "Swirl", trailingRows);
}
} // namespace lumvar
