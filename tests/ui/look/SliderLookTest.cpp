/*
 * Renders JUCE sliders with the application's look and samples pixels at places worked out from
 * the knob's geometry. Most tests set a value or property, render the slider directly and compare
 * colours; the hover and click tests go through a desktop window, because they depend on pointer
 * input. Knob style and dimming are chosen through the component properties "knobStyle" and
 * "inactive". In each test the look outlives the sliders that use it and is detached from them
 * before the end.
 */
#include "LookProbe.h"

#include "support/GuiRig.h"
#include "ui/look/LookAndFeel.h"

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Seen on the arc's ring where neither arc nor track covers it.
constexpr juce::uint32 well = 0xff0e0f13;
constexpr juce::uint32 blue = 0xff5aa9ff;

/** A 60 x 60 knob without a text box, so that the knob fills it: R = 24, centre (30, 30). */
struct KnobFixture
{
    KnobFixture()
    {
        knob.setLookAndFeel (&lf);
        knob.setRange (0.0, 1.0);
        knob.setSize (60, 60);
    }
    // JUCE expects that no component still refers to a look when the look is destroyed, so it is
    // detached first.
    ~KnobFixture() { knob.setLookAndFeel (nullptr); }

    juce::Image at (double value)
    {
        // The value is set without telling listeners; the render that follows reads it straight
        // from the slider.
        knob.setValue (value, juce::dontSendNotification);
        return render (knob);
    }

    /** The pixel at radius r from the centre in the direction of angle a (clockwise from twelve). */
    static juce::Point<int> onRadius (float a, float r)
    {
        // Image y grows downwards, hence the minus before the cosine. Twelve o'clock at radius 17
        // gives (30, 13).
        return { (int) std::floor (30.0f + r * std::sin (a)), (int) std::floor (30.0f - r * std::cos (a)) };
    }

    // Declared before the knob, so it is destroyed after it.
    ui::LookAndFeel lf;
    juce::Slider knob { juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox };
};

juce::Colour pixel (const juce::Image& image, juce::Point<int> p)
{
    return image.getPixelAt (p.x, p.y);
}
} // namespace

TEST (SliderLook, KnobRadiusAndMasterCapNeverNegative)
{
    // The cases fit half the shorter side less 6, held between 4 and 24: 40 x 40 gives 20 - 6 =
    // 14, while 8 x 200 would give -2 and is raised to 4.
    for (auto [w, h, R] : { std::tuple { 20, 20, 4.0f }, { 100, 60, 24.0f }, { 40, 40, 14.0f }, { 8, 200, 4.0f }, { 300, 300, 24.0f } })
        EXPECT_FLOAT_EQ (ui::knobRadius (w, h), R) << w << " x " << h;

    EXPECT_FLOAT_EQ (ui::masterKnobCapRadius (24.0f), 19.4f);
    // Quarter steps are exact in binary floating point, so the loop does reach 24.
    for (float R = 4.0f; R <= 24.0f; R += 0.25f)
        EXPECT_GE (ui::masterKnobCapRadius (R), 0.0f) << R;
    EXPECT_EQ (ui::masterKnobCapRadius (4.0f), 0.0f);
}

// At 0 the standard knob shows no arc and both end ticks; at 1 a full arc and no tick.
TEST (SliderLook, StandardKnobArcTicksAndCap)
{
    KnobFixture f;
    const auto params = f.knob.getRotaryParameters();
    const auto start = params.startAngleRadians, end = params.endAngleRadians;
    // The sweep's angles run on past a full turn, so the top has to be written as 2 pi; 0 would
    // lie before the start angle. The two assertions below guard this.
    const auto top = juce::MathConstants<float>::twoPi; // twelve o'clock lies inside the default sweep
    ASSERT_GT (top, start);
    ASSERT_LT (top, end);

    const auto zero = f.at (0.0);
    EXPECT_TRUE (colourNear (pixel (zero, f.onRadius (top, 17.0f)), well));
    // The tick is expected as 40% of its own colour over the well: red goes from 14 to about 36.
    // The checks below use a wider tolerance of 12.
    const auto tick = juce::Colour (well).interpolatedWith (juce::Colour (0xff464954), 0.4f);
    EXPECT_TRUE (colourNear (pixel (zero, f.onRadius (start, 17.0f)), tick, 12));
    EXPECT_TRUE (colourNear (pixel (zero, f.onRadius (end, 17.0f)), tick, 12));
    EXPECT_TRUE (colourNear (zero.getPixelAt (30, 30), 0xff17181d)) << "the cap";

    const auto full = f.at (1.0);
    EXPECT_TRUE (colourNear (pixel (full, f.onRadius (top, 17.0f)), blue));
    // At radius 17, 0.05 radians is under one pixel, so these two samples sit just inside the ends
    // of the arc.
    EXPECT_TRUE (colourNear (pixel (full, f.onRadius (start + 0.05f, 17.0f)), blue));
    EXPECT_TRUE (colourNear (pixel (full, f.onRadius (end - 0.05f, 17.0f)), blue));

    const auto mid = f.at (0.5);
    // At half value the arc stops midway. An offset of 0.3 radians is about 5 pixels at this
    // radius, which keeps the samples clear of the end ticks.
    EXPECT_TRUE (colourNear (pixel (mid, f.onRadius (start + 0.3f, 17.0f)), blue));
    EXPECT_TRUE (colourNear (pixel (mid, f.onRadius (end - 0.3f, 17.0f)), well)) << "no track while not hovered";
    EXPECT_TRUE (colourNear (pixel (mid, f.onRadius (end, 17.0f)), tick, 12));

    // A fill colour set on the slider itself must win over the look's default blue.
    f.knob.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (0xffe85d5d));
    EXPECT_TRUE (colourNear (pixel (f.at (1.0), f.onRadius (top, 17.0f)), 0xffe85d5d));
}

// The remaining track shows while the pointer is over the knob, never on a disabled knob.
TEST (SliderLook, RemainingTrackOnlyWhileHovered)
{
    LUMVARA_REQUIRE_DISPLAY();
    ui::LookAndFeel lf;
    juce::Component box;
    // The look is set on the parent; the knob has none of its own and finds it by way of its
    // parent.
    box.setLookAndFeel (&lf);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
    knob.setRange (0.0, 1.0);
    knob.setValue (0.0);
    box.addAndMakeVisible (knob);
    knob.setBounds (0, 0, 60, 60);
    // The window is 40 pixels wider than the knob, which leaves a place for the pointer beside it.
    DesktopHost host (box, 100, 60);
    const auto p = KnobFixture::onRadius (juce::MathConstants<float>::twoPi, 17.0f);
    const auto track = juce::Colour (0xff26272c).interpolatedWith (juce::Colour (blue), 0.08f);

    // Hover is read from the live pointer position, so the pointer itself is moved as well as the events sent.
    const auto hoverAt = [&] (juce::Point<float> local) {
        juce::Desktop::setMousePosition (host.localPointToGlobal (local).roundToInt());
        host.move (local);
        pumpMessages (20);
    };
    hoverAt ({ 90.0f, 30.0f });
    EXPECT_TRUE (colourNear (pixel (render (knob), p), well));
    hoverAt (host.centreOf (knob));
    // Without a real hover the colour check below would fail for a reason that has nothing to do
    // with drawing.
    ASSERT_TRUE (knob.isMouseOver());
    EXPECT_TRUE (colourNear (pixel (render (knob), p), track));

    // The pointer stays where it is, so the track can vanish only because the knob is disabled.
    knob.setEnabled (false);
    EXPECT_TRUE (colourNear (pixel (render (knob), p), well));
    box.setLookAndFeel (nullptr);
}

TEST (SliderLook, MasterKnobCapPointerAndDimming)
{
    KnobFixture f;
    f.knob.getProperties().set ("knobStyle", "Master");
    const auto standard = f.at (0.0);
    EXPECT_TRUE (colourNear (standard.getPixelAt (30, 30), 0xff17181d)) << "only the exact text selects the master knob";

    f.knob.getProperties().set ("knobStyle", "master");
    const auto lit = f.at (0.0);
    // The centre of the cap is expected halfway between its two shades: red 86 and 64 give 75.
    const auto body = juce::Colour (0xff56565a).interpolatedWith (juce::Colour (0xff404044), 0.5f);
    EXPECT_TRUE (colourNear (lit.getPixelAt (30, 30), body, 6)) << "the shaded cap";
    const auto params = f.knob.getRotaryParameters();
    // At value 0 the pointer aims at the start angle; 0.6 of the cap radius is 11.6 pixels out,
    // well within the cap.
    EXPECT_TRUE (colourNear (pixel (lit, f.onRadius (params.startAngleRadians, 0.6f * 19.4f)), 0xffededed, 24)) << "the pointer";
    // Radius 23 lies outside the cap. Alpha is forced to 255 so that the colour alone is compared,
    // however much of the pixel is covered.
    EXPECT_TRUE (colourNear (pixel (lit, f.onRadius (juce::MathConstants<float>::twoPi, 23.0f)).withAlpha ((juce::uint8) 255), 0xff46464a, 8))
        << "the track";

    f.knob.getProperties().set ("inactive", true);
    const auto dim = f.at (0.0);
    EXPECT_TRUE (colourNear (dim.getPixelAt (30, 30), body.withMultipliedBrightness (0.72f), 6));
    EXPECT_TRUE (colourNear (pixel (dim, f.onRadius (params.startAngleRadians, 0.6f * 19.4f)), 0xff8c8c91, 24));
}

// Knobs too small for a cap still draw their rim and arcs.
TEST (SliderLook, TinyMasterKnobsDrawWithoutACap)
{
    for (int size : { 8, 20, 22 })
    {
        SCOPED_TRACE (size);
        ui::LookAndFeel lf;
        juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
        knob.setLookAndFeel (&lf);
        knob.getProperties().set ("knobStyle", "master");
        // The maximum gives a full arc, so there is something to find above the centre.
        knob.setValue (knob.getMaximum());
        knob.setSize (size, size);
        const auto image = render (knob);
        const auto c = size / 2;
        EXPECT_FALSE (isBlank (image, { c - 1, c - 1, 2, 2 })) << "the rim";
        EXPECT_FALSE (isBlank (image, { 0, 0, size, c - 2 })) << "the arc";
        knob.setLookAndFeel (nullptr);
    }
}

TEST (SliderLook, ValueBoxIsReadOnlyAndBarsDoNotSnap)
{
    ui::LookAndFeel lf;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    juce::Slider knob (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::TextBoxBelow);
    // JUCE builds the text box anew when the look changes, so the property has to be set before
    // setLookAndFeel.
    knob.getProperties().set ("valueLeft", true);
    for (auto* s : { &bar, &knob })
    {
        // Editing is switched on first, so the read-only result below must come from applying the
        // look.
        s->setTextBoxIsEditable (true);
        s->setLookAndFeel (&lf);
        EXPECT_FALSE (s->isTextBoxEditable());
    }
    EXPECT_FALSE (bar.getSliderSnapsToMousePosition());
    EXPECT_TRUE (knob.getSliderSnapsToMousePosition());

    const auto valueBox = [] (juce::Slider& s) {
        for (auto* child : s.getChildren())
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;
        return static_cast<juce::Label*> (nullptr);
    };
    ASSERT_NE (valueBox (knob), nullptr);
    EXPECT_FALSE (valueBox (knob)->isEditable());
    EXPECT_EQ (valueBox (knob)->getJustificationType(), juce::Justification::centredLeft);
    // The order is top, left, bottom, right. The bar lacks the property, so its border must
    // differ.
    EXPECT_EQ (valueBox (knob)->getBorderSize(), juce::BorderSize<int> (1, 3, 1, 0));
    EXPECT_NE (valueBox (bar)->getBorderSize(), juce::BorderSize<int> (1, 3, 1, 0));
    for (auto* s : { &bar, &knob })
        s->setLookAndFeel (nullptr);
}

TEST (SliderLook, BarSliderKeepsItsValueOnAClick)
{
    LUMVARA_REQUIRE_DISPLAY();
    ui::LookAndFeel lf;
    juce::Slider bar (juce::Slider::LinearBar, juce::Slider::TextBoxLeft);
    bar.setLookAndFeel (&lf);
    bar.setRange (0.0, 100.0);
    bar.setValue (20.0);
    DesktopHost host (bar, 200, 24);
    // A bar that snapped to the pointer would jump to about 90, as x = 180 is 90% of its width.
    host.click (host.at (bar, { 180.0f, 12.0f }));
    EXPECT_DOUBLE_EQ (bar.getValue(), 20.0);

    const auto image = render (bar);
    // At value 20 the filled part ends near x = 40, so x = 190 shows plain background.
    EXPECT_TRUE (colourNear (image.getPixelAt (190, 12), 0xff2a2c36)) << "the bar's background";
    bar.setLookAndFeel (nullptr);
}
