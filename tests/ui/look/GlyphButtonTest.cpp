/*
 * Checks the button's colours, glyph shapes, tint and pulse, mostly by rendering it at 40 x 40 and
 * reading pixels back. The drawing tests build a fresh GlyphFixture, set flags, properties and
 * state on its button, and only then render. The pulse test also puts the fixture's panel in a
 * desktop window and pumps messages, since the pulse runs on a timer and depends on what is
 * showing.
 */
#include "LookProbe.h"

#include "support/GuiRig.h"
#include "support/MessagePump.h"
#include "ui/look/Accent.h"
#include "ui/look/GlyphButton.h"

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Inside the "Next" triangle of a 40 x 40 button, and a corner well away from any glyph.
constexpr int glyphX = 17, glyphY = 19;
constexpr int bgX = 3, bgY = 20;

struct GlyphFixture
{
    explicit GlyphFixture (int glyph = ui::GlyphButton::next) : button ("Next", glyph)
    {
        panel.setLookAndFeel (&lf);
        panel.addAndMakeVisible (button);
        button.setSize (40, 40);
    }
    ~GlyphFixture() { panel.setLookAndFeel (nullptr); }

    // First member, so destroyed last: the panel and the button that draw with it are gone by
    // then.
    ui::LookAndFeel lf;
    juce::Component panel;
    ui::GlyphButton button;
};

// One button state with the colours expected for it; a background of 0 means that the background
// is not checked.
struct GlyphCase
{
    const char* what;
    bool framed, master, on, hovered, enabled;
    juce::uint32 glyph, background;
};
} // namespace

TEST (GlyphButton, BackgroundAndGlyphColoursFollowState)
{
    const GlyphCase cases[] = {
        { "idle on the look-and-feel's face", false, false, false, false, true, 0xff7e8290, 0xff21232c },
        { "hovered", false, false, false, true, true, 0xffe0e2ea, 0xff2a2c36 },
        { "toggled takes the accent", false, false, true, false, true, 0xffe85d5d, 0 },
        { "disabled", false, false, false, false, false, 0xff2a2c36, 0xff21232c },
        { "framed", true, false, false, false, true, 0xff7e8290, 0xff1a1b22 },
        { "framed hovered", true, false, false, true, true, 0xffe0e2ea, 0xff21232c },
        { "framed master", true, true, false, false, true, 0xff9c9ca2, 0xff1f1f22 },
        { "framed master hovered", true, true, false, true, true, 0xffdadadc, 0xff2e2e33 },
        { "framed master disabled", true, true, false, false, false, 0xff5c5c62, 0xff1f1f22 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        GlyphFixture f;
        ui::setAccent (f.panel, juce::Colour (0xffe85d5d));
        f.button.framed = c.framed;
        f.button.getProperties().set ("master", c.master);
        f.button.setToggleState (c.on, juce::dontSendNotification);
        f.button.setEnabled (c.enabled);
        // Set after setEnabled, since a change of enablement makes a JUCE button work out its
        // state anew from the real mouse.
        f.button.setState (c.hovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
        const auto image = render (f.button);
        EXPECT_TRUE (colourNear (image.getPixelAt (glyphX, glyphY), c.glyph));
        if (c.background != 0)
        {
            EXPECT_TRUE (colourNear (image.getPixelAt (bgX, bgY), c.background));
        }
    }
}

TEST (GlyphButton, UnknownGlyphAndBareButtonDrawOnlyTheirBackground)
{
    GlyphFixture unknown (99);
    unknown.button.framed = true;
    const auto image = render (unknown.button);
    // Samples 14 x 14 points, corner 0, 0 included, so the fill must reach that corner; ASSERT
    // stops at the first miss instead of reporting up to 196.
    for (int y = 0; y < 40; y += 3)
        for (int x = 0; x < 40; x += 3)
            ASSERT_TRUE (colourNear (image.getPixelAt (x, y), 0xff1a1b22));

    GlyphFixture bare;
    bare.button.useLookAndFeelBackground = false;
    EXPECT_TRUE (isBlank (render (bare.button), { 0, 0, 12, 40 }));
}

TEST (GlyphButton, EveryGlyphDrawsInsideItsButton)
{
    for (int id : { 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17 })
    {
        SCOPED_TRACE (id);
        GlyphFixture f (id);
        // With no face behind it, any covered pixel belongs to the glyph, so the blank strips show
        // that it keeps 4 pixels clear of top and bottom.
        f.button.useLookAndFeelBackground = false;
        const auto image = render (f.button);
        EXPECT_FALSE (isBlank (image, { 8, 8, 24, 24 }));
        EXPECT_TRUE (isBlank (image, { 0, 0, 40, 4 }));
        EXPECT_TRUE (isBlank (image, { 0, 36, 40, 4 }));
    }
}

TEST (GlyphButton, PulseTintBrightensAndDarkens)
{
    // Red 0x7e is 126: a full swing up takes it to 159, about a quarter of the way to 255, and a
    // full swing down to 96, about three quarters of itself. Alpha stays 0x80.
    const juce::Colour c (0x807e8290);
    EXPECT_EQ (ui::GlyphButton::pulseTint (c, 0.0f), c);
    EXPECT_EQ (ui::GlyphButton::pulseTint (c, 1.0f), juce::Colour ((juce::uint8) 159, 162, 172, (juce::uint8) 0x80));
    EXPECT_EQ (ui::GlyphButton::pulseTint (c, -1.0f), juce::Colour ((juce::uint8) 96, 100, 110, (juce::uint8) 0x80));
}

// A pulse swings over 1.2 s; stopping it mid-swing repaints once, untinted. Off screen it keeps no timer.
TEST (GlyphButton, PulseRunsWhileOnAndStopsClean)
{
    LUMVARA_REQUIRE_DISPLAY();
    GlyphFixture f;
    DesktopHost host (f.panel, 40, 40);
    const auto idle = render (f.button);

    f.button.setPulsing (true);
    ASSERT_TRUE (pumpUntil ([&] { return f.button.getPulseValue() > 0.9f; }, 1000));
    EXPECT_FALSE (sameImage (render (f.button), idle));
    ASSERT_TRUE (pumpUntil ([&] { return f.button.getPulseValue() < -0.9f; }, 1000));

    f.button.setPulsing (false);
    EXPECT_EQ (f.button.getPulseValue(), 0.0f);
    EXPECT_TRUE (sameImage (render (f.button), idle));
    pumpMessages (100);
    EXPECT_EQ (f.button.getPulseValue(), 0.0f);

    f.button.setVisible (false);
    // Switched on while hidden, so showing the button later has to start the pulse without another
    // setPulsing call.
    f.button.setPulsing (true);
    pumpMessages (400);
    EXPECT_EQ (f.button.getPulseValue(), 0.0f) << "a hidden button keeps no pulse timer";
    f.button.setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return std::abs (f.button.getPulseValue()) > 0.5f; }, 1000));

    host.setVisible (false);
    pumpMessages (100);
    // Hiding the window leaves the value where the swing was, so it is compared with itself; 300
    // ms is a quarter of a swing, long enough for a running pulse to move.
    const float frozen = f.button.getPulseValue();
    pumpMessages (300);
    EXPECT_EQ (f.button.getPulseValue(), frozen) << "nor does a button whose window is hidden";
    host.setVisible (true);
    EXPECT_TRUE (pumpUntil ([&] { return f.button.getPulseValue() != frozen; }, 500));
}
