/*
 * Paints buttons, menus, combo boxes, labels, sliders and call-out boxes in one dark palette, and
 * offers panel backgrounds, LEDs and size helpers as free functions. The draw methods choose
 * between looks by reading style properties from the component itself, so one class serves the
 * plain, master, choice and compact variants. A combo box is split over three methods that must
 * agree: positionComboBoxText places the label, drawLabel paints its text and drawComboBox puts
 * the arrow beside it. Holding the shared HoverFades for the life of the object keeps the repaint
 * timer available to the fades started while painting.
 */
#include "ui/look/LookAndFeel.h"

#include "ui/look/Accent.h"
#include "ui/look/HoverFades.h"
#include "ui/look/MenuHints.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace lumvar::ui
{
namespace
{
namespace colours
{
// Colours are written as 0xAARRGGBB. The first group serves the ordinary controls, the master
// group those carrying the master style flag.
constexpr juce::uint32 window = 0xff13141a;
constexpr juce::uint32 panel = 0xff1a1b22;
constexpr juce::uint32 face = 0xff21232c;
constexpr juce::uint32 outline = 0xff2a2c36;
constexpr juce::uint32 text = 0xffe0e2ea;
constexpr juce::uint32 secondaryText = 0xff7e8290;

constexpr juce::uint32 masterFace = 0xff1f1f22;
constexpr juce::uint32 masterFaceHighlighted = 0xff2a2a2e;
constexpr juce::uint32 masterOutline = 0xff45454b;
constexpr juce::uint32 masterFaceOn = 0xff55555b;
constexpr juce::uint32 masterLit = 0xffdadadc;

constexpr juce::uint32 menuFace = 0xff3a3a3d;
constexpr juce::uint32 menuOutline = 0xff55555a;
constexpr juce::uint32 menuHighlight = 0xff5a5a5f;
constexpr juce::uint32 menuTicked = 0xff4a4a4e;
constexpr juce::uint32 menuSecondaryText = 0xff8e8e94;
constexpr juce::uint32 menuText = 0xfff0f0f2;

constexpr juce::uint32 ledOn = 0xffededed;
constexpr juce::uint32 ledOff = 0xff1c1c1f;
// Half transparent, so the outline darkens or lightens the dot under it instead of covering its
// edge.
constexpr juce::uint32 dotOutline = 0x802a2c36;
} // namespace colours

juce::Colour col (juce::uint32 argb)
{
    return juce::Colour (argb);
}

juce::Colour withScaledAlpha (juce::Colour c, float k)
{
    // Scales the alpha the colour already has: 255 at k = 0.6 becomes 153. The upper end is capped
    // at 255 but the lower is not, so k must not be negative.
    return c.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt ((float) c.getAlpha() * k)));
}

bool prop (const juce::Component& c, const juce::Identifier& key)
{
    return style::flag (c.getProperties(), key);
}

juce::PathStrokeType roundStroke (float thickness)
{
    return { thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
}

juce::Point<float> direction (float angle)
{
    // Angles run clockwise from twelve o'clock, as JUCE's rotary angles and arcs do: 0 gives (0,
    // -1), straight up, and a quarter turn gives (1, 0), to the right.
    return { std::sin (angle), -std::cos (angle) };
}

void setBorderIfDifferent (juce::Label& label, juce::BorderSize<int> border)
{
    // A label that already has this border is left alone, so laying out the same box again changes
    // nothing.
    if (label.getBorderSize() != border)
        label.setBorderSize (border);
}

void setJustificationIfDifferent (juce::Label& label, juce::Justification j)
{
    if (label.getJustificationType() != j)
        label.setJustificationType (j);
}
} // namespace

//==============================================================================
LookAndFeel::LookAndFeel() : fades (HoverFades::shared())
{
    using namespace juce;
    // These are defaults: a component that sets one of these ids itself overrides them wherever
    // the drawing code goes through findColour.
    setColour (ResizableWindow::backgroundColourId, col (colours::window));
    setColour (Label::textColourId, col (colours::text));
    // Zero alpha leaves the background unpainted, so labels and slider text boxes show whatever
    // lies behind them.
    setColour (Label::backgroundColourId, col (0x00000000));
    setColour (Slider::backgroundColourId, col (colours::outline));
    setColour (Slider::textBoxTextColourId, col (colours::text));
    setColour (Slider::rotarySliderFillColourId, col (defaultAccent));
    setColour (ScrollBar::thumbColourId, col (defaultAccent));
    setColour (Slider::textBoxOutlineColourId, col (0x00000000));
    setColour (Slider::textBoxBackgroundColourId, col (0x00000000));
    setColour (ComboBox::backgroundColourId, col (colours::face));
    setColour (ComboBox::textColourId, col (colours::text));
    setColour (ComboBox::outlineColourId, col (colours::outline));
    setColour (ComboBox::arrowColourId, col (colours::secondaryText));
    setColour (ComboBox::buttonColourId, col (colours::face));
    // Not quite opaque, so menu windows are made transparent and the rounded face shows its corners.
    setColour (PopupMenu::backgroundColourId, col (0xfe3a3a3d));
    setColour (PopupMenu::textColourId, col (colours::menuText));
    setColour (PopupMenu::highlightedBackgroundColourId, col (colours::menuHighlight));
    setColour (PopupMenu::highlightedTextColourId, col (colours::menuText));
    setColour (TextButton::buttonColourId, col (colours::face));
    // drawButtonBackground reads this id for choice and solid buttons. The plain and master looks
    // take their faces from the palette and the accent instead, so changing it does not affect
    // them.
    setColour (TextButton::buttonOnColourId, col (0xff23354c));
    setColour (TextButton::textColourOffId, col (colours::text));
    setColour (TextButton::textColourOnId, col (defaultAccent));
    setColour (ToggleButton::textColourId, col (colours::text));
    setColour (ToggleButton::tickColourId, col (defaultAccent));
    setColour (ToggleButton::tickDisabledColourId, col (colours::outline));
}

LookAndFeel::~LookAndFeel() = default;

//==============================================================================
void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                        bool highlighted, bool)
{
    // One pixel less than the button, to go with the half-pixel offset below: a 1 px outline
    // centred on 0.5 then fills whole pixels and is not cut at the right or bottom edge. The floor
    // at 0 covers a button without size.
    const auto bw = juce::jmax (0.0f, (float) button.getWidth() - 1);
    const auto bh = juce::jmax (0.0f, (float) button.getHeight() - 1);
    const bool on = button.getToggleState();
    const auto& props = button.getProperties();

    // The flags are tested in the order choice, solid, master, and the first two return, so a
    // button carrying several gets the first look that matches.
    if (style::flag (props, style::choice))
    {
        const auto c = button.findColour (juce::TextButton::buttonOnColourId, false);
        const juce::Rectangle<float> r (1.0f, 1.0f, juce::jmax (0.0f, bw - 1), juce::jmax (0.0f, bh - 1));
        // Half the height as radius turns the rectangle into a pill.
        const auto radius = r.getHeight() / 2;
        if (on)
        {
            g.setColour (highlighted ? c.brighter (0.12f) : c);
            g.fillRoundedRectangle (r, radius);
        }

        // Called even while the button is on, so that the fade heads down during that time.
        // Otherwise a button switched on under the mouse would keep a raised value and show its
        // outline again when switched off.
        const auto f = fadeAmount (button, "hover", highlighted && ! on);
        if (f > 0.0f && ! on)
        {
            // The outline reaches three quarters of full opacity at most: f = 0.5 gives an alpha
            // of 96, f = 1 gives 191.
            g.setColour (c.withAlpha ((juce::uint8) juce::jlimit (0, 255, juce::roundToInt (f * 0.75f * 255.0f))));
            g.drawRoundedRectangle (r, radius, 1.2f);
        }
        return;
    }

    const juce::Rectangle<float> r (0.5f, 0.5f, bw, bh);

    if (style::flag (props, style::solid))
    {
        const auto c = button.findColour (juce::TextButton::buttonOnColourId, false);
        g.setColour (on ? (highlighted ? c.brighter (0.15f) : c) : col (highlighted ? 0xff9497a3 : colours::secondaryText));
        g.fillRoundedRectangle (r, 3.0f);
        return;
    }

    const bool master = style::flag (props, style::master);
    juce::Colour faceColour, outlineColour;
    if (master)
    {
        faceColour = col (on ? colours::masterFaceOn : highlighted ? colours::masterFaceHighlighted : colours::masterFace);
        outlineColour = col (on ? colours::masterLit : colours::masterOutline);
    }
    else
    {
        const auto accent = accentOf (&button);
        // A lit face is the accent moved 78 % of the way to the window colour, which leaves a dark
        // tint that the full accent in the outline stands out against.
        faceColour = on ? accent.interpolatedWith (col (colours::window), 0.78f) : col (highlighted ? colours::outline : colours::face);
        outlineColour = on ? accent : col (colours::outline);
    }

    // A corner property on the button replaces the default radius of either look, and 0 is
    // accepted as a value, since the test is whether the property exists.
    const auto* corner = props.getVarPointer (style::corner);
    const auto radius = corner != nullptr ? static_cast<float> (*corner) : (master ? 1.0f : 4.0f);

    g.setColour (faceColour);
    g.fillRoundedRectangle (r, radius);
    g.setColour (outlineColour);
    g.drawRoundedRectangle (r, radius, 1.0f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton& button, int)
{
    // A choice button is bold only while selected; the other buttons are bold in both states.
    const bool regular = prop (button, style::choice) && ! button.getToggleState();
    return uiFont (12.0f, ! regular);
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool highlighted, bool down)
{
    static const juce::String arrow = juce::String::charToString ((juce::juce_wchar) 0x2192);
    const auto text = button.getButtonText();
    // The first arrow character splits the caption. A second one would stay in the lower line.
    // Without the stacked flag or without an arrow, the base class draws the caption as it is.
    const auto arrowAt = text.indexOf (arrow);

    if (! prop (button, style::stacked) || arrowAt < 0)
    {
        juce::LookAndFeel_V4::drawButtonText (g, button, highlighted, down);
        return;
    }

    const auto top = text.substring (0, arrowAt).trim();
    const auto bottom = text.substring (arrowAt + arrow.length()).trim();

    // Three bands share the height left inside a 3 px margin. For a button 42 high, H is 36 and
    // each band 12: the upper text covers 3 to 15, the lower 27 to 39, and the arrow is centred at
    // 21, running from 17 to 25.
    const auto H = juce::jmax (0.0f, (float) button.getHeight() - 6);
    const auto W = juce::jmax (0.0f, (float) button.getWidth() - 4);
    const auto third = H / 3;

    auto colour = button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId);
    if (! button.isEnabled())
        colour = withScaledAlpha (colour, 0.5f);
    g.setColour (colour);
    g.setFont (uiFont (11.5f, true));

    const auto h1 = juce::jmin (H, third);
    g.drawText (top, juce::Rectangle<float> (2.0f, 3.0f, W, h1), juce::Justification::centred, false);

    const auto y1 = 3.0f + h1;
    const auto rest = H - h1;
    const auto h2 = juce::jmin (rest, third);
    g.drawText (bottom, juce::Rectangle<float> (2.0f, y1 + rest - h2, W, h2), juce::Justification::centred, false);

    const auto ay = y1 + (rest - h2) / 2;
    const auto ax = W / 2 + 2;
    // The arrow is stroked as a path pointing down, so the character in the caption serves as a
    // separator and is not itself drawn.
    juce::Path p;
    p.startNewSubPath (ax, ay - 4);
    p.lineTo (ax, ay + 4);
    p.startNewSubPath (ax - 3, ay + 1);
    p.lineTo (ax, ay + 4);
    p.lineTo (ax + 3, ay + 1);
    g.strokePath (p, roundStroke (1.3f));
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool, bool)
{
    const auto w = (float) button.getWidth();
    const auto h = (float) button.getHeight();
    const bool on = button.getToggleState();
    juce::Rectangle<float> textArea;

    if (prop (button, style::master))
    {
        drawLed (g, { 3.0f, h / 2 - 4, 8.0f, 8.0f }, on);
        g.setFont (uiFont (12.0f, false));
        const auto x = juce::jmin (w, 20.0f);
        textArea = { x, 0.0f, w - x, h };
    }
    else
    {
        const bool small = prop (button, style::smallToggle);
        // The dot leaves 2 px above and below in a low button. Under 4 px of height s turns
        // negative, which is why the drawn side is floored at 0 below.
        const auto s = juce::jmin (h - 4, small ? 10.0f : 14.0f);
        const auto tw = juce::jmin (w, s + 6);
        const auto side = juce::jmax (s, 0.0f);
        const juce::Rectangle<float> dot (3.0f, (h - s) / 2, side, side);
        const auto accent = accentOf (&button);

        g.setColour (on ? accent : col (0xff060709));
        g.fillEllipse (dot);
        if (on)
        {
            // A faint halo of the accent reaching 2 px beyond the dot on each side, the same shape
            // drawLed gives a lit LED.
            g.setColour (accent.withAlpha ((juce::uint8) 0x29));
            g.fillEllipse (1.0f, dot.getY() - 2, juce::jmax (0.0f, dot.getWidth() + 4), juce::jmax (0.0f, dot.getHeight() + 4));
        }
        g.setColour (col (colours::dotOutline));
        g.drawEllipse (dot, 1.0f);

        g.setFont (uiFont (small ? 11.0f : 12.0f, false));
        textArea = { tw + (small ? 1.0f : 8.0f), 0.0f, w - tw, h };
    }

    g.setColour (col (on ? colours::text : colours::secondaryText));
    g.drawText (button.getButtonText(), textArea, juce::Justification::centredLeft, true);
}

//==============================================================================
void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.setColour (col (colours::menuFace));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 8.0f);
    g.setColour (col (colours::menuOutline));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1, (float) height - 1, 8.0f, 1.0f);
}

void LookAndFeel::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area, bool isSeparator,
                                     bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                     const juce::String& text, const juce::String& shortcutKeyText,
                                     const juce::Drawable*, const juce::Colour* textColour)
{
    const auto x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();

    if (isSeparator)
    {
        g.setColour (col (colours::menuOutline));
        g.fillRect (x + 11, y + h / 2, juce::jmax (0, w - 22), 1);
        return;
    }

    // A ticked item keeps a fill of its own, and the highlight takes precedence over it. A
    // disabled item under the mouse gets no highlight, though its tick fill stays.
    if ((isHighlighted && isActive) || isTicked)
    {
        g.setColour (col (isHighlighted && isActive ? colours::menuHighlight : colours::menuTicked));
        g.fillRoundedRectangle ((float) (x + 7), (float) (y + 1), (float) juce::jmax (0, w - 14), (float) juce::jmax (0, h - 2), 4.0f);
    }

    // A colour given by the item wins over the theme, but a disabled item is still faded to 60 %,
    // so a coloured entry also looks disabled.
    auto t = textColour != nullptr ? *textColour : col (isActive ? colours::menuText : colours::menuSecondaryText);
    if (! isActive)
        t = withScaledAlpha (t, 0.6f);
    g.setFont (getPopupMenuFont());

    // The 17 px inset on both sides is the one getIdealPopupMenuItemSize allows for and the
    // section headers use, so captions line up down the menu.
    juce::Rectangle<int> r (x + 17, y, juce::jmax (0, w - 34), juce::jmax (0, h));

    // An arrow and a shortcut text would need the same place at the right, so an item with a
    // submenu shows no shortcut.
    if (hasSubMenu)
    {
        const auto a = juce::jmin (r.getWidth(), 10);
        const auto px = (float) (r.getX() + r.getWidth() - a) + (float) a / 2;
        const auto py = (float) r.getY() + (float) r.getHeight() / 2;
        juce::Path p;
        p.startNewSubPath (px - 2, py - 4);
        p.lineTo (px + 2, py);
        p.lineTo (px - 2, py + 4);
        g.setColour (t);
        g.strokePath (p, juce::PathStrokeType (1.3f));
        // Takes the arrow's strip off the text area so that a long caption is squeezed or
        // shortened before it reaches the arrow.
        r.setWidth (r.getWidth() - a);
    }
    else if (shortcutKeyText.isNotEmpty())
    {
        g.setColour (col (colours::menuSecondaryText));
        g.drawText (shortcutKeyText, r, juce::Justification::centredRight, true);
    }

    g.setColour (t);
    g.drawFittedText (text, r, juce::Justification::centredLeft, 1, 0.9f);
}

void LookAndFeel::drawPopupMenuItemWithOptions (juce::Graphics& g, const juce::Rectangle<int>& area, bool isHighlighted,
                                                const juce::PopupMenu::Item& item, const juce::PopupMenu::Options& options)
{
    recordMenuItem (isHighlighted, item, options);

    // An item with id 0 gets its arrow for whatever submenu it has, even an empty one. An item
    // with an id of its own gets it only if the submenu holds something besides separators: id 5
    // with a submenu of nothing but separators is drawn like a plain entry.
    const auto hasSubMenu = item.subMenu != nullptr && (item.itemID == 0 || [&] {
                                for (juce::PopupMenu::MenuItemIterator it (*item.subMenu); it.next();)
                                    if (! it.getItem().isSeparator)
                                        return true;
                                return false;
                            }());
    // A default-constructed colour means that the item has none, and null then lets
    // drawPopupMenuItem pick the theme's. The pointer refers into the item, so it must not be kept
    // beyond the call.
    const auto* colour = item.colour != juce::Colour() ? &item.colour : nullptr;

    drawPopupMenuItem (g, area, item.isSeparator, item.isEnabled, isHighlighted, item.isTicked, hasSubMenu,
                       item.text, item.shortcutKeyDescription, item.image.get(), colour);
}

void LookAndFeel::drawPopupMenuSectionHeader (juce::Graphics& g, const juce::Rectangle<int>& area, const juce::String& sectionName)
{
    g.setColour (col (colours::menuSecondaryText));
    g.setFont (uiFont (11.5f, true));
    g.drawText (sectionName,
                juce::Rectangle<int> (area.getX() + 17, area.getY() + 4, juce::jmax (0, area.getWidth() - 34), juce::jmax (0, area.getHeight() - 4)),
                juce::Justification::centredLeft, true);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return uiFont (13.5f, false);
}

void LookAndFeel::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int standardMenuItemHeight,
                                             int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }

    // Taller rows are possible when the menu asks for them; a smaller or zero height becomes 24.
    idealHeight = standardMenuItemHeight > 24 ? standardMenuItemHeight : 24;
    // Of the 48 px added, 34 are the two text insets of drawPopupMenuItem. The other 14 leave room
    // for the 10 px strip of a submenu arrow. Measured with the menu's own font, so a change of
    // font carries over.
    idealWidth = (int) std::ceil (getPopupMenuFont().getStringWidthFloat (text)) + 48;
}

juce::Component* LookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Null, when the options name no parent, lets the menu open as a window of its own.
    return options.getParentComponent();
}

int LookAndFeel::getPopupMenuBorderSize()
{
    return 6;
}

//==============================================================================
void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const auto w = (float) width;
    const auto cy = (float) height / 2;
    const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1), juce::jmax (0.0f, (float) height - 1));

    if (isMasterStyle (box))
    {
        g.setColour (col (colours::masterFace));
        g.fillRoundedRectangle (r, 1.0f);
        g.setColour (col (colours::masterOutline));
        g.drawRoundedRectangle (r, 1.0f, 1.0f);

        // The triangle covers w - 18 to w - 10. The label of a master box ends at w - 21, which
        // keeps the text clear of it.
        const auto x0 = w - 14;
        juce::Path arrow;
        arrow.addTriangle (x0 - 4, cy - 2, x0 + 4, cy - 2, x0, cy + 3);
        g.setColour (box.findColour (juce::ComboBox::arrowColourId));
        g.fillPath (arrow);
        return;
    }

    // isColourSpecified looks at the box alone, not at the defaults from the constructor, so a box
    // that sets no background of its own gets no face, just text and chevron.
    if (box.isColourSpecified (juce::ComboBox::backgroundColourId))
    {
        g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
        g.fillRoundedRectangle (r, 4.0f);
    }

    float ax;
    if (isCompact (box))
    {
        ax = w - 10;
    }
    else
    {
        // The arrow follows the end of the text, wherever the justification puts it.
        const auto L = w - 14;
        // L is the label width set by positionComboBoxText, so the 14 must be the same in both
        // places. With w = 100 and text 40 wide, L is 86 and the chevron starts at 47 for left, 68
        // for centred and 91 for right-aligned text. Text wider than 84 is measured as 84, which
        // keeps the chevron's 7 px inside the box.
        const auto tw = juce::jmin (getComboBoxFont (box).getStringWidthFloat (box.getText()), L - 2);
        const auto j = justificationOf (box);
        if (j == juce::Justification::centred)
            ax = (tw + L) / 2;
        else if (j == juce::Justification::centredRight)
            ax = L;
        else
            ax = tw + 2;
        // The gap between the end of the text and the chevron.
        ax += 5;
    }

    juce::Path chevron;
    chevron.startNewSubPath (ax, cy - 1.75f);
    chevron.lineTo (ax + 3.5f, cy + 1.75f);
    chevron.lineTo (ax + 7.0f, cy - 1.75f);
    g.setColour (controlColour (box));
    g.strokePath (chevron, roundStroke (1.4f));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    // positionComboBoxText gives this font to the label and drawComboBox measures the text with
    // it, so both must go on asking here or the arrow drifts away from the text.
    return uiFont (13.0f, false);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    label.setFont (getComboBoxFont (box));
    const auto w = box.getWidth(), h = box.getHeight();
    const bool compact = prop (box, style::compact);

    if (! isMasterStyle (box) && ! compact)
    {
        // Leaves 14 px at the right for the chevron. The left border of 2 is the same 2 that
        // drawComboBox adds to the text width for left-aligned text.
        label.setBounds (0, 0, w - 14, h);
        setBorderIfDifferent (label, { 1, 2, 1, 0 });
        setJustificationIfDifferent (label, justificationOf (box));
        return;
    }

    // A master box keeps these bounds and its label's border and justification as they are; a
    // compact box gets a slightly wider label below, with its text centred.
    label.setBounds (1, 1, w - 22, h - 2);
    if (compact)
    {
        label.setBounds (1, 1, w - 18, h - 2);
        setBorderIfDifferent (label, { 1, 4, 1, 0 });
        setJustificationIfDifferent (label, juce::Justification::centred);
    }
}

juce::PopupMenu::Options LookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    // The same count goes in as minimum and maximum, so the menu has no freedom to choose its own
    // number of columns.
    const auto columns = comboPopupColumns (box.getNumItems());
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withMinimumNumColumns (columns)
        .withMaximumNumColumns (columns)
        .withStandardItemHeight (24);
}

//==============================================================================
void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // The text of a combo box is a child label, so the parent tells whether this is one. Other
    // labels, master boxes and a label being typed into go to the base class.
    auto* box = dynamic_cast<juce::ComboBox*> (label.getParentComponent());
    if (box == nullptr || isMasterStyle (*box) || label.isBeingEdited())
    {
        juce::LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    // A transparent text colour marks a box that shows just its arrow; returning here keeps
    // controlColour from painting the text after all.
    if (box->findColour (juce::ComboBox::textColourId, false).getAlpha() == 0)
        return;

    // drawComboBox strokes the chevron with this same colour, so text and arrow change together.
    g.setColour (controlColour (*box));
    g.setFont (label.getFont());
    g.drawFittedText (label.getText(), label.getBorderSize().subtractedFrom (label.getLocalBounds()),
                      label.getJustificationType(), 1, label.getMinimumHorizontalScale());
}

juce::Font LookAndFeel::getLabelFont (juce::Label&)
{
    return uiFont (13.0f, false);
}

//==============================================================================
void LookAndFeel::drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float minSliderPos, float maxSliderPos, juce::Slider::SliderStyle sliderStyle,
                                    juce::Slider& slider)
{
    // For the bar styles the base class paints just the filled part, so the background has to be
    // laid down first. The half-pixel trim runs across the bar's direction, leaving its length
    // untouched.
    if (sliderStyle == juce::Slider::LinearBar || sliderStyle == juce::Slider::LinearBarVertical)
    {
        g.setColour (slider.findColour (juce::Slider::backgroundColourId));
        if (sliderStyle == juce::Slider::LinearBar)
            g.fillRect ((float) x, (float) y + 0.5f, (float) width, juce::jmax (0.0f, (float) height - 1));
        else
            g.fillRect ((float) x + 0.5f, (float) y, juce::jmax (0.0f, (float) width - 1), (float) height);
    }

    juce::LookAndFeel_V4::drawLinearSlider (g, x, y, width, height, sliderPos, minSliderPos, maxSliderPos, sliderStyle, slider);
}

void LookAndFeel::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos,
                                    float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    const auto R = knobRadius (width, height);
    const juce::Rectangle<float> knob ((float) x + (float) width / 2 - R, (float) y + (float) height / 2 - R, 2 * R, 2 * R);
    // sliderPos is a proportion from 0 to 1 and is mapped linearly on the angle range: 0.5 points
    // midway between the two ends.
    const auto angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    // Passing false leaves child components out, so the mouse over the value box does not light up
    // the knob. A disabled slider shows no hover.
    const bool hover = slider.isEnabled() && slider.isMouseOverOrDragging (false);

    if (slider.getProperties()[style::knobStyle].toString() == "master")
        drawMasterKnob (g, knob, angle, rotaryStartAngle, rotaryEndAngle, hover, slider);
    else
        drawStandardKnob (g, knob, sliderPos, angle, rotaryStartAngle, rotaryEndAngle, hover, slider);
}

void LookAndFeel::drawStandardKnob (juce::Graphics& g, juce::Rectangle<float> knob, float sliderPos, float angle,
                                    float startAngle, float endAngle, bool hover, juce::Slider& slider)
{
    const auto R = knob.getWidth() / 2;
    const auto centre = knob.getCentre();

    g.setColour (col (0xff0e0f13));
    g.fillEllipse (knob);

    const auto accent = slider.findColour (juce::Slider::rotarySliderFillColourId, false);
    // The margin outside the ring, never under 1.5 px. With R = 20 it is 2, so the ring runs from
    // 10.8 to 18 and hole, the inner radius as a share of the outer, is 0.6. The cap below stops
    // the same distance short of the ring, at 8.8.
    const auto t = juce::jmax (0.1f * R, 1.5f);
    const auto inner = 0.54f * R;
    const auto ring = knob.reduced (juce::jmin (t, R));
    const auto Rr = R - t;
    const auto hole = inner / Rr;

    // The rest of the travel is shown on hover only. The small margin on the angle avoids building
    // a segment of practically no width at the end of the range.
    if (hover && angle < endAngle - 0.001f)
    {
        juce::Path track;
        track.addPieSegment (ring, angle, endAngle, hole);
        g.setColour (col (0xff26272c).interpolatedWith (accent, 0.08f));
        g.fillPath (track);
    }

    if (angle > startAngle + 0.001f)
    {
        juce::Path value;
        value.addPieSegment (ring, startAngle, angle, hole);
        g.setColour (hover ? accent.withMultipliedBrightness (1.12f) : accent);
        g.fillPath (value);
    }

    g.setColour (col (0xff464954).withAlpha (hover ? 0.6f : 0.4f));
    const auto tick = [&] (float a) {
        const auto d = direction (a);
        g.drawLine ({ centre + d * (inner + 1), centre + d * (Rr - 1) }, 1.2f);
    };
    // An end gets its mark only where the value ring does not cover it. At the minimum both marks
    // appear, in mid-range just the one at the far end, and at the maximum neither.
    if (sliderPos < 0.005f)
        tick (startAngle);
    if (sliderPos < 0.995f)
        tick (endAngle);

    const auto D = juce::jmax (0.0f, 2 * (inner - t));
    const juce::Rectangle<float> cap (centre.x - D / 2, centre.y - D / 2, D, D);
    g.setColour (col (0xff17181d));
    g.fillEllipse (cap);
    g.setColour (col (0xff07080a));
    g.drawEllipse (cap, 1.0f);
}

void LookAndFeel::drawMasterKnob (juce::Graphics& g, juce::Rectangle<float> knob, float angle, float startAngle,
                                  float endAngle, bool hover, juce::Slider& slider)
{
    const auto R = knob.getWidth() / 2;
    const auto cx = knob.getCentreX(), cy = knob.getCentreY();
    const bool inactive = prop (slider, style::inactive);
    const juce::PathStrokeType arcStroke (1.2f, juce::PathStrokeType::curved, juce::PathStrokeType::butt);
    // One pixel inside the knob, so that half of the 1.2 px stroke still fits within its bounds.
    const auto A = R - 1;

    juce::Path track;
    track.addCentredArc (cx, cy, A, A, 0.0f, startAngle, endAngle, true);
    g.setColour (col (hover && ! inactive ? 0xff66666b : 0xff46464a));
    g.strokePath (track, arcStroke);

    if (angle > startAngle + 0.001f)
    {
        juce::Path value;
        value.addCentredArc (cx, cy, A, A, 0.0f, startAngle, angle, true);
        // An inactive knob has a grey value arc and ignores hover, but the arc and pointer still
        // follow its value.
        g.setColour (inactive ? col (0xff5e5e63) : slider.findColour (juce::Slider::rotarySliderFillColourId, false));
        g.strokePath (value, arcStroke);
    }

    const auto C = masterKnobCapRadius (R);
    const juce::Rectangle<float> cap (cx - C, cy - C, 2 * C, 2 * C);
    const auto rim = cap.expanded (1.0f);

    juce::Path rimPath;
    rimPath.addEllipse (rim);
    // The shadow grows with the knob: R = 20 gives a blur of 9 and a drop of 4. It is drawn before
    // the rim, which covers its middle and leaves the part spreading out below.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 178), juce::roundToInt (0.45f * R),
                      { 0, juce::roundToInt (0.22f * R) })
        .drawForPath (g, rimPath);
    g.setColour (col (0xff161618));
    g.fillPath (rimPath);

    // On the smallest knobs the cap shrinks to a point: its gradients would have no length.
    if (C <= 0.0f)
        return;

    // Dims the cap and its upper edge light to 72 % on an inactive knob.
    const auto k = inactive ? 0.72f : 1.0f;
    g.setGradientFill ({ col (0xff56565a).withMultipliedBrightness (k), cx, cap.getY(),
                         col (0xff404044).withMultipliedBrightness (k), cx, cap.getBottom(), false });
    g.fillEllipse (cap);

    const juce::Rectangle<float> edge (cap.getX() + 0.5f, cap.getY() + 0.5f, juce::jmax (0.0f, 2 * C - 1), juce::jmax (0.0f, 2 * C - 1));
    // Two passes over the same ellipse suggest light from above: a bright edge fading out towards
    // the middle, then a dark one growing from the middle to the bottom.
    g.setGradientFill ({ col (0xff8a8a8e).withMultipliedBrightness (k), cx, cap.getY(), col (0x0056565a), cx, cy, false });
    g.drawEllipse (edge, 1.0f);
    g.setGradientFill ({ col (0x00303034), cx, cy, col (0xff303034), cx, cap.getBottom(), false });
    g.drawEllipse (edge, 1.0f);

    const juce::Point<float> centre (cx, cy);
    const auto d = direction (angle);
    juce::Path pointer;
    // The pointer runs from 18 % to 86 % of the cap's radius, so it touches neither the centre nor
    // the edge. Its dark copy, 0.8 px lower, goes first so that the light stroke lies on top.
    pointer.startNewSubPath (centre + d * (0.18f * C));
    pointer.lineTo (centre + d * (0.86f * C));
    g.setColour (juce::Colours::black.withAlpha ((juce::uint8) 89));
    g.strokePath (pointer, roundStroke (1.8f), juce::AffineTransform::translation (0.0f, 0.8f));
    g.setColour (col (inactive ? 0xff8c8c91 : 0xffededed));
    g.strokePath (pointer, roundStroke (1.8f));
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // Value boxes are read-only unless the control that built them asked for typing ("editable").
    const bool editable = (bool) slider.getProperties()["editable"];
    if (! editable)
        slider.setTextBoxIsEditable (false);
    const auto sliderStyle = slider.getSliderStyle();
    if (sliderStyle == juce::Slider::LinearBar || sliderStyle == juce::Slider::LinearBarVertical)
        slider.setSliderSnapsToMousePosition (false);

    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    if (! editable)
        label->setEditable (false, false, false);

    if (prop (slider, style::valueLeft))
    {
        setJustificationIfDifferent (*label, juce::Justification::centredLeft);
        setBorderIfDifferent (*label, { 1, 3, 1, 0 });
    }
    return label;
}

//==============================================================================
void LookAndFeel::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour (col (isMouseOver || isMouseDragging ? colours::masterLit : 0xff77777d));
    const auto fw = (float) w, fh = (float) h;
    // Three dots form a small triangle in the corner, 4.5 px apart. For a 16 x 16 area they sit at
    // (12, 12), (12, 7.5) and (7.5, 12).
    for (auto [px, py] : std::initializer_list<std::pair<float, float>> { { fw - 4, fh - 4 }, { fw - 4, fh - 8.5f }, { fw - 8.5f, fh - 4 } })
        g.fillEllipse (px - 1.2f, py - 1.2f, 2.4f, 2.4f);
}

//==============================================================================
juce::Colour LookAndFeel::callOutFace()
{
    // Comes from the base class's colour scheme, not from the palette above, so changing the
    // palette does not recolour the call-out boxes.
    return getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::widgetBackground).withAlpha (1.0f);
}

juce::Colour LookAndFeel::callOutOutline()
{
    return getCurrentColourScheme().getUIColour (juce::LookAndFeel_V4::ColourScheme::outline).withAlpha (1.0f);
}

// The base class's colours, but solid: at its 80 % the page behind shows through the panel and its arrow.
void LookAndFeel::drawCallOutBoxBackground (juce::CallOutBox& box, juce::Graphics& g, const juce::Path& path,
                                            juce::Image& cachedShadow)
{
    // The blur is costly, so it is rendered once into the image the box keeps. Later paints copy
    // it until the box passes in an empty image again.
    if (cachedShadow.isNull())
    {
        cachedShadow = { juce::Image::ARGB, box.getWidth(), box.getHeight(), true };
        juce::Graphics shadow (cachedShadow);
        juce::DropShadow (juce::Colours::black.withAlpha (0.7f), 8, { 0, 2 }).drawForPath (shadow, path);
    }
    // Images are drawn at the opacity of the current colour, so an opaque one is set first to get
    // the shadow at full strength.
    g.setColour (juce::Colours::black);
    g.drawImageAt (cachedShadow, 0, 0);
    g.setColour (callOutFace());
    g.fillPath (path);
    g.setColour (callOutOutline());
    g.strokePath (path, juce::PathStrokeType (2.0f));
}

//==============================================================================
juce::Font uiFont (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), bold ? "Bold" : "Regular", height);
}

juce::Justification justificationOf (const juce::Component& c)
{
    // A missing property reads as an empty string and so ends up left-aligned, as does any word
    // other than the two tested.
    const auto j = c.getProperties()[style::justify].toString();
    if (j == "centred")
        return juce::Justification::centred;
    if (j == "right")
        return juce::Justification::centredRight;
    return juce::Justification::centredLeft;
}

bool isCompact (const juce::Component& c)
{
    // A box with transparent text has no text end for the arrow to follow, so it gets the fixed
    // arrow place of the compact look as well. Passing false keeps a parent's colour from deciding
    // this.
    return prop (c, style::compact) || c.findColour (juce::ComboBox::textColourId, false).getAlpha() == 0;
}

bool isMasterStyle (const juce::Component& c)
{
    return prop (c, style::master);
}

const juce::Image& grainTexture()
{
    // Built on first use and kept. The fixed seed makes the grain the same in each run.
    static const juce::Image image = [] {
        constexpr int size = 256;
        juce::Image grain (juce::Image::ARGB, size, size, true);
        juce::Random random (27159);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x)
            {
                const auto r1 = random.nextFloat();
                const auto r2 = random.nextFloat();
                // The sum of two random numbers lies around 1, so n falls between -1 and 1 and
                // mostly near 0: faint specks are common and strong ones rare. The sign picks
                // white or black. n = 0.5 gives an alpha of 6, and the strongest speck stays near
                // 13 of 255.
                const auto n = r1 + r2 - 1.0f;
                const auto alpha = (juce::uint8) juce::roundToInt (std::abs (n) * 0.05f * 255.0f);
                grain.setPixelAt (x, y, (n > 0.0f ? juce::Colours::white : juce::Colours::black).withAlpha (alpha));
            }
        return grain;
    }();
    return image;
}

static void paintPanelBackground (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour tint)
{

    const auto base = col (colours::panel);
    const auto bottom = base.interpolatedWith (tint, 0.3f);
    // At 30 % of the height the colour has gone just 12 % of the way to the bottom one, so the
    // tint gathers in the lower part of the panel.
    const auto middle = base.interpolatedWith (bottom, 0.12f);
    juce::ColourGradient gradient (base, 0.0f, area.getY(), bottom, 0.0f, area.getBottom(), false);
    gradient.addColour (0.3, middle);
    g.setGradientFill (gradient);
    g.fillRect (area);

    // One texel per physical pixel, so the grain looks the same at every display scale.
    const juce::Graphics::ScopedSaveState saved (g);
    const auto s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    g.reduceClipRegion (area.toNearestInt());
    // Scaling down by s and filling an area s times as large covers the same place, but with one
    // unit equal to one physical pixel.
    g.addTransform (juce::AffineTransform::scale (1.0f / s));
    g.setTiledImageFill (grainTexture(), 0, 0, 1.0f);
    g.fillRect (area * s);
}

// A panel's background is drawn again behind everything that moves on it, the scope's pictures at every frame
// among them: it is kept as an image per size, tint and display scale and copied from there.
void fillPanelBackground (juce::Graphics& g, juce::Rectangle<float> area, juce::Colour tint)
{
    if (area.isEmpty())
        return;
    const float s = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto whole = area.toNearestInt();
    // A copy matches direct painting only if it lands on whole pixels, hence the whole-numbered
    // area and scale. The kept image has no alpha channel, so the tint must be opaque. The limit
    // of four million pixels bounds the memory: 1000 x 800 at scale 2 is kept, 1200 x 900 at scale
    // 2 is painted directly.
    if (whole.toFloat() != area || ! tint.isOpaque() || s != std::floor (s) || area.getWidth() * area.getHeight() * s * s > 4.0e6f)
    {
        paintPanelBackground (g, area, tint);
        return;
    }

    struct Kept
    {
        juce::Rectangle<int> area;
        juce::Colour tint;
        float scale;
        juce::Image image;
    };
    static std::vector<Kept> kept;
    // The position belongs to the key, not just the size, because the grain is tiled from the
    // coordinate origin: the same panel elsewhere shows another part of the pattern.
    auto found = std::find_if (kept.begin(), kept.end(),
                               [&] (const Kept& k) { return k.area == whole && k.tint == tint && k.scale == s; });
    if (found == kept.end())
    {
        // At most six images are held. The one added first goes first, however recently it was
        // used.
        if (kept.size() >= 6)
            kept.erase (kept.begin());
        juce::Image image (juce::Image::RGB, juce::roundToInt ((float) whole.getWidth() * s),
                           juce::roundToInt ((float) whole.getHeight() * s), false, juce::SoftwareImageType());
        {
            juce::Graphics ig (image);
            // Moves the panel's corner to the image's origin and then scales by s, so
            // paintPanelBackground can work in the panel's own coordinates and finds the same
            // scale factor as on the screen.
            ig.addTransform (juce::AffineTransform::translation (-area.getX(), -area.getY()).scaled (s));
            paintPanelBackground (ig, area, tint);
        }
        kept.push_back ({ whole, tint, s, image });
        found = kept.end() - 1;
    }
    if (s == 1.0f)
        g.drawImageAt (found->image, whole.getX(), whole.getY());
    else
        g.drawImageTransformed (found->image, juce::AffineTransform::scale (1.0f / s).translated (area.getX(), area.getY()));
}

void drawLed (juce::Graphics& g, juce::Rectangle<float> area, bool on)
{
    g.setColour (col (on ? colours::ledOn : colours::ledOff));
    g.fillEllipse (area);
    if (on)
    {
        g.setColour (col (0x29ededed));
        // The halo reaches 2 px beyond the LED, so the caller has to leave that much room around
        // the area.
        g.fillEllipse (area.getX() - 2, area.getY() - 2, juce::jmax (0.0f, area.getWidth() + 4), juce::jmax (0.0f, area.getHeight() + 4));
    }
    g.setColour (col (colours::dotOutline));
    g.drawEllipse (area, 1.0f);
}

int smallToggleWidth (const juce::String& text)
{
    // The 19 px cover the 17 before the text in drawToggleButton (a 10 px dot, 6 of spacing and 1
    // more) and leave 2 to spare. Font height and dot size must stay the same in both places.
    return (int) std::ceil (uiFont (11.0f, false).getStringWidthFloat (text)) + 19;
}

int comboPopupColumns (int numItems)
{
    // Rounds up to columns of 17, except that 18 items still share one column instead of leaving a
    // single item in a second. 19 to 34 items give 2 columns, 35 give 3.
    return numItems < 19 ? 1 : (numItems + 16) / 17;
}

float knobRadius (int width, int height)
{
    // Leaves 6 px around the knob: 40 x 50 gives 14. The result is held between 4 and 24, so from
    // 60 px up the knob stops growing.
    return juce::jlimit (4.0f, 24.0f, (float) juce::jmin (width, height) / 2 - 6);
}

float masterKnobCapRadius (float R)
{
    // Leaves 4.6 px for the arc, the gap and the rim. The smallest radius knobRadius returns is 4,
    // which gives 0 here, the case in which drawMasterKnob stops after the rim.
    return juce::jmax (0.0f, R - 4.6f);
}
} // namespace lumvar::ui
