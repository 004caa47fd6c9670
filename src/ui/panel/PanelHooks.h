#pragma once

// The effect panel is built alongside the pieces it places (value tag, switches, badges, route menu, the
// look-and-feel's accent and hint helpers, the modulation ring). Each is taken from its own header when that
// header is in the tree; until then a minimal stand-in with the same name and calls keeps the panel whole.
// Every stand-in lives in this file only, so wiring the real piece removes a block here and nothing else.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace lumvar
{
class ModulationEngine;
}

#if __has_include("ui/panel/ValueTag.h")
 #include "ui/panel/ValueTag.h"
#else
namespace lumvar::ui
{
/** Stand-in: keeps the slot the real bubble takes over (the slider's drag-start and value callbacks). */
class ValueTag
{
public:
    void attach (juce::Slider& slider, juce::Component&, std::function<juce::Colour()>)
    {
        slider.onDragStart = [] {};
        slider.onValueChange = [] {};
    }
};
} // namespace lumvar::ui
#endif

#if __has_include("ui/panel/SegmentedSwitch.h")
 #include "ui/panel/SegmentedSwitch.h"
#else
namespace lumvar::ui
{
/** Stand-in: a two-name switch; a left-button click in a half chooses it, right presses are left alone. */
class SegmentedSwitch : public juce::Button
{
public:
    SegmentedSwitch (const juce::String& buttonText, const juce::String& off, const juce::String& on) : juce::Button (buttonText)
    {
        segments[0] = off;
        segments[1] = on;
    }
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            juce::Button::mouseDown (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (e.mods.isRightButtonDown())
            return;
        clickedRight = e.x >= getWidth() * 0.5f;
        inClick = true;
        juce::Button::mouseUp (e);
        inClick = false;
    }

protected:
    using juce::Button::clicked;
    void clicked() override
    {
        if (inClick)
            setToggleState (clickedRight, juce::dontSendNotification);
    }
    void paintButton (juce::Graphics& g, bool, bool) override
    {
        auto r = getLocalBounds();
        g.setColour (juce::Colour (0xff5aa9ff));
        g.fillRoundedRectangle ((getToggleState() ? r.removeFromRight (r.getWidth() / 2) : r.removeFromLeft (r.getWidth() / 2)).toFloat(), 6.0f);
        g.setColour (juce::Colour (0xffe0e2ea));
        auto all = getLocalBounds();
        g.drawText (segments[0], all.removeFromLeft (all.getWidth() / 2), juce::Justification::centred, false);
        g.drawText (segments[1], all, juce::Justification::centred, false);
    }

private:
    juce::String segments[2];
    bool clickedRight = false, inClick = false;
};

/** Stand-in: a plain toggle that leaves right-button presses to the panel. */
class ModulatableToggle : public juce::ToggleButton
{
public:
    explicit ModulatableToggle (const juce::String& buttonText) : juce::ToggleButton (buttonText) {}
    void mouseDown (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            juce::ToggleButton::mouseDown (e);
    }
    void mouseUp (const juce::MouseEvent& e) override
    {
        if (! e.mods.isRightButtonDown())
            juce::ToggleButton::mouseUp (e);
    }
};
} // namespace lumvar::ui
#endif

#if __has_include("ui/panel/ModBadges.h")
 #include "ui/panel/ModBadges.h"
#else
namespace lumvar
{
struct SourceRef
{
    int kind = 0;
    int index = 0;
};
} // namespace lumvar
namespace lumvar::ui
{
/** Stand-in: an empty column placed where the badges go. */
class ModBadges : public juce::Component
{
public:
    ModBadges (ModulationEngine&, juce::String) { setInterceptsMouseClicks (false, false); }
    void setInternalModulation (juce::RangedAudioParameter* depth, std::function<SourceRef()> source,
                                std::function<juce::String (float)> text, juce::AudioParameterChoice* choice)
    {
        depthParameter = depth;
        sourceOf = std::move (source);
        amountText = std::move (text);
        sourceChoice = choice;
    }
    void setUndoManager (juce::UndoManager*) noexcept {}
    void placeBeside (const juce::Slider& knob)
    {
        auto b = knob.getBounds().toFloat();
        const float r = juce::jlimit (4.0f, 24.0f, juce::jmin (b.getWidth(), b.getHeight()) / 2.0f - 6.0f);
        const float h = juce::jmax (73.0f, b.getHeight());
        setBounds (juce::Rectangle<float> (b.getCentreX() - r - 24.5f, b.getCentreY() - h / 2.0f, 19.0f, h).getSmallestIntegerContainer());
    }
    juce::RangedAudioParameter* depthParameter = nullptr;
    std::function<SourceRef()> sourceOf;
    std::function<juce::String (float)> amountText;
    juce::AudioParameterChoice* sourceChoice = nullptr;
};
} // namespace lumvar::ui
#endif

#if __has_include("ui/panel/RouteMenu.h")
 #include "ui/panel/RouteMenu.h"
 #define LUMVARA_ROUTE_MENU 1
#endif

#if __has_include("ui/standins/ModStandIns.h")
 #include "ui/standins/ModStandIns.h"
#else
namespace lumvar::ui
{
/** Stand-in for the live modulation ring drawn over a knob. */
class ModRing : public juce::Component
{
public:
    ModRing (juce::AudioProcessorValueTreeState&, ModulationEngine&, const juce::String&) { setInterceptsMouseClicks (false, false); }
    juce::Colour colour { 0xff5aa9ff };
};
} // namespace lumvar::ui
#endif

#if __has_include("ui/look/Accent.h")
 #include "ui/look/Accent.h"
#else
namespace lumvar::ui
{
inline void setAccent (juce::Component& c, juce::Colour colour)
{
    c.getProperties().set ("accent", (juce::int64) colour.getARGB());
    c.repaint();
}
inline juce::Colour accentOf (const juce::Component* c)
{
    for (; c != nullptr; c = c->getParentComponent())
        if (auto* v = c->getProperties().getVarPointer ("accent"))
            return juce::Colour ((juce::uint32) (juce::int64) *v);
    return juce::Colour (0xff5aa9ff);
}
} // namespace lumvar::ui
#endif

#if __has_include("ui/look/MenuHints.h")
 #include "ui/look/MenuHints.h"
#else
namespace lumvar::ui
{
inline void setMenuHints (juce::ComboBox& box, const juce::StringArray& hints)
{
    for (int i = 0; i < juce::jmin (hints.size(), box.getNumItems()); ++i)
        if (hints[i].isNotEmpty())
            box.getProperties().set ("menuHint" + juce::String (box.getItemId (i)), hints[i]);
}
} // namespace lumvar::ui
#endif

#if __has_include("ui/look/HoverFades.h")
 #include "ui/look/HoverFades.h"
 #include "ui/look/LookAndFeel.h"
#else
namespace lumvar::ui
{
inline float fadeAmount (juce::Component&, const juce::String&, bool on) { return on ? 1.0f : 0.0f; }
inline juce::Font uiFont (float height, bool bold)
{
    return juce::Font (juce::Font::getDefaultSansSerifFontName(), height, bold ? juce::Font::bold : juce::Font::plain);
}
inline const juce::Image& grainTexture()
{
    static const juce::Image none;
    return none;
}
} // namespace lumvar::ui
#endif
