#include "effects/spectral/SpectralTwist.h"

namespace lumvar
{
namespace
{
const char* const word = "Twist";

const params::Row rows[] = {
    // id        label     range                                              default
    params::number ("center", "Center", SpectralEffect::centredFrequencyRange (1000.0f),  1000.0f),
    params::number ("amount", "Amount", params::range (-1.0f, 1.0f, 0.001f),              0.0f),
};
} // namespace

void SpectralTwist::addParameters (params::Layout& layout, const juce::String& prefix)
{
    params::addRows (layout, prefix, word, rows);
    params::addRow (layout, prefix, word, params::toggle ("enabled", "On", true));
}
} // namespace lumvar
