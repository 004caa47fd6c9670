#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace lumvar
{
class LumvarAudioProcessor;
}

namespace lumvar::ui
{
/** The name of the undo step of a slot swap. */
inline constexpr const char* swapStepName = "Swap slots";

/** Sets a parameter of the tree as one host-notified gesture that is its own named undo step, joined by no
    earlier edit and by no later one. The tree's copy of the value is written at once, so the step is complete
    when this returns rather than when the tree's timer next copies values into the undo history. */
void setParameterAsOneStep (juce::AudioProcessorValueTreeState& tree, juce::RangedAudioParameter& parameter,
                            float normalisedValue, const juce::String& stepName);

/** Exchanges two slots (settings, envelopes, routes and rows) as one undo step "Swap slots" that undoes and
    redoes the whole exchange. Equal slots do nothing. */
void swapSlotsAsOneStep (LumvarAudioProcessor& processor, int from, int to);

/** Runs an edit of either parameter tree as its own named undo step: edits still waiting for the trees' timers
    stay with the step before, and what the edit changes is recorded before this returns. */
void runAsOneStep (LumvarAudioProcessor& processor, const juce::String& stepName, const std::function<void()>& edit);
} // namespace lumvar::ui
