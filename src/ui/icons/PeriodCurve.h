#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

namespace lumvar::ui
{
/** One period of a processed test tone as 257 points (the last repeats the first), cross-faded on discrete changes. */
struct PeriodCurve
{
    static constexpr int points = 257;

    float morph = 1.0f;   // 1 = settled
    std::array<float, points> old {}, target {}, shown {};

    /** After the first target: shown and old take it, no fade. */
    void settle() noexcept;
    /** A discrete change: the fade starts again from what is shown. */
    void restart() noexcept;
    /** Advances the fade; false when settled and nothing moved, so the target needs no rebuild. */
    bool advance (float seconds, float morphMs, bool changed) noexcept;
    /** Shown = old blended into target by the raised-cosine weight of the fade. */
    void blend() noexcept;
};

/** Height fraction of a curve value: +1 at 0.12, -1 at 0.88, kept inside 0.05..0.95. */
float periodCurveY (float v) noexcept;

/** Sine and cosine of 2 pi k / 256, built once. */
const std::array<float, 256>& periodSineTable();
const std::array<float, 256>& periodCosineTable();

/** A trace of height fractions across the plot span, filled towards the centre line with a gradient that fades
    there, then stroked. Shared by the period-curve, crusher and noise pictures. */
void paintCentredTrace (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour, const float* heights,
                        int count);

/** The period-curve pictures' drawing of their shown curve. */
void paintPeriodCurve (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour, const float shown[257]);
} // namespace lumvar::ui
