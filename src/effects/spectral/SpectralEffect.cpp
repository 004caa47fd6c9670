#include "effects/spectral/SpectralEffect.h"

namespace lumvar
{
juce::NormalisableRange<float> SpectralEffect::centredFrequencyRange (float centre)
{
    return params::centredRange (20.0f, 20000.0f, 0.01f, centre);
}

void SpectralEffect::addFloat (params::Layout& layout, const juce::String& prefix, const juce::String& word,
                               const FloatRow& row)
{
    params::addFloat (layout, prefix + row.id, word + " " + row.label, row.range, row.defaultValue);
}

void SpectralEffect::addFloats (params::Layout& layout, const juce::String& prefix, const juce::String& word,
                                std::span<const FloatRow> rows)
{
    for (const auto& row : rows)
        addFloat (layout, prefix, word, row);
}

void SpectralEffect::addEnabled (params::Layout& layout, const juce::String& prefix, const juce::String& word)
{
    params::addSwitch (layout, prefix + "enabled", word + " On", true);
}
} // namespace lumvar
