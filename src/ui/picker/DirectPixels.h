#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

namespace lumvar::ui
{
/** The pixels a Graphics context draws into, for copying opaque images straight into them. JUCE's own blit of an
    opaque image goes through an edge table cut from the clip and a per-pixel blend loop, and costs several times
    a plain row copy. Only JUCE's software renderer at full opacity, moved by whole pixels and clipped to
    rectangles, is reached; any other context gives none and is drawn the usual way. Valid only while the
    context's transform and clip stay as they were when it was taken. */
class DirectPixels
{
public:
    static std::optional<DirectPixels> of (juce::Graphics&);

    /** The clip's rectangles in the target's pixels. */
    const juce::RectangleList<int>& clipRectangles() const noexcept { return *clip; }
    /** Where the context's origin lies in the target's pixels. */
    juce::Point<int> origin() const noexcept { return offset; }
    juce::Rectangle<int> targetBounds() const { return target.getBounds(); }

    /** Whether copy() takes an image: an RGB one, which is opaque. */
    static bool canCopy (const juce::Image&) noexcept;
    /** Writes the part `area` of an image whose top left lies at `at`, both in the target's pixels, `area` inside
        the image, the clip and the target: the pixels JUCE's drawImageAt would write there. */
    void copy (const juce::Image& source, juce::Point<int> at, juce::Rectangle<int> area) const;

private:
    DirectPixels() = default;
    juce::Image target;
    const juce::RectangleList<int>* clip = nullptr;
    juce::Point<int> offset;
};
} // namespace lumvar::ui
