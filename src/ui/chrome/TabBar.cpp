/*
 * Draws a row of equal tabs and turns a tap into a tab number. Painting and hit testing both rest
 * on tabWidth: paint goes from a tab to its rectangle, mouseUp goes back from a position to a tab.
 * They share the selected index, and a change to it repaints the row.
 */
#include "ui/chrome/TabBar.h"

#include <cmath>

namespace lumvar::ui
{
TabBar::TabBar (juce::StringArray tabTexts) : tabs (std::move (tabTexts)) {}

TabBar::~TabBar() = default;

// With no tabs the divisor is 1, so an empty bar yields its full width instead of dividing by
// zero.
float TabBar::tabWidth() const noexcept { return (float) getWidth() / (float) juce::jmax (tabs.size(), 1); }

juce::Rectangle<float> TabBar::tabBounds (int tab) const
{
    const float tw = tabWidth();
    return { (float) tab * tw, 0.0f, tw, (float) getHeight() };
}

void TabBar::setSelected (int tab)
{
    if (tab == selected)
        return;
    selected = tab;
    repaint();
}

void TabBar::mouseUp (const juce::MouseEvent& e)
{
    // A press dragged away and brought back within a tap's reach still counts.
    if (e.mouseWasDraggedSinceMouseDown()
        && juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 8)
        return;
    if (e.position.y < 0.0f || e.position.y >= (float) getHeight() || e.position.x < 0.0f || tabs.isEmpty())
        return;
    // With three tabs across 300 pixels, x 250 gives 2.5 and so tab 2; x 300 or more gives at
    // least 3 and is dropped below.
    const int tab = (int) std::floor (e.position.x / tabWidth());
    if (tab >= tabs.size())
        return;
    if (tab != selected)
    {
        // Set before the callback, so getSelected already reports the new tab there.
        selected = tab;
        repaint();
    }
    if (onTabSelected)
        onTabSelected (tab);
}

void TabBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1b22));
    const float h = (float) getHeight();
    for (int i = 0; i < tabs.size(); ++i)
    {
        const auto r = tabBounds (i);
        const bool on = i == selected;
        if (on)
        {
            const auto face = juce::Rectangle<float> (r.getX() + 2.0f, 0.0f, juce::jmax (r.getWidth() - 4.0f, 0.0f), h);
            g.setColour (juce::Colour (0xff23354c));
            g.fillRect (face);
            g.setColour (juce::Colour (0xff5aa9ff));
            g.fillRect (face.withHeight (juce::jmin (h, 2.0f)));
        }
        g.setColour (on ? juce::Colour (0xffe0e2ea) : juce::Colour (0xff7e8290));
        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 14.0f, on ? juce::Font::bold : juce::Font::plain));
        g.drawText (tabs[i], r, juce::Justification::centred, true);
    }
}
} // namespace lumvar::ui
