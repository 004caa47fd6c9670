/*
 * Checks how the look and feel draws text buttons and toggle buttons by rendering them to images
 * and probing single pixels or small areas. Style properties on a button, such as master, solid,
 * choice, small, stacked and corner, combine with its toggle state, its hover state and the accent
 * it inherits to decide what is drawn. The fixed probe points depend on the sizes set here, so a
 * changed size needs new points. Each look and feel is a local object, and the components are
 * detached from it before it goes.
 */
#include "LookProbe.h"

#include "support/MessagePump.h"
#include "ui/look/Accent.h"
#include "ui/look/LookAndFeel.h"

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// The accent a button falls back on when no parent sets one, which is why the cases without a
// panel accent expect it.
constexpr juce::uint32 blue = 0xff5aa9ff;
constexpr juce::uint32 red = 0xffe85d5d;

// The face of a lit standard button: the accent moved 78 % of the way to a dark grey. For blue,
// red goes from 90 towards 19 and ends near 35, green ends near 53 and blue near 76.
juce::Colour toggledFace (juce::uint32 accent)
{
    return juce::Colour (accent).interpolatedWith (juce::Colour (0xff13141a), 0.78f);
}

// One row of the table below: the style and state to set up, then the colours expected at the two
// probe points.
struct ButtonCase
{
    const char* what;
    const char* styleKey; // nullptr for the standard look
    bool on;
    bool hovered;
    juce::uint32 panelAccent; // 0: no accented panel around the button
    juce::Colour face;
    juce::Colour edge; // transparent: not probed
};
} // namespace

// The face at the centre and the outline at the left edge, for every style and state a button can be in.
TEST (ButtonLook, FacesAndOutlinesFollowStyleAndState)
{
    // The same mix as toggledFace (blue), written out: 0x23, 0x35, 0x4c are 35, 53 and 76. The
    // solid and choice rows that use it have no panel accent.
    const juce::Colour onColour (0xff23354c);
    const ButtonCase cases[] = {
        { "standard", nullptr, false, false, 0, juce::Colour (0xff21232c), juce::Colour (0xff2a2c36) },
        { "standard hovered", nullptr, false, true, 0, juce::Colour (0xff2a2c36), juce::Colour (0xff2a2c36) },
        { "standard on", nullptr, true, false, 0, toggledFace (blue), juce::Colour (blue) },
        { "standard on in a red panel", nullptr, true, false, red, toggledFace (red), juce::Colour (red) },
        { "master", "master", false, false, 0, juce::Colour (0xff1f1f22), juce::Colour (0xff45454b) },
        { "master hovered", "master", false, true, 0, juce::Colour (0xff2a2a2e), juce::Colour (0xff45454b) },
        { "master on", "master", true, false, red, juce::Colour (0xff55555b), juce::Colour (0xffdadadc) },
        { "solid", "solid", false, false, 0, juce::Colour (0xff7e8290), {} },
        { "solid hovered", "solid", false, true, 0, juce::Colour (0xff9497a3), {} },
        { "solid on", "solid", true, false, 0, onColour, {} },
        { "solid on hovered", "solid", true, true, 0, onColour.brighter (0.15f), {} },
        { "choice on", "choice", true, false, 0, onColour, {} },
        { "choice on hovered", "choice", true, true, 0, onColour.brighter (0.12f), {} },
        { "choice off", "choice", false, false, 0, juce::Colour(), {} },
    };

    ui::LookAndFeel lf;
    for (const auto& c : cases)
    {
        // Names the row in any failure message, since all rows share the same expectations.
        SCOPED_TRACE (c.what);
        juce::Component panel;
        juce::TextButton button;
        panel.addAndMakeVisible (button);
        // The look is set on the panel alone; the button finds it through its parent, just as it
        // finds the accent.
        panel.setLookAndFeel (&lf);
        if (c.panelAccent != 0)
            ui::setAccent (panel, juce::Colour (c.panelAccent));
        if (c.styleKey != nullptr)
            button.getProperties().set (c.styleKey, true);
        button.setToggleState (c.on, juce::dontSendNotification);
        // Sets the hover state directly, so the result doesn't depend on where the real pointer
        // is.
        button.setState (c.hovered ? juce::Button::buttonOver : juce::Button::buttonNormal);
        button.setSize (80, 30);

        const auto image = render (button);
        EXPECT_TRUE (colourNear (image.getPixelAt (40, 15), c.face));
        // Rows with an empty edge colour skip this probe. An empty face is still checked: for the
        // unlit choice button it means that nothing was drawn at the centre.
        if (! c.edge.isTransparent())
        {
            EXPECT_TRUE (colourNear (image.getPixelAt (0, 15), c.edge));
        }
        // Panel and button die at the end of each round while the look lives on, so the link is
        // cut first.
        panel.setLookAndFeel (nullptr);
    }
}

TEST (ButtonLook, CornerRadiusComesFromTheCornerProperty)
{
    ui::LookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.setSize (60, 24);

    EXPECT_LT (render (button).getPixelAt (0, 0).getAlpha(), 128) << "rounded by 4 without the property";

    // A corner of 0 has to count as set; treating it as missing would bring back the default
    // radius of 4.
    button.getProperties().set ("corner", 0);
    EXPECT_TRUE (colourNear (render (button).getPixelAt (0, 0), 0xff2a2c36)) << "square corners";

    button.getProperties().set ("master", true);
    // The corner property would otherwise still ask for square corners and hide the radius that
    // belongs to the master style.
    button.getProperties().remove ("corner");
    // A quarter circle of radius 1 covers about 0.785 of the corner pixel, an alpha near 200,
    // while a radius of 4 leaves that pixel almost bare.
    EXPECT_GT (render (button).getPixelAt (0, 0).getAlpha(), 100) << "a master button is rounded by only 1";
    button.setLookAndFeel (nullptr);
}

// An unlit choice button shows nothing until hovered; the hover outline then fades in over 300 ms.
TEST (ButtonLook, ChoiceButtonHoverOutlineFadesInAndNeverShowsWhenOn)
{
    ui::LookAndFeel lf;
    juce::TextButton button;
    button.setLookAndFeel (&lf);
    button.getProperties().set ("choice", true);
    button.setSize (80, 30);

    EXPECT_TRUE (isBlank (render (button), button.getLocalBounds()));

    button.setState (juce::Button::buttonOver);
    EXPECT_EQ (render (button).getPixelAt (40, 1).getAlpha(), 0) << "the fade starts at 0";
    // 40 ms more than the fade takes. Pumping messages, unlike sleeping, also lets timers run in
    // the meantime.
    pumpMessages (340);
    // The point lies in the middle of the top edge, one pixel down, where the outline runs.
    const auto outline = render (button).getPixelAt (40, 1);
    EXPECT_GT (outline.getAlpha(), 60);
    EXPECT_TRUE (isBlank (render (button), { 10, 8, 60, 14 })) << "only an outline, no face";

    // The button is still hovered here, so the expected face is the brightened one from the table
    // and not the plain lit colour.
    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (colourNear (render (button).getPixelAt (40, 1), juce::Colour (0xff23354c).brighter (0.12f)))
        << "a lit choice button shows its face without the outline";
    button.setLookAndFeel (nullptr);
}

// An unlit plain button is bold already; for a choice button the weight is part of what tells lit
// from unlit.
TEST (ButtonLook, ChoiceButtonFontIsBoldOnlyWhenLit)
{
    ui::LookAndFeel lf;
    juce::TextButton plain, choice;
    choice.getProperties().set ("choice", true);
    EXPECT_TRUE (lf.getTextButtonFont (plain, 20).isBold());
    EXPECT_FALSE (lf.getTextButtonFont (choice, 20).isBold());
    choice.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (lf.getTextButtonFont (choice, 20).isBold());
    EXPECT_FLOAT_EQ (lf.getTextButtonFont (choice, 20).getHeight(), 12.0f);
}

// Stacked text splits at the arrow whatever the spaces around it, and text without an arrow is drawn plainly.
TEST (ButtonLook, StackedTextSplitsAtTheArrow)
{
    ui::LookAndFeel lf;
    // Each call draws a fresh button of the same size, so two results can be compared pixel by
    // pixel and differ only through the text or the stacked flag.
    const auto draw = [&lf] (const juce::String& text, bool stacked) {
        juce::TextButton button (text);
        button.setLookAndFeel (&lf);
        button.getProperties().set ("stacked", stacked);
        button.setSize (70, 48);
        auto image = render (button);
        button.setLookAndFeel (nullptr);
        return image;
    };
    // Built from its code point, so the test doesn't depend on the encoding of the source file.
    const juce::String arrow = juce::String::charToString ((juce::juce_wchar) 0x2192);

    const auto stacked = draw ("Low" + arrow + "High", true);
    // Spaces around either half must be trimmed before the text is laid out, or the lines would
    // shift and the images differ.
    EXPECT_TRUE (sameImage (stacked, draw ("  Low " + arrow + "  High ", true)));
    EXPECT_FALSE (sameImage (stacked, draw ("Low" + arrow + "High", false)));
    // With no arrow there is nothing to split at, so the stacked flag must make no difference.
    EXPECT_TRUE (sameImage (draw ("Low High", true), draw ("Low High", false)));

    // Two lines of text in the top and bottom thirds, the arrow between them in the middle column.
    EXPECT_FALSE (isBlank (stacked, { 0, 3, 70, 13 }));
    EXPECT_FALSE (isBlank (stacked, { 0, 29, 70, 13 }));
    // A strip three pixels wide at the middle of the 70 pixel width, between the two text areas,
    // which end at y = 16 and start at y = 29.
    EXPECT_FALSE (isBlank (stacked, { 35, 18, 3, 10 }));
}

// One toggle to draw, with the point inside its dot or LED to probe and the colour expected there.
struct ToggleCase
{
    const char* what;
    const char* styleKey;
    bool on;
    int height;
    juce::Point<int> probe;
    juce::uint32 expected;
};

TEST (ButtonLook, ToggleDotsAndLeds)
{
    // The probe follows the dot: at a height of 20 it sits at x = 10 for the standard look, 8 for
    // small and 7 for master. At a height of 8 the dot shrinks, so the probe moves to (4, 3).
    const ToggleCase cases[] = {
        { "off", nullptr, false, 20, { 10, 10 }, 0xff060709 },
        { "on", nullptr, true, 20, { 10, 10 }, blue },
        { "small on", "small", true, 20, { 8, 10 }, blue },
        { "8 pixels high: a dot of 4", nullptr, true, 8, { 4, 3 }, blue },
        { "master off", "master", false, 20, { 7, 10 }, 0xff1c1c1f },
        { "master on", "master", true, 20, { 7, 10 }, 0xffededed },
    };

    ui::LookAndFeel lf;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Has no text, so whatever is found at the probe point comes from the dot.
        juce::ToggleButton toggle;
        toggle.setLookAndFeel (&lf);
        if (c.styleKey != nullptr)
            toggle.getProperties().set (c.styleKey, true);
        toggle.setToggleState (c.on, juce::dontSendNotification);
        toggle.setSize (100, c.height);
        EXPECT_TRUE (colourNear (render (toggle).getPixelAt (c.probe.x, c.probe.y), c.expected));
        toggle.setLookAndFeel (nullptr);
    }
}

TEST (ButtonLook, ToggleTextColourAndSmallWidth)
{
    ui::LookAndFeel lf;
    juce::ToggleButton toggle ("WWWWWW");
    toggle.setLookAndFeel (&lf);
    toggle.setSize (120, 20);

    // The most opaque pixel of the text, past the dot: the heart of a stem, drawn in the plain text colour.
    const auto textColour = [] (const juce::Image& image) {
        // Starts out transparent, so the first inked pixel replaces it. Antialiased edges have
        // lower alpha and lose to the solid parts of the letters.
        juce::Colour best;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 30; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);
        return best;
    };
    // The tolerance of 8 allows for a best pixel that is not quite fully covered.
    EXPECT_TRUE (colourNear (textColour (render (toggle)), 0xff7e8290, 8));
    toggle.setToggleState (true, juce::dontSendNotification);
    EXPECT_TRUE (colourNear (textColour (render (toggle)), 0xffe0e2ea, 8));
    toggle.setLookAndFeel (nullptr);

    const auto text = juce::String ("Sidechain");
    // The text width is rounded up before the fixed 19 pixels are added, so a fraction is never
    // cut off: a text 50.2 wide would give 51 + 19 = 70.
    EXPECT_EQ (ui::smallToggleWidth (text), (int) std::ceil (ui::uiFont (11.0f, false).getStringWidthFloat (text)) + 19);
    EXPECT_GT (ui::smallToggleWidth (text), ui::smallToggleWidth ("Side"));
}
