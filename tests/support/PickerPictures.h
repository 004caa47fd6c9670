/*
 * Draws one PNG film strip in memory and serves it as the picture of every still the picker names,
 * so that tiles can be animated without image files.
 */
#pragma once

#include "ui/picker/PickerLoops.h"

namespace lumvar::test
{
/** Pictures for every picker tile: frame f of each strip is a disc moving across, with a lighter rim. */
inline std::shared_ptr<ui::PictureSource> everyTileAnimated (int frames)
{
    struct Pictures final : ui::PictureSource
    {
        juce::StringArray names;
        juce::MemoryBlock strip;
        int size() const override { return names.size(); }
        juce::String fileName (int i) const override { return names[i]; }
        // The index is ignored, as all names share one strip; the pointer holds only while this
        // object lives and strip is unchanged.
        const char* data (int, int& bytes) const override
        {
            bytes = (int) strip.getSize();
            return static_cast<const char*> (strip.getData());
        }
    };
    auto pictures = std::make_shared<Pictures>();
    for (const auto& key : ui::PickerLoops::stillNames())
        pictures->names.add (key + ".png");
    juce::Image image (juce::Image::RGB, 88, 56 * frames, true);
    {
        // This context ends before the image is encoded, so that all drawing has reached the
        // pixels.
        juce::Graphics g (image);
        for (int f = 0; f < frames; ++f)
        {
            // With 4 frames the disc starts at 10, 25, 40 and 55.
            const float x = 10.0f + 60.0f * (float) f / (float) frames;
            g.setColour (juce::Colour (255, 255, 0));
            g.fillEllipse (x, 56.0f * (float) f + 14.0f, 28.0f, 28.0f);
            g.setColour (juce::Colour (255, 0, 0));
            g.fillEllipse (x + 3.0f, 56.0f * (float) f + 17.0f, 22.0f, 22.0f);
        }
    }
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    pictures->strip = out.getMemoryBlock();
    return pictures;
}
} // namespace lumvar::test
