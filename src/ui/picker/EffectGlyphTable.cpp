// One small drawing per effect type, built only from the pen's operations.
#include "ui/picker/EffectGlyphs.h"

#include <cmath>

namespace lumvar::ui::glyph
{
namespace
{
using P = juce::Point<float>;
constexpr float pi = juce::MathConstants<float>::pi;

// Heights are fractions of the box counted from the top down, so subtracting a bump from a curve
// raises the line and adding one makes it dip.
float G (float u, float c, float s) { return gaussBump (u, c, s); }

// Shared by the low-pass drawings so that they span the same width, 0.05 to 0.95 of the box. The
// lambda copies its parameters, so it does not depend on this call's locals.
void lowPassOf (const GlyphPen& pen, float peak, float width, float slope, float weight = 1.0f)
{
    pen.plotCurve ([=] (float u) { return lowPassCurve (u, peak, width, slope); }, 0.05f, 0.95f, weight);
}

/** Point i of a star or ring of points about the box centre, at a pixel distance, clockwise from 12 o'clock. */
P aroundCentre (const GlyphPen& pen, float angle, float distance)
{
    // Both offsets are in pixels, so the figure stays round in a box that is not square. Angle 0
    // gives (0, -distance), straight up, and pi / 2 gives (distance, 0), to the right.
    return { pen.x + 0.5f * pen.w + distance * std::sin (angle), pen.y + 0.5f * pen.h - distance * std::cos (angle) };
}
} // namespace

// Maps a type number to its drawing. Positions passed to the pen are fractions of the box, u from
// the left and v from the top; the few cases that need true circles work out pixels from pen.x,
// pen.y, pen.w and pen.h themselves. The numbers are the same ones the picker's categories list,
// so renumbering a type means moving its case as well.
void drawTypeGlyph (const GlyphPen& pen, int type)
{
    switch (type)
    {
        case 1: // eq
            // The dots below sit on the two extremes of the curve: 0.5 - 0.3 = 0.2 at u = 0.3 and
            // 0.5 + 0.28 = 0.78 at u = 0.7. Changing a bump's size means moving its dot.
            pen.plotCurve ([] (float u) { return 0.5f - 0.3f * G (u, 0.3f, 0.1f) + 0.28f * G (u, 0.7f, 0.1f); });
            pen.drawDot (0.3f, 0.2f, 0.07f, true);
            pen.drawDot (0.7f, 0.78f, 0.07f, true);
            break;
        // The next three types share one shape and differ in the peak and width they pass.
        case 2: lowPassOf (pen, 0.0f, 0.06f, 1.0f); break;
        case 3: lowPassOf (pen, 0.18f, 0.07f, 1.0f); break;
        case 4: lowPassOf (pen, 0.3f, 0.04f, 1.0f); break;
        case 5: // filtersk: two straight segments
            // Both pieces give 0.3 at u = 0.3, so the line bends there without a jump. After it
            // the line falls by 0.9 per unit of u, reaching 0.84 at u = 0.9.
            pen.plotCurve ([] (float u) { return juce::jlimit (0.05f, 0.95f, u < 0.3f ? 0.3f : 0.3f + 0.9f * (u - 0.3f)); });
            break;
        case 6: // comp
            // The middle point is the knee, and the dot is placed on the same coordinates. The
            // line climbs 0.48 over 0.43 before it and only 0.14 over 0.35 after it.
            pen.strokePoints ({ P (0.12f, 0.9f), P (0.55f, 0.42f), P (0.9f, 0.28f) }, false);
            pen.drawDot (0.55f, 0.42f, 0.07f, true);
            break;
        // The factor 6 makes the S almost flat at both sides: tanh (3) is about 0.995, so the
        // curve runs from about 0.9 up to about 0.1.
        case 7: pen.plotCurve ([] (float u) { return 0.5f - 0.4f * std::tanh (6.0f * (u - 0.5f)); }); break;
        // The bars shrink by less each time, by 0.22, 0.16, 0.12 and 0.1, which reads as a decay
        // rather than a ramp.
        case 8: pen.strokeBars ({ 0.8f, 0.58f, 0.42f, 0.3f, 0.2f }, 0.12f, 0.88f); break;
        case 9: // reverb
            pen.strokeLine ({ 0.2f, 0.9f }, { 0.2f, 0.1f });
            // Starts at v = 0.35 and sinks toward the base line at 0.9, getting to about 0.85 at
            // the right end. The plot range begins at 0.3 because the exponent is measured from
            // there.
            pen.plotCurve ([] (float u) { return 0.9f - 0.55f * std::exp (-4.0f * (u - 0.3f)); }, 0.3f, 0.92f);
            pen.strokeLine ({ 0.2f, 0.9f }, { 0.92f, 0.9f }, 0.7f);
            break;
        case 10: // comb
            pen.strokeLine ({ 0.12f, 0.2f }, { 0.88f, 0.2f });
            // Six teeth for five gaps of 0.76 / 5 = 0.152, so the first and last hang from the
            // ends of the bar at 0.12 and 0.88.
            for (int i = 0; i <= 5; ++i)
            {
                const float u = 0.12f + (float) i * 0.76f / 5.0f;
                pen.strokeLine ({ u, 0.2f }, { u, 0.85f });
            }
            break;
        case 11: // chorus
            // Both waves make 1.5 cycles per unit of u. The second runs a quarter cycle behind and
            // is centred 0.16 lower, so the two lines weave instead of lying on each other.
            pen.plotCurve ([] (float u) { return 0.42f - 0.25f * std::sin (3.0f * pi * u); }, 0.05f, 0.95f, 0.85f);
            pen.plotCurve ([] (float u) { return 0.58f - 0.25f * std::sin (2.0f * pi * (1.5f * u - 0.25f)); }, 0.05f, 0.95f, 0.85f);
            break;
        // The squared term speeds the wave up from left to right: its rate is 1 + 4.4u cycles per
        // unit, so 1 at u = 0 and 5.4 at u = 1.
        case 12: pen.plotCurve ([] (float u) { return 0.5f - 0.32f * std::sin (2.0f * pi * (2.2f * u * u + u)); }); break;
        // The bumps are added, so they cut two notches down from the level at 0.3.
        case 13: pen.plotCurve ([] (float u) { return 0.3f + 0.5f * G (u, 0.38f, 0.06f) + 0.5f * G (u, 0.62f, 0.06f); }); break;
        case 14: // stutter
            // Boxes are 0.22 wide and repeat every 0.28, leaving gaps of 0.06. Only the first one
            // is drawn with the last flag set.
            for (int i = 0; i < 3; ++i)
                pen.drawBox ({ 0.1f + 0.28f * (float) i, 0.28f }, { 0.32f + 0.28f * (float) i, 0.72f }, 0.04f, i == 0);
            break;
        case 15: // granular
            {
                // Each row is u, v and size, in the order drawDot() takes them.
                const float dots[][3] = { { 0.15f, 0.3f, 0.07f }, { 0.32f, 0.7f, 0.1f }, { 0.45f, 0.25f, 0.05f },
                                          { 0.58f, 0.55f, 0.12f }, { 0.75f, 0.28f, 0.08f }, { 0.86f, 0.72f, 0.06f } };
                for (const auto& d : dots)
                    pen.drawDot (d[0], d[1], d[2], true);
            }
            break;
        case 16: // crush: a staircase
        {
            juce::Path stairs;
            for (int i = 0; i < 8; ++i)
            {
                // Samples one sine cycle at the middle of each of eight steps and rounds it to
                // whole levels, giving 1, 2, 2, 1, -1, -2, -2, -1. Sampling at the middle keeps
                // level 0 out, so the stairs jump straight from 1 to -1.
                const float n = std::round (2.0f * std::sin (((float) i + 0.5f) * pi / 4.0f));
                const float v = 0.5f - 0.18f * n;
                const auto a = pen.at (0.08f + 0.84f * (float) i / 8.0f, v), b = pen.at (0.08f + 0.84f * (float) (i + 1) / 8.0f, v);
                // Each step starts at the u where the last one ended, so the line to its start is
                // the vertical riser. The first step has nothing to join and opens the path
                // instead.
                if (i == 0)
                    stairs.startNewSubPath (a);
                else
                    stairs.lineTo (a);
                stairs.lineTo (b);
            }
            pen.strokePath (stairs);
            break;
        }
        case 17: // utility
            pen.strokePoints ({ P (0.5f, 0.08f), P (0.92f, 0.5f), P (0.5f, 0.92f), P (0.08f, 0.5f) }, true, 0.7f);
            // The two signs draw the upper and lower half of one ellipse.
            for (float sign : { -1.0f, 1.0f })
                pen.plotCurve ([sign] (float u) {
                    // Runs from -1 to 1 over the plotted range 0.2 to 0.8, so the halves meet at v
                    // = 0.5. Rounding can push d * d just past 1 at the ends; the jmax keeps the
                    // square root from giving NaN there.
                    const float d = (u - 0.5f) / 0.3f;
                    return 0.5f + sign * 0.2f * std::sqrt (juce::jmax (0.0f, 1.0f - d * d));
                }, 0.2f, 0.8f);
            break;
        case 18: // freqshift
            pen.strokeBars ({ 0.4f, 0.65f, 0.5f }, 0.12f, 0.42f);
            pen.strokeLine ({ 0.55f, 0.5f }, { 0.92f, 0.5f });
            // The pair after the position is the direction the head points in: (1, 0) is right,
            // and (0, -1) is up because v grows downward.
            pen.strokeArrowHead (0.92f, 0.5f, 1.0f, 0.0f, 0.22f);
            break;
        case 19: // tape
            pen.drawDot (0.3f, 0.42f, 0.27f, false);
            pen.drawDot (0.7f, 0.42f, 0.27f, false);
            pen.drawDot (0.3f, 0.42f, 0.06f, true);
            pen.drawDot (0.7f, 0.42f, 0.06f, true);
            // Runs along the bottoms of the reels: centre 0.42 plus radius 0.27 is 0.69.
            pen.strokeLine ({ 0.3f, 0.69f }, { 0.7f, 0.69f });
            break;
        case 20:
            // A fast wave of 6 cycles per unit of u inside a slow envelope that makes two cycles
            // between u = 0.05 and 0.95. The envelope stays between 0.1 and 1, so the wave thins
            // out but does not vanish.
            pen.plotCurve ([] (float u) {
                return 0.5f - 0.38f * std::sin (12.0f * pi * u) * (0.55f + 0.45f * std::cos (4.0f * pi * (u - 0.05f) / 0.9f));
            });
            break;
        case 21: // autopan
            pen.strokeLine ({ 0.1f, 0.5f }, { 0.9f, 0.5f });
            pen.strokeArrowHead (0.1f, 0.5f, -1.0f, 0.0f, 0.22f);
            pen.strokeArrowHead (0.9f, 0.5f, 1.0f, 0.0f, 0.22f);
            pen.drawDot (0.5f, 0.5f, 0.12f, true);
            break;
        case 22:
            pen.drawDot (0.38f, 0.5f, 0.32f, false);
            pen.drawDot (0.62f, 0.5f, 0.32f, false);
            break;
        case 23: // transient
            pen.strokePoints ({ P (0.05f, 0.85f), P (0.25f, 0.85f), P (0.3f, 0.1f) }, false);
            // Picks up where the stroked attack ends, since 0.85 - 0.75 = 0.1 at u = 0.3, and
            // falls back to nearly 0.85, the level the attack started from.
            pen.plotCurve ([] (float u) { return 0.85f - 0.75f * std::exp (-7.0f * (u - 0.3f)); }, 0.3f, 0.95f);
            break;
        case 24: // resonator
            pen.plotFork();
            pen.strokeLine ({ 0.5f, 0.68f }, { 0.5f, 0.95f });
            // Arc angles are in radians clockwise from 12 o'clock. A quarter turn is about 1.57,
            // so these two mirrored arcs sit just below the level of their centre, one on each
            // side of the fork.
            pen.strokeArc (0.5f, 0.32f, 0.42f, -2.2f, -1.6f);
            pen.strokeArc (0.5f, 0.32f, 0.42f, 1.6f, 2.2f);
            break;
        case 25: // pitch
            pen.strokeLine ({ 0.5f, 0.1f }, { 0.5f, 0.9f });
            pen.strokeArrowHead (0.5f, 0.08f, 0.0f, -1.0f, 0.22f);
            pen.strokeArrowHead (0.5f, 0.92f, 0.0f, 1.0f, 0.22f);
            break;
        case 26: // shimmer
            pen.strokeLine ({ 0.15f, 0.9f }, { 0.15f, 0.35f });
            pen.plotCurve ([] (float u) { return 0.9f - 0.4f * std::exp (-4.0f * (u - 0.22f)); }, 0.22f, 0.7f);
            // This stroke and the next form a plus sign: their midpoints are both at (0.8, 0.3).
            pen.strokeLine ({ 0.8f, 0.08f }, { 0.8f, 0.52f }, 0.8f);
            pen.strokeLine ({ 0.66f, 0.3f }, { 0.94f, 0.3f }, 0.8f);
            break;
        // The step's argument goes from 0 at u = 0.3 to 1 at u = 0.7, taking the line down from
        // 0.25 to 0.75. Type 29 uses the same ramp the other way up.
        case 27: pen.plotCurve ([] (float u) { return 0.25f + 0.5f * smoothStep ((u - 0.3f) / 0.4f); }); break;
        case 28: pen.plotCurve ([] (float u) { return 0.78f - 0.58f * G (u, 0.5f, 0.13f); }); break;
        case 29: pen.plotCurve ([] (float u) { return 0.75f - 0.5f * smoothStep ((u - 0.3f) / 0.4f); }); break;
        case 30: // gain
            // The side lines end on the triangle, at its left edge u = 0.38 and its tip u = 0.7,
            // so all three have to move together.
            pen.strokePoints ({ P (0.38f, 0.15f), P (0.38f, 0.85f), P (0.7f, 0.5f) }, true);
            pen.strokeLine ({ 0.1f, 0.5f }, { 0.38f, 0.5f });
            pen.strokeLine ({ 0.7f, 0.5f }, { 0.92f, 0.5f });
            break;
        case 31: // pan
            pen.drawDot (0.5f, 0.52f, 0.38f, false);
            pen.strokeLine ({ 0.5f, 0.52f }, { 0.62f, 0.25f });
            break;
        case 32: // compress
            // The arrows stop at 0.36 and 0.64, both 0.14 away from this middle line and pointing
            // at it.
            pen.strokeLine ({ 0.12f, 0.5f }, { 0.88f, 0.5f });
            pen.strokeLine ({ 0.5f, 0.05f }, { 0.5f, 0.36f });
            pen.strokeArrowHead (0.5f, 0.36f, 0.0f, 1.0f, 0.22f);
            pen.strokeLine ({ 0.5f, 0.95f }, { 0.5f, 0.64f });
            pen.strokeArrowHead (0.5f, 0.64f, 0.0f, -1.0f, 0.22f);
            break;
        case 33:
            pen.strokePoints ({ P (0.05f, 0.8f), P (0.3f, 0.8f), P (0.3f, 0.2f), P (0.7f, 0.2f), P (0.7f, 0.8f), P (0.95f, 0.8f) }, false);
            break;
        case 34: // midicc: a DIN socket
            pen.drawDot (0.5f, 0.5f, 0.42f, false);
            for (int i = 0; i <= 4; ++i)
            {
                // Five pins from pi to 2 pi in steps of a quarter pi, so they spread over the
                // upper half of a circle: the third, at 1.5 pi, is the top one at v = 0.58 - 0.24
                // = 0.34. Both offsets scale with pen.h to keep the circle round in a wide box.
                const float a = pi * (1.0f + 0.25f * (float) i);
                pen.drawDotAt ({ pen.x + 0.5f * pen.w + 0.24f * pen.h * std::cos (a), pen.y + (0.58f + 0.24f * std::sin (a)) * pen.h },
                               0.05f, true);
            }
            break;
        case 35: // spshift
            pen.strokeBars ({ 0.35f, 0.65f, 0.45f }, 0.1f, 0.42f);
            pen.strokeLine ({ 0.55f, 0.5f }, { 0.92f, 0.5f });
            pen.strokeArrowHead (0.92f, 0.5f, 1.0f, 0.0f, 0.22f);
            break;
        case 36: // mirror
            // The second group repeats these values in reverse, over a range mirrored about the
            // line at u = 0.5.
            pen.strokeBars ({ 0.3f, 0.5f, 0.72f }, 0.1f, 0.38f);
            pen.strokeBars ({ 0.72f, 0.5f, 0.3f }, 0.62f, 0.9f);
            pen.strokeLine ({ 0.5f, 0.05f }, { 0.5f, 0.95f }, 0.6f);
            break;
        case 37:
            for (auto p : { P (0.12f, 0.3f), P (0.28f, 0.75f), P (0.4f, 0.4f), P (0.55f, 0.18f), P (0.62f, 0.65f),
                            P (0.78f, 0.35f), P (0.9f, 0.8f) })
                pen.drawDot (p.x, p.y, 0.07f, true);
            break;
        case 38: pen.strokeBars ({ 0.8f, 0.6f, 0.46f, 0.35f, 0.26f, 0.18f }, 0.12f, 0.88f); break;
        case 39: // lofi
            pen.drawBox ({ 0.1f, 0.5f }, { 0.36f, 0.9f }, 0.0f, false);
            pen.drawBox ({ 0.37f, 0.22f }, { 0.63f, 0.9f }, 0.0f, false);
            pen.drawBox ({ 0.64f, 0.62f }, { 0.9f, 0.9f }, 0.0f, false);
            break;
        case 40: // rotate
            pen.strokeBars ({ 0.3f, 0.5f, 0.3f }, 0.3f, 0.7f);
            pen.strokeArc (0.5f, 0.6f, 0.5f, -1.4f, 1.4f);
            // Places the head on the end of the arc above. An arc's radius is a share of the box
            // height, so the horizontal offset uses pen.h too and cannot be given as a plain u.
            // The direction (0.2, 1) is close to the arc's tangent there, (cos 1.4, sin 1.4), or
            // about (0.17, 0.99).
            pen.strokeArrowHeadAt ({ pen.x + 0.5f * pen.w + 0.5f * pen.h * std::sin (1.4f), pen.y + 0.6f * pen.h - 0.5f * pen.h * std::cos (1.4f) },
                                   0.2f, 1.0f, 0.18f);
            break;
        case 41: pen.strokeBars ({ 0.12f, 0.25f, 0.7f, 0.78f, 0.25f, 0.12f }, 0.12f, 0.88f); break;
        case 42: // cascade
            for (int i = 0; i <= 3; ++i)
            {
                // Moves each stair 0.2 right and 0.2 down. A stair begins 0.04 left of the
                // previous riser and 0.06 below its foot, so the four stay separate pieces.
                const float s = 0.2f * (float) i;
                pen.strokeLine ({ 0.1f + s, 0.2f + s }, { 0.34f + s, 0.2f + s });
                pen.strokeLine ({ 0.34f + s, 0.2f + s }, { 0.34f + s, 0.34f + s }, 0.6f);
            }
            break;
        case 43: // spcomp
            pen.strokeBars ({ 0.45f, 0.5f, 0.48f, 0.5f, 0.45f }, 0.12f, 0.88f);
            pen.strokeLine ({ 0.05f, 0.28f }, { 0.95f, 0.28f }, 0.7f);
            break;
        case 44: // spread
            pen.strokeBars ({ 0.4f, 0.65f, 0.4f }, 0.38f, 0.62f);
            pen.strokeLine ({ 0.05f, 0.5f }, { 0.25f, 0.5f });
            pen.strokeArrowHead (0.05f, 0.5f, -1.0f, 0.0f, 0.18f);
            pen.strokeLine ({ 0.75f, 0.5f }, { 0.95f, 0.5f });
            pen.strokeArrowHead (0.95f, 0.5f, 1.0f, 0.0f, 0.18f);
            break;
        case 45: // twist
            // Two mirrored sines that cross wherever the sine is zero, every 0.4 of u: at 0.05,
            // 0.45 and 0.85.
            for (float sign : { -1.0f, 1.0f })
                pen.plotCurve ([sign] (float u) { return 0.5f + sign * 0.32f * std::sin (2.5f * pi * (u - 0.05f)); });
            break;
        case 46: // stretch
            pen.strokeBars ({ 0.35f, 0.55f, 0.35f }, 0.2f, 0.8f);
            pen.strokeLine ({ 0.08f, 0.15f }, { 0.92f, 0.15f });
            pen.strokeArrowHead (0.08f, 0.15f, -1.0f, 0.0f, 0.16f);
            pen.strokeArrowHead (0.92f, 0.15f, 1.0f, 0.0f, 0.16f);
            break;
        case 47: // smear
        {
            const float tops[] = { 0.3f, 0.5f, 0.38f, 0.62f };
            for (int i = 0; i <= 3; ++i)
            {
                const float u = 0.1f + 0.2f * (float) i;
                pen.strokeLine ({ u, 0.9f }, { u, tops[i] });
                // The tail is 0.17 long against a spacing of 0.2, so it stops 0.03 short of the
                // next stem.
                pen.strokeLine ({ u, tops[i] }, { u + 0.17f, tops[i] }, 0.6f);
            }
            break;
        }
        case 48: // corrupt
        {
            // Each row is u, upper end and lower end. Two rows with the same u make one broken
            // line: at u = 0.27 the gap is from 0.4 to 0.6.
            const float lines[][3] = { { 0.12f, 0.5f, 0.85f }, { 0.27f, 0.15f, 0.4f }, { 0.27f, 0.6f, 0.85f }, { 0.42f, 0.3f, 0.7f },
                                       { 0.58f, 0.1f, 0.3f },  { 0.58f, 0.5f, 0.88f }, { 0.73f, 0.35f, 0.6f }, { 0.88f, 0.2f, 0.85f } };
            for (const auto& l : lines)
                pen.strokeLine ({ l[0], l[1] }, { l[0], l[2] });
            break;
        }
        // The one low-pass drawing with a slope other than 1.
        case 49: lowPassOf (pen, 0.25f, 0.05f, 1.8f); break;
        case 50: pen.plotCurve ([] (float u) { return 0.3f + 0.6f * G (u, 0.5f, 0.07f); }); break;
        case 51: pen.plotCurve ([] (float u) { return 0.82f - 0.55f * G (u, 0.32f, 0.09f) - 0.55f * G (u, 0.68f, 0.09f); }); break;
        case 52:
            // Three peaks 0.28 apart, each lower than the one before: their tops lie at about
            // 0.25, 0.4 and 0.55.
            pen.plotCurve ([] (float u) {
                return 0.85f - 0.6f * G (u, 0.22f, 0.07f) - 0.45f * G (u, 0.5f, 0.07f) - 0.3f * G (u, 0.78f, 0.07f);
            });
            break;
        case 53: // reflect
            pen.strokeLine ({ 0.78f, 0.08f }, { 0.78f, 0.92f });
            pen.strokePoints ({ P (0.1f, 0.18f), P (0.72f, 0.5f), P (0.12f, 0.82f) }, false);
            // The direction is the last segment of the line itself, 0.12 - 0.72 = -0.6 and 0.82 -
            // 0.5 = 0.32. If those points move, it has to be worked out again.
            pen.strokeArrowHead (0.12f, 0.82f, -0.6f, 0.32f, 0.2f);
            break;
        case 54: // slow
            pen.plotSpiral();
            pen.strokeLine ({ 0.08f, 0.88f }, { 0.9f, 0.88f });
            pen.strokeLine ({ 0.72f, 0.88f }, { 0.84f, 0.45f }, 0.8f);
            break;
        case 55: pen.strokePoints ({ P (0.66f, 0.12f), P (0.66f, 0.88f), P (0.3f, 0.5f) }, true); break;
        case 56: // fm
            pen.drawBox ({ 0.08f, 0.28f }, { 0.34f, 0.72f }, 0.05f, false);
            pen.drawBox ({ 0.66f, 0.28f }, { 0.92f, 0.72f }, 0.05f, false);
            // Ends at 0.64, 0.02 short of the second box, so that the arrowhead does not run into
            // its edge.
            pen.strokeLine ({ 0.34f, 0.5f }, { 0.64f, 0.5f });
            pen.strokeArrowHead (0.64f, 0.5f, 1.0f, 0.0f, 0.16f);
            break;
        case 57: // vocoder: a robot face
            pen.drawBox ({ 0.22f, 0.15f }, { 0.78f, 0.85f }, 0.12f, false);
            pen.drawDot (0.38f, 0.4f, 0.06f, true);
            pen.drawDot (0.62f, 0.4f, 0.06f, true);
            pen.strokeLine ({ 0.36f, 0.65f }, { 0.64f, 0.65f });
            break;
        case 58: // varispeed
            // The arc covers 4 of the full 6.28 radians, centred on 12 o'clock, which leaves the
            // dial open at the bottom. The needle and the hub dot start from the arc's centre.
            pen.strokeArc (0.5f, 0.66f, 0.5f, -2.0f, 2.0f);
            pen.strokeLine ({ 0.5f, 0.66f }, { 0.66f, 0.28f });
            pen.drawDot (0.5f, 0.66f, 0.07f, true);
            break;
        case 59: // multiband
            // Three boxes 0.23 wide with gaps of 0.055, standing on a common base at 0.9; only
            // their tops differ.
            pen.drawBox ({ 0.1f, 0.45f }, { 0.33f, 0.9f }, 0.04f, false);
            pen.drawBox ({ 0.385f, 0.15f }, { 0.615f, 0.9f }, 0.04f, false);
            pen.drawBox ({ 0.67f, 0.55f }, { 0.9f, 0.9f }, 0.04f, false);
            break;
        case 60: // dubecho
            pen.drawDot (0.24f, 0.55f, 0.3f, false);
            pen.drawDot (0.56f, 0.55f, 0.2f, false);
            pen.drawDot (0.8f, 0.55f, 0.11f, false);
            break;
        case 61: pen.plotCoil(); break;
        case 62:
            // The inner sine swings to 2.6 radians, past the quarter turn where the outer sine
            // peaks, so each half wave folds back in its middle: from full height 1 to sin (2.6),
            // about 0.52.
            pen.plotCurve ([] (float u) { return 0.5f - 0.38f * std::sin (2.6f * std::sin (2.0f * pi * (u - 0.05f) / 0.9f)); });
            break;
        case 63: // limiter
            pen.strokeLine ({ 0.05f, 0.15f }, { 0.95f, 0.15f }, 0.7f);
            pen.strokePoints ({ P (0.1f, 0.9f), P (0.5f, 0.3f), P (0.92f, 0.3f) }, false);
            break;
        case 64:
            pen.plotCurve ([] (float u) {
                // The sine is scaled by 1.8 and cut at 1, so it is flat wherever it exceeds 1 /
                // 1.8, about 0.56. The flats lie at v = 0.18 and 0.82.
                return 0.5f - 0.32f * juce::jlimit (-1.0f, 1.0f, 1.8f * std::sin (2.0f * pi * (u - 0.05f) / 0.9f));
            });
            break;
        case 65: // shuffle
            // This line and the one after the arrowhead are mirror images that swap heights 0.25
            // and 0.75, crossing at v = 0.5.
            pen.strokePoints ({ P (0.08f, 0.25f), P (0.32f, 0.25f), P (0.62f, 0.75f), P (0.9f, 0.75f) }, false);
            pen.strokeArrowHead (0.92f, 0.75f, 1.0f, 0.0f, 0.18f);
            pen.strokePoints ({ P (0.08f, 0.75f), P (0.32f, 0.75f), P (0.62f, 0.25f), P (0.9f, 0.25f) }, false);
            pen.strokeArrowHead (0.92f, 0.25f, 1.0f, 0.0f, 0.18f);
            break;
        case 66: // rotary
            pen.strokeArc (0.5f, 0.5f, 0.38f, 0.5f, 5.6f);
            // Computed from the arc's own radius and end angle, 5.6, which must stay the same in
            // both calls. (cos, sin) of that angle is the clockwise tangent, so the head continues
            // the arc into the gap at the top.
            pen.strokeArrowHeadAt ({ pen.x + 0.5f * pen.w + 0.38f * pen.h * std::sin (5.6f), pen.y + 0.5f * pen.h - 0.38f * pen.h * std::cos (5.6f) },
                                   std::cos (5.6f), std::sin (5.6f), 0.2f);
            break;
        case 67: // vinyl
            pen.drawDot (0.42f, 0.52f, 0.42f, false);
            pen.drawDot (0.42f, 0.52f, 0.1f, true);
            pen.strokeLine ({ 0.92f, 0.08f }, { 0.62f, 0.6f });
            break;
        case 68: // octaver: two notes
            pen.drawDot (0.34f, 0.74f, 0.13f, true);
            pen.drawDot (0.66f, 0.38f, 0.13f, true);
            pen.strokeLine ({ 0.42f, 0.74f }, { 0.42f, 0.12f }, 0.8f);
            // Shorter than the first stem, 0.36 against 0.62, because the upper note leaves less
            // room above it.
            pen.strokeLine ({ 0.74f, 0.38f }, { 0.74f, 0.02f }, 0.8f);
            break;
        case 69: // ensemble
            for (int i = 0; i <= 2; ++i)
            {
                const float k = (float) i;
                // Three waves centred at 0.22, 0.5 and 0.78, each shifted 0.15 of a cycle from the
                // last. With a swing of 0.08 either way they stay at least 0.12 apart.
                pen.plotCurve ([k] (float u) { return (0.22f + 0.28f * k) - 0.08f * std::sin (2.0f * pi * (2.0f * u + 0.15f * k)); },
                               0.08f, 0.92f, 0.8f);
            }
            break;
        case 70: // duck
            // The three pieces join without a jump: the ramp goes from 0.22 to 0.82 between u =
            // 0.3 and 0.36, and the exponential starts at that same 0.82 before easing back toward
            // 0.22. The steep drop and slow return depend on these shared numbers.
            pen.plotCurve ([] (float u) {
                if (u < 0.3f)
                    return 0.22f;
                if (u < 0.36f)
                    return 0.22f + (u - 0.3f) * 0.6f / 0.06f;
                return 0.22f + 0.6f * std::exp (-6.0f * (u - 0.36f));
            });
            break;
        case 71: // echochamber
            pen.drawBox ({ 0.06f, 0.08f }, { 0.94f, 0.92f }, 0.08f, false);
            pen.strokeBars ({ 0.6f, 0.42f, 0.28f, 0.18f }, 0.25f, 0.75f, 0.85f);
            break;
        case 72: // twinfilter
            lowPassOf (pen, 0.15f, 0.06f, 1.0f, 0.85f);
            // Takes the same peak, width, slope, range and weight as the low-pass above, so the
            // two curves match as a pair.
            pen.plotCurve ([] (float u) { return highPassCurve (u, 0.15f, 0.06f, 1.0f); }, 0.05f, 0.95f, 0.85f);
            break;
        case 73: // overload: an eight-pointed star
        {
            juce::Path star;
            for (int i = 0; i < 16; ++i)
            {
                // Sixteen points 22.5 degrees apart, even ones at the outer radius and odd ones at
                // the inner. Point 0 is an outer one at angle 0, so a tip points straight up.
                const auto p = aroundCentre (pen, (float) i * 2.0f * pi / 16.0f, (i % 2 == 0 ? 0.46f : 0.22f) * pen.h);
                if (i == 0)
                    star.startNewSubPath (p);
                else
                    star.lineTo (p);
            }
            // The loop stops at point 15; closing the path draws the last edge back to the first
            // tip.
            star.closeSubPath();
            pen.strokePath (star, 0.85f);
            break;
        }
        case 74: pen.strokePoints ({ P (0.62f, 0.05f), P (0.36f, 0.55f), P (0.58f, 0.5f), P (0.4f, 0.95f) }, false); break;
        case 75: // loudness
            pen.strokeBars ({ 0.3f, 0.45f, 0.6f, 0.68f, 0.68f }, 0.12f, 0.88f);
            pen.strokeLine ({ 0.05f, 0.15f }, { 0.95f, 0.15f }, 0.7f);
            break;
        case 76:
            pen.strokePoints ({ P (0.05f, 0.5f), P (0.15f, 0.3f), P (0.25f, 0.65f), P (0.35f, 0.2f), P (0.45f, 0.75f),
                                P (0.55f, 0.35f), P (0.65f, 0.6f), P (0.75f, 0.25f), P (0.85f, 0.7f), P (0.95f, 0.45f) },
                              false);
            break;
        case 77: // magnetic
            pen.drawBox ({ 0.08f, 0.3f }, { 0.92f, 0.7f }, 0.06f, false);
            pen.drawDot (0.32f, 0.5f, 0.1f, false);
            pen.drawDot (0.68f, 0.5f, 0.1f, false);
            break;
        // The swing itself varies with u, from 0.3 * 0.6 = 0.18 at the left edge to 0.3 near u =
        // 0.79.
        case 78: pen.plotCurve ([] (float u) { return 0.5f + 0.3f * std::sin (9.0f * u) * (0.6f + 0.4f * std::sin (2.0f * u)); }); break;
        case 79: // toneeq
            // The slanted line passes through (0.5, 0.5), so it pivots on the level line drawn
            // next.
            pen.strokeLine ({ 0.08f, 0.75f }, { 0.92f, 0.25f });
            pen.strokeLine ({ 0.08f, 0.5f }, { 0.92f, 0.5f }, 0.6f);
            break;
        case 80: // pummel
            pen.plotCurve ([] (float u) {
                // Scaled harder than type 64, so the flats are longer. They lie at v = 0.2 and
                // 0.8, just inside the two lines drawn at 0.14 and 0.86.
                return 0.5f - 0.3f * juce::jlimit (-1.0f, 1.0f, 2.2f * std::sin (2.0f * pi * (u - 0.05f) / 0.9f));
            });
            pen.strokeLine ({ 0.05f, 0.14f }, { 0.95f, 0.14f }, 0.7f);
            pen.strokeLine ({ 0.05f, 0.86f }, { 0.95f, 0.86f }, 0.7f);
            break;
        case 81: // plate
            pen.strokePoints ({ P (0.12f, 0.22f), P (0.88f, 0.22f), P (0.88f, 0.86f), P (0.12f, 0.86f) }, true, 0.7f);
            // The two short strokes end at v = 0.22, on the top edge of the frame.
            pen.strokeLine ({ 0.22f, 0.06f }, { 0.22f, 0.22f }, 0.6f);
            pen.strokeLine ({ 0.78f, 0.06f }, { 0.78f, 0.22f }, 0.6f);
            // About 4.4 ripples between u = 0.2 and 0.8, their size fading from 0.2 to about 0.03.
            pen.plotCurve ([] (float u) { return 0.54f + 0.2f * std::exp (-3.2f * (u - 0.2f)) * std::sin (46.0f * u); }, 0.2f, 0.8f, 0.8f);
            break;
        case 82:
            pen.strokePoints ({ P (0.06f, 0.3f), P (0.2f, 0.3f), P (0.24f, 0.72f), P (0.4f, 0.72f), P (0.44f, 0.3f),
                                P (0.66f, 0.3f), P (0.7f, 0.72f), P (0.86f, 0.72f), P (0.9f, 0.3f), P (0.94f, 0.3f) },
                              false);
            break;
        case 83: // swirl
            pen.plotCurve ([] (float u) {
                // The squared u packs the waves closer toward the right. The sixth power below
                // keeps the peaks of this cosine and flattens the rest, leaving narrow dips from
                // 0.42 to 0.72.
                const float c = std::abs (std::cos (9.0f * u * u + 1.0f));
                return 0.42f + 0.3f * std::pow (c, 6.0f);
            });
            pen.strokePoints ({ P (0.2f, 0.88f), P (0.5f, 0.78f), P (0.8f, 0.88f) }, false, 0.6f);
            break;
        case 84: // twintap
            for (int i = 0; i <= 3; ++i)
            {
                const float u = 0.12f + 0.22f * (float) i;
                // Each line is 0.7 times as long as the one before: 0.5, 0.35, 0.245 and about
                // 0.17.
                pen.strokeLine ({ u, 0.78f }, { u, 0.78f - 0.5f * std::pow (0.7f, (float) i) });
            }
            for (int j = 0; j <= 2; ++j)
            {
                // Offset by 0.11, half the spacing, so the shorter second set stands midway
                // between the lines of the first.
                const float u = 0.23f + 0.22f * (float) j;
                pen.strokeLine ({ u, 0.78f }, { u, 0.78f - 0.3f * std::pow (0.7f, (float) j) }, 0.7f);
            }
            break;
        case 85: // splinter
            for (int i = 0; i <= 2; ++i)
            {
                const float k = (float) i;
                // Each stroke is the previous one moved 0.28 right and 0.16 up; the middle one is
                // drawn heavier.
                pen.strokeLine ({ 0.1f + 0.28f * k, 0.86f - 0.16f * k }, { 0.32f + 0.28f * k, 0.52f - 0.16f * k }, i == 1 ? 1.0f : 0.8f);
            }
            break;
        case 86: // doubler
            pen.plotCurve ([] (float u) { return 0.5f + 0.26f * std::sin (9.4245f * u); });
            // Runs 8 percent faster than the first wave (9.4245 * 1.08 = 10.17846) and starts 0.7
            // radians ahead, so the gap between the two lines keeps changing.
            pen.plotCurve ([] (float u) { return 0.5f + 0.26f * std::sin (10.17846f * u + 0.7f); }, 0.05f, 0.95f, 0.6f);
            break;
        case 87: // valve
            pen.plotCurve ([] (float u) {
                const float s = 2.2f * std::sin (7.85375f * u);
                // The halves are squashed differently: the upper peaks reach about 0.2, 0.32 above
                // the middle, while the lower ones stop near 0.72, only 0.2 below it. Both
                // branches give 0.52 at s = 0, so the line stays unbroken.
                return s >= 0.0f ? 0.52f - 0.34f * std::tanh (s / 1.3f) : 0.52f - 0.2f * std::tanh (s / 0.8f);
            });
            break;
        // A type without a case leaves the box empty.
        default: break;
    }
}
} // namespace lumvar::ui::glyph
