#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <utility>

namespace lumvar::ui
{
/** Calls back whenever a component or any of its parents is shown, hidden or moved in the hierarchy, so a
    polling timer can stop while nothing of it is on screen and start again when it returns. A component's own
    visibilityChanged misses its parents being hidden, and JUCE's movement watcher reports nothing while the
    watched component itself is hidden. */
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

    void componentParentHierarchyChanged (juce::Component&) override
    {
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
