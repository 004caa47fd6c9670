#include "ui/icons/SpectralDelayIcons.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
namespace sp = lumvar::ui::spectral;

namespace
{
ui::ScatterIcon* asScatter (std::unique_ptr<ui::AnimatedIcon>& icon) { return dynamic_cast<ui::ScatterIcon*> (icon.get()); }
} // namespace

// Every new scatter picture starts from the same sixteen draws, whatever seed it is given; it redraws only while
// the effect's frame counter moves and settles once the counter has stood still.
TEST (SpectralDelayIcons, ScatterStartsFromFixedDrawsAndRedrawsOnlyWhileRunning)
{
    IconRig rig;
    rig.set (pid::scatter, "speed", 1.0f);
    auto first = rig.make (pid::scatter), second = rig.make (pid::scatter);
    second->setSeed (12345);
    ASSERT_NE (asScatter (first), nullptr);
    std::uint32_t state = sp::randomSeed;
    for (int i = 0; i < sp::numBars; ++i)
    {
        const float expected = sp::randomDraw (state);
        EXPECT_EQ (asScatter (first)->targets()[(size_t) i], expected) << i;
        EXPECT_EQ (asScatter (second)->targets()[(size_t) i], expected) << i;
    }
    EXPECT_TRUE (IconRig::settle (*first)) << "idle until the counter first moves";
    const auto idle = asScatter (first)->targets();
    EXPECT_EQ (asScatter (first)->targets(), idle);

    for (int f = 0; f < 30; ++f)
    {
        rig.setIndicator (0, (float) f + 1.0f);
        first->tick (1.0f / 60.0f);
    }
    EXPECT_NE (asScatter (first)->targets(), idle) << "bins redrawn while running";
    IconRig::tick (*first, 16);
    const auto last = asScatter (first)->targets();
    EXPECT_TRUE (IconRig::settle (*first)) << "redraws stop and the dots settle";
    EXPECT_EQ (asScatter (first)->targets(), last);
    EXPECT_EQ (asScatter (first)->shownDelays(), last);
}

// Rows from the drawn picture: feedback 0 leaves the direct row alone, feedback adds fainter rows further down;
// cascade's centre dot stands on the no-delay line at the centre's place on the frequency axis.
TEST (SpectralDelayIcons, RowsAndCentreDotWhereTheSettingsPutThem)
{
    for (int type : { pid::cascade, pid::scatter })
    {
        SCOPED_TRACE (type);
        const auto inkBelow = [&] (float feedback)
        {
            IconRig rig;
            rig.set (type, "time", 0.25f);
            rig.set (type, "feedback", feedback);
            auto icon = rig.make (type);
            IconRig::settle (*icon);
            const auto image = IconRig::paint (*icon, 300, 200);
            IconRig::saveArtifact (image, juce::String ("spectral-delay-") + effectKey (type) + "-fb" + juce::String (feedback));
            // The direct row reaches 0.1 + 0.8 x 0.25 = 0.3 of the height at most; repeats hang lower.
            return inkCount (image, { 0, (int) (0.32f * 200), 300, 200 - (int) (0.32f * 200) }, 0.05f);
        };
        EXPECT_EQ (inkBelow (0.0f), 0) << "only the direct row";
        EXPECT_GT (inkBelow (0.9f), 20) << "the repeats";
    }

    for (const auto& [hz, x] : std::vector<std::pair<float, float>> { { 1000.0f, sp::spectrumX (1000.0f) },
                                                                       { 20000.0f, 0.95f }, { 20.0f, 0.05f } })
    {
        IconRig rig;
        rig.set (pid::cascade, "center", hz);
        rig.set (pid::cascade, "feedback", 0.0f);
        auto icon = rig.make (pid::cascade);
        IconRig::settle (*icon);
        const auto image = IconRig::paint (*icon, 300, 200);
        // The curve touches the line only at the centre, where the dot is: ink a dot's radius above the line.
        EXPECT_TRUE (inkNear (image, 300.0f * x, 0.1f * 200.0f - 1.8f, 0.5f, 1.0f)) << hz;
        EXPECT_FALSE (inkNear (image, 300.0f * (x < 0.5f ? x + 0.2f : x - 0.2f), 0.1f * 200.0f - 1.8f, 0.5f, 1.0f)) << hz;
    }
}
