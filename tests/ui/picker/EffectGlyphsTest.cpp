#include "support/GuiRig.h"
#include "ui/look/LookProbe.h"
#include "ui/picker/EffectGlyphs.h"

#include <map>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr int boxW = 62, boxH = 40;

juce::Image effectImage (int type, int w = boxW, int h = boxH)
{
    return drawn (w, h, [&] (juce::Graphics& g) {
        ui::drawEffectGlyph (g, type, juce::Rectangle<float> (0, 0, (float) w, (float) h), juce::Colours::white);
    });
}

juce::Image filterImage (int type, int pass)
{
    return drawn (boxW, boxH, [&] (juce::Graphics& g) {
        ui::drawFilterGlyph (g, type, pass, juce::Rectangle<float> (0, 0, boxW, boxH), juce::Colours::white);
    });
}

bool inkNear (const juce::Image& image, float x, float y, int radius = 1)
{
    return ! isBlank (image, juce::Rectangle<int> ((int) x - radius, (int) y - radius, 2 * radius + 1, 2 * radius + 1));
}

constexpr int filterTypes[] = { 2, 3, 4, 5, 49 };
} // namespace

TEST (EffectGlyphs, EveryPictogramHasInkAndOnlyTheStatedOnesShareADrawing)
{
    std::map<juce::String, juce::Image> images;
    for (int type = 1; type <= 87; ++type)
        images["type " + juce::String (type)] = effectImage (type);
    for (int type : filterTypes)
        for (int pass = 0; pass < 3; ++pass)
            images["filter " + juce::String (type) + " pass " + juce::String (pass)] = filterImage (type, pass);

    // A sheet of every drawing, for a person to look at.
    juce::Image sheet (juce::Image::ARGB, 10 * (boxW + 30), 11 * (boxH + 24), true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colour (0xff1a1b22));
        int i = 0;
        for (const auto& [name, image] : images)
        {
            const int x = (i % 10) * (boxW + 30) + 15, y = (i / 10) * (boxH + 24) + 4;
            g.drawImageAt (image, x, y);
            g.setColour (juce::Colour (0xff7e8290));
            g.setFont (10.0f);
            g.drawText (name, x - 15, y + boxH + 2, boxW + 30, 14, juce::Justification::centred);
            ++i;
        }
    }
    DesktopHost::saveArtifact (sheet, "picker_pictograms");

    for (const auto& [name, image] : images)
        EXPECT_FALSE (isBlank (image, image.getBounds())) << name << " has no ink";

    // The filter types' own pictograms are their low-pass responses, except type 5, which has its own.
    const std::set<std::pair<juce::String, juce::String>> shared = {
        { "filter 2 pass 0", "type 2" }, { "filter 3 pass 0", "type 3" },
        { "filter 4 pass 0", "type 4" }, { "filter 49 pass 0", "type 49" } };
    for (auto a = images.begin(); a != images.end(); ++a)
        for (auto b = std::next (a); b != images.end(); ++b)
        {
            const bool expectSame = shared.count ({ a->first, b->first }) + shared.count ({ b->first, a->first }) > 0;
            EXPECT_EQ (sameImage (a->second, b->second), expectSame) << a->first << " vs " << b->first;
        }
}

TEST (EffectGlyphs, TypesOutsideTheTableSetTheColourAndDrawNothing)
{
    for (int type : { 0, -1, 88, 1000 })
    {
        juce::Image image (juce::Image::ARGB, boxW, boxH, true);
        juce::Graphics g (image);
        g.setColour (juce::Colours::red);
        ui::drawEffectGlyph (g, type, juce::Rectangle<float> (0, 0, boxW, boxH), juce::Colours::white);
        EXPECT_TRUE (isBlank (image, image.getBounds())) << type;
        g.fillRect (0, 0, 1, 1);
        EXPECT_EQ (image.getPixelAt (0, 0), juce::Colours::white) << "the colour is still set for " << type;
    }
}

TEST (EffectGlyphs, FilterPassesAndUnknownTypesFallBackAsDocumented)
{
    const auto bandPass = filterImage (3, 1);
    for (int pass : { 3, -1, 99 })
        EXPECT_TRUE (sameImage (filterImage (3, pass), bandPass)) << "pass " << pass;

    for (int type : { 0, 7, 88 })
        for (int pass = 0; pass < 3; ++pass)
            EXPECT_TRUE (sameImage (filterImage (type, pass), filterImage (2, pass))) << type << " draws the clean curve";

    // The clean low-pass: plateau at 0.32 up to the middle, then the skirt, flat at the clamp from about 0.912.
    for (float u : { 0.05f, 0.2f, 0.49f })
        EXPECT_FLOAT_EQ (ui::glyph::lowPassCurve (u, 0.0f, 0.06f, 1.0f), 0.32f);
    EXPECT_LT (ui::glyph::lowPassCurve (0.9f, 0.0f, 0.06f, 1.0f), 0.95f);
    for (float u : { 0.915f, 0.95f })
        EXPECT_FLOAT_EQ (ui::glyph::lowPassCurve (u, 0.0f, 0.06f, 1.0f), 0.95f);

    // However extreme the constants, the curves stay inside 0.05..0.95.
    for (float peak : { 0.0f, 0.3f, 5.0f })
        for (float slope : { 0.0f, 1.8f, 10.0f })
            for (int i = 0; i <= 100; ++i)
            {
                const float u = (float) i / 100.0f;
                for (float v : { ui::glyph::lowPassCurve (u, peak, 0.05f, slope), ui::glyph::highPassCurve (u, peak, 0.05f, slope),
                                 ui::glyph::bandPassCurve (u, peak, 0.05f, slope) })
                {
                    ASSERT_GE (v, 0.05f);
                    ASSERT_LE (v, 0.95f);
                }
            }
}

TEST (EffectGlyphs, PenStrokeWidthBarsAndArrowheads)
{
    juce::Image scratch (juce::Image::ARGB, 4, 4, true);
    juce::Graphics sg (scratch);
    for (auto [height, width] : { std::pair { 10.0f, 1.2f }, { 16.0f, 1.2f }, { 24.0f, 1.8f }, { 40.0f, 3.0f } })
        EXPECT_FLOAT_EQ (ui::glyph::GlyphPen (sg, { 0, 0, 1.55f * height, height }).stroke, width) << height;

    const auto withPen = [] (auto draw) {
        return drawn (200, 100, [&] (juce::Graphics& g) {
            g.setColour (juce::Colours::white);
            draw (ui::glyph::GlyphPen (g, { 0, 0, 200, 100 }));
        });
    };
    // One bar stands in the middle of the range, two at its ends; bars rise from v = 0.9.
    const auto one = withPen ([] (const auto& pen) { pen.strokeBars ({ 0.5f }, 0.2f, 0.6f); });
    EXPECT_TRUE (inkNear (one, 80, 70));
    EXPECT_FALSE (inkNear (one, 40, 70, 3));
    EXPECT_FALSE (inkNear (one, 80, 30, 3)) << "only 0.5 high";
    const auto two = withPen ([] (const auto& pen) { pen.strokeBars ({ 0.5f, 0.5f }, 0.2f, 0.6f); });
    EXPECT_TRUE (inkNear (two, 40, 70));
    EXPECT_TRUE (inkNear (two, 120, 70));
    EXPECT_FALSE (inkNear (two, 80, 70, 3));
    EXPECT_TRUE (isBlank (withPen ([] (const auto& pen) { pen.strokeBars ({}, 0.2f, 0.6f); }), { 0, 0, 200, 100 }));

    // A direction of (0, 0) puts both wings on the tip instead of dividing by zero: nothing strays from it.
    const auto still = withPen ([] (const auto& pen) { pen.strokeArrowHead (0.5f, 0.5f, 0.0f, 0.0f, 0.3f); });
    EXPECT_TRUE (isBlank (still, { 0, 0, 90, 100 }));
    EXPECT_TRUE (isBlank (still, { 111, 0, 89, 100 }));
    // Pointing right, the wings trail to the left of the tip.
    const auto right = withPen ([] (const auto& pen) { pen.strokeArrowHead (0.5f, 0.5f, 1.0f, 0.0f, 0.3f); });
    EXPECT_TRUE (inkNear (right, 70, 50 - 24));
    EXPECT_TRUE (inkNear (right, 70, 50 + 24));
    EXPECT_TRUE (isBlank (right, { 106, 0, 94, 100 }));
}

TEST (EffectGlyphs, DrawingsLandWhereTheirNumbersSay)
{
    // Large box so a point is easy to hit: 310 x 200.
    const auto at = [] (float u, float v) { return juce::Point<float> (u * 310.0f, v * 200.0f); };

    // The bitcrusher's eight treads.
    const auto crush = effectImage (16, 310, 200);
    const float treads[] = { 0.32f, 0.14f, 0.14f, 0.32f, 0.68f, 0.86f, 0.86f, 0.68f };
    for (int i = 0; i < 8; ++i)
    {
        const auto p = at (0.08f + 0.105f * ((float) i + 0.5f), treads[i]);
        EXPECT_TRUE (inkNear (crush, p.x, p.y)) << "tread " << i;
    }

    // The star's first point straight above the centre at 0.46 h; the next one a notch at 0.22 h, with nothing
    // drawn between the two spikes further out.
    const auto star = effectImage (73, 310, 200);
    const auto around = [] (float angle, float d) { return juce::Point<float> (155 + d * std::sin (angle), 100 - d * std::cos (angle)); };
    const float eighth = juce::MathConstants<float>::pi / 8;
    EXPECT_TRUE (inkNear (star, around (0, 92).x, around (0, 92).y));
    EXPECT_TRUE (inkNear (star, around (eighth, 44).x, around (eighth, 44).y));
    EXPECT_FALSE (inkNear (star, around (eighth, 68).x, around (eighth, 68).y, 3));

    // The EQ's dots sit on the curve's peak and dip.
    const auto eq = effectImage (1, 310, 200);
    EXPECT_TRUE (inkNear (eq, at (0.3f, 0.2f).x, at (0.3f, 0.2f).y));
    EXPECT_TRUE (inkNear (eq, at (0.7f, 0.78f).x, at (0.7f, 0.78f).y));

    // The stutter's first box is filled, the other two are outlines.
    const auto stutter = effectImage (14, 310, 200);
    EXPECT_TRUE (inkNear (stutter, at (0.21f, 0.5f).x, at (0.21f, 0.5f).y));
    EXPECT_FALSE (inkNear (stutter, at (0.49f, 0.5f).x, at (0.49f, 0.5f).y, 3));

    // The rotary's arc leaves a gap across 12 o'clock.
    const auto rotary = effectImage (66, 310, 200);
    EXPECT_FALSE (inkNear (rotary, 155 + 76 * std::sin (0.05f), 100 - 76 * std::cos (0.05f), 2));
    EXPECT_TRUE (inkNear (rotary, 155 + 76 * std::sin (3.0f), 100 - 76 * std::cos (3.0f)));
}
