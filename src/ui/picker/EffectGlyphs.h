#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <initializer_list>

namespace lumvar::ui
{
/** The static pictogram of effect type 1..87 in one colour; any other type sets the colour and draws nothing. */
void drawEffectGlyph (juce::Graphics&, int type, const juce::Rectangle<float>& box, juce::Colour colour);

/** The response curve of a filter type in one pass: 0 low-pass, 2 high-pass, anything else band-pass. */
void drawFilterGlyph (juce::Graphics&, int type, int pass, const juce::Rectangle<float>& box, juce::Colour colour);

namespace glyph
{
/** Drawing in unit space: (u, v) maps to (x + u w, y + v h); radii and sizes are fractions of the height. */
struct GlyphPen
{
    juce::Graphics& g;
    float x, y, w, h;
    float stroke;

    GlyphPen (juce::Graphics&, const juce::Rectangle<float>& box);

    juce::Point<float> at (float u, float v) const noexcept { return { x + u * w, y + v * h }; }

    void strokePoints (std::initializer_list<juce::Point<float>> points, bool closed, float weight = 1.0f) const;
    void strokePath (const juce::Path&, float weight = 1.0f) const;
    void strokeLine (juce::Point<float> from, juce::Point<float> to, float weight = 1.0f) const;
    void strokeBars (std::initializer_list<float> heights, float u0, float u1, float weight = 1.0f) const;
    void strokeArc (float cu, float cv, float radius, float from, float to) const;
    void strokeArrowHead (float tipU, float tipV, float dirU, float dirV, float size) const;
    /** The arrowhead with its tip given in pixels. */
    void strokeArrowHeadAt (juce::Point<float> tip, float dirU, float dirV, float size) const;
    void drawBox (juce::Point<float> a, juce::Point<float> b, float corner, bool filled) const;
    void drawDot (float cu, float cv, float radius, bool filled) const;
    /** A dot centred on a pixel position. */
    void drawDotAt (juce::Point<float> centre, float radius, bool filled) const;
    void plotCurve (const std::function<float (float)>& f, float u0 = 0.05f, float u1 = 0.95f, float weight = 1.0f) const;
    void plotFork (float weight = 1.0f) const;
    void plotCoil (float weight = 1.0f) const;
    void plotSpiral (float weight = 1.0f) const;
};

float gaussBump (float u, float c, float s) noexcept;
float smoothStep (float t) noexcept;
float lowPassCurve (float u, float peak, float width, float slope) noexcept;
float highPassCurve (float u, float peak, float width, float slope) noexcept;
float bandPassCurve (float u, float peak, float width, float slope) noexcept;

/** One type's drawing; the caller has set the colour. */
void drawTypeGlyph (const GlyphPen&, int type);
} // namespace glyph
} // namespace lumvar::ui
