/*
 * A button that draws its symbol from vector paths and can pulse it in brightness. setPulsing
 * starts or stops the timer, whose callback turns the elapsed time into a sine between -1 and 1
 * and repaints when it has moved enough. paintButton then chooses background and glyph colour from
 * the button's state, tints the colour by the pulse and passes it to drawGlyph, which scales
 * nearly all its shapes from the button's shorter side.
 */
#include "ui/look/GlyphButton.h"

#include "ui/look/Accent.h"
#include "ui/look/StyleProperties.h"

#include <cmath>
#include <utility>

namespace lumvar::ui
{
namespace
{
// About 36 steps for each pulse of 1200 ms.
constexpr int pulseIntervalMs = 33;
constexpr double pulsePeriodMs = 1200.0;

void strokeRounded (juce::Graphics& g, const juce::Path& p, float thickness)
{
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeMitered (juce::Graphics& g, const juce::Path& p, float thickness)
{
    g.strokePath (p, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}

void fillCircle (juce::Graphics& g, float x, float y, float diameter)
{
    g.fillEllipse (x - diameter / 2, y - diameter / 2, diameter, diameter);
}

// Joins the points pointAt gives for 0 to points - 1 with straight lines, so 25 points make 24
// segments; callers divide by 24 to reach both ends.
template <typename PointAt>
juce::Path polyline (int points, PointAt pointAt)
{
    juce::Path p;
    for (int k = 0; k < points; ++k)
    {
        const auto pt = pointAt (k);
        if (k == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}
} // namespace

GlyphButton::GlyphButton (const juce::String& name, int glyphId) : juce::Button (name), glyph (glyphId) {}

GlyphButton::~GlyphButton()
{
    stopTimer();
}

void GlyphButton::setPulsing (bool on)
{
    if (on == pulsing)
        return;

    pulsing = on;
    pulseStart = juce::Time::getMillisecondCounterHiRes();
    updatePulseTimer();
    if (! on)
    {
        // The timer is stopped by now, so the last tint has to be cleared here.
        pulseValue = 0.0f;
        repaint();
    }
}

// A button off screen keeps no timer; the pulse picks up its phase again when shown.
void GlyphButton::updatePulseTimer()
{
    if (pulsing && isShowing())
    {
        if (! isTimerRunning())
            startTimer (pulseIntervalMs);
    }
    else
    {
        stopTimer();
    }
}

void GlyphButton::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    // Phase comes from the clock, not from counted ticks, so late ticks do not slow the pulse: it
    // peaks 300 ms after the start and is lowest at 900 ms.
    const auto a = pulsing ? (float) std::sin (juce::MathConstants<double>::twoPi * (now - pulseStart) / pulsePeriodMs) : 0.0f;
    // Skips repaints for changes too small to see, as around the crests of the sine.
    if (std::abs (a - pulseValue) > 0.01f)
    {
        pulseValue = a;
        repaint();
    }
}

// Positive p shrinks each channel's distance to 255, negative p divides the channel itself, so
// neither leaves 0 to 255. A channel of 100 becomes 140 at p = 1 and 76 at p = -1; p = 0 leaves it
// as it is, and alpha is kept.
juce::Colour GlyphButton::pulseTint (juce::Colour c, float p)
{
    const auto tint = [p] (juce::uint8 x) -> juce::uint8
    {
        if (p >= 0.0f)
            return (juce::uint8) (int) (255.0f - (255.0f - (float) x) / (1.0f + 0.35f * p));
        return (juce::uint8) (int) ((float) x / (1.0f + 0.3f * std::abs (p)));
    };
    return juce::Colour (tint (c.getRed()), tint (c.getGreen()), tint (c.getBlue()), c.getAlpha());
}

void GlyphButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const bool active = highlighted || down;
    const bool enabled = isEnabled();
    const bool master = style::flag (getProperties(), style::master);

    if (framed && master)
    {
        // The half-pixel inset centres the one-pixel outline on the edge pixels, so it is not
        // clipped; jmax keeps the size from going negative on an empty button.
        const juce::Rectangle<float> r (0.5f, 0.5f, juce::jmax (0.0f, w - 1), juce::jmax (0.0f, h - 1));
        g.setColour (juce::Colour (active ? 0xff2e2e33 : 0xff1f1f22));
        g.fillRoundedRectangle (r, 2.0f);
        g.setColour (juce::Colour (enabled && active ? 0xff6a6a70 : 0xff3d3d42));
        g.drawRoundedRectangle (r, 2.0f, 1.0f);
    }
    else if (framed)
    {
        g.setColour (juce::Colour (active ? 0xff21232c : 0xff1a1b22));
        g.fillRect (0.0f, 0.0f, w, h);
    }
    else if (useLookAndFeelBackground)
    {
        getLookAndFeel().drawButtonBackground (g, *this, juce::Colour(), highlighted, down);
    }

    juce::Colour c;
    // The order sets the priority: a framed master button ignores its toggle state, and elsewhere
    // disabled beats toggled, which beats hover. The master flag has no effect here without a
    // frame.
    if (framed && master)
        c = juce::Colour (! enabled ? 0xff5c5c62 : active ? 0xffdadadc : 0xff9c9ca2);
    else if (! enabled)
        c = juce::Colour (0xff2a2c36);
    else if (getToggleState())
        c = accentOf (this);
    else
        c = juce::Colour (active ? 0xffe0e2ea : 0xff7e8290);

    drawGlyph (g, glyph, w, h, pulseTint (c, pulseValue));
}

// Works from its arguments alone. u is the shorter side and G the edge of a centred square whose
// top left corner is (Sx, Sy): for 30 x 24, u is 24, G is 11.52 and the corner lies at (9.24,
// 6.24). Stroke widths are fixed in pixels and do not scale.
void GlyphButton::drawGlyph (juce::Graphics& g, int id, float w, float h, juce::Colour c)
{
    g.setColour (c);
    const auto u = juce::jmin (w, h);
    const auto cx = w / 2;
    const auto cy = h / 2;
    const auto G = 0.48f * u;
    const auto Sx = cx - G / 2;
    const auto Sy = cy - G / 2;

    switch (id)
    {
        case downChevron:
        {
            const auto m = 0.13f * u;
            const auto n = 0.55f * m;
            juce::Path p;
            p.startNewSubPath (cx - m, cy - n);
            p.lineTo (cx, cy + n);
            p.lineTo (cx + m, cy - n);
            strokeRounded (g, p, 1.6f);
            break;
        }
        case previous:
        case next:
        {
            const auto m = 0.23f * u;
            // A negative j mirrors the triangle about cx, so its tip points left for previous.
            const auto j = 0.525f * m * (id == previous ? -1.0f : 1.0f);
            juce::Path p;
            p.addTriangle (cx - j, cy - m, cx + j, cy, cx - j, cy + m);
            g.fillPath (p);
            break;
        }
        case dice:
        {
            g.drawRoundedRectangle (Sx, Sy, G, G, 0.2f * G, 1.4f);
            // Four pips sit at distance d from the centre on both axes, the fifth in the middle.
            const auto d = 0.27f * G;
            for (auto [dx, dy] : std::initializer_list<std::pair<float, float>> { { -d, -d }, { d, -d }, { -d, d }, { d, d }, { 0.0f, 0.0f } })
                fillCircle (g, cx + dx, cy + dy, 0.16f * G);
            break;
        }
        case save:
        {
            juce::Path body;
            // Runs clockwise from the top edge: the top right corner is cut off at a slant, the
            // other three are rounded.
            body.startNewSubPath (Sx + 0.12f * G, Sy);
            body.lineTo (Sx + 0.78f * G, Sy);
            body.lineTo (Sx + G, Sy + 0.22f * G);
            body.lineTo (Sx + G, Sy + 0.88f * G);
            body.quadraticTo (Sx + G, Sy + G, Sx + 0.88f * G, Sy + G);
            body.lineTo (Sx + 0.12f * G, Sy + G);
            body.quadraticTo (Sx, Sy + G, Sx, Sy + 0.88f * G);
            body.lineTo (Sx, Sy + 0.12f * G);
            body.quadraticTo (Sx, Sy, Sx + 0.12f * G, Sy);
            body.closeSubPath();
            strokeRounded (g, body, 1.4f);

            juce::Path shutter;
            // Left open at the top, where the body's outline already closes it.
            shutter.startNewSubPath (Sx + 0.26f * G, Sy);
            shutter.lineTo (Sx + 0.26f * G, Sy + 0.34f * G);
            shutter.lineTo (Sx + 0.7f * G, Sy + 0.34f * G);
            shutter.lineTo (Sx + 0.7f * G, Sy);
            strokeMitered (g, shutter, 1.2f);

            // A small slot inside the shutter, then the label in the lower half.
            g.fillRect (Sx + 0.54f * G, Sy + 0.07f * G, 0.08f * G, 0.18f * G);
            g.fillRoundedRectangle (Sx + 0.2f * G, Sy + 0.62f * G, 0.6f * G, 0.26f * G, 0.04f * G);
            break;
        }
        case undo:
        case redo:
        {
            // s mirrors the arrow: for undo both s and j are negative, so the tail stands on the
            // right and the head on the left.
            const auto s = id == undo ? -1.0f : 1.0f;
            // Half the arrow's width, bounded by both sides of the button: 5.76 for 24 x 24, but 9
            // for 40 x 24, where the height sets the limit.
            const auto j = juce::jmin (0.75f * u, 0.48f * w) / 2 * s;
            juce::Path p;
            p.startNewSubPath (cx - j, cy - 0.28f * u);
            p.lineTo (cx - j, cy - 0.1f * u);
            p.quadraticTo (cx - j, cy, cx - j + 0.1f * u * s, cy);
            p.lineTo (cx + j, cy);
            // The head is a stroke of its own whose middle point is the end of the shaft.
            p.startNewSubPath (cx + j - 0.17f * u * s, cy - 0.17f * u);
            p.lineTo (cx + j, cy);
            p.lineTo (cx + j - 0.17f * u * s, cy + 0.17f * u);
            strokeMitered (g, p, 1.2f);
            break;
        }
        case menu:
            // The bars are 1.8 pixels thick at every size; taking off 0.9 centres each on its
            // line.
            for (int i = -1; i <= 1; ++i)
                g.fillRoundedRectangle (cx - 0.2f * u, cy + 0.15f * u * (float) i - 0.9f, 0.4f * u, 1.8f, 0.9f);
            break;
        case shapes:
            // One sine period; the sine is subtracted because y grows downwards.
            strokeRounded (g, polyline (25, [&] (int k) {
                               return juce::Point<float> (cx - 0.22f * u + 0.44f * u * (float) k / 24.0f,
                                                          cy - 0.16f * u * std::sin (juce::MathConstants<float>::twoPi * (float) k / 24.0f));
                           }),
                           1.6f);
            break;
        case followerFilter:
            // A bell curve with t from -0.5 to 0.5. At the ends exp(-7) is about 0.001, so it
            // meets the baseline almost exactly, and its top lies 0.3 u higher.
            strokeRounded (g, polyline (25, [&] (int k) {
                               const auto t = (float) k / 24.0f - 0.5f;
                               return juce::Point<float> (cx + 0.48f * u * t, cy + 0.15f * u - 0.3f * u * std::exp (-28.0f * t * t));
                           }),
                           1.6f);
            break;
        case routing:
        {
            // A straight line along T and a second one that leaves it at l + e, drops to B within
            // a width of q and climbs back before r. The control points halfway across make both
            // bends level at their ends.
            const auto T = cy - 0.15f * u, B = cy + 0.15f * u;
            const auto l = cx - 0.35f * u, r = cx + 0.35f * u;
            const auto e = 0.035f * u, q = 0.14f * u;
            juce::Path p;
            p.startNewSubPath (l, T);
            p.lineTo (r, T);
            p.startNewSubPath (l + e, T);
            p.cubicTo (l + e + q / 2, T, l + e + q / 2, B, l + e + q, B);
            p.lineTo (r - e - q, B);
            p.cubicTo (r - e - q / 2, B, r - e - q / 2, T, r - e, T);
            strokeRounded (g, p, 1.3f);
            const auto radius = juce::jmax (0.068f * u, 1.9f);
            fillCircle (g, cx, T, 2 * radius);
            fillCircle (g, cx, B, 2 * radius);
            break;
        }
        case sequence:
        {
            // The minimums keep the cells apart on small buttons: at u = 24 a cell would be 2.64
            // wide but gets 3, and with gaps of 1.2 the four columns span 15.6.
            const auto cell = juce::jmax (0.11f * u, 3.0f);
            const auto gap = juce::jmax (0.05f * u, 1.2f);
            const auto step = cell + gap;
            const auto left = cx - (3 * gap + 4 * cell) / 2;
            const auto top = cy - (2 * cell + gap) / 2;
            constexpr bool lit[2][4] = { { true, false, true, true }, { false, true, false, true } };
            // Takes 30 % of the colour's own alpha, so a translucent colour dims in proportion:
            // 200 becomes 60.
            const auto dim = c.withAlpha ((juce::uint8) juce::roundToInt (c.getAlpha() * 0.3f));
            for (int row = 0; row < 2; ++row)
                for (int col = 0; col < 4; ++col)
                {
                    g.setColour (lit[row][col] ? c : dim);
                    g.fillRoundedRectangle (left + (float) col * step, top + (float) row * step, cell, cell, 0.6f);
                }
            break;
        }
        case lfo:
            // One and a half sine periods, 3 pi over 36 segments.
            strokeRounded (g, polyline (37, [&] (int k) {
                               return juce::Point<float> (cx - 0.27f * u + 0.54f * u * (float) k / 36.0f,
                                                          cy - 0.15f * u * std::sin (juce::MathConstants<float>::pi * 3.0f * (float) k / 36.0f));
                           }),
                           1.4f);
            // Sits on the first crest: at k = 6 the sine is 1 and x is cx - 0.27 u + 0.09 u. A
            // change to the curve's width or period has to move it too.
            fillCircle (g, cx - 0.18f * u, cy - 0.15f * u, 3.4f);
            break;
        case pattern:
            // Dots of 0.1 u spaced 0.16 u apart leave gaps of 0.06 u.
            for (int i = -1; i <= 1; ++i)
                fillCircle (g, cx + 0.16f * u * (float) i, cy, 0.1f * u);
            break;
        case pencil:
        {
            // The cosine of 45 degrees, which makes e a unit vector pointing up and to the right.
            // P is the tip, B1 the place where the point meets the shaft, B2 the far end, and n
            // the half width across the shaft. The tip lies 0.25 u from the centre and the length
            // is 0.5 u, so the pencil is centred.
            constexpr float a = 0.7071f;
            const juce::Point<float> P (cx - 0.25f * u * a, cy + 0.25f * u * a);
            const juce::Point<float> e (a, -a);
            const auto B1 = P + e * (0.14f * u);
            const auto B2 = P + e * (0.5f * u);
            const juce::Point<float> n (0.075f * u * a, 0.075f * u * a);
            juce::Path p;
            p.startNewSubPath (P);
            p.lineTo (B1 + n);
            p.lineTo (B2 + n);
            p.lineTo (B2 - n);
            p.lineTo (B1 - n);
            p.closeSubPath();
            // A separate line across the shaft marks off the point.
            p.startNewSubPath (B1 + n);
            p.lineTo (B1 - n);
            strokeRounded (g, p, 1.4f);
            break;
        }
        // An unknown id draws nothing.
        default:
            break;
    }
}
} // namespace lumvar::ui
