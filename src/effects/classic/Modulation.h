#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** The three modes, in type order: chorus (type 11), flanger (12), phaser (13). */
enum class ModulationMode { chorus, flanger, phaser };

class Modulation
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix, ModulationMode mode);

    /** The phaser's stage counts "2" to "12"; index i selects 2 + 2i allpass stages. */
    static const juce::StringArray& stageChoices();
};
} // namespace lumvar
