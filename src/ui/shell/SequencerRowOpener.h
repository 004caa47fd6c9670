#pragma once

#include <juce_core/juce_core.h>

namespace lumvar::ui
{
/** Shows the sequencer row that modulates a parameter; the editor implements it for the modulation badges. */
class SequencerRowOpener
{
public:
    virtual ~SequencerRowOpener() = default;
    virtual void openSequencerRow (const juce::String& paramId) = 0;
};
} // namespace lumvar::ui
