/*
 * Gives the host a fixed set of parameters per slot whose meaning follows the effect the slot
 * holds now. A SlotControl is the proxy the host sees, and its atomic pointer names the real
 * parameter it currently stands for. SlotControls keeps the table of proxies, lists of real
 * parameters per slot and type, and the bindings between them. It listens to parameters for value
 * and gesture changes and finds the matching proxy by parameter index.
 */
#pragma once

#include "core/ParameterIds.h"

#include <array>
#include <atomic>
#include <vector>

namespace lumvar
{
class SlotControls;

/** A host-visible proxy that stands for one of the first 24 parameters of its slot's current effect. */
class SlotControl final : public juce::RangedAudioParameter
{
public:
    static constexpr int perSlot = 24;

    SlotControl (int slot, int index);
    ~SlotControl() override;

    float getValue() const override;
    void setValue (float newValue) override;
    float getDefaultValue() const override;
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override;
    juce::String getText (float normalisedValue, int maximumStringLength) const override;
    float getValueForText (const juce::String& text) const override;
    const juce::NormalisableRange<float>& getNormalisableRange() const override { return range; }

    // Null while no parameter is bound, so callers must check it; a later rebind can change the
    // answer.
    juce::RangedAudioParameter* getBound() const noexcept { return bound.load(); }

private:
    // The binding has no public setter; this friendship lets SlotControls reach it.
    friend class SlotControls;

    const int slot;
    const int index;
    std::atomic<float> cached { 0.0f };
    std::atomic<juce::RangedAudioParameter*> bound { nullptr };
    std::atomic<SlotControls*> owner { nullptr };
    // Fixed at 0 to 1 whatever is bound, so plain and normalised values of a proxy are the same
    // number.
    const juce::NormalisableRange<float> range { 0.0f, 1.0f };
};

/** Keeps each slot's proxies bound to its current effect's parameters and mirrors values and gestures both ways. */
class SlotControls final : private juce::AudioProcessorParameter::Listener
{
public:
    SlotControls (juce::AudioProcessorValueTreeState& stateTree, juce::AudioProcessorValueTreeState& effectTree);
    ~SlotControls() override;

    void rebindAll();
    void rebindSlot (int slot);

    SlotControl* control (int slot, int index) const noexcept;
    // The slot is not range checked here; it must lie in 0 to numSlots - 1.
    int boundTypeOf (int slot) const noexcept { return boundType[(size_t) slot].load(); }
    const std::vector<juce::RangedAudioParameter*>& parametersOf (int slot, int type) const;

    /** While above zero nothing is forwarded either way; raised around bulk changes of both trees. */
    std::atomic<int> suspendCount { 0 };

    // The defaults of -1 are no valid slot or position, so a fresh Binding points at nothing.
    struct Binding
    {
        int slot = -1;
        int type = 0;
        int position = -1;
    };

private:
    friend class SlotControl;

    void parameterValueChanged (int parameterIndex, float newValue) override;
    void parameterGestureChanged (int parameterIndex, bool gestureIsStarting) override;
    SlotControl* proxyFor (int parameterIndex) const;

    juce::AudioProcessorValueTreeState& stateTree;
    juce::AudioProcessorValueTreeState& effectTree;
    std::array<std::array<SlotControl*, SlotControl::perSlot>, numSlots> controls {};
    // The extra list makes type numbers 0 to numEffectTypes inclusive usable as an index.
    std::array<std::array<std::vector<juce::RangedAudioParameter*>, pid::numEffectTypes + 1>, numSlots> parametersByType;
    std::vector<Binding> bindings;
    std::array<std::atomic<int>, numSlots> boundType;
    std::array<int, numSlots> lastType;

    JUCE_DECLARE_NON_COPYABLE (SlotControls)
};
} // namespace lumvar
