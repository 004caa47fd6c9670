/*
 * Plays a table of scenes through their pictures and keeps the results as images. Each scene gets
 * its own rig, has its settings applied before the picture is made, and then runs for 40 frames of
 * moving levels and published values. The same picture object is painted at both sizes after that
 * run, so tile and scope show the same moment. Both paintings are saved singly and also copied
 * into one shared sheet, which is written after the last scene.
 */
#include "support/IconRig.h"
#include "ui/picker/EffectCategories.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** Settings that show a picture at work, and the published values of a slot with audio passing. */
struct Scene
{
    int type;
    std::vector<std::pair<const char*, float>> settings;
    // The position in the list is the indicator index. Index 3 is overwritten with the frame
    // number on every frame, so a fourth value here would have no effect.
    std::vector<float> indicator;
};

const std::vector<Scene>& scenes()
{
    static const std::vector<Scene> all {
        { pid::comp, { { "threshold", -24.0f }, { "ratio", 4.0f }, { "makeup", 3.0f } }, {} },
        { pid::compress, { { "amount", 0.7f } }, {} },
        { pid::gate, { { "threshold", -30.0f }, { "range", -40.0f } }, {} },
        { pid::limiter, { { "input", 6.0f }, { "ceiling", -3.0f } }, {} },
        { pid::loudness, { { "amount", 60.0f }, { "mode", 1.0f } }, {} },
        { pid::gain, { { "gain", 6.0f } }, {} },
        { pid::pan, { { "pan", -0.4f } }, {} },
        { pid::utility, {}, { 0.08f, 0.02f, 0.01f } },
        { pid::eq, { { "band0.gain", 6.0f }, { "band1.gain", -8.0f }, { "band2.gain", 10.0f }, { "band2.q", 2.0f }, { "band3.gain", -4.0f } }, {} },
        { pid::lowshelf, { { "gain", 9.0f }, { "freq", 200.0f } }, {} },
        { pid::bell, { { "gain", -12.0f }, { "q", 2.0f } }, {} },
        { pid::highshelf, { { "gain", 9.0f }, { "freq", 4000.0f } }, {} },
        { pid::toneeq, { { "tone", 8.0f }, { "lowCut", 80.0f }, { "highCut", 12000.0f }, { "highHard", 1.0f } }, {} },
        { pid::filterclean, { { "cutoff", 1500.0f }, { "resonance", 0.6f } }, {} },
        { pid::filterladder, { { "cutoff", 800.0f }, { "resonance", 0.8f }, { "slope", 1.0f } }, {} },
        { pid::filterdiode, { { "cutoff", 2000.0f }, { "resonance", 0.5f }, { "mode", 1.0f } }, {} },
        { pid::filtersk, { { "cutoff", 1000.0f }, { "resonance", 0.7f }, { "mode", 2.0f } }, {} },
        { pid::filter101, { { "cutoff", 3000.0f }, { "resonance", 0.4f } }, {} },
    };
    return all;
}
} // namespace

// Every covered type at the chain tile's size and the scope view's, with audio levels and published values
// moving; kept as artefacts to look at, and checked only for being drawn inside their bounds.
TEST (PictureGallery, EveryCoveredTypeDrawsAtTileAndScopeSize)
{
    // One sheet of them all: each scene's scope picture with its tile beside it at three times the size.
    const int rows = ((int) scenes().size() + 1) / 2;
    // Each scene has a cell of 420 by 175 pixels, two to a row. The row count rounds up, so an odd
    // number of scenes still fits.
    juce::Image sheet (juce::Image::RGB, 2 * 420, rows * 175, true, juce::SoftwareImageType());
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (juce::Colour (0xff101014));
    int index = 0;
    for (const auto& scene : scenes())
    {
        IconRig rig;
        for (auto& [name, value] : scene.settings)
            rig.set (scene.type, name, value);
        auto icon = rig.make (scene.type);
        // A missing picture ends the whole test here, so the sheet is not saved; the images of
        // earlier scenes already are.
        ASSERT_NE (icon, nullptr) << scene.type;
        // The range test depends on the numeric order of the type ids. The factors 0.8 and 1.25
        // multiply to 1, so the two channels lie evenly in octaves around the cutoff: 1500 Hz
        // gives 1200 and 1875.
        if (scene.type >= pid::filterclean && scene.type <= pid::filtersk)
            rig.setStereo (scene.type, "cutoff", rig.p.modulation.displayValue (rig.id (scene.type, "cutoff")) * 0.8f,
                           rig.p.modulation.displayValue (rig.id (scene.type, "cutoff")) * 1.25f);
        for (int i = 0; i < 40; ++i)
        {
            rig.setLevels (-14.0f + 2.0f * std::sin ((float) i * 0.7f), -18.0f + 2.0f * std::sin ((float) i * 0.7f));
            for (size_t k = 0; k < scene.indicator.size(); ++k)
                rig.setIndicator ((int) k, scene.indicator[k]);
            rig.setIndicator (3, (float) i);
            icon->tick (1.0f / 60.0f);
        }
        const juce::String name (effectKey (scene.type));
        for (auto [w, h, size] : { std::tuple { 43, 28, "tile" }, std::tuple { 262, 167, "scope" } })
        {
            const auto image = IconRig::paint (*icon, w, h, typeColour (scene.type));
            IconRig::saveArtifact (image, name + "-" + size);
            EXPECT_GT (inkCount (image, image.getBounds(), 0.3f), w / 2) << name << " " << size;
            // The height tells the two sizes apart. The scope picture fills 262 pixels from the
            // cell's left edge, and the tile starts at 275 and ends at 404, inside the 420. Scene
            // 5 goes to column 1, row 2, at x 420 and y 350.
            const int x = (index % 2) * 420 + (h > 80 ? 0 : 275), y = (index / 2) * 175;
            sheetGraphics.setColour (juce::Colours::black);
            sheetGraphics.fillRect (x, y, h > 80 ? w : 3 * w, h > 80 ? h : 3 * h);
            sheetGraphics.drawImage (image, { (float) x, (float) y, (float) (h > 80 ? w : 3 * w), (float) (h > 80 ? h : 3 * h) });
        }
        ++index;
    }
    IconRig::saveArtifact (sheet, "gallery");
}
