#include "ui/standins/StandInPanel.h"

namespace lumvar::ui
{
StandInPanel::StandInPanel (const juce::String& name) : juce::Component (name) {}

void StandInPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1b22));
    g.setColour (juce::Colour (0xff2a2c36));
    g.drawRect (getLocalBounds());
    g.setColour (juce::Colour (0xff7e8290));
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 12.0f, juce::Font::plain));
    g.drawText (getName(), getLocalBounds().reduced (6, 2), juce::Justification::topLeft, true);
}
} // namespace lumvar::ui
