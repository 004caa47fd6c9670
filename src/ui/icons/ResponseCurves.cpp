/*
 * Turns arrays of 97 values, one for each point of the shared frequency axis, into stroked curves,
 * and evaluates a biquad's gain in dB at a single frequency. Both drawing functions build their
 * lines through the same path helper, so curves drawn in the same bounds line up horizontally. The
 * fill closes that path down to the bottom edge and is painted before the main stroke, which keeps
 * the line crisp on top. Nothing is stored between calls.
 */
#include "ui/icons/ResponseCurves.h"

#include "ui/icons/IconKit.h"

namespace lumvar::ui
{
namespace
{
// With a null mapper the values already are height fractions from the top; otherwise the mapper
// turns each into one. Nothing is clamped here.
juce::Path curveThrough (juce::Rectangle<float> b, const float* values, float (*toY) (float))
{
    juce::Path p;
    for (int i = 0; i < response::numPoints; ++i)
    {
        const juce::Point<float> pt (b.getX() + b.getWidth() * response::pointX (i),
                                     b.getY() + b.getHeight() * (toY != nullptr ? toY (values[i]) : values[i]));
        if (i == 0)
            p.startNewSubPath (pt);
        else
            p.lineTo (pt);
    }
    return p;
}

void fillBelow (juce::Graphics& g, const juce::Path& curve, juce::Rectangle<float> b, juce::Colour c)
{
    juce::Path fill (curve);
    // The curve ends at 95 % of the width and starts at 5 %, so these corners lie straight below
    // its ends.
    fill.lineTo (b.getX() + 0.95f * b.getWidth(), b.getBottom());
    fill.lineTo (b.getX() + 0.05f * b.getWidth(), b.getBottom());
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (alphaTimes (c, 0.22f), 0.0f, b.getY(), c.withAlpha ((juce::uint8) 0), 0.0f,
                                             b.getBottom(), false));
    g.fillPath (fill);
}
} // namespace

void drawResponseCurve (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c, const float values[response::numPoints],
                        float (*toY) (float))
{
    if (g.getClipBounds().isEmpty())
        return;
    const auto curve = curveThrough (b, values, toY);
    if (b.getHeight() > 80.0f)
        fillBelow (g, curve, b, c);
    strokeIconPath (g, curve, c, iconStrokeWidth (b.getHeight()));
}

void drawResponseCurvePair (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour c, const float primary[response::numPoints],
                            const float secondary[response::numPoints], float secondaryVisibility)
{
    if (g.getClipBounds().isEmpty())
        return;
    const float w = iconStrokeWidth (b.getHeight());
    if (secondaryVisibility > 0.0f)
        strokeIconPath (g, curveThrough (b, secondary, nullptr), alphaTimes (lightColour (c), secondaryVisibility), 0.85f * w);
    const auto curve = curveThrough (b, primary, nullptr);
    fillBelow (g, curve, b, c);
    strokeIconPath (g, curve, c, w);
}

float biquadMagnitudeDb (const float s[5], double f) noexcept
{
    // The response is taken at z = e^(jw). The sines' minus signs are dropped because both
    // imaginary parts are squared.
    const double w = 2.0 * juce::MathConstants<double>::pi * f / response::designRate;
    const double c1 = std::cos (w), c2 = std::cos (2.0 * w), s1 = std::sin (w), s2 = std::sin (2.0 * w);
    const double nr = s[0] + s[1] * c1 + s[2] * c2, ni = s[1] * s1 + s[2] * s2;
    const double dr = 1.0 + s[3] * c1 + s[4] * c2, di = s[3] * s1 + s[4] * s2;
    // This is a power ratio, hence 10 and not 20 times the logarithm; the floor limits the result
    // to -240 dB.
    const double ratio = (nr * nr + ni * ni) / (dr * dr + di * di);
    // A pole on the unit circle gives an infinite ratio; the floor also catches the NaN of 0 / 0.
    return (float) (10.0 * std::log10 (ratio > 1e-24 ? ratio : 1e-24));
}
} // namespace lumvar::ui
