#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** The one look-and-feel of the editor: palette, fonts and the drawing of the standard controls,
    steered by style properties that the code building a control writes into its property set. */
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();
    ~LookAndFeel() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LookAndFeel)
};
} // namespace lumvar::ui
