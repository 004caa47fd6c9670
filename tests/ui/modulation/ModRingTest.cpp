#include "ui/modulation/ModRing.h"

#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"

using namespace lumvar;
using namespace lumvar::test;
using ui::ModRing;

namespace
{
const juce::String knob = "slot.3.filterclean.cutoff";
constexpr juce::uint32 accent = 0xff5aa9ff;

struct CountingRing : ModRing
{
    using ModRing::ModRing;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        ModRing::paint (g);
    }
    int paints = 0;
};

struct ModRingTest : ::testing::Test
{
    juce::RangedAudioParameter& parameter() { return *p.effectTree.getParameter (knob); }

    /** Moves the knob to `own` and lets the audio thread's modulated value sit at `modulated` (both 0..1). */
    void set (float own, float modulated)
    {
        parameter().setValueNotifyingHost (own);
        // Measured from where the knob really landed, so its value's snapping does not count as modulation.
        const float landed = juce::jlimit (0.0f, 1.0f, parameter().getValue() + modulated - own);
        p.modulation.displayValuePointer (knob)->store (parameter().getNormalisableRange().convertFrom0to1 (landed));
    }

    /** The ring drawn alone over black, as it would be over a dark knob. */
    static juce::Image render (ModRing& ring)
    {
        juce::Image image (juce::Image::RGB, ring.getWidth(), ring.getHeight(), true);
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        ring.paint (g);
        return image;
    }

    /** The pixel that the arc at radius r passes through at the angle of normalised value u. */
    static juce::Colour at (const juce::Image& image, float u, float r)
    {
        const float angle = juce::MathConstants<float>::pi * (1.25f + 1.5f * u);
        const float cx = (float) image.getWidth() / 2.0f, cy = (float) image.getHeight() / 2.0f;
        return image.getPixelAt ((int) std::floor (cx + r * std::sin (angle)), (int) std::floor (cy - r * std::cos (angle)));
    }

    static bool allBlack (const juce::Image& image)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getARGB() != 0xff000000)
                    return false;
        return true;
    }

    /** An arc pixel: the colour at alpha 230 over black, with at most the whole faint track drawn over it
        (the 1 px track covers each pixel only in part). */
    static void expectArc (juce::Colour seen, juce::Colour arc, const char* what)
    {
        const auto bare = juce::Colours::black.overlaidWith (arc.withAlpha ((juce::uint8) 230));
        const auto tracked = bare.overlaidWith (juce::Colour (0xff2a2c36).withAlpha ((juce::uint8) 0x40));
        const auto within = [&] (int v, int a, int b) { return v >= juce::jmin (a, b) - 3 && v <= juce::jmax (a, b) + 3; };
        EXPECT_TRUE (within (seen.getRed(), bare.getRed(), tracked.getRed())
                     && within (seen.getGreen(), bare.getGreen(), tracked.getGreen())
                     && within (seen.getBlue(), bare.getBlue(), tracked.getBlue()))
            << what << ": " << seen.toDisplayString (false) << " for " << bare.toDisplayString (false);
    }

    LumvarAudioProcessor p;
};
} // namespace

TEST (ModRingGeometry, KnobRadiusIsHalfTheShorterSideLessSixWithinFourToTwentyFour)
{
    struct Case
    {
        int w, h;
        float r;
    };
    for (const auto& c : { Case { 40, 40, 14.0f }, Case { 20, 20, 4.0f }, Case { 12, 12, 4.0f }, Case { 30, 60, 9.0f },
                           Case { 41, 41, 14.5f }, Case { 100, 100, 24.0f } })
        EXPECT_FLOAT_EQ (ModRing::knobRadius (c.w, c.h), c.r) << c.w << " x " << c.h;

    EXPECT_EQ (ModRing::darkened (juce::Colour (accent)).getARGB(), 0xff2f5886u) << "each channel x 1/1.9, truncated";
    EXPECT_EQ (ModRing::darkened (juce::Colour (0xffffffffu)).getARGB(), 0xff868686u);
}

// Nothing at all, not even the track, for a knob that is not moved away from its own setting, or that has no
// parameter in the tree to show.
TEST_F (ModRingTest, DrawsNothingWithoutModulation)
{
    struct Case
    {
        const char* what;
        juce::String id;
        float own, modulated;
    };
    for (const auto& c : { Case { "agrees", knob, 0.4f, 0.4f }, Case { "within the threshold", knob, 0.4f, 0.4015f },
                           Case { "both at the top", knob, 1.0f, 1.0f }, Case { "no such parameter", "slot.3.nothing", 0.4f, 0.9f } })
    {
        set (c.own, c.modulated);
        ModRing ring (p.effectTree, p.modulation, c.id);
        ring.setSize (40, 40);
        EXPECT_TRUE (allBlack (render (ring))) << c.what;
        if (c.id != knob)
        {
            EXPECT_EQ (ring.offset(), 0.0f) << c.what;
        }
    }
}

// The arc runs from the knob's own angle to the modulated one at radius r + 3.5; downward offsets are darker.
TEST_F (ModRingTest, ArcSpansOwnToModulatedAtTheRingRadius)
{
    ModRing ring (p.effectTree, p.modulation, knob);
    ring.setSize (40, 40);
    const float radius = 17.5f;
    const auto up = juce::Colour (accent), down = ModRing::darkened (up);

    set (0.5f, 0.7f);
    EXPECT_NEAR (ring.offset(), 0.2f, 1.0e-4f);
    auto image = render (ring);
    expectArc (at (image, 0.6f, radius), up, "upward, inside the span");
    expectArc (at (image, 0.52f, radius), up, "upward, near its own end");
    EXPECT_LT (at (image, 0.4f, radius).getBrightness(), 0.1f) << "below its own setting only the track";
    EXPECT_GT (at (image, 0.4f, radius).getBrightness(), 0.0f) << "the track is there";
    EXPECT_LT (at (image, 0.85f, radius).getBrightness(), 0.1f) << "beyond the modulated value only the track";
    EXPECT_LT (at (image, 0.6f, radius - 3.5f).getBrightness(), 0.05f) << "the knob's own radius stays clear";
    EXPECT_LT (at (image, 0.6f, radius + 3.0f).getBrightness(), 0.05f);

    set (0.5f, 0.3f);
    image = render (ring);
    expectArc (at (image, 0.4f, radius), down, "downward, darker, from the modulated angle up");
    EXPECT_LT (at (image, 0.6f, radius).getBrightness(), 0.1f);

    ring.colour = juce::Colour (0xffff8000);
    set (0.2f, 0.0f);
    image = render (ring);
    expectArc (at (image, 0.1f, radius), ModRing::darkened (ring.colour), "a set colour, darkened");

    // The smallest ring still draws at the minimum radius.
    ring.setSize (20, 20);
    set (0.5f, 0.8f);
    expectArc (at (render (ring), 0.65f, 7.5f), ring.colour, "20 x 20 px, radius 4 + 3.5");
}

// Polling repaints only when the offset moved by more than the threshold, and only while the ring is on screen.
TEST_F (ModRingTest, RepaintsOnlyWhenTheOffsetMovesAndTicksOnlyWhileShown)
{
    LUMVARA_REQUIRE_DISPLAY();
    set (0.5f, 0.5f);
    juce::Component box;
    CountingRing ring (p.effectTree, p.modulation, knob);
    box.addAndMakeVisible (ring);
    ring.setBounds (10, 10, 40, 40);
    const auto ticking = [&] { return ((ui::FrameTimer&) ring).isTimerRunning(); };
    EXPECT_FALSE (ticking()) << "not on screen yet";

    DesktopHost host (box, 100, 100);
    EXPECT_TRUE (ticking());
    pumpMessages (200);
    ring.paints = 0;
    pumpMessages (300);
    EXPECT_EQ (ring.paints, 0) << "still";

    set (0.5f, 0.501f);
    pumpMessages (300);
    EXPECT_EQ (ring.paints, 0) << "a move below the threshold";

    set (0.5f, 0.6f);
    EXPECT_TRUE (pumpUntil ([&] { return ring.paints > 0; }, 500)) << "a visible move";
    pumpMessages (150);
    ring.paints = 0;
    pumpMessages (300);
    EXPECT_EQ (ring.paints, 0) << "then still again";

    box.setVisible (false);
    EXPECT_FALSE (ticking()) << "a hidden parent stops it";
    box.setVisible (true);
    EXPECT_TRUE (ticking());

    // A ring with nothing to show never polls.
    CountingRing none (p.effectTree, p.modulation, "slot.3.nothing");
    box.addAndMakeVisible (none);
    EXPECT_FALSE (((ui::FrameTimer&) none).isTimerRunning());
}

// Clicks reach the knob beneath.
TEST_F (ModRingTest, LetsClicksThroughToTheKnob)
{
    ModRing ring (p.effectTree, p.modulation, knob);
    bool self = true, children = true;
    ring.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
    EXPECT_FALSE (children);
}
