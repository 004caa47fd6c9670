#pragma once

#include "support/IconRig.h"

namespace lumvar::test
{
/** The highest strong ink in the column at x (a fraction of the width), as a fraction of the height; -1 for none.
    The pale reference figures are too faint to count. */
inline float topInk (const juce::Image& image, float x, float minAlpha = 0.6f)
{
    const int cx = (int) std::floor (x * (float) image.getWidth());
    for (int y = 0; y < image.getHeight(); ++y)
        if (inkAt (image, cx, y) >= minAlpha)
            return ((float) y + 0.5f) / (float) image.getHeight();
    return -1.0f;
}
} // namespace lumvar::test
