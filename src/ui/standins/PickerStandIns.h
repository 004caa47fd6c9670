#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/standins/StandInPanel.h"

#include <functional>

namespace lumvar
{
struct ScopeTap;
struct TempoProvider;
}

namespace lumvar::ui
{
/** The slot's picture with its optional analysis view. */
class FxScope : public StandInPanel
{
public:
    FxScope (ScopeTap* tap, std::unique_ptr<AnimatedIcon> icon, juce::Colour accent, int view,
             std::function<void (int)> onViewChanged);
    ~FxScope() override;

private:
    ScopeTap* tap;
    std::unique_ptr<AnimatedIcon> icon;
    juce::Colour accent;
    int view;
    std::function<void (int)> onViewChanged;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FxScope)
};

/** Picture of the echo chamber's taps or, with showBands, its bands. */
class EchoChamberView : public StandInPanel
{
public:
    EchoChamberView (juce::AudioProcessorValueTreeState& effects, TempoProvider&, const juce::String& effectPrefix);
    ~EchoChamberView() override;

    int showBands = 0;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EchoChamberView)
};

} // namespace lumvar::ui
