#pragma once

#include "ui/standins/AnimatedIcon.h"
#include "ui/standins/StandInPanel.h"

#include <functional>

namespace lumvar
{
struct ScopeTap;
struct TempoProvider;
}

namespace lumvar::ui
{
/** Full-size overlay that chooses the effect of a slot; type 0 is its Clear. */
class EffectPicker : public StandInPanel
{
public:
    EffectPicker();
    ~EffectPicker() override;

    std::function<void (int slot, pid::EffectType type, int variant)> onChoose;
    /** Remembers the slot, its type and filter variant, and shows the picker in front. */
    void open (int slot, pid::EffectType currentType, int currentVariant);

private:
    int slot = 0;
    pid::EffectType type = pid::none;
    int variant = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPicker)
};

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
