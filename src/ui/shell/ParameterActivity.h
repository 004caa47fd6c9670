#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <vector>

namespace lumvar
{
class LumvarAudioProcessor;
}

namespace lumvar::ui
{
/** A stamp that changes whenever a block is processed or any parameter of either tree moves, from whatever
    thread moves it: the editor's pictures stop ticking while the stamp stands and they show nothing moving. */
class ParameterActivity : private juce::AudioProcessorParameter::Listener
{
public:
    explicit ParameterActivity (LumvarAudioProcessor&);
    ~ParameterActivity() override;

    std::uint64_t stamp() const noexcept
    {
        return ((std::uint64_t) blocks.load (std::memory_order_relaxed) << 32)
               | changes.load (std::memory_order_relaxed);
    }
    /** Changes whenever any parameter moves, whatever the audio does. */
    std::uint32_t parameterChanges() const noexcept { return changes.load (std::memory_order_relaxed); }

private:
    void parameterValueChanged (int, float) override { changes.fetch_add (1, std::memory_order_relaxed); }
    void parameterGestureChanged (int, bool) override {}

    const std::atomic<std::uint32_t>& blocks;
    std::atomic<std::uint32_t> changes { 0 };
    std::vector<juce::AudioProcessorParameter*> watched;

    JUCE_DECLARE_NON_COPYABLE (ParameterActivity)
};
} // namespace lumvar::ui
