/*
 * Provides a two-part switch and a toggle button that both ignore the right mouse button and don't
 * click after a long press. On the switch a click chooses the half under the pointer instead of
 * flipping the state: mouseUp() notes the half, then the base class's mouseUp() leads to
 * clicked(), which sets it, left for off and right for on. pointerX serves only the hover outline.
 */
#include "ui/panel/SegmentedSwitch.h"

#include "ui/touch/LongPress.h"

namespace lumvar::ui
{
namespace
{
// The look-and-feel's accent rule: the nearest "accent" property up the parents, else the default blue.
juce::Colour accentAbove (const juce::Component* c)
{
    // Starts at the component itself, so its own accent goes before a parent's.
    for (; c != nullptr; c = c->getParentComponent())
        if (const auto* v = c->getProperties().getVarPointer ("accent"))
            return juce::Colour ((juce::uint32) (juce::int64) *v);
    return juce::Colour (0xff5aa9ff);
}
} // namespace

SegmentedSwitch::SegmentedSwitch (const juce::String& buttonText, const juce::String& offText, const juce::String& onText)
    : juce::Button (buttonText), segments { offText, onText }
{
    setClickingTogglesState (false);
}

void SegmentedSwitch::mouseMove (const juce::MouseEvent& e)
{
    juce::Button::mouseMove (e);
    pointerX = e.x;
    // Moving from one half to the other changes no button state, so the hover outline needs this
    // repaint.
    repaint();
}

void SegmentedSwitch::mouseExit (const juce::MouseEvent& e)
{
    juce::Button::mouseExit (e);
    pointerX = -1;
}

void SegmentedSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    pointerX = e.x;
    juce::Button::mouseDown (e);
}

void SegmentedSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    if (touch::LongPress::fired())
    {
        // The base class doesn't see this release, so the pressed look has to be cleared by hand.
        setState (buttonNormal);
        return;
    }
    // The exact middle counts as right: at width 100, x = 50 turns the switch on.
    clickedRight = e.position.x >= (float) getWidth() * 0.5f;
    const juce::ScopedValueSetter<bool> clicking (inClick, true);
    juce::Button::mouseUp (e);
}

void SegmentedSwitch::clicked()
{
    // Keyboard and accessibility clicks name no half, so they leave the switch as it is.
    if (inClick)
        setToggleState (clickedRight, juce::dontSendNotification);
}

void SegmentedSwitch::paintButton (juce::Graphics& g, bool highlighted, bool)
{
    const auto c = accentAbove (this);
    const float innerW = (float) juce::jmax (0, getWidth() - 2);
    const float innerH = (float) juce::jmax (0, getHeight() - 2);
    const float hw = innerW * 0.5f;
    const int chosen = getToggleState() ? 1 : 0;
    const int hovered = pointerX >= getWidth() / 2 ? 1 : 0;

    for (int half = 0; half < 2; ++half)
    {
        const float x = half == 0 ? 1.0f : 1.0f + hw;
        const float w = half == 0 ? hw : innerW - hw;
        // With a 102 by 22 button, innerW is 100 and hw is 50, so the pills start at 2 and 52,
        // each 48 wide with radius 10.
        const juce::Rectangle<float> pill (x + 1.0f, 1.0f, juce::jmax (0.0f, w - 2.0f), innerH);
        const float radius = innerH * 0.5f;
        const bool isChosen = half == chosen;
        const bool hover = highlighted && pointerX >= 0 && half == hovered && ! isChosen;
        const float f = hover ? 1.0f : 0.0f;   // the look-and-feel's hover fade would ease this in and out

        if (isChosen)
        {
            g.setColour (c);
            g.fillRoundedRectangle (pill, radius);
        }
        else if (f > 0.0f)
        {
            g.setColour (c.withAlpha (0.75f * f));
            g.drawRoundedRectangle (pill.withSizeKeepingCentre (juce::jmax (0.0f, pill.getWidth() - 1.0f),
                                                                juce::jmax (0.0f, pill.getHeight() - 1.0f)),
                                    radius, 1.2f);
        }

        g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), 15.0f,
                               isChosen ? juce::Font::bold : juce::Font::plain));
        g.setColour (isChosen ? c.interpolatedWith (juce::Colour (0xff0a0b0e), 0.72f) : c);
        g.drawText (segments[half], pill, juce::Justification::centred, false);
    }
}

ModulatableToggle::ModulatableToggle (const juce::String& buttonText) : juce::ToggleButton (buttonText) {}

void ModulatableToggle::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    juce::ToggleButton::mouseDown (e);
}

void ModulatableToggle::mouseUp (const juce::MouseEvent& e)
{
    // Checked before the right button, so the pressed look is cleared after a long press whichever
    // button is released.
    if (touch::LongPress::fired())
    {
        setState (buttonNormal);
        return;
    }
    if (e.mods.isRightButtonDown())
        return;
    juce::ToggleButton::mouseUp (e);
}
} // namespace lumvar::ui
