#pragma once

#include "ui/look/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar::ui
{
/** The way out of an overlay: a component laid over the whole editor with one panel (or card) on it, such as
    the effect picker, the preset browser or the save dialog. While the overlay is on screen it holds the
    keyboard focus, and a plain Escape (no Shift, Ctrl or Alt) or a press on the overlay outside its panel calls
    `close`. Presses inside the panel and every other key pass on untouched.

    Make it a member of the overlay, declared after everything its two functions read:

        OverlayDismiss dismiss { *this, [this] { return panelBounds(); },
                                 [this] { setVisible (false); if (onClose) onClose(); } };

    `panel` gives the panel in the overlay's own coordinates; an empty rectangle means there is no panel, so
    any press on the overlay closes it. `close` runs on the message thread and must hide the overlay; it is not
    called again until the overlay has been shown anew. Escape reaches the overlay while it or one of its
    children has the focus and leaves the key unused, and also while the focus is anywhere else in the window
    (or nowhere): the most recently shown overlay closes first. An overlay with a `keyPressed` or `mouseDown`
    of its own may use `isPlainEscape` and `isOutsidePanel` there instead and still keep this member for the
    focus and the rest. */
class OverlayDismiss : private juce::MouseListener, private juce::KeyListener
{
public:
    OverlayDismiss (juce::Component& overlay, std::function<juce::Rectangle<int>()> panel, std::function<void()> close);
    ~OverlayDismiss() override;

    static bool isPlainEscape (const juce::KeyPress&);
    /** Whether a point in the overlay's coordinates lies off its panel. */
    bool isOutsidePanel (juce::Point<int> inOverlay) const;

private:
    void update();
    void dismiss();
    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&, juce::Component*) override;

    juce::Component& overlay;
    std::function<juce::Rectangle<int>()> panelArea;
    std::function<void()> closeOverlay;
    // The window's top-level component, which also hears Escape while the focus is elsewhere in the window.
    juce::WeakReference<juce::Component> window;
    bool open = false;
    ShowingWatcher showing;

    JUCE_DECLARE_NON_COPYABLE (OverlayDismiss)
};
} // namespace lumvar::ui
