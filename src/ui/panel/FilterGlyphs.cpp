/*
 * Plots small filter response curves from closed formulas. drawResponse strokes a path through the
 * points of responsePoint, which asks responseDb for each level; that turns octaves into a
 * frequency ratio to the cutoff and hands it to levelAt, where each shape has its formula.
 */
#include "ui/panel/FilterGlyphs.h"

#include <cmath>

namespace lumvar::ui::filterGlyph
{
namespace
{
// A Butterworth-like magnitude in dB.
double butter (double x, double m) { return -10.0 * std::log10 (std::pow (x, m) + 1.0); }

double resonance (double x)
{
    const double k = x / 2.5, u = 1.0 - x * x;
    return 10.0 * std::log10 ((k * k) / (u * u + k * k));
}

double levelAt (Pass pass, int order, double s)
{
    const double p = order < 2 ? 1.0 : (double) order;
    switch (pass)
    {
        case highPass: return butter (1.0 / s, 2.0 * p);
        case bandPass:
        {
            // Integer halving gives each side half the order, at least 1: order 4 uses exponent 4.
            // Both sides lose 3.01 dB at the cutoff, and the added 6.02 dB brings the peak back to
            // 0 dB.
            const double n = 2.0 * juce::jmax (order < 2 ? 0 : order / 2, 1);
            return butter (s, n) + butter (1.0 / s, n) + 20.0 * std::log10 (2.0);
        }
        case bandReject:
        {
            const double u = 1.0 - s * s;
            // The ratio is 0 at the cutoff itself; the floor of 1e-6 below keeps log10 finite
            // there.
            const double ratio = std::abs (u) / std::sqrt ((s / 0.7) * (s / 0.7) + u * u);
            return juce::jmax (-60.0, 10.0 * p * std::log10 (juce::jmax (ratio, 1.0e-6)));
        }
        case twoPeaks: return juce::jmax (resonance (std::pow (2.0, -1.2) * s), resonance (std::pow (2.0, 1.2) * s));
        case wideBand:
        {
            const double shift = std::pow (2.0, 1.5);
            return butter (s / shift, 2.0 * p) + butter (1.0 / (shift * s), 2.0 * p);
        }
        case lowPass:
        default: return butter (s, 2.0 * p);
    }
}
} // namespace

float responseDb (Pass pass, int order, float octaves)
{
    return (float) levelAt (pass, order, std::pow (2.0, (double) octaves));
}

juce::Point<float> responsePoint (juce::Rectangle<float> area, Pass pass, int order, int i)
{
    const float q = (float) i / (float) (numPoints - 1);
    // Point 24 is the cutoff, at 0 octaves; a level of -18 dB lands at 0.55 of the height.
    const float level = responseDb (pass, order, 6.0f * q - 3.0f);
    return { area.getX() + area.getWidth() * q,
             area.getY() + area.getHeight() * (0.1f - juce::jmax (level, -36.0f) * 0.9f / 36.0f) };
}

void drawResponse (juce::Graphics& g, juce::Rectangle<float> area, Pass pass, int order, juce::Colour colour)
{
    juce::Path path;
    path.startNewSubPath (responsePoint (area, pass, order, 0));
    for (int i = 1; i < numPoints; ++i)
        path.lineTo (responsePoint (area, pass, order, i));
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}
} // namespace lumvar::ui::filterGlyph
