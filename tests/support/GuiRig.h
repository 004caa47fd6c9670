#pragma once

#include "support/MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <gtest/gtest.h>

#include <cstdlib>

namespace lumvar::test
{
/** Skips a GUI test when there is no display to put a window on. */
#define LUMVARA_REQUIRE_DISPLAY()                                            \
    do {                                                                     \
        if (std::getenv ("DISPLAY") == nullptr)                              \
            GTEST_SKIP() << "no display";                                    \
    } while (false)

/** A window on the desktop holding one component, driven through its peer as a user's pointer
    would drive it: events travel JUCE's whole dispatch path (hit testing, capture, drag). */
class DesktopHost : public juce::Component
{
public:
    DesktopHost (juce::Component& contentToShow, int width, int height) : shown (contentToShow)
    {
        // The display's real pointer is shared and stays wherever an earlier test left it; a window
        // mapped under it gets the server's late enter and motion events, which would move this
        // test's hover. Park it in the far corner, outside every test window.
        if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getBottomRight() - juce::Point<int> (1, 1));
        setOpaque (true);
        addAndMakeVisible (shown);
        setBounds (20, 20, width, height);
        addToDesktop (0);
        setVisible (true);
        resized();
        pumpMessages (30);
    }

    ~DesktopHost() override
    {
        removeChildComponent (&shown);
        removeFromDesktop();
    }

    void resized() override { shown.setBounds (getLocalBounds()); }
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    juce::ComponentPeer& peer() { return *getPeer(); }

    /** A point given in a component's own coordinates, in the window's. */
    juce::Point<float> at (juce::Component& c, juce::Point<float> local) { return getLocalPoint (&c, local); }
    juce::Point<float> centreOf (juce::Component& c) { return at (c, c.getLocalBounds().toFloat().getCentre()); }

    using Source = juce::MouseInputSource::InputSourceType;

    void move (juce::Point<float> p, Source s = Source::mouse) { send (s, p, {}); }

    /** Also puts the display's real pointer there: JUCE reads hover (isMouseOver) from it, not from events.
        The pointer is shared by every window on the display, so use this only where a test needs hover. */
    void hover (juce::Point<float> p)
    {
        juce::Desktop::setMousePosition (localPointToGlobal (p).roundToInt());
        move (p);
    }
    void press (juce::Point<float> p, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier, Source s = Source::mouse)
    {
        held = buttons;
        send (s, p, buttons);
    }
    void drag (juce::Point<float> p, Source s = Source::mouse) { send (s, p, held); }
    void release (juce::Point<float> p, Source s = Source::mouse)
    {
        held = {};
        send (s, p, {});
    }

    /** Press, release, and wait long enough that the next click is not a double click. */
    void click (juce::Point<float> p, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        move (p);
        press (p, buttons);
        release (p);
        pumpMessages (10);
        lastClickGap();
    }
    void rightClick (juce::Point<float> p) { click (p, juce::ModifierKeys::rightButtonModifier); }

    void doubleClick (juce::Point<float> p)
    {
        move (p);
        for (int i = 0; i < 2; ++i)
        {
            press (p);
            release (p);
        }
        pumpMessages (10);
        lastClickGap();
    }

    /** A drag from a to b in the given number of steps, with the message loop run between them. */
    void dragFromTo (juce::Point<float> a, juce::Point<float> b, int steps = 8,
                     juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        move (a);
        press (a, buttons);
        for (int i = 1; i <= steps; ++i)
        {
            drag (a + (b - a) * ((float) i / (float) steps));
            pumpMessages (2);
        }
        release (b);
        pumpMessages (10);
    }

    void wheel (juce::Point<float> p, float deltaY, float deltaX = 0.0f)
    {
        move (p);
        juce::MouseWheelDetails w;
        w.deltaX = deltaX;
        w.deltaY = deltaY;
        w.isReversed = false;
        w.isSmooth = false;
        w.isInertial = false;
        peer().handleMouseWheel (Source::mouse, p, now(), w);
    }

    // JUCE 7 on Linux creates no touch input source (its peer drops touch events), so a finger is
    // played by the pen source; tests of touch behaviour tell the long-press layer to take it as one.
    static constexpr Source finger = Source::pen;
    void touchDown (juce::Point<float> p)
    {
        send (finger, p, {});
        press (p, juce::ModifierKeys::leftButtonModifier, finger);
    }
    void touchMove (juce::Point<float> p) { drag (p, finger); }
    void touchUp (juce::Point<float> p) { release (p, finger); }

    /** The window as drawn now, kept under the build's artifacts folder when a name is given. */
    juce::Image screenshot (const juce::String& name = {})
    {
        auto image = createComponentSnapshot (getLocalBounds(), true, 1.0f);
        if (name.isNotEmpty())
            saveArtifact (image, name);
        return image;
    }

    static void saveArtifact (const juce::Image& image, const juce::String& name)
    {
#ifdef LUMVARA_ARTIFACT_DIR
        juce::File dir (LUMVARA_ARTIFACT_DIR);
        dir.createDirectory();
        auto file = dir.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        if (out.openedOk())
            juce::PNGImageFormat().writeImageToStream (image, out);
#else
        juce::ignoreUnused (image, name);
#endif
    }

private:
    // Event times run on their own clock, which jumps ahead after every click so that the next press
    // is never counted as a double click, without the test waiting out the double-click time.
    juce::int64 now()
    {
        clock = juce::jmax (clock, juce::Time::currentTimeMillis());
        return clock;
    }

    void send (Source s, juce::Point<float> p, juce::ModifierKeys mods)
    {
        peer().handleMouseEvent (s, p, mods, juce::MouseInputSource::defaultPressure,
                                 juce::MouseInputSource::defaultOrientation, now());
    }

    void lastClickGap() { clock = now() + juce::MouseEvent::getDoubleClickTimeout() + 100; }

    juce::Component& shown;
    juce::ModifierKeys held;
    juce::int64 clock = 0;
};
} // namespace lumvar::test
