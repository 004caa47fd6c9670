#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <optional>
#include <vector>

namespace lumvar::touch
{
/** A component that takes a finger held still as a right-button press. */
class LongPressTarget
{
public:
    virtual ~LongPressTarget() = default;
    virtual void longPress (const juce::MouseEvent& e) = 0;
};

/** Whether the pointer is a finger. Only real touch counts, unless tests name another source type. */
bool isFinger (const juce::MouseInputSource& source);

/** Turns a finger held still for 450 ms into a right-button press on the nearest `LongPressTarget` around
    the touched component, since touch screens have no right button to open context menus. One instance
    serves the process while any holder keeps it alive; it hears the presses of the windows it listens to
    (each editor adds itself), and all of their nested components. It listens to those windows rather than to
    the desktop, because a desktop-wide listener makes the toolkit ask the display server for the pointer ten
    times a second for as long as it exists, even while nothing happens. */
class LongPress : private juce::MouseListener,
                  private juce::Timer
{
public:
    static constexpr int holdMilliseconds = 450;
    static constexpr int slopPixels = 8;

    ~LongPress() override;

    /** The live instance, or a new one when none is held. */
    static std::shared_ptr<LongPress> shared();

    /** A long press was delivered since the last press went down in a listened window: the release that ends
        it is not a click. */
    static bool fired();

    /** Hears the presses of a component and everything nested in it, until stopListening or its deletion. */
    void listenTo (juce::Component& root);
    void stopListening (juce::Component& root);

    using SourceType = juce::MouseInputSource::InputSourceType;
    /** The source type taken as a finger. JUCE creates no touch source on every platform, so tests play a
        finger with another one. */
    static void setFingerSource (SourceType type);
    static SourceType fingerSource();

    /** Takes a source type as the finger for its lifetime. */
    struct ScopedFingerSource
    {
        explicit ScopedFingerSource (SourceType type) : previous (fingerSource()) { setFingerSource (type); }
        ~ScopedFingerSource() { setFingerSource (previous); }
        SourceType previous;
    };

private:
    LongPress();

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void timerCallback() override;
    void cancel();

    std::optional<juce::MouseEvent> pendingPress;
    bool pending = false;
    juce::Component::SafePointer<juce::Component> touched;
    std::vector<juce::Component::SafePointer<juce::Component>> roots;

    JUCE_DECLARE_NON_COPYABLE (LongPress)
};

/** Registered on the editor for its lifetime; hands every key on untouched, so the host keeps its keys. */
class HostQuit : public juce::KeyListener
{
public:
    explicit HostQuit (juce::Component& listenedOn);
    ~HostQuit() override;

    bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
    bool keyStateChanged (bool, juce::Component*) override { return false; }

private:
    juce::Component::SafePointer<juce::Component> component;

    JUCE_DECLARE_NON_COPYABLE (HostQuit)
};
} // namespace lumvar::touch
