#include "ui/icons/IconKit.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace lumvar;
using namespace lumvar::test;
using lumvar::ui::LiveParam;

namespace
{
/** A live parameter bound to a slot's parameter, and the raw value behind it. */
struct Bound
{
    Bound (IconRig& rig, int type, const juce::String& name, bool log = false, float fallback = 0.0f)
        : raw (rig.p.effectTree.getRawParameterValue (rig.id (type, name)))
    {
        if (log)
            param.bind (rig.p.effectTree, rig.p.modulation, rig.id (type, name), fallback, true);
        else
            param.bindPlain (rig.p.effectTree, rig.p.modulation, rig.id (type, name));
    }
    LiveParam param;
    std::atomic<float>* raw;
};
} // namespace

TEST (IconKit, LiveParamStepsSnapsAndRests)
{
    IconRig rig;
    rig.set (pid::compress, "amount", 0.0f);
    Bound b (rig, pid::compress, "amount");
    EXPECT_FALSE (b.param.updatePlain (0.5f, 0.5f, 0.001f)) << "bound on the current value, a parameter at rest stays put";

    rig.set (pid::compress, "amount", 1.0f);
    // Each step halves the gap until it is within eps; the snapping step still reports a change, the next does not.
    const float expected[] = { 0.5f, 0.75f, 0.875f, 0.9375f, 0.96875f, 0.984375f, 0.9921875f, 0.99609375f, 0.998046875f, 0.9990234375f, 1.0f };
    for (float e : expected)
    {
        EXPECT_TRUE (b.param.updatePlain (0.5f, 0.5f, 0.001f));
        EXPECT_FLOAT_EQ (b.param.base, e);
    }
    EXPECT_EQ (b.param.base, 1.0f);
    EXPECT_FALSE (b.param.updatePlain (0.5f, 0.5f, 0.001f));
    EXPECT_FALSE (b.param.updatePlain (0.5f, 0.5f, 0.001f));
}

TEST (IconKit, ModulationOffsetGlidesApartFromTheBase)
{
    IconRig rig;
    rig.set (pid::compress, "amount", 0.3f);
    Bound b (rig, pid::compress, "amount");
    rig.setDisplay (pid::compress, "amount", 0.5f);
    for (int i = 0; i < 40; ++i)
        b.param.updatePlain (0.5f, 0.25f, 0.001f);
    EXPECT_FLOAT_EQ (b.param.base, 0.3f) << "the plain value did not move";
    EXPECT_NEAR (b.param.modOffset, 0.2f, 1e-6f);
    EXPECT_NEAR (b.param.value(), 0.5f, 1e-6f);
    EXPECT_FALSE (b.param.updatePlain (0.5f, 0.25f, 0.001f));
}

TEST (IconKit, LogDomainGlidesEvenlyInRatio)
{
    IconRig rig;
    rig.set (pid::filterclean, "cutoff", 100.0f);
    Bound b (rig, pid::filterclean, "cutoff", true, 1200.0f);
    EXPECT_NEAR (b.param.value(), 100.0f, 0.01f);
    rig.set (pid::filterclean, "cutoff", 400.0f);
    b.param.update (0.5f, 0.5f, 0.002f);
    EXPECT_NEAR (b.param.value(), 200.0f, 0.05f) << "halfway in octaves";
    EXPECT_NEAR (b.param.base, std::log2 (200.0f), 1e-5f);

    // A missing parameter reads its fallback, in the log domain too, and has no offset.
    LiveParam missing;
    missing.bind (rig.p.effectTree, rig.p.modulation, "slot.0.filterclean.nothing", 1200.0f, true);
    EXPECT_EQ (missing.raw, nullptr);
    EXPECT_EQ (missing.modulated, nullptr);
    EXPECT_NEAR (missing.value(), 1200.0f, 0.05f);
    EXPECT_FALSE (missing.update (0.5f, 0.5f, 0.002f));
    // Zero in the log domain reads as 0.0001.
    LiveParam zero;
    zero.bind (rig.p.effectTree, rig.p.modulation, "slot.0.filterclean.nothing", 0.0f, true);
    EXPECT_NEAR (zero.base, std::log2 (0.0001f), 1e-5f);
}

TEST (IconKit, NonFiniteReadingsAreSkippedAndRecoveredFrom)
{
    IconRig rig;
    rig.set (pid::compress, "amount", 0.4f);
    Bound b (rig, pid::compress, "amount");

    // A non-finite target is ignored: the picture keeps what it shows.
    rig.setDisplay (pid::compress, "amount", std::numeric_limits<float>::quiet_NaN());
    b.raw->store (std::numeric_limits<float>::infinity());
    EXPECT_FALSE (b.param.updatePlain (0.5f, 0.5f, 0.001f));
    EXPECT_FLOAT_EQ (b.param.value(), 0.4f);

    // A non-finite state takes the next finite target at once.
    b.param.base = std::numeric_limits<float>::quiet_NaN();
    b.param.modOffset = std::numeric_limits<float>::infinity();
    b.raw->store (0.6f);
    rig.setDisplay (pid::compress, "amount", 0.6f);
    EXPECT_TRUE (b.param.updatePlain (0.5f, 0.5f, 0.001f));
    EXPECT_FLOAT_EQ (b.param.base, 0.6f);
    EXPECT_FLOAT_EQ (b.param.modOffset, 0.0f);
    EXPECT_TRUE (std::isfinite (b.param.value()));
}

TEST (IconKit, StrokeWidthAndSmoothingFactors)
{
    struct Case
    {
        float h, width;
    };
    // The jump at 80 px is deliberate: the large scope view draws fine lines, the tiles bold ones.
    for (auto c : { Case { 10.0f, 1.2f }, Case { 16.0f, 1.2f }, Case { 28.0f, 2.1f }, Case { 40.0f, 3.0f },
                    Case { 80.0f, 6.0f }, Case { 81.0f, 1.5f }, Case { 400.0f, 1.5f } })
        EXPECT_FLOAT_EQ (ui::iconStrokeWidth (c.h), c.width) << c.h;

    EXPECT_EQ (ui::smoothingAlpha (0.016f, 0.0f), 1.0f);
    EXPECT_EQ (ui::smoothingAlpha (0.016f, -5.0f), 1.0f);
    EXPECT_NEAR (ui::smoothingAlpha (0.09f, 90.0f), 1.0f - std::exp (-1.0f), 1e-6f);
    EXPECT_EQ (ui::smoothingAlpha (0.0f, 25.0f), 0.0f);
}

TEST (IconKit, ColoursAndStrokes)
{
    const juce::Colour c (0x80ff0000);
    EXPECT_EQ (ui::alphaTimes (c, 0.5f).getAlpha(), 0x40);
    EXPECT_EQ (ui::alphaTimes (c, 4.0f).getAlpha(), 0xff);
    EXPECT_EQ (ui::alphaTimes (c, -1.0f).getAlpha(), 0);
    const auto light = ui::lightColour (juce::Colour (0xff000000));
    EXPECT_NEAR (light.getFloatRed(), 0.4f, 0.01f);
    EXPECT_EQ (light.getAlpha(), 0xff);

    juce::Image image (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (image);
        ui::strokeIconLine (g, { 5.0f, 20.0f }, { 35.0f, 20.0f }, juce::Colours::white, 3.0f);
        ui::strokeIconPath (g, juce::Path(), juce::Colours::white, 3.0f);
    }
    EXPECT_TRUE (inkNear (image, 20.0f, 20.0f));
    EXPECT_TRUE (inkNear (image, 4.0f, 20.0f)) << "rounded end caps reach past the end point";
    EXPECT_FALSE (inkNear (image, 20.0f, 25.0f, 0.1f, 1.0f));

    juce::Image clipped (juce::Image::ARGB, 40, 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (clipped);
        g.reduceClipRegion (juce::Rectangle<int>());
        ui::strokeIconLine (g, { 5.0f, 20.0f }, { 35.0f, 20.0f }, juce::Colours::white, 3.0f);
    }
    EXPECT_EQ (inkCount (clipped, clipped.getBounds(), 0.01f), 0);
}
