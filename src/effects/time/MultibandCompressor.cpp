#include "effects/time/MultibandCompressor.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

// Each band's three controls stay together, low to high.
const Row multibandRows[] = {
    //       id              name              start   end       interval skew/centre default
    centred ("lowFreq",       "Low Crossover",  40.0f,  1000.0f,  0.1f,    200.0f,     200.0f),  // Hz
    centred ("highFreq",      "High Crossover", 500.0f, 12000.0f, 0.1f,    2500.0f,    2500.0f), // Hz
    number  ("lowThreshold",  "Low Threshold",  -60.0f, 0.0f,     0.1f,    1.0f,       -18.0f),  // dB
    centred ("lowRatio",      "Low Ratio",      1.0f,   20.0f,    0.1f,    4.0f,       3.0f),
    number  ("lowGain",       "Low Gain",       -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),    // dB
    number  ("midThreshold",  "Mid Threshold",  -60.0f, 0.0f,     0.1f,    1.0f,       -18.0f),
    centred ("midRatio",      "Mid Ratio",      1.0f,   20.0f,    0.1f,    4.0f,       3.0f),
    number  ("midGain",       "Mid Gain",       -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),
    number  ("highThreshold", "High Threshold", -60.0f, 0.0f,     0.1f,    1.0f,       -18.0f),
    centred ("highRatio",     "High Ratio",     1.0f,   20.0f,    0.1f,    4.0f,       3.0f),
    number  ("highGain",      "High Gain",      -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),
    centred ("attack",        "Attack",         0.1f,   100.0f,   0.1f,    10.0f,      10.0f),   // ms
    centred ("release",       "Release",        10.0f,  1000.0f,  0.1f,    150.0f,     150.0f),  // ms
    number  ("output",        "Output",         -24.0f, 24.0f,    0.01f,   1.0f,       0.0f),    // dB
    toggle  ("enabled",       "On",             true),
};
} // namespace

void MultibandCompressor::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Multiband", multibandRows);
}
} // namespace lumvar
