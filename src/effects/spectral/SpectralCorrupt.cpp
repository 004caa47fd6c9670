#include "effects/spectral/SpectralCorrupt.h"

namespace lumvar
{
namespace
{
const char* const word = "Corrupt";

// Added after the mode choice.
const params::Row rows[] = {
    // id        label     range                                 default
    params::number ("amount", "Amount", params::range (0.0f, 1.0f, 0.001f),  0.3f),
};
} // namespace

void SpectralCorrupt::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addChoice (layout, prefix + "mode", juce::String (word) + " Mode", { "Loudest", "Quietest" }, 0);
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
