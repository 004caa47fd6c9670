#include "effects/character/NoiseEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

// The kinds of noise, in the order of the noise type table that the processing reads.
const juce::StringArray noiseTypeNames { "Vinyl", "Worn Vinyl", "Tape 7.5 ips", "Tape 15 ips", "Tube Desk",
                                         "Mains Hum", "Fuzz Pedal", "Radio Static", "VHS", "Cassette", "8-bit",
                                         "White", "Pink", "Room Tone", "Studio", "Space Radio" };

const Row rows[] = {
    //       id        label     start    end    step   default  unit
    choice ("type",   "Type",   noiseTypeNames, 0),
    linear ("level",  "Level",  -60.0f, 12.0f,  0.1f,  -18.0f,  "dB"),
    linear ("tone",   "Tone",   -12.0f, 12.0f,  0.1f,    0.0f,  "dB"),
    linear ("follow", "Follow",   0.0f, 100.0f, 0.1f,    0.0f,  "%"),
    linear ("duck",   "Duck",     0.0f, 100.0f, 0.1f,    0.0f,  "%"),
    toggle ("enabled", "On", true),
};
} // namespace

void NoiseEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Noise", rows);
}
} // namespace lumvar
