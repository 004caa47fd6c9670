#pragma once

#include <juce_core/juce_core.h>

namespace lumvar::ui
{
/** One sentence per choice of some choice parameters, keyed by "<effect prefix>.<name>" of a full
    "slot.N.<prefix>.<name>" identifier; empty for every other parameter. */
juce::StringArray choiceDescriptions (const juce::String& parameterId);

/** The hints of the twelve drive modes, shared by the distortion's mode list and the master drive box. */
juce::StringArray driveModeHints();
/** The hints of the four compress modes, shared by the loudness mode list and the master compress box. */
juce::StringArray compressModeHints();
} // namespace lumvar::ui
