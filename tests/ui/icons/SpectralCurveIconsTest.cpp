#include "ui/icons/SpectralCurveIcons.h"

#include "SpectralProbes.h"
#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
namespace sp = lumvar::ui::spectral;

namespace
{
constexpr int W = 300, H = 200;

juce::Image render (int type, const std::vector<std::pair<const char*, float>>& settings)
{
    IconRig rig;
    for (const auto& [name, value] : settings)
        rig.set (type, name, value);
    auto icon = rig.make (type);
    IconRig::settle (*icon);
    EXPECT_FALSE (icon->tick (1.0f / 60.0f)) << "settled";
    return IconRig::paint (*icon, W, H);
}

} // namespace

TEST (SpectralCurveIcons, BandEdgesPeaksAndCompressedCurveFromTheDrawing)
{
    // The band's top runs between its edges only: centre 20 kHz and 2 octaves pins the upper edge to the span's end.
    const auto band = render (pid::bandpass, { { "center", 20000.0f }, { "width", 2.0f } });
    IconRig::saveArtifact (band, "bandpass-top");
    EXPECT_NEAR (topInk (band, 0.9f), 0.22f, 0.02f);
    EXPECT_NEAR (topInk (band, 0.8f), 0.9f, 0.02f) << "floor below the lower edge at " << sp::spectrumX (10000.0f);
    const auto middle = render (pid::bandpass, {});
    EXPECT_NEAR (topInk (middle, sp::spectrumX (1000.0f)), 0.22f, 0.02f);
    EXPECT_NEAR (topInk (middle, sp::spectrumX (300.0f)), 0.9f, 0.02f) << "the default band starts at 500 Hz";

    // Spread: narrow peaks reach their levels; a full spread lowers them to 0.386 of that.
    const auto narrow = render (pid::spread, { { "amount", 0.0f } }), wide = render (pid::spread, { { "amount", 1.0f } });
    EXPECT_NEAR (topInk (narrow, sp::spectrumX (250.0f)), sp::levelY (1.0f), 0.02f);
    EXPECT_NEAR (topInk (narrow, sp::spectrumX (1000.0f)), sp::levelY (0.85f), 0.02f);
    EXPECT_NEAR (topInk (wide, sp::spectrumX (250.0f)), sp::levelY (0.386f), 0.03f);
    EXPECT_NEAR (topInk (narrow, 0.47f), sp::levelY (0.0f), 0.02f) << "between narrow peaks the curve lies on the floor";

    // The compressor: ratio 1 leaves the spectrum as it is; a low threshold and a high ratio flatten its bump.
    const float bump = 0.3f;
    const auto open = render (pid::spcomp, { { "ratio", 1.0f }, { "threshold", -80.0f } });
    EXPECT_NEAR (topInk (open, bump), ui::SpecCompressIcon::dbY (sp::stylisedSpectrum (bump)), 0.02f);
    const auto squeezed = render (pid::spcomp, { { "ratio", 20.0f }, { "threshold", -60.0f } });
    IconRig::saveArtifact (squeezed, "spcomp-squeezed");
    const float s = sp::stylisedSpectrum (bump);
    EXPECT_NEAR (topInk (squeezed, bump), ui::SpecCompressIcon::dbY (s - (1.0f - 1.0f / 20.0f) * (s + 60.0f)), 0.03f);
}
