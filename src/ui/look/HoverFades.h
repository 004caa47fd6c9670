#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace lumvar::ui
{
/** Repaints the components whose hover fades are running, every 16 ms, and forgets each one shortly
    after its last fade ends; the timer runs only while some fade does. One instance per process,
    shared by every holder and destroyed with the last one. */
class HoverFades : public juce::Timer
{
public:
    static constexpr int intervalMs = 16;

    /** The live instance, made when there is none. */
    static std::shared_ptr<HoverFades> shared();

    HoverFades() = default;
    ~HoverFades() override;

    /** Keeps c repainting until endMs (on the getMillisecondCounterHiRes scale); a component already
        registered keeps the later of its two ends. */
    void add (juce::Component& c, double endMs);

    size_t numEntries() const noexcept { return entries.size(); }

    void timerCallback() override;

private:
    struct Entry
    {
        juce::WeakReference<juce::Component> component;
        double endMs;
    };
    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE (HoverFades)
};

/** The current value (0..1) of the fade called name on c, heading up while on is true; rises over
    300 ms starting slowly, falls over 800 ms starting quickly, and turns round from wherever it is.
    The fade's state lives in c's properties as name + "_to", "_from" and "_t0". */
float fadeAmount (juce::Component& c, const juce::String& name, bool on);
} // namespace lumvar::ui
