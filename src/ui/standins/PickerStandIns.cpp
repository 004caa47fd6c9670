/*
 * Builds two named panels whose drawing comes entirely from StandInPanel.
 */
#include "ui/standins/PickerStandIns.h"

namespace lumvar::ui
{
// The view is limited to 0..3, so 7 is stored as 3; the icon is owned from here on.
FxScope::FxScope (ScopeTap* t, std::unique_ptr<AnimatedIcon> i, juce::Colour a, int v, std::function<void (int)> cb)
    : StandInPanel ("FxScope"), tap (t), icon (std::move (i)), accent (a), view (juce::jlimit (0, 3, v)),
      onViewChanged (std::move (cb))
{
}

FxScope::~FxScope() = default;

EchoChamberView::EchoChamberView (juce::AudioProcessorValueTreeState&, TempoProvider&, const juce::String&)
    : StandInPanel ("EchoChamberView")
{
    // Clicks pass through to whatever lies beneath, for children as well.
    setInterceptsMouseClicks (false, false);
}

EchoChamberView::~EchoChamberView() = default;

} // namespace lumvar::ui
