/*
 * Draws a bordered box with a component's name, for both the panel and the overlay's card, and
 * wires up the overlay's dismissal. The name given to a constructor is also the text shown.
 */
#include "ui/standins/StandInPanel.h"

namespace lumvar::ui
{
namespace
{
void drawStandIn (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& name)
{
    g.setColour (juce::Colour (0xff1a1b22));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff2a2c36));
    g.drawRect (area);
    g.setColour (juce::Colour (0xff7e8290));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    g.drawText (name, area.reduced (6, 2), juce::Justification::topLeft, true);
}
} // namespace

StandInPanel::StandInPanel (const juce::String& name) : juce::Component (name) {}

void StandInPanel::paint (juce::Graphics& g) { drawStandIn (g, getLocalBounds(), getName()); }

StandInOverlay::StandInOverlay (const juce::String& name)
    : juce::Component (name),
      dismiss (*this, [this] { return getCardBounds(); },
               [this]
               {
                   // Hidden first, so onClose runs with the overlay already invisible and may show
                   // it again.
                   setVisible (false);
                   if (onClose)
                       onClose();
               })
{
}

juce::Rectangle<int> StandInOverlay::getCardBounds() const
{
    // A sixth comes off each side: 600 by 300 leaves a 400 by 200 card at (100, 50).
    return getLocalBounds().reduced (getWidth() / 6, getHeight() / 6);
}

void StandInOverlay::paint (juce::Graphics& g)
{
    // Translucent, so what lies beneath stays visible but dimmed; the card must be drawn after it
    // to stay bright.
    g.fillAll (juce::Colour (0xc00a0b0e));
    drawStandIn (g, getCardBounds(), getName());
}
} // namespace lumvar::ui
