#pragma once

#include <juce_core/juce_core.h>

namespace lumvar
{
/** What the echo chamber's editor and its style memory know of it: its modes and its style rows, nothing of how
    it processes. */
struct EchoChamberModel
{
    /** The "mode" choice: how the echoes are arranged. */
    enum Mode : int
    {
        single = 0,
        dual,
        pingPong,
        rhythm
    };

    /** The value style row gives the advanced control at index (the order of advancedParameterIds). */
    static float styleValue (int style, int index) noexcept;
};

/** The ids, without prefix, of the 38 echo-chamber parameters a style sets; the order of a remembered style block. */
const juce::StringArray& advancedParameterIds();
} // namespace lumvar
