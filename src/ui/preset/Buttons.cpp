/*
 * Draws small interface controls as vector shapes and text: a cross or waste bin scaled to its
 * button, a plain word, and a logo. The logo's work is split in two. Wordmark::resized() picks one
 * scale for both labels, sets their fonts and measures the inked outline for a shared baseline
 * offset; TextLabel::paint() then draws a cached glyph layout moved down by that offset. A changed
 * text therefore needs another resized() to be measured and centred again.
 */
#include "ui/preset/Buttons.h"

namespace lumvar::ui
{
namespace
{
juce::Colour iconColour (bool lit) { return juce::Colour (lit ? 0xffdadadcu : 0x80dadadcu); }

const juce::Colour brandName (0xff4d5058);
const juce::Colour brandNumber (0xff24262d);

/** The logo's face when installed, else the house sans in bold. */
juce::Font brandFace()
{
    // A function-local static, so the costly scan of installed typefaces runs once per process; a
    // face installed later is not noticed until a restart.
    static const bool installed = juce::Font::findAllTypefaceNames().contains ("Avenir Next");
    if (installed)
        return juce::Font ("Avenir Next", "Heavy", 26.0f);
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), 26.0f, juce::Font::bold);
}
} // namespace

IconButton::IconButton (const juce::String& name, bool wasteBin) : juce::Button (name), bin (wasteBin) {}

void IconButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto area = getLocalBounds().toFloat();
    // The mark is 42% of the shorter side and its stroke has a floor, so it stays visible on small
    // buttons. A 22 by 22 button gives s = 9.24, and 0.24 * s = 2.2 is raised to t = 2.6.
    const float s = 0.42f * juce::jmin (area.getWidth(), area.getHeight());
    const float x0 = area.getCentreX() - s * 0.5f, y0 = area.getCentreY() - s * 0.5f;
    const float t = juce::jmax (0.24f * s, 2.6f);
    g.setColour (iconColour (highlighted || down));

    if (! bin)
    {
        juce::Path cross;
        cross.startNewSubPath (x0, y0);
        cross.lineTo (x0 + s, y0 + s);
        cross.startNewSubPath (x0 + s, y0);
        cross.lineTo (x0, y0 + s);
        g.strokePath (cross, juce::PathStrokeType (t, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return;
    }

    const float m = 0.06f * s, b = s + 2.0f * m, x = x0 - m, y = y0 - 0.2f * s;
    const float l = juce::jmax (0.8f * t, 2.0f);
    g.fillRect (juce::Rectangle<float> (x + 0.33f * b, y, 0.34f * b, l));
    g.fillRect (juce::Rectangle<float> (x, y + l, b, l));

    const float yt = y + 2.0f * l + juce::jmax (0.5f * t, 1.5f), yb = y + 1.4f * s;
    juce::Path body;
    body.startNewSubPath (x + 0.09f * b, yt);
    body.lineTo (x + 0.91f * b, yt);
    body.lineTo (x + 0.8f * b, yb);
    body.lineTo (x + 0.2f * b, yb);
    body.closeSubPath();
    const float w = juce::jmax (0.11f * b, 1.5f), h = 0.6f * (yb - yt), sy = (yt + yb) * 0.5f - h * 0.5f;
    // With the even-odd rule set below, a slot lying on the body is a hole, but a part reaching
    // past the body's edge would be filled, so the slots must stay inside it.
    body.addRectangle (x + 0.38f * b - w * 0.5f, sy, w, h);
    body.addRectangle (x + 0.62f * b - w * 0.5f, sy, w, h);
    body.setUsingNonZeroWinding (false); // the slots show as holes
    g.fillPath (body);
}

WordButton::WordButton (const juce::String& name) : juce::Button (name) {}

void WordButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.setColour (iconColour (highlighted || down));
    g.setFont (juce::Font (juce::jmin (0.8f * (float) getHeight(), 15.0f)));
    g.drawText (getName(), getLocalBounds(), juce::Justification::centred, false);
}

Wordmark::TextLabel::TextLabel (const juce::String& labelName, const juce::String& text) : juce::Label (labelName, text)
{
    setBorderSize ({});
    setJustificationType (juce::Justification::centredLeft);
    setInterceptsMouseClicks (false, false);
}

void Wordmark::TextLabel::paint (juce::Graphics& g)
{
    // Building glyphs is the slow part, so it is redone only when the text or font differs from
    // the last build. The line sits on baseline 0 and is shifted while drawing, so a new offset or
    // colour needs no rebuild.
    if (getText() != laidOutText || getFont() != laidOutFont)
    {
        laidOutText = getText();
        laidOutFont = getFont();
        layout.clear();
        layout.addLineOfText (laidOutFont, laidOutText, 0.0f, 0.0f);
        ++layoutsBuilt;
    }
    g.setColour (findColour (juce::Label::textColourId));
    g.addTransform (juce::AffineTransform::translation (0.0f, offset));
    layout.draw (g);
}

juce::Font Wordmark::nameFont() { return brandFace().withHorizontalScale (0.86f).withExtraKerningFactor (-0.025f); }
juce::Font Wordmark::numberFont() { return brandFace().withExtraKerningFactor (-0.025f); }

// The product's name carries no number, so the number part stays empty and the name is centred alone.
Wordmark::Wordmark() : name ("Brand name", "LUMVARA"), number ("Brand number", {})
{
    name.setColour (juce::Label::textColourId, brandName);
    number.setColour (juce::Label::textColourId, brandNumber);
    setInterceptsMouseClicks (false, false);
    addAndMakeVisible (name);
    addAndMakeVisible (number);
}

void Wordmark::resized()
{
    const float width = (float) getWidth(), height = (float) getHeight();
    if (width < 1.0f || height < 1.0f)
    {
        name.setBounds ({});
        number.setBounds ({});
        return;
    }

    const auto nf = nameFont(), mf = numberFont();
    const float nameWidth = nf.getStringWidthFloat (name.getText());
    const float numberWidth = mf.getStringWidthFloat (number.getText());
    const float total = nameWidth + numberWidth + 2.0f;
    // The tighter of the two fits wins, and 1 caps the font height at 26. With total 130 in a 65
    // by 39 area the fits are 0.5 and 1.5, so k = 0.5 and the font height is 13.
    const float k = juce::jmax (0.0f, juce::jmin (width / total, height / 26.0f, 1.0f));
    const float x0 = (width - k * total) * 0.5f;

    name.setFont (nf.withHeight (26.0f * k));
    number.setFont (mf.withHeight (26.0f * k));

    // Centring uses the outline of the name's own glyphs, laid on baseline 0 in the scaled font
    // set just above. If the ink spans -9 to 0 in a height of 30, the offset is 21 / 2 + 9 = 19.5,
    // which leaves 10.5 above and below.
    juce::GlyphArrangement ink;
    ink.addLineOfText (name.getFont(), name.getText(), 0.0f, 0.0f);
    juce::Path outline;
    ink.createPath (outline);
    const auto box = outline.getBounds();
    const float offset = (height - box.getHeight()) * 0.5f - box.getY();
    name.offset = number.offset = offset;

    name.setBounds (juce::Rectangle<float> (x0, 0.0f, (nameWidth + 2.0f) * k, height).getSmallestIntegerContainer());
    number.setBounds (juce::Rectangle<float> (x0 + k * nameWidth, 0.0f, (numberWidth + 2.0f) * k, height)
                          .getSmallestIntegerContainer());
    name.repaint();
    number.repaint();
}
} // namespace lumvar::ui
