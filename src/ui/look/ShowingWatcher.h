#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace lumvar::ui
{
/** Calls back whenever a component or any of its parents is shown, hidden or moved in the hierarchy (a window
    put on or taken off the desktop included), so a polling timer can run exactly while the component is on
    screen: `isShowing()` read in the callback is the answer. A component's own visibilityChanged misses its
    parents being shown or hidden, and JUCE's movement watcher reports nothing while the watched component
    itself is hidden. Every timer that follows what is on screen goes through this one watcher. */
class ShowingWatcher : private juce::ComponentListener
{
public:
    ShowingWatcher (juce::Component& toWatch, std::function<void()> onChange)
        : component (toWatch), changed (std::move (onChange))
    {
        attach();
    }

    ~ShowingWatcher() override { detach(); }

private:
    void attach()
    {
        for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        {
            c->addComponentListener (this);
            watched.add (c);
        }
    }

    void detach()
    {
        for (auto& c : watched)
            if (auto* live = c.get())
                live->removeComponentListener (this);
        watched.clear();
    }

    void componentVisibilityChanged (juce::Component&) override { changed(); }

    void componentParentHierarchyChanged (juce::Component& c) override
    {
        // A change anywhere above also reaches the watched component itself, so the chain is rebuilt once,
        // from there, however deep the change happened.
        if (&c != &component)
            return;
        detach();
        attach();
        changed();
    }

    juce::Component& component;
    std::function<void()> changed;
    juce::Array<juce::WeakReference<juce::Component>> watched;

    JUCE_DECLARE_NON_COPYABLE (ShowingWatcher)
};
} // namespace lumvar::ui
