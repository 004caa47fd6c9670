#include "effects/classic/SingleBandEQ.h"

#include "core/ParameterRows.h"

namespace lumvar
{
void SingleBandEQ::addParameters (params::Layout& layout, const juce::String& prefix, SingleBandEQBand band)
{
    using namespace params;
    using Band = SingleBandEQBand;

    // Unknown bands fall back to the high shelf's settings under an empty word.
    const bool low = band == Band::lowShelf;
    const bool bell = band == Band::bell;
    const char* word = low ? "Low Shelf" : bell ? "Bell" : band == Band::highShelf ? "High Shelf" : "";
    const float freq = low ? 200.0f : bell ? 1000.0f : 5000.0f;

    const Row rows[] = {
        //      id         label   start                end                  step    skew                default
        number ("freq",    "Freq", 20.0f,               20000.0f,            0.01f,  0.3f,               freq),
        number ("gain",    "Gain", -40.0f,              40.0f,               0.01f,  1.0f,               0.0f),
        number ("q",       "Q",    bell ? 0.05f : 0.3f, bell ? 10.0f : 2.0f, 0.001f, bell ? 0.4f : 0.6f, bell ? 1.0f : 0.707f),
        toggle ("enabled", "On", true),
    };
    addRows (layout, prefix, word, rows);
}
} // namespace lumvar
