/*
 * Checks the shared parts the pictures are built from: parameter values that glide to their
 * targets, stroke widths, smoothing factors, colours, strokes and the thinning of long polylines.
 * A live parameter takes its starting point when it is bound, then closes in on the current value
 * and modulation offset with each update, which returns whether anything moved. The thinning test
 * splits the path before and after into subpaths, walks both together and measures each dropped
 * point against the kept segment that spans it.
 */
#include "ui/icons/IconKit.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;
using lumvar::ui::LiveParam;

namespace
{
/** A live parameter bound to a slot's parameter, and the raw value behind it. */
struct Bound
{
    // Set the parameter before constructing this, as binding starts the glide at its current
    // value. raw points at a value the rig's tree owns, so the rig has to outlive this object.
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
    // Ten halvings leave a gap of 1/1024 = 0.00098, under the eps of 0.001, so the eleventh step
    // lands on 1 exactly.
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
    // The offset to reach is 0.5 - 0.3 = 0.2. Even at the slower factor, 0.25, the gap is under
    // 0.001 after 19 steps (0.2 x 0.75^19 = 0.00085), so 40 are enough to snap and come to rest.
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
    // log2 goes from 6.644 to 8.644, so half the way is 7.644, or 200; a linear glide would show
    // 250.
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
    // log2 (0) is minus infinity, from which no glide could start; the floor gives -13.29 instead.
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
    // Blending towards a target cannot repair a NaN, since NaN plus anything stays NaN, so the
    // update has to replace the state. Despite the factor of 0.5 the base arrives at 0.6 in one
    // step, and the offset at 0.6 - 0.6 = 0.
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
    // Up to 80 px the width is 0.075 of the height, but at least 1.2: 28 gives 2.1, while 10 would
    // give 0.75 and is raised to 1.2. The two heights above 80 both get 1.5.
    struct Case
    {
        float h, width;
    };
    // The jump at 80 px is deliberate: the large scope view draws fine lines, the tiles bold ones.
    for (auto c : { Case { 10.0f, 1.2f }, Case { 16.0f, 1.2f }, Case { 28.0f, 2.1f }, Case { 40.0f, 3.0f },
                    Case { 80.0f, 6.0f }, Case { 81.0f, 1.5f }, Case { 400.0f, 1.5f } })
        EXPECT_FLOAT_EQ (ui::iconStrokeWidth (c.h), c.width) << c.h;

    // A time constant of zero or less means no smoothing, so the factor is 1. The frame time is in
    // seconds and the constant in milliseconds: 0.09 s over 90 ms gives 1 - 1/e = 0.632.
    EXPECT_EQ (ui::smoothingAlpha (0.016f, 0.0f), 1.0f);
    EXPECT_EQ (ui::smoothingAlpha (0.016f, -5.0f), 1.0f);
    EXPECT_NEAR (ui::smoothingAlpha (0.09f, 90.0f), 1.0f - std::exp (-1.0f), 1e-6f);
    EXPECT_EQ (ui::smoothingAlpha (0.0f, 25.0f), 0.0f);
}

TEST (IconKit, ColoursAndStrokes)
{
    const juce::Colour c (0x80ff0000);
    // 0x80 is 128, and half of it is 64, or 0x40. Products outside 0 to 255 are clamped.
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
    // The cap's radius is half the 3 px width, so it reaches x = 3.5 and covers 4. The stroke
    // spans y = 18.5 to 21.5, well clear of 25.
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

namespace
{
using Pt = juce::Point<float>;

struct Subpath
{
    std::vector<Pt> points;
    bool closed = false;
};

std::vector<Subpath> subpathsOf (const juce::Path& path)
{
    std::vector<Subpath> out;
    // Only starts, lines and closes are read; a curve would be skipped without notice, so this
    // suits polylines alone. A line needs a start before it, or back() has nothing to refer to.
    for (juce::Path::Iterator it (path); it.next();)
    {
        using E = juce::Path::Iterator::PathElementType;
        if (it.elementType == E::startNewSubPath)
            out.push_back ({ { { it.x1, it.y1 } } });
        else if (it.elementType == E::lineTo)
            out.back().points.push_back ({ it.x1, it.y1 });
        else if (it.elementType == E::closePath)
            out.back().closed = true;
    }
    return out;
}

float distanceToSegment (Pt p, Pt a, Pt b)
{
    const auto ab = b - a;
    const float len2 = ab.x * ab.x + ab.y * ab.y;
    // The projection is clamped, so a point past the end is measured to the end itself. The "stops
    // short" case below depends on it: (10, 0.038) is 0.038 from the line along y = 0, but sqrt
    // (0.035^2 + 0.038^2) = 0.052 from the end at (9.965, 0), which is over a tolerance of 0.04. A
    // segment of no length is measured from its start.
    const float t = len2 > 0.0f ? juce::jlimit (0.0f, 1.0f, ((p - a).x * ab.x + (p - a).y * ab.y) / len2) : 0.0f;
    return p.getDistanceFrom (a + ab * t);
}

juce::Path polyline (std::initializer_list<std::vector<Pt>> runs, bool close = false)
{
    juce::Path p;
    for (const auto& run : runs)
    {
        p.startNewSubPath (run.front());
        for (size_t i = 1; i < run.size(); ++i)
            p.lineTo (run[i]);
        if (close)
            p.closeSubPath();
    }
    return p;
}

std::vector<Pt> sampled (int n, float step, std::function<float (int)> y)
{
    std::vector<Pt> v;
    for (int i = 0; i <= n; ++i)
        v.push_back ({ 2.0f + step * (float) i, y (i) });
    return v;
}
} // namespace

// Each subpath keeps its start, end and close; the kept points are a subsequence of the original ones, and every
// point left out lies within the tolerance of the kept segment that spans it.
TEST (IconKit, ThinningKeepsEveryDroppedPointWithinTheTolerance)
{
    // The extremes, -0.012 and 0.013, are 0.025 apart, less than the smallest tolerance of 0.04.
    const float jitter[] = { 0.0f, 0.011f, -0.007f, 0.013f, -0.012f, 0.004f, -0.002f };
    auto flat = [] (int) { return 10.0f; };
    struct Case
    {
        const char* name;
        juce::Path path;
        bool thins;  // whether anything can go at every tolerance tried
    };
    std::vector<Case> cases;
    cases.push_back ({ "straight run", polyline ({ sampled (200, 0.1f, flat) }), true });
    cases.push_back ({ "jittered run", polyline ({ sampled (200, 0.1f, [&] (int i) { return 10.0f + jitter[i % 7]; }) }), true });
    cases.push_back ({ "sine", polyline ({ sampled (400, 0.05f, [] (int i) { return 10.0f + 6.0f * std::sin (0.02f * (float) i); }) }), true });
    cases.push_back ({ "sharp spike", polyline ({ sampled (100, 0.2f, [] (int i) { return i == 50 ? 2.0f : 10.0f; }) }), true });
    // The notch is 0.15 deep, so it has to survive at 0.04 and 0.1 and may go at 0.5.
    cases.push_back ({ "one-sample notch", polyline ({ sampled (100, 0.2f, [] (int i) { return i == 37 ? 10.15f : 10.0f; }) }), true });
    cases.push_back ({ "steps", polyline ({ sampled (120, 0.1f, [] (int i) { return 10.0f + (float) ((i / 30) % 2) * 0.3f; }) }), true });
    cases.push_back ({ "hairpin", polyline ({ { { 0, 0 }, { 3, 0 }, { 6, 0 }, { 9, 0 }, { 6, 0.01f }, { 3, 0.01f }, { 0, 0.01f } } }), true });
    // The far point sits just off the line and the segment stops short of it: only the endpoint can cover it.
    cases.push_back ({ "stops short", polyline ({ { { 0, 0 }, { 5, 0 }, { 10, 0.038f }, { 9.965f, 0 }, { 9.965f, 8 } } }), false });
    {
        std::vector<Pt> ring;
        for (int i = 0; i < 360; ++i)
            ring.push_back ({ 20.0f + 12.0f * std::cos (0.01745329f * (float) i), 20.0f + 12.0f * std::sin (0.01745329f * (float) i) });
        cases.push_back ({ "closed ring", polyline ({ ring }, true), true });
    }
    cases.push_back ({ "two subpaths", polyline ({ sampled (100, 0.1f, flat), sampled (100, 0.1f, [] (int i) { return 10.0f + 0.05f * (float) i; }) }), true });

    for (const float tolerance : { 0.04f, 0.1f, 0.5f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (juce::String (c.name) + " at " + juce::String (tolerance));
            juce::Path thinned;
            const bool dropped = ui::thinStraightRuns (c.path, tolerance, thinned);
            // False demands nothing, because the far point of that case, 0.052 off, may go at the
            // larger tolerances.
            if (c.thins)
                EXPECT_TRUE (dropped);
            const auto before = subpathsOf (c.path), after = subpathsOf (thinned);
            ASSERT_EQ (before.size(), after.size());
            EXPECT_EQ (thinned.isUsingNonZeroWinding(), c.path.isUsingNonZeroWinding());
            for (size_t s = 0; s < before.size(); ++s)
            {
                const auto& orig = before[s].points;
                const auto& kept = after[s].points;
                EXPECT_EQ (before[s].closed, after[s].closed);
                ASSERT_GE (kept.size(), 2u);
                EXPECT_EQ (kept.front(), orig.front());
                EXPECT_EQ (kept.back(), orig.back());
                // k is the next kept point still to be met. A match moves it on; any other point
                // was dropped and lies between kept[k - 1] and kept[k]. The comparison can be
                // exact because kept points must be the original ones, unmoved.
                size_t k = 0;
                float worst = 0.0f;
                for (size_t i = 0; i < orig.size(); ++i)
                {
                    if (k < kept.size() && orig[i] == kept[k])
                    {
                        ++k;
                        continue;
                    }
                    // These two asserts also keep k - 1 and k inside the list for the distance
                    // below.
                    ASSERT_GT (k, 0u);
                    ASSERT_LT (k, kept.size()) << "kept points are not a subsequence";
                    worst = std::max (worst, distanceToSegment (orig[i], kept[k - 1], kept[k]));
                }
                EXPECT_EQ (k, kept.size()) << "kept points are not a subsequence";
                EXPECT_LE (worst, tolerance * 1.0001f) << "subpath " << s;
            }
        }
}

TEST (IconKit, ThinningLeavesCurvesAndShortRunsAlone)
{
    juce::Path p;
    p.startNewSubPath (0, 0);
    p.lineTo (10, 0);
    p.quadraticTo (15, 5, 20, 0);
    p.cubicTo (22, 3, 24, -3, 26, 0);
    p.lineTo (30, 0);
    juce::Path thinned;
    // Each straight run here is a single line next to a curve, so there is no inner point to drop.
    // The output still has to hold the whole path although the call returns false.
    EXPECT_FALSE (ui::thinStraightRuns (p, 0.1f, thinned));
    EXPECT_EQ (thinned.toString(), p.toString());
}
