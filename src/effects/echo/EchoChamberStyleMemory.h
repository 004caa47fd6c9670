#pragma once

#include "core/ParameterIds.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <vector>

namespace lumvar
{
/**
    Per slot, the values of the echo chamber's 38 style controls as they were when a style was last applied or a
    state loaded, so that the editor can mark the style as edited. Values are in the controls' own units, in the
    order of advancedParameterIds(). Message thread only; the processor owns one over its effect tree.
*/
class EchoChamberStyleMemory
{
public:
    explicit EchoChamberStyleMemory (juce::AudioProcessorValueTreeState& effectTree) : tree (effectTree) {}

    /** Takes the slot's current style-control values as its remembered block. */
    void remember (int slot);
    /** True while any style control of the slot differs from its remembered value by more than 0.006. */
    bool edited (int slot) const;
    /** Sets every style control of the slot to the style's value (one host gesture each), then "style", then
        remembers the result. */
    void apply (int slot, int style);
    /** Follows a slot move. */
    void exchange (int a, int b);

    const std::vector<float>& remembered (int slot) const { return blocks[(size_t) juce::jlimit (0, numSlots - 1, slot)]; }

    static constexpr float editTolerance = 0.006f;

private:
    juce::RangedAudioParameter* control (int slot, const juce::String& id) const;

    juce::AudioProcessorValueTreeState& tree;
    std::array<std::vector<float>, numSlots> blocks;
};
} // namespace lumvar
