#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** A plain panel that shows its name: what a component of the editor draws until its real drawing exists. */
class StandInPanel : public juce::Component
{
public:
    explicit StandInPanel (const juce::String& name);
    void paint (juce::Graphics&) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StandInPanel)
};
} // namespace lumvar::ui
