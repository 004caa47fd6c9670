/*
 * Closes an overlay on a plain Escape or a press off its panel. The watcher runs update() on each
 * showing change, which sets the open flag and moves the key listener to the current top-level
 * component; the input callbacks act only while that flag is set.
 */
#include "ui/look/OverlayDismiss.h"

namespace lumvar::ui
{
OverlayDismiss::OverlayDismiss (juce::Component& o, std::function<juce::Rectangle<int>()> panel, std::function<void()> close)
    : overlay (o), panelArea (std::move (panel)), closeOverlay (std::move (close)), showing (o, [this] { update(); })
{
    overlay.setWantsKeyboardFocus (true);
    overlay.addMouseListener (this, true);
    overlay.addKeyListener (this);
    update();
}

OverlayDismiss::~OverlayDismiss()
{
    overlay.removeMouseListener (this);
    overlay.removeKeyListener (this);
    if (auto* w = window.get())
        w->removeKeyListener (this);
}

bool OverlayDismiss::isPlainEscape (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    return key.getKeyCode() == juce::KeyPress::escapeKey && ! mods.isShiftDown() && ! mods.isCtrlDown()
           && ! mods.isAltDown();
}

bool OverlayDismiss::isOutsidePanel (juce::Point<int> p) const
{
    const auto panel = panelArea ? panelArea() : juce::Rectangle<int>();
    return ! panel.contains (p);
}

void OverlayDismiss::update()
{
    const bool nowOpen = overlay.isShowing();
    auto* top = nowOpen ? overlay.getTopLevelComponent() : nullptr;
    if (window.get() != top)
    {
        if (auto* w = window.get())
            w->removeKeyListener (this);
        window = top;
        if (top != nullptr && top != &overlay)
            top->addKeyListener (this);
    }

    // Focus is grabbed only on the change from hidden to shown, and not from a child that already
    // has it.
    if (nowOpen && ! open && ! overlay.hasKeyboardFocus (true))
        overlay.grabKeyboardFocus();
    open = nowOpen;
}

void OverlayDismiss::dismiss()
{
    if (! open || ! overlay.isVisible())
        return;
    // Cleared first, because hiding the overlay in the callback re-enters update(), and a second
    // press must not close twice.
    open = false;
    if (closeOverlay)
        closeOverlay();
}

void OverlayDismiss::mouseDown (const juce::MouseEvent& e)
{
    // Presses on nested children arrive in the child's coordinates, hence the conversion.
    if (open && isOutsidePanel (e.getEventRelativeTo (&overlay).getPosition()))
        dismiss();
}

bool OverlayDismiss::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    if (! open || ! isPlainEscape (key))
        return false;
    dismiss();
    return true;
}
} // namespace lumvar::ui
