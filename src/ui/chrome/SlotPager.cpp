/*
 * Shows one slot at a time as a strip with arrows, an on/off dot, number and name, and a row of
 * dots for all slots. What it shows is read through callbacks, and taps and swipes go out through
 * others, so the pager itself keeps little more than the current index. A 100 ms poll compares the
 * slots with those last painted and repaints on a difference. Painting and hit testing share one
 * layout, which keeps what is drawn and what is tapped together.
 */
#include "ui/chrome/SlotPager.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr float arrowWidth = 44.0f;
constexpr float dotPitch = 22.0f;
constexpr float iconWidth = 36.0f;
const juce::Colour panel (0xff1a1b22), text (0xffe0e2ea), dimText (0xff7e8290), dimmedArrow (0x597e8290),
    defaultAccent (0xff5aa9ff), emptyDot (0x997e8290);

juce::Font font (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}

// The tip lies 3 pixels from the centre on the side it points to and both ends 3 pixels on the
// other; flipping the sign of dx mirrors the shape.
void drawChevron (juce::Graphics& g, juce::Rectangle<float> area, bool pointsLeft, juce::Colour colour)
{
    const auto c = area.getCentre();
    const float dx = pointsLeft ? 3.0f : -3.0f;
    juce::Path p;
    p.startNewSubPath (c.x + dx, c.y - 6.0f);
    p.lineTo (c.x - dx, c.y);
    p.lineTo (c.x + dx, c.y + 6.0f);
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace

SlotPager::SlotPager (int slotCount) : FrameTimer (this), count (juce::jmax (0, slotCount))
{
    updateTimer();
}

SlotPager::~SlotPager() = default;

// The order of the cuts decides what gives way in a narrow pager: the name first, then the icon,
// then the dots. With 8 slots and a width of 400, the arrows take 88, the dots 176 and the icon
// 36, which leaves 100 for the name.
SlotPager::Layout SlotPager::layout() const
{
    auto r = getLocalBounds().toFloat();
    Layout l;
    l.previous = r.removeFromLeft (juce::jmin (arrowWidth, r.getWidth()));
    l.next = r.removeFromRight (juce::jmin (arrowWidth, r.getWidth()));
    const float d = juce::jmin ((float) count * dotPitch, r.getWidth());
    l.dots = r.removeFromRight (d);
    l.icon = r.removeFromLeft (juce::jmin (r.getWidth(), iconWidth));
    l.name = r;
    return l;
}

// Follows a change made elsewhere, so unlike select it does not call onSelectSlot.
void SlotPager::setSlot (int slot)
{
    slot = clampSlot (slot);
    if (slot == current)
        return;
    current = slot;
    repaint();
}

// Handles the user's own choice. The index is stored before the callback runs, so an owner that
// answers with setSlot for the same slot returns early there and no loop arises.
void SlotPager::select (int slot)
{
    slot = clampSlot (slot);
    if (slot == current)
        return;
    current = slot;
    repaint();
    if (onSelectSlot)
        onSelectSlot (slot);
}

// A callback that is not set gives an empty name, the default accent or off, so the pager can be
// painted before it is connected.
juce::String SlotPager::nameOf (int slot) const { return nameOfSlot ? nameOfSlot (slot) : juce::String(); }
juce::Colour SlotPager::colourOf (int slot) const { return colourOfSlot ? colourOfSlot (slot) : defaultAccent; }
bool SlotPager::isOn (int slot) const { return isSlotOn ? isSlotOn (slot) : false; }

std::vector<SlotPager::Shown> SlotPager::readSlots() const
{
    std::vector<Shown> slots ((size_t) count);
    for (int i = 0; i < count; ++i)
        slots[(size_t) i] = { nameOf (i), colourOf (i).getARGB(), isOn (i) };
    return slots;
}

void SlotPager::updateTimer()
{
    if (! isShowing())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (100);
}

void SlotPager::timerCallback()
{
    // Names, colours and switches follow the processor, but an unchanged pager is not drawn again.
    if (! isShowing())
        return;
    auto now = readSlots();
    if (now != lastShown)
    {
        lastShown = std::move (now);
        repaint();
    }
}

void SlotPager::mouseDown (const juce::MouseEvent&) { swiped = false; }

void SlotPager::mouseDrag (const juce::MouseEvent& e)
{
    if (swiped)
        return;
    const int dx = juce::roundToInt (e.position.x - e.mouseDownPosition.x);
    if (std::abs (dx) < 48)
        return;
    // One press moves by one slot at most: the flag blocks the rest of the drag and the release
    // until the next mouseDown. A drag from x 200 to 150 gives -50 and goes to the next slot.
    swiped = true;
    select (dx < 0 ? current + 1 : current - 1);
}

void SlotPager::mouseUp (const juce::MouseEvent& e)
{
    // A drag of more than 8 pixels that stayed short of a swipe is neither a swipe nor a tap.
    if (swiped || juce::roundToInt (e.position.getDistanceFrom (e.mouseDownPosition)) > 8)
        return;
    const auto l = layout();
    const auto p = e.position;
    if (l.previous.contains (p))
        select (current - 1);
    else if (l.next.contains (p))
        select (current + 1);
    else if (l.dots.contains (p))
        select (juce::jmin (count - 1, (int) std::floor ((p.x - l.dots.getX()) / dotPitch)));
    else if (l.icon.contains (p) && nameOf (current).isNotEmpty())
    {
        if (onToggleSlot)
            onToggleSlot (current);
        repaint();
    }
    else if (l.name.contains (p) || l.icon.contains (p))
    {
        if (onChooseEffect)
            onChooseEffect (current);
    }
}

void SlotPager::paint (juce::Graphics& g)
{
    // Remembering what is drawn now spares a second repaint at the next tick, and gives the dot
    // loop below its count entries.
    lastShown = readSlots();
    const auto l = layout();
    g.fillAll (panel);

    drawChevron (g, l.previous, true, current <= 0 ? dimmedArrow : text);
    drawChevron (g, l.next, false, current >= count - 1 ? dimmedArrow : text);

    const auto name = nameOf (current);
    if (name.isNotEmpty())
    {
        const auto c = l.icon.getCentre();
        const juce::Rectangle<float> dot (c.x - 6.0f, c.y - 6.0f, 12.0f, 12.0f);
        if (isOn (current))
        {
            g.setColour (colourOf (current));
            g.fillEllipse (dot);
        }
        else
        {
            g.setColour (dimText);
            // The inset of 0.75 and the stroke of 1.5 give the ring the same 12 pixel outer size
            // as the filled dot.
            g.drawEllipse (dot.getX() + 0.75f, dot.getY() + 0.75f, 10.5f, 10.5f, 1.5f);
        }
    }

    const auto number = l.name.withWidth (juce::jmin (l.name.getWidth(), 18.0f));
    g.setColour (dimText);
    g.setFont (font (13.0f, false));
    g.drawText (juce::String (current + 1), number, juce::Justification::centredLeft, true);

    const float nameLeft = number.getRight() + 4.0f;
    const auto nameBox = juce::Rectangle<float> (nameLeft, l.name.getY(),
                                                 juce::jmax (0.0f, l.name.getRight() - 4.0f - nameLeft), l.name.getHeight());
    g.setFont (font (16.0f, true));
    if (name.isNotEmpty())
    {
        g.setColour (text);
        g.drawText (name + juce::String (juce::CharPointer_UTF8 (" \xe2\x96\xbe")), nameBox, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour (dimText);
        g.drawText ("Empty: tap to choose an effect", nameBox, juce::Justification::centredLeft, true);
    }

    for (int i = 0; i < count; ++i)
    {
        // The 11 is half of dotPitch, which centres the circle in the stretch mouseUp assigns to
        // this slot.
        const juce::Point<float> c (l.dots.getX() + dotPitch * (float) i + 11.0f, l.dots.getCentreY());
        const float r = i == current ? 5.0f : 3.5f;
        const auto circle = juce::Rectangle<float> (2.0f * r, 2.0f * r).withCentre (c);
        if (lastShown[(size_t) i].name.isNotEmpty())
        {
            g.setColour (juce::Colour (lastShown[(size_t) i].colour));
            g.fillEllipse (circle);
        }
        else
        {
            g.setColour (emptyDot);
            g.drawEllipse (circle, 1.2f);
        }
        if (i == current)
        {
            g.setColour (text);
            g.drawEllipse (circle.expanded (3.0f), 1.2f);
        }
    }
}
} // namespace lumvar::ui
