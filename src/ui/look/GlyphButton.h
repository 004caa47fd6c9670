#pragma once

#include "ui/look/ShowingWatcher.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** A button that draws one of the editor's small vector glyphs in a colour following its state,
    optionally pulsing (a slow brightening and darkening that draws the eye). */
class GlyphButton : public juce::Button, private juce::Timer
{
public:
    enum Glyph
    {
        downChevron = 2,
        previous = 3,
        next = 4,
        dice = 5,
        save = 6,
        undo = 7,
        redo = 8,
        menu = 10,
        shapes = 11,
        followerFilter = 12,
        routing = 13,
        sequence = 14,
        lfo = 15,
        pattern = 16,
        pencil = 17
    };

    GlyphButton (const juce::String& name, int glyph);
    ~GlyphButton() override;

    void setPulsing (bool on);
    bool isPulsing() const noexcept { return pulsing; }
    float getPulseValue() const noexcept { return pulseValue; }
    int getGlyph() const noexcept { return glyph; }

    /** When not framed, the look-and-feel's button background (with its style properties) is drawn. */
    bool useLookAndFeelBackground = true;
    /** The button draws its own frame instead of the look-and-feel's background. */
    bool framed = false;

    void paintButton (juce::Graphics&, bool highlighted, bool down) override;

    /** The glyph colour c tinted by a pulse value p in -1..1: towards white above 0, towards black below. */
    static juce::Colour pulseTint (juce::Colour c, float p);

    /** Draws glyph id in colour c into a w x h area at the origin; unknown ids draw nothing. */
    static void drawGlyph (juce::Graphics&, int glyph, float w, float h, juce::Colour c);

private:
    void timerCallback() override;
    void updatePulseTimer();

    const int glyph;
    bool pulsing = false;
    double pulseStart = 0.0;
    float pulseValue = 0.0f;
    ShowingWatcher showing { *this, [this] { updatePulseTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GlyphButton)
};
} // namespace lumvar::ui
