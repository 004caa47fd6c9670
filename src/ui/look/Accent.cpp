/*
 * Keeps an accent colour as a component property and finds it again by walking up the parents, so
 * a child follows its nearest accented ancestor.
 */
#include "ui/look/Accent.h"

#include "ui/look/StyleProperties.h"

namespace lumvar::ui
{
void setAccent (juce::Component& c, juce::Colour colour)
{
    // An opaque ARGB value such as 0xff5aa9ff does not fit a signed 32-bit int, hence the 64-bit
    // property.
    c.getProperties().set (style::accent, (juce::int64) colour.getARGB());
}

juce::Colour accentOf (const juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* v = c->getProperties().getVarPointer (style::accent))
            return juce::Colour ((juce::uint32) (static_cast<juce::int64> (*v) & 0xffffffff));

    return juce::Colour (defaultAccent);
}

juce::Colour controlColour (const juce::Component& c)
{
    const auto colour = style::flag (c.getProperties(), style::neutral) ? juce::Colour (0xffe0e2ea) : accentOf (&c);
    return c.isEnabled() ? colour : colour.withAlpha ((juce::uint8) 0x59);
}
} // namespace lumvar::ui
