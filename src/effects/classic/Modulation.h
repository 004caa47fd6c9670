#pragma once

#include "core/ParameterHelpers.h"

namespace lumvar
{
/** Mode 0 chorus (type 11), 1 flanger (type 12), 2 phaser (type 13). */
class Modulation
{
public:
    static void addParameters (params::Layout&, const juce::String& prefix, int mode);

    /** The phaser's stage counts "2" to "12"; index i selects 2 + 2i allpass stages. */
    static const juce::StringArray& stageChoices();
};
} // namespace lumvar
