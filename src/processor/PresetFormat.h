#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace lumvar::presetFormat
{
// The preset file's vocabulary; stored files depend on it.
inline const juce::Identifier presetType ("LumvarPreset");
inline const juce::Identifier nameProperty ("name");
inline const juce::Identifier categoryProperty ("category");
inline const juce::String presetExtension (".lumvar");
} // namespace lumvar::presetFormat
