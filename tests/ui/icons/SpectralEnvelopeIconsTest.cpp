#include "ui/icons/SpectralEnvelopeIcons.h"

#include "SpectralProbes.h"
#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
namespace sp = lumvar::ui::spectral;

namespace
{
constexpr int W = 300, H = 200;

} // namespace

// Freeze glides the tail flat at 0.15 of the height and back; a short decay falls to the floor early.
TEST (SpectralEnvelopeIcons, ReverbTailFreezesAndFalls)
{
    IconRig rig;
    rig.set (pid::spreverb, "decay", 2.0f);
    auto icon = rig.make (pid::spreverb);
    auto* reverb = dynamic_cast<ui::SpecReverbIcon*> (icon.get());
    ASSERT_NE (reverb, nullptr);
    IconRig::settle (*icon);
    const auto falling = IconRig::paint (*icon, W, H);
    // 2 s of a 3.75 s window: at 0.8 of the width (3.3 s) the tail has reached the floor.
    EXPECT_NEAR (topInk (falling, 0.8f), 0.9f, 0.02f);

    rig.set (pid::spreverb, "freeze", 1.0f);
    EXPECT_TRUE (icon->tick (1.0f / 60.0f));
    EXPECT_GT (reverb->freezeAmount(), 0.1f);
    EXPECT_LT (reverb->freezeAmount(), 0.3f) << "an 80 ms glide";
    ASSERT_TRUE (IconRig::settle (*icon));
    EXPECT_EQ (reverb->freezeAmount(), 1.0f);
    const auto frozen = IconRig::paint (*icon, W, H);
    IconRig::saveArtifact (frozen, "spreverb-frozen");
    for (float x : { 0.2f, 0.5f, 0.9f })
        EXPECT_NEAR (topInk (frozen, x), 0.15f, 0.02f) << x;

    // A new picture of a frozen reverb shows frozen from its first frame.
    auto fresh = rig.make (pid::spreverb);
    EXPECT_EQ (dynamic_cast<ui::SpecReverbIcon*> (fresh.get())->freezeAmount(), 1.0f);
}

TEST (SpectralEnvelopeIcons, SmearAndStretchMoveTheEnvelopeInTime)
{
    const auto tight = ui::SmearIcon::smearedEnvelope (0.01f), loose = ui::SmearIcon::smearedEnvelope (8.0f);
    EXPECT_NEAR (tight[12], ui::SmearIcon::transientEnvelope (0.2f), 0.2f) << "follows the transient closely";
    EXPECT_LT (*std::max_element (loose.begin(), loose.end()), 0.05f) << "stays near the floor";

    // Stretch 1 leaves the envelope on the dry curve; 32 moves its fall right by about 0.376 of the width.
    const auto render = [] (float stretch)
    {
        IconRig rig;
        rig.set (pid::stretch, "stretch", stretch);
        auto icon = rig.make (pid::stretch);
        IconRig::settle (*icon);
        return IconRig::paint (*icon, W, H);
    };
    const auto dry = render (1.0f), stretched = render (32.0f);
    IconRig::saveArtifact (stretched, "stretch-32");
    const float x = 0.4f;
    const float level = ui::StretchIcon::envelopeShape (ui::StretchIcon::timeAt (x));
    EXPECT_NEAR (topInk (dry, x), sp::levelY (level), 0.02f);
    EXPECT_NEAR (topInk (stretched, x + 0.376f), sp::levelY (level), 0.03f);
}
