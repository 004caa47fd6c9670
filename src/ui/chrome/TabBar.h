#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar::ui
{
/** A row of equal tabs that picks the page of the wide layout. */
class TabBar : public juce::Component
{
public:
    explicit TabBar (juce::StringArray tabTexts);
    ~TabBar() override;

    /** Called on every tap on a tab, also on the one already selected. */
    std::function<void (int tab)> onTabSelected;

    /** Selects without calling back. */
    void setSelected (int tab);
    int getSelected() const noexcept { return selected; }
    juce::Rectangle<float> tabBounds (int tab) const;

    void paint (juce::Graphics&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    float tabWidth() const noexcept;

    juce::StringArray tabs;
    int selected = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TabBar)
};
} // namespace lumvar::ui
