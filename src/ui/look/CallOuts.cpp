#include "ui/look/CallOuts.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// JUCE's call-out box: its arrow size (never changed here), the gap it leaves around the content, and the
// arrow's half base, a fraction of its size.
constexpr float arrowSize = 16.0f;
constexpr float contentGap = 4.5f;
constexpr float arrowHalfBase = arrowSize * 0.7f;

/** One axis of the target, [start, end), narrowed so that its centre lies in [low, high]. */
std::pair<int, int> narrowAxis (int start, int end, int low, int high)
{
    if (end - start < 2 || low > high)
        return { start, end };
    if ((start + end) / 2 > high)
        end = juce::jmax (start + 1, 2 * high - start);
    else if ((start + end) / 2 < low)
        start = juce::jmin (end - 1, 2 * low - end);
    return { start, end };
}
} // namespace

juce::Rectangle<int> narrowedTarget (juce::Rectangle<int> target, juce::Rectangle<int> area, int margin, bool alongX)
{
    if (alongX)
    {
        const auto [x0, x1] = narrowAxis (target.getX(), target.getRight(), area.getX() + margin, area.getRight() - margin);
        return target.withLeft (x0).withRight (x1);
    }
    const auto [y0, y1] = narrowAxis (target.getY(), target.getBottom(), area.getY() + margin, area.getBottom() - margin);
    return target.withTop (y0).withBottom (y1);
}

juce::CallOutBox& launchCallOut (std::unique_ptr<juce::Component> content, juce::Rectangle<int> target,
                                 juce::Component& parent)
{
    auto& box = juce::CallOutBox::launchAsynchronously (std::move (content), target, &parent);
    // The box's face keeps its border minus the gap from the parent's edge, and the arrow needs the corner and
    // its half base beside it; one more pixel because the arrow's tip must lie strictly inside that span.
    auto& lf = box.getLookAndFeel();
    const float border = (float) juce::jmax (lf.getCallOutBoxBorderSize (box), (int) arrowSize);
    const int margin = (int) std::ceil (border - contentGap + lf.getCallOutBoxCornerSize (box) + arrowHalfBase) + 1;
    // Above or below the target the arrow is vertical and its tip moves along x; beside it, along y.
    const bool vertical = box.getBottom() <= target.getCentreY() || box.getY() >= target.getCentreY();
    if (const auto narrowed = narrowedTarget (target, parent.getLocalBounds(), margin, vertical); narrowed != target)
    {
        box.updatePosition (narrowed, parent.getLocalBounds());
        // A box held at the edge keeps its bounds, so nothing would draw its outline again with the new tip.
        box.setArrowSize (arrowSize);
    }
    return box;
}
} // namespace lumvar::ui
