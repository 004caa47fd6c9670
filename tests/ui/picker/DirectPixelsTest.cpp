#include "ui/look/LookProbe.h"
#include "ui/picker/DirectPixels.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
juce::Image pattern (juce::Image::PixelFormat format, int w, int h, int seed)
{
    juce::Image image (format, w, h, false, juce::SoftwareImageType());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint8) (x * 7 + seed), (juce::uint8) (y * 11 + seed), (juce::uint8) (x * y),
                                                  (juce::uint8) (format == juce::Image::ARGB ? 40 + (x + y) % 200 : 255)));
    return image;
}
} // namespace

// Copying every clip rectangle's share of an image gives, to the pixel, what JUCE's own drawImageAt writes: in both
// target formats (a window's pixels are ARGB, a snapshot's RGB), moved by the context's origin, through a clip of
// several rectangles, and with the image partly outside the clip.
TEST (DirectPixels, CopyingTheClipsRectanglesWritesWhatDrawImageAtWrites)
{
    const auto source = pattern (juce::Image::RGB, 44, 28, 3);
    struct Case
    {
        juce::Image::PixelFormat format;
        juce::Point<int> origin, at;
        juce::RectangleList<int> clip;
    };
    juce::RectangleList<int> pieces;
    pieces.add ({ 12, 9, 20, 6 });
    pieces.add ({ 40, 20, 9, 14 });
    pieces.add ({ 0, 30, 100, 2 });
    const Case cases[] = {
        { juce::Image::RGB, {}, { 10, 8 }, juce::RectangleList<int> ({ 0, 0, 120, 90 }) },
        { juce::Image::ARGB, {}, { 10, 8 }, juce::RectangleList<int> ({ 0, 0, 120, 90 }) },
        { juce::Image::RGB, { 7, -3 }, { 10, 8 }, pieces },
        { juce::Image::ARGB, { 7, -3 }, { 10, 8 }, pieces },
        { juce::Image::ARGB, { -5, 4 }, { 60, 50 }, juce::RectangleList<int> ({ 58, 60, 30, 30 }) },
    };
    for (const auto& c : cases)
    {
        const auto background = pattern (c.format, 120, 90, 50);
        auto expected = background.createCopy(), actual = background.createCopy();
        {
            juce::Graphics g (expected);
            g.setOrigin (c.origin);
            g.reduceClipRegion (c.clip);
            g.drawImageAt (source, c.at.x, c.at.y);
        }
        {
            juce::Graphics g (actual);
            g.setOrigin (c.origin);
            g.reduceClipRegion (c.clip);
            const auto pixels = ui::DirectPixels::of (g);
            ASSERT_TRUE (pixels.has_value());
            ASSERT_TRUE (ui::DirectPixels::canCopy (source));
            const auto at = c.at + pixels->origin();
            for (const auto& r : pixels->clipRectangles())
                pixels->copy (source, at, r.getIntersection (source.getBounds() + at));
        }
        EXPECT_TRUE (sameImage (actual, expected)) << c.format << " " << c.origin.toString() << " " << c.at.toString();
    }
}

// Whatever a plain row copy cannot reproduce is left to JUCE: a scaled or fractionally moved context, drawing at
// less than full opacity, a clip cut by a shape; and only an opaque image is copied.
TEST (DirectPixels, LeavesScaledTranslucentAndShapedDrawingToJuce)
{
    auto target = pattern (juce::Image::ARGB, 60, 40, 0);
    const std::function<void (juce::Graphics&)> changes[] = {
        [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::scale (2.0f)); },
        [] (juce::Graphics& g) { g.addTransform (juce::AffineTransform::translation (0.5f, 0.0f)); },
        [] (juce::Graphics& g) { g.setOpacity (0.5f); },
        [] (juce::Graphics& g) { g.setColour (juce::Colours::red.withAlpha (0.9f)); },
        [] (juce::Graphics& g) { juce::Path p; p.addEllipse (5, 5, 30, 20); g.reduceClipRegion (p); },
    };
    for (size_t k = 0; k < std::size (changes); ++k)
    {
        juce::Graphics g (target);
        EXPECT_TRUE (ui::DirectPixels::of (g).has_value());
        changes[k] (g);
        EXPECT_FALSE (ui::DirectPixels::of (g).has_value()) << "change " << k;
    }
    EXPECT_FALSE (ui::DirectPixels::canCopy (pattern (juce::Image::ARGB, 4, 4, 0)));
    EXPECT_FALSE (ui::DirectPixels::canCopy ({}));
}
