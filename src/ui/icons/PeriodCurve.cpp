/*
 * Fades one curve into another and draws the result as a filled trace. The owner writes target,
 * then calls settle() for the first curve or restart() for a discrete change; in later frames
 * advance() moves the fade and blend() computes shown from it. Drawing turns curve values into
 * height fractions before building the path, and the sine and cosine tables are independent of
 * that state.
 */
#include "ui/icons/PeriodCurve.h"

#include "ui/icons/IconKit.h"

#include <cmath>

namespace lumvar::ui
{
void PeriodCurve::settle() noexcept
{
    shown = target;
    old = shown;
    morph = 1.0f;
}

void PeriodCurve::restart() noexcept
{
    // Starting from shown instead of the previous target avoids a jump when a change arrives in
    // the middle of a fade.
    old = shown;
    morph = 0.0f;
}

bool PeriodCurve::advance (float seconds, float morphMs, bool changed) noexcept
{
    if (morph < 1.0f)
    {
        // A duration of zero or less finishes at once and avoids the division. With 200 ms, a 0.05
        // s frame adds 0.25.
        morph = morphMs <= 0.0f ? 1.0f : std::min (1.0f, morph + seconds * 1000.0f / morphMs);
        // Also true on the step that reaches 1, so the caller still gets to draw the finished
        // curve.
        return true;
    }
    return changed;
}

void PeriodCurve::blend() noexcept
{
    // The weight starts and ends gently: morph 0.25 gives about 0.15, 0.5 gives 0.5 and 1 gives 1.
    const float m = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * morph);
    for (int i = 0; i < points; ++i)
        shown[(size_t) i] = old[(size_t) i] + (target[(size_t) i] - old[(size_t) i]) * m;
}

float periodCurveY (float v) noexcept
{
    // Screen y grows downwards, hence the minus. The limits take hold once the value passes about
    // 1.18 either way.
    return juce::jlimit (0.05f, 0.95f, 0.5f - 0.38f * v);
}

namespace
{
struct PeriodTables
{
    std::array<float, 256> sine {}, cosine {};

    PeriodTables()
    {
        for (int k = 0; k < 256; ++k)
        {
            const float a = juce::MathConstants<float>::twoPi * (float) k / 256.0f;
            sine[(size_t) k] = std::sin (a);
            cosine[(size_t) k] = std::cos (a);
        }
    }
};

const PeriodTables& periodTables()
{
    // Built on the first call and kept until the program ends, so the references handed out stay
    // valid.
    static const PeriodTables tables;
    return tables;
}
} // namespace

const std::array<float, 256>& periodSineTable() { return periodTables().sine; }
const std::array<float, 256>& periodCosineTable() { return periodTables().cosine; }

void paintCentredTrace (juce::Graphics& g, juce::Rectangle<float> b, juce::Colour colour, const float* heights, int count)
{
    // A single point would make the divisor count - 1 zero below.
    if (count < 2 || g.getClipBounds().isEmpty())
        return;
    juce::Path trace;
    for (int i = 0; i < count; ++i)
    {
        const float x = b.getX() + (0.05f + 0.9f * (float) i / (float) (count - 1)) * b.getWidth();
        const float y = b.getY() + heights[i] * b.getHeight();
        if (i == 0)
            trace.startNewSubPath (x, y);
        else
            trace.lineTo (x, y);
    }
    // The fill closes a copy along the centre line, so the stroked trace stays open and gains no
    // edge there.
    juce::Path fill (trace);
    const float mid = b.getY() + 0.5f * b.getHeight();
    fill.lineTo (b.getX() + 0.95f * b.getWidth(), mid);
    fill.lineTo (b.getX() + 0.05f * b.getWidth(), mid);
    fill.closeSubPath();

    const auto edge = colour.withMultipliedAlpha (0.22f);
    juce::ColourGradient gradient (edge, 0.0f, b.getY() + 0.1f * b.getHeight(), edge, 0.0f,
                                   b.getY() + 0.9f * b.getHeight(), false);
    gradient.addColour (0.5, colour.withAlpha ((juce::uint8) 0));
    g.setGradientFill (gradient);
    g.fillPath (fill);
    strokeIconPath (g, trace, colour, iconStrokeWidth (b.getHeight()));
}

void paintPeriodCurve (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour, const float shown[257])
{
    float heights[PeriodCurve::points];
    for (int i = 0; i < PeriodCurve::points; ++i)
        heights[i] = periodCurveY (shown[i]);
    paintCentredTrace (g, bounds, colour, heights, PeriodCurve::points);
}
} // namespace lumvar::ui
