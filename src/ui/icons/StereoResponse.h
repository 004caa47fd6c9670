#pragma once

#include "ui/icons/ResponseCurves.h"

#include <cmath>

namespace lumvar::ui
{
/** A response picture's left and right curves, the right one shown as strongly as the channels are apart, with
    the cross-fade a discrete change starts. */
struct StereoResponse
{
    CurveMorph<2> morph;
    float visibility = 0.0f;

    /** After the smoothing step: takes the new visibility (a move beyond 0.001 counts as a change) and advances
        the fade; true when the targets must be rebuilt and blended. */
    bool advance (float seconds, float morphMs, bool changed, float newVisibility) noexcept
    {
        changed |= std::abs (newVisibility - visibility) > 0.001f;
        visibility = newVisibility;
        return morph.advance (seconds, morphMs, changed);
    }

    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) const
    {
        drawResponseCurvePair (g, bounds, colour, morph.shown[0].data(), morph.shown[1].data(), visibility);
    }
};
} // namespace lumvar::ui
