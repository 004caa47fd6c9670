/*
 * Follows one press at a time: mouseDown stores a finger's press and starts the timer, a release
 * or too long a drag calls it off, and otherwise timerCallback sends a right-button press to the
 * nearest target. The fired flag and the finger's source type belong to the file, so the static
 * functions work without an instance.
 */
#include "ui/touch/LongPress.h"

#include <algorithm>

namespace lumvar::touch
{
namespace
{
bool firedFlag = false;
LongPress::SourceType fingerType = LongPress::SourceType::touch;
} // namespace

bool isFinger (const juce::MouseInputSource& source)
{
    return source.getType() == fingerType;
}

void LongPress::setFingerSource (SourceType type) { fingerType = type; }
LongPress::SourceType LongPress::fingerSource() { return fingerType; }
bool LongPress::fired() { return firedFlag; }

// Holds only a weak pointer, so the instance goes with its last holder. The lock covers both the
// check and the creation, or two callers could each make one.
std::shared_ptr<LongPress> LongPress::shared()
{
    static juce::SpinLock lock;
    static std::weak_ptr<LongPress> instance;

    const juce::SpinLock::ScopedLockType sl (lock);
    if (auto live = instance.lock())
        return live;
    // The constructor is private, which std::make_shared could not reach.
    std::shared_ptr<LongPress> made (new LongPress());
    instance = made;
    return made;
}

LongPress::LongPress() = default;

LongPress::~LongPress()
{
    stopTimer();
    for (auto& root : roots)
        if (auto* c = root.getComponent())
            c->removeMouseListener (this);
    // With no listener left, no later press would clear it, and a control would drop its next click.
    firedFlag = false;
}

void LongPress::listenTo (juce::Component& root)
{
    // Adding the same root twice thus leaves one entry and one registration.
    stopListening (root);
    roots.erase (std::remove_if (roots.begin(), roots.end(), [] (const auto& r) { return r == nullptr; }), roots.end());
    roots.emplace_back (&root);
    root.addMouseListener (this, true);
}

void LongPress::stopListening (juce::Component& root)
{
    const auto listed = std::find_if (roots.begin(), roots.end(), [&root] (const auto& r) { return r == &root; });
    if (listed == roots.end())
        return;
    roots.erase (listed);
    root.removeMouseListener (this);
}

void LongPress::cancel()
{
    pending = false;
    stopTimer();
}

void LongPress::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before the finger test, so a press of any source ends the previous long press.
    firedFlag = false;
    cancel();
    pendingPress.reset();
    touched = nullptr;

    if (! isFinger (e.source) || e.originalComponent == nullptr)
        return;

    pendingPress.emplace (e.getEventRelativeTo (e.originalComponent));
    touched = e.originalComponent;
    pending = true;
    startTimer (holdMilliseconds);
}

void LongPress::mouseDrag (const juce::MouseEvent& e)
{
    // Exactly 8 pixels still counts as held. Another pointer's drag does not cancel this press.
    if (pending && e.source == pendingPress->source && e.getDistanceFromDragStart() > slopPixels)
        cancel();
}

void LongPress::mouseUp (const juce::MouseEvent&) { cancel(); }

void LongPress::timerCallback()
{
    // A juce::Timer repeats until stopped; this makes it fire once per press.
    stopTimer();
    if (! pending || ! pendingPress.has_value())
        return;
    pending = false;

    // Null if the component was deleted during the hold.
    auto* component = touched.getComponent();
    if (component == nullptr)
        return;

    LongPressTarget* target = nullptr;
    // The search begins at the touched component itself and goes outwards.
    for (auto* c = component; c != nullptr && target == nullptr; c = c->getParentComponent())
        target = dynamic_cast<LongPressTarget*> (c);
    if (target == nullptr)
        return;

    const auto& p = *pendingPress;
    const juce::MouseEvent press (p.source, p.position, juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier),
                                  p.pressure, p.orientation, p.rotation, p.tiltX, p.tiltY, component, component,
                                  juce::Time::getCurrentTime(), p.mouseDownPosition, p.mouseDownTime, 1, false);
    // Set before the call, so fired() is already true inside longPress.
    firedFlag = true;
    target->longPress (press);
}

HostQuit::HostQuit (juce::Component& listenedOn) : component (&listenedOn)
{
    listenedOn.addKeyListener (this);
}

HostQuit::~HostQuit()
{
    if (auto* c = component.getComponent())
        c->removeKeyListener (this);
}
} // namespace lumvar::touch
