/*
 * Supplies the common geometry, colours and fixed spectrum that the spectral icons draw with.
 * Positions are fractions of the icon's bounds, with the plot running from 0.05 to 0.95 across,
 * and are scaled to the bounds only when drawn. The functions keep no state, so the same input
 * gives the same picture.
 */
#include "ui/icons/SpectralKit.h"

#include "ui/icons/IconKit.h"

#include <cmath>

namespace lumvar::ui::spectral
{
namespace
{
// Peaks at 1 where x equals mu and falls to about 0.37 at a distance of s.
float bump (float x, float mu, float s) noexcept
{
    const float d = (x - mu) / s;
    return std::exp (-d * d);
}
} // namespace

float stylisedSpectrum (float x) noexcept
{
    return -24.0f - 20.0f * (x - 0.05f) + 20.0f * bump (x, 0.3f, 0.035f) + 16.0f * bump (x, 0.55f, 0.03f)
         + 12.0f * bump (x, 0.77f, 0.025f) + 3.0f * std::sin (47.0f * x);
}

float spectrumBarLevel (int bar) noexcept
{
    // Bar 4 is centred near 0.303, close to the first bump: the spectrum there is about -6.2 dB,
    // which gives a level of about 0.9.
    return juce::jlimit (0.0f, 1.0f, (stylisedSpectrum (barCentre (bar)) + 60.0f) / 60.0f);
}

juce::Colour paleColour (juce::Colour c) { return c.interpolatedWith (juce::Colour (0xffffffff), 0.4f); }

float spectrumX (float hz) noexcept
{
    // The floor keeps the logarithm finite for zero or negative input. The result is not limited
    // to the plot: 200 Hz gives 0.35, but values below 20 Hz land left of 0.05, so callers must
    // clamp or reject them.
    return 0.05f + 0.9f * std::log10 (std::max (hz, 0.001f) / 20.0f) / 3.0f;
}

// The result maps rank to bar: entry 0 is the bar that comes first. If the keys began 0.5, 0.2,
// 0.5 and the rest were larger, ascending order would begin 1, 0, 2.
std::array<int, numBars> binOrder (const std::array<float, numBars>& key, bool ascending) noexcept
{
    std::array<int, numBars> order {};
    for (int i = 0; i < numBars; ++i)
        order[(size_t) i] = i;
    // Insertion sort moving only past strictly smaller (or larger) keys: ties stay in index order.
    for (int i = 1; i < numBars; ++i)
    {
        const int index = order[(size_t) i];
        int j = i;
        while (j > 0)
        {
            const float a = key[(size_t) index], b = key[(size_t) order[(size_t) (j - 1)]];
            if (! (ascending ? a < b : a > b))
                break;
            order[(size_t) j] = order[(size_t) (j - 1)];
            --j;
        }
        order[(size_t) j] = index;
    }
    return order;
}

void drawSpectrumBars (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour,
                       const std::array<float, numBars>& level, const std::array<float, numBars>& weight)
{
    const float barWidth = 0.036f * b.getWidth();
    const float corner = std::min (0.5f * barWidth, 1.5f);
    const auto dim = alphaTimes (paleColour (colour), 0.35f);
    for (int i = 0; i < numBars; ++i)
    {
        const float m = juce::jlimit (0.0f, 1.0f, weight[(size_t) i]);
        const float l = level[(size_t) i];
        const float left = b.getX() + (barCentre (i) - 0.018f) * b.getWidth();
        const float bottom = b.getY() + 0.92f * b.getHeight();
        // The 0.04 stub remains at any weight. Level 1 at weight 1 puts the top at 0.92 - 0.82 =
        // 0.1 of the height. The weight is clamped above but the level is not, so callers must
        // keep it within 0..1.
        const float top = b.getY() + (0.92f - (0.04f + 0.78f * l * m)) * b.getHeight();
        g.setColour (dim.interpolatedWith (alphaTimes (colour, 0.6f + 0.4f * l), m));
        g.fillRoundedRectangle (left, top, barWidth, bottom - top, corner);
    }
}

float echoStrength (int n, float feedback) noexcept
{
    // The direct row ignores the feedback. The clamp makes repeats fade even at feedback 1, where
    // the second has 0.8 * 0.9025, about 0.72.
    return n == 0 ? 1.0f : 0.8f * std::pow (juce::jlimit (0.0f, 0.95f, feedback), (float) n);
}

void drawZeroDelayLine (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour)
{
    // The height of 0.1 must match the offset in echoY(), or undelayed echoes would leave the
    // line.
    strokeIconLine (g, { b.getX() + 0.05f * b.getWidth(), b.getY() + 0.1f * b.getHeight() },
                    { b.getX() + 0.95f * b.getWidth(), b.getY() + 0.1f * b.getHeight() }, alphaTimes (colour, 0.35f),
                    0.6f * iconStrokeWidth (b.getHeight()));
}

void drawMarkerLine (juce::Graphics& g, juce::Rectangle<float> b, float x01, juce::Colour colour)
{
    // Written as a negated inside test so that a NaN position is rejected too.
    if (! (x01 > 0.05f && x01 < 0.95f))
        return;
    const float x = b.getX() + x01 * b.getWidth();
    strokeIconLine (g, { x, b.getY() + 0.1f * b.getHeight() }, { x, b.getY() + 0.9f * b.getHeight() },
                    alphaTimes (paleColour (colour), 0.4f), 0.6f * iconStrokeWidth (b.getHeight()));
}
} // namespace lumvar::ui::spectral
