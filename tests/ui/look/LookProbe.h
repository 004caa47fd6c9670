/*
 * Draws components or loose drawing code into transparent images in memory and judges the result
 * pixel by pixel, so that look tests can do without a window. A test gets an image from render()
 * or drawn(), then passes it or one of its pixels to the comparisons. Untouched pixels keep alpha
 * 0, which the blank check counts on.
 */
#pragma once

#include "ui/look/LookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

namespace lumvar::test
{
/** A component drawn by the editor's look-and-feel into an image, read back pixel by pixel. */
inline juce::Image render (juce::Component& c)
{
    // A component without a size still gets a 1 x 1 image, as an image needs at least one pixel
    // each way.
    juce::Image image (juce::Image::ARGB, juce::jmax (1, c.getWidth()), juce::jmax (1, c.getHeight()), true);
    juce::Graphics g (image);
    c.paintEntireComponent (g, false);
    return image;
}

/** Any drawing into a fresh transparent image. */
template <typename Draw>
juce::Image drawn (int w, int h, Draw&& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

// Each channel, alpha included, may differ by the tolerance on its own: with 2, red 0x32 passes
// for 0x30 and 0x33 fails.
inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::Colour expected, int tolerance = 2)
{
    const auto d = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b); };
    if (d (actual.getAlpha(), expected.getAlpha()) <= tolerance && d (actual.getRed(), expected.getRed()) <= tolerance
        && d (actual.getGreen(), expected.getGreen()) <= tolerance && d (actual.getBlue(), expected.getBlue()) <= tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "0x" << actual.toDisplayString (true) << " is not 0x" << expected.toDisplayString (true);
}

inline ::testing::AssertionResult colourNear (juce::Colour actual, juce::uint32 expected, int tolerance = 2)
{
    return colourNear (actual, juce::Colour (expected), tolerance);
}

/** True when no pixel of the rectangle has any coverage. */
inline bool isBlank (const juce::Image& image, juce::Rectangle<int> area)
{
    // An area wholly outside the image becomes empty here and counts as blank.
    area = area.getIntersection (image.getBounds());
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

inline bool sameImage (const juce::Image& a, const juce::Image& b)
{
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace lumvar::test
