/*
 * Eases a hover highlight up and down as a function of time. A paint routine calls fadeAmount,
 * which computes the value from three properties on the component. When the direction flips, it
 * stores a new start point and registers the component with the shared timer, whose repaints bring
 * the paint routine back for the next value.
 */
#include "ui/look/HoverFades.h"

#include <algorithm>

namespace lumvar::ui
{
namespace
{
constexpr double riseMs = 300.0;
constexpr double fallMs = 800.0;
constexpr double lingerMs = 20.0;
} // namespace

std::shared_ptr<HoverFades> HoverFades::shared()
{
    static juce::SpinLock lock;
    // Weak, so this static does not keep the timer alive after its last holder has gone.
    static std::weak_ptr<HoverFades> instance;

    const juce::SpinLock::ScopedLockType sl (lock);
    auto live = instance.lock();
    if (live == nullptr)
    {
        live = std::make_shared<HoverFades>();
        instance = live;
    }
    return live;
}

HoverFades::~HoverFades()
{
    stopTimer();
}

void HoverFades::add (juce::Component& c, double endMs)
{
    for (auto& e : entries)
    {
        if (e.component.get() == &c)
        {
            e.endMs = std::max (e.endMs, endMs);
            return;
        }
    }

    entries.push_back ({ &c, endMs });
    if (! isTimerRunning())
        startTimer (intervalMs);
}

void HoverFades::timerCallback()
{
    const auto now = juce::Time::getMillisecondCounterHiRes();

    for (auto& e : entries)
        if (auto* c = e.component.get())
            c->repaint();

    // Pruned after the repaints above, so the tick that drops an entry has still repainted it past
    // its end.
    entries.erase (std::remove_if (entries.begin(), entries.end(),
                                   [now] (const Entry& e) { return e.component == nullptr || e.endMs + lingerMs < now; }),
                   entries.end());

    if (entries.empty())
        stopTimer();
}

float fadeAmount (juce::Component& c, const juce::String& name, bool on)
{
    const auto now = juce::Time::getMillisecondCounterHiRes();
    auto& props = c.getProperties();
    const juce::Identifier toKey (name + "_to");
    const juce::Identifier fromKey (name + "_from");
    const juce::Identifier t0Key (name + "_t0");

    float v = 0.0f;
    if (auto* toVar = props.getVarPointer (toKey))
    {
        const bool to = static_cast<bool> (*toVar);
        const auto from = static_cast<float> (props[fromKey]);
        const auto t = (float) juce::jlimit (0.0, 1.0, (now - static_cast<double> (props[t0Key])) / (to ? riseMs : fallMs));
        // From 0, 150 ms into a rise gives t = 0.5 and v = 0.25; from 1, 400 ms into a fall also
        // gives 0.25.
        v = to ? from + (1.0f - from) * t * t : from * (1.0f - t) * (1.0f - t);
        if (to == on)
            return v;
    }
    else if (! on)
    {
        return 0.0f;
    }

    props.set (toKey, on);
    // Starting from the current value keeps a reversal halfway from jumping.
    props.set (fromKey, (double) v);
    props.set (t0Key, now);

    // This pointer lasts for one statement, so someone else must hold the instance for its timer
    // to tick.
    HoverFades::shared()->add (c, now + (on ? riseMs : fallMs));
    return v;
}
} // namespace lumvar::ui
