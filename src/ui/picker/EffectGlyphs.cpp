/*
 * Draws small line pictograms and filter response curves with juce::Graphics. The two entry
 * functions set the colour and then build a pen over the target box. The pen turns unit
 * coordinates into pixels and funnels every outline through strokePath, so line weight scales with
 * the box. Shapes given by a formula are sampled into polylines, and the curve functions supply
 * the heights for the filter pictures. In these coordinates v grows downwards, so a smaller value
 * is drawn higher.
 */
#include "ui/picker/EffectGlyphs.h"

#include <cmath>

namespace lumvar::ui
{
namespace glyph
{
// Line width is 7.5% of the box height but at least 1.2 pixels: a 24-pixel box gives 1.8, and a
// box of 16 pixels or less gives 1.2.
GlyphPen::GlyphPen (juce::Graphics& graphics, const juce::Rectangle<float>& box)
    : g (graphics), x (box.getX()), y (box.getY()), w (box.getWidth()), h (box.getHeight()),
      stroke (juce::jmax (1.2f, 0.075f * box.getHeight()))
{
}

void GlyphPen::strokePath (const juce::Path& path, float weight) const
{
    g.strokePath (path, juce::PathStrokeType (weight * stroke, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void GlyphPen::strokePoints (std::initializer_list<juce::Point<float>> points, bool closed, float weight) const
{
    if (points.size() == 0)
        return;
    juce::Path path;
    bool first = true;
    for (auto p : points)
    {
        if (first)
            path.startNewSubPath (at (p.x, p.y));
        else
            path.lineTo (at (p.x, p.y));
        first = false;
    }
    if (closed)
        path.closeSubPath();
    strokePath (path, weight);
}

void GlyphPen::strokeLine (juce::Point<float> from, juce::Point<float> to, float weight) const
{
    strokePoints ({ from, to }, false, weight);
}

void GlyphPen::strokeBars (std::initializer_list<float> heights, float u0, float u1, float weight) const
{
    const auto n = (int) heights.size();
    if (n == 0)
        return;
    juce::Path path;
    int i = 0;
    for (float b : heights)
    {
        // Spreads the bars so that the first stands on u0 and the last on u1: three bars over 0.2
        // to 0.8 stand at 0.2, 0.5 and 0.8. A single bar goes in the middle, which also avoids
        // dividing by n - 1 = 0.
        const float u = n == 1 ? (u0 + u1) * 0.5f : u0 + (float) i * (u1 - u0) / (float) (n - 1);
        path.startNewSubPath (at (u, 0.9f));
        path.lineTo (at (u, 0.9f - b));
        ++i;
    }
    strokePath (path, weight);
}

void GlyphPen::strokeArc (float cu, float cv, float radius, float from, float to) const
{
    const auto c = at (cu, cv);
    const float r = radius * h;
    juce::Path path;
    path.addCentredArc (c.x, c.y, r, r, 0.0f, from, to, true);
    strokePath (path);
}

void GlyphPen::strokeArrowHeadAt (juce::Point<float> tip, float dirU, float dirV, float size) const
{
    // The direction is given in unit space, so it is stretched by the box first; otherwise the
    // head would point off its line in a box that is not square. The 0.001 floor keeps a zero
    // direction from dividing by zero.
    const float du = dirU * w, dv = dirV * h;
    const float length = juce::jmax (std::hypot (du, dv), 0.001f);
    const float a = du / length, b = dv / length, s = size * h;
    // (-b, a) is the direction turned by a right angle, so the wings lie 0.8 s either side of the
    // shaft.
    const juce::Point<float> base (tip.x - s * a, tip.y - s * b), wing (-b * 0.8f * s, a * 0.8f * s);
    juce::Path path;
    path.startNewSubPath (base + wing);
    path.lineTo (tip);
    path.lineTo (base - wing);
    strokePath (path);
}

void GlyphPen::strokeArrowHead (float tipU, float tipV, float dirU, float dirV, float size) const
{
    strokeArrowHeadAt (at (tipU, tipV), dirU, dirV, size);
}

void GlyphPen::drawBox (juce::Point<float> a, juce::Point<float> b, float corner, bool filled) const
{
    const auto r = juce::Rectangle<float> (at (a.x, a.y), at (b.x, b.y));
    juce::Path path;
    path.addRoundedRectangle (r, corner * h);
    if (filled)
        g.fillPath (path);
    else
        strokePath (path);
}

void GlyphPen::drawDotAt (juce::Point<float> c, float radius, bool filled) const
{
    const float r = radius * h;
    juce::Path path;
    path.addEllipse (c.x - r, c.y - r, 2.0f * r, 2.0f * r);
    if (filled)
        g.fillPath (path);
    else
        strokePath (path);
}

void GlyphPen::drawDot (float cu, float cv, float radius, bool filled) const { drawDotAt (at (cu, cv), radius, filled); }

void GlyphPen::plotCurve (const std::function<float (float)>& f, float u0, float u1, float weight) const
{
    juce::Path path;
    for (int i = 0; i <= 48; ++i)
    {
        const float u = u0 + (float) i * (u1 - u0) / 48.0f;
        if (i == 0)
            path.startNewSubPath (at (u, f (u)));
        else
            path.lineTo (at (u, f (u)));
    }
    strokePath (path, weight);
}

namespace
{
// Samples pointAt at segments + 1 evenly spaced values of t, both 0 and 1 included, so segments
// must be above zero.
template <typename PointAt>
void strokeFigure (const GlyphPen& pen, int segments, float weight, PointAt pointAt)
{
    juce::Path path;
    for (int i = 0; i <= segments; ++i)
    {
        const auto p = pointAt ((float) i / (float) segments);
        if (i == 0)
            path.startNewSubPath (pen.at (p.x, p.y));
        else
            path.lineTo (pen.at (p.x, p.y));
    }
    pen.strokePath (path, weight);
}
} // namespace

void GlyphPen::plotFork (float weight) const
{
    // One stroke in three parts that meet exactly: down the left side to (0.42, 0.55) at t = 0.35,
    // around a half ellipse, and from (0.58, 0.55) at t = 0.65 up the right side. A change to one
    // part's end point needs the same change in its neighbour.
    strokeFigure (*this, 80, weight, [] (float t) {
        if (t < 0.35f)
            return juce::Point<float> (0.42f, 0.1f + 0.45f * t / 0.35f);
        if (t > 0.65f)
            return juce::Point<float> (0.58f, 0.55f - 0.45f * (t - 0.65f) / 0.35f);
        const float theta = (t - 0.35f) * juce::MathConstants<float>::pi / 0.3f;
        return juce::Point<float> (0.5f - 0.08f * std::cos (theta), 0.55f + 0.13f * std::sin (theta));
    });
}

void GlyphPen::plotCoil (float weight) const
{
    strokeFigure (*this, 160, weight, [] (float t) {
        const float phi = 10.0f * juce::MathConstants<float>::pi * t;
        return juce::Point<float> (0.1f + 0.8f * t + 0.05f * std::cos (phi), 0.5f + 0.3f * std::sin (phi));
    });
}

void GlyphPen::plotSpiral (float weight) const
{
    strokeFigure (*this, 80, weight, [] (float t) {
        // 1.7 turns while r grows from 0.04 to 0.34. The factor 0.66 narrows u so that the spiral
        // looks nearly round in a box about 1.5 times as wide as it is high.
        const float phi = 3.4f * juce::MathConstants<float>::pi * t, r = 0.04f + 0.3f * t;
        return juce::Point<float> (0.42f + 0.66f * r * std::cos (phi), 0.52f + r * std::sin (phi));
    });
}

float gaussBump (float u, float c, float s) noexcept
{
    const float d = (u - c) / s;
    return std::exp (-d * d);
}

float smoothStep (float t) noexcept
{
    t = juce::jlimit (0.0f, 1.0f, t);
    return 3.0f * t * t - 2.0f * t * t * t;
}

// Flat at 0.32 up to the middle, then falling with the square of the distance. With slope 1, u =
// 0.95 gives 0.32 + 0.75 = 1.07, which the clamp holds at 0.95. The peak is subtracted because up
// is the smaller v.
float lowPassCurve (float u, float peak, float width, float slope) noexcept
{
    float v = 0.32f;
    if (u >= 0.5f)
    {
        const float d = (u - 0.5f) / 0.45f;
        v += 0.75f * slope * d * d;
    }
    v -= peak * gaussBump (u, 0.53f, width);
    return juce::jlimit (0.05f, 0.95f, v);
}

float highPassCurve (float u, float peak, float width, float slope) noexcept { return lowPassCurve (1.0f - u, peak, width, slope); }

float bandPassCurve (float u, float peak, float width, float slope) noexcept
{
    const float d = u - 0.5f;
    float v = 0.28f;
    if (std::abs (d) >= 0.08f)
        v += 0.7f * slope * std::pow ((std::abs (d) - 0.08f) / 0.37f, 1.6f);
    v -= peak * gaussBump (d, 0.0f, 1.2f * width);
    return juce::jlimit (0.05f, 0.95f, v);
}
} // namespace glyph

void drawEffectGlyph (juce::Graphics& g, int type, const juce::Rectangle<float>& box, juce::Colour colour)
{
    g.setColour (colour);
    if (type < 1 || type > 87)
        return;
    glyph::drawTypeGlyph (glyph::GlyphPen (g, box), type);
}

void drawFilterGlyph (juce::Graphics& g, int type, int pass, const juce::Rectangle<float>& box, juce::Colour colour)
{
    g.setColour (colour);
    struct Constants
    {
        float peak, width, slope;
    };
    // Types without a row of their own get the last one, whose zero peak draws a plain slope
    // without a resonance bump.
    const Constants c = type == 3    ? Constants { 0.18f, 0.07f, 1.0f }
                        : type == 4  ? Constants { 0.3f, 0.04f, 1.0f }
                        : type == 5  ? Constants { 0.1f, 0.06f, 0.8f }
                        : type == 49 ? Constants { 0.25f, 0.05f, 1.8f }
                                     : Constants { 0.0f, 0.06f, 1.0f };
    const glyph::GlyphPen pen (g, box);
    if (pass == 0)
        pen.plotCurve ([c] (float u) { return glyph::lowPassCurve (u, c.peak, c.width, c.slope); });
    else if (pass == 2)
        pen.plotCurve ([c] (float u) { return glyph::highPassCurve (u, c.peak, c.width, c.slope); });
    else
        pen.plotCurve ([c] (float u) { return glyph::bandPassCurve (u, c.peak, c.width, c.slope); });
}
} // namespace lumvar::ui
