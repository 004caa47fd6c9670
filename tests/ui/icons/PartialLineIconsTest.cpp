/*
 * Renders the four partial-line pictures and compares where their lines stand with positions
 * worked out in Hz. A render makes a new rig, applies the settings, builds the picture and settles
 * it before painting, so only resting positions are measured. The painted image is then searched
 * for strong ink to find the top of each line. A second test checks that untouched pictures rest
 * from their first tick and still leave ink at both a small and a large size.
 */
#include "ui/icons/PartialLineIcons.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
namespace sp = lumvar::ui::spectral;

namespace
{
constexpr int W = 300, H = 200;

/** The top, as a fraction of the height, of the full-colour line standing near x (a fraction of the width); -1
    when there is none. The pale lines are too faint to count. */
float lineTop (const juce::Image& image, float x)
{
    const int cx = (int) std::floor (x * (float) W);
    // The scan goes downwards, so the first strong pixel is the line's top. It stops at row 176 of
    // 200, and ink below that never counts as a line.
    for (int y = 0; y < (int) (0.88f * H); ++y)
        for (int dx = -1; dx <= 1; ++dx)
            if (inkAt (image, cx + dx, y) >= 0.6f)
                return ((float) y + 0.5f) / (float) H;
    return -1.0f;
}

juce::Image render (int type, const std::vector<std::pair<const char*, float>>& settings)
{
    IconRig rig;
    for (const auto& [name, value] : settings)
        rig.set (type, name, value);
    auto icon = rig.make (type);
    IconRig::settle (*icon);
    auto image = IconRig::paint (*icon, W, H);
    juce::String name = juce::String ("partials-") + effectKey (type);
    for (const auto& [n, v] : settings)
        name << "-" << n << juce::String (v);
    IconRig::saveArtifact (image, name);
    return image;
}

void expectLines (const juce::Image& image, const std::vector<std::pair<float, float>>& standing, const std::vector<float>& absent,
                  const char* what)
{
    SCOPED_TRACE (what);
    for (const auto& [x, level] : standing)
        EXPECT_NEAR (lineTop (image, x), sp::levelY (level), 0.025f) << "a line at " << x;
    for (float x : absent)
        EXPECT_LT (lineTop (image, x), 0.0f) << "no line at " << x;
}
} // namespace

TEST (PartialLineIcons, MovedLinesStandWhereTheEffectPutsThePartials)
{
    const auto X = [] (float hz) { return sp::spectrumX (hz); };
    // Rotate is measured on a linear axis, with 0 to 24000 Hz spanning 0.05 to 0.95 of the width.
    const auto R = [] (float hz) { return 0.05f + 0.9f * hz / 24000.0f; };

    expectLines (render (pid::spshift, {}), { { X (125), 1.0f }, { X (500), 0.8f }, { X (2000), 0.62f }, { X (8000), 0.45f } },
                 {}, "resting shift lies on the partials");
    expectLines (render (pid::spshift, { { "translate", -200.0f } }),
                 { { X (300), 0.8f }, { X (1800), 0.62f }, { X (7800), 0.45f } }, { X (125) }, "translate drops the lowest");

    // Mirrored about 1000 Hz the outer and the inner pairs swap: the lines stand on the partials, heights reversed.
    const auto mirror = render (pid::mirror, { { "pivot", 1000.0f } });
    // The reflection is by ratio, 1000 * 1000 / f: 125 goes to 8000 and 500 to 2000, each keeping
    // its height.
    expectLines (mirror, { { X (125), 0.45f }, { X (500), 0.62f }, { X (2000), 0.8f }, { X (8000), 1.0f } }, {}, "mirror swap");
    EXPECT_TRUE (inkNear (mirror, X (1000) * W, 0.5f * H, 0.1f, 1.0f)) << "the marker at the pivot";

    expectLines (render (pid::rotate, { { "rotate", -1500.0f } }), { { R (2500), 0.8f }, { R (6500), 0.62f }, { R (11500), 0.45f } },
                 { R (0) + 0.004f }, "rotate lands the lowest on 0 Hz and drops it");
    // The lowest line moves from 1500 to -500 Hz and comes back in at 23500, where R gives
    // 0.93125.
    expectLines (render (pid::rotate, { { "rotate", -2000.0f } }), { { 0.93125f, 1.0f }, { R (2000), 0.8f } }, { R (1500) },
                 "rotate wraps round the top");

    // Distances count in octaves: 500 moves to 250 and 2000 to 4000, while 125 would land near
    // 15.6 Hz and 8000 at 64000.
    expectLines (render (pid::twist, { { "center", 1000.0f }, { "amount", 1.0f } }), { { X (250), 0.8f }, { X (4000), 0.62f } },
                 { X (125), X (8000) }, "twist doubles the distances from the centre");
}

TEST (PartialLineIcons, RestingPicturesSettleAndAnOutsideSlotDrawsItsFallbacks)
{
    for (int type : { pid::spshift, pid::mirror, pid::rotate, pid::twist })
    {
        IconRig rig (9);
        auto icon = rig.make (type);
        ASSERT_NE (icon, nullptr) << type;
        EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << type;
        for (const auto& [w, h] : { std::pair { 44, 28 }, std::pair { 300, 200 } })
            EXPECT_GT (inkCount (IconRig::paint (*icon, w, h), { 0, 0, w, h }, 0.5f), 0) << type;
    }
}
