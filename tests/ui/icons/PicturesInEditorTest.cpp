#include "support/AudioRunner.h"
#include "support/IconRig.h"
#include "ui/icons/UtilityIcons.h"
#include "ui/picker/EffectCategories.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** The picture area of a slot's chain tile in the window, as a snapshot of the strip. */
juce::Image tilePicture (DesktopHost& host, ui::ChainView& chain, int slot)
{
    const auto tile = chain.slotBounds (slot);
    const auto area = host.getLocalArea (&chain, tile.withTrimmedTop (20).withTrimmedBottom (4).reduced (6, 0));
    return host.createComponentSnapshot (area, true, 1.0f);
}

/** A window that counts how often anything in it was drawn: it lies under the whole editor. */
struct CountingHost : DesktopHost
{
    using DesktopHost::DesktopHost;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        DesktopHost::paint (g);
    }
    int paints = 0;
};

int differingPixels (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}

/** Pixels close to the colour: the picture's own strokes, not the tile's fill or text. */
int pixelsLike (const juce::Image& image, juce::Colour c)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            n += std::abs (p.getRed() - c.getRed()) + std::abs (p.getGreen() - c.getGreen()) + std::abs (p.getBlue() - c.getBlue()) < 60 ? 1 : 0;
        }
    return n;
}
} // namespace

// The real editor with audio running: the compressor's tile shows its curve, and the level dot moves on it while
// the input level moves; when the audio stops the dot fades and the tile stops being redrawn.
TEST (PicturesInEditor, TheCompressorTileFollowsTheLevel)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    setParameter (p, slotTypeId (1), (float) pid::comp);
    setParameter (p, slotEnabledId (1), 1.0f);
    setParameter (p, effectParamPrefix (1, pid::comp) + "threshold", -30.0f);
    setParameter (p, effectParamPrefix (1, pid::comp) + "ratio", 6.0f);
    auto editor = openEditor (p);
    ASSERT_NE (editor, nullptr);
    CountingHost host (*editor, editor->getWidth(), editor->getHeight());
    EditorInspector inspect { *editor };
    auto& chain = inspect.chainView();
    pumpMessages (300);

    const auto colour = typeColour (pid::comp);
    const auto silent = tilePicture (host, chain, 1);
    EXPECT_GT (pixelsLike (silent, colour), 20) << "the curve is drawn before any audio";

    {
        // The input falls from -6 to -36 dBFS over 1.6 s, again and again: the dot never rests.
        AudioRunner audio (p, [] (int block) { return juce::Decibels::decibelsToGain (-30.0f * (float) (block % 150) / 150.0f); }, true);
        std::vector<juce::Image> frames;
        for (int i = 0; i < 8; ++i)
        {
            pumpMessages (160);
            frames.push_back (tilePicture (host, chain, 1));
        }
        int changes = 0;
        for (size_t i = 1; i < frames.size(); ++i)
            changes += differingPixels (frames[i - 1], frames[i]) > 0 ? 1 : 0;
        EXPECT_GE (changes, 5) << "the dot moves with the level";
        EXPECT_GT (differingPixels (silent, frames.back()), 0);
        host.screenshot ("pictures-editor-compressor");
        EXPECT_GT (audio.blocks.load(), 50);
    }

    // Audio stopped: the dot fades within a fraction of a second, then the tile stays as it is and nothing is redrawn.
    pumpMessages (800);
    const auto after = tilePicture (host, chain, 1);
    const int paintsBefore = host.paints;
    pumpMessages (500);
    EXPECT_EQ (host.paints, paintsBefore) << "a settled picture asks for no repaint";
    EXPECT_EQ (differingPixels (after, tilePicture (host, chain, 1)), 0);
    EXPECT_LT (differingPixels (after, silent), 6) << "back to the curve alone";
}

// Each covered type in a slot of the real editor, screenshot with audio running, so the tiles and the scope's
// picture can be looked at in place.
TEST (PicturesInEditor, CoveredTypesInTheirTiles)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    const int types[] = { pid::comp, pid::eq, pid::filterladder, pid::gain, pid::pan, pid::utility, pid::toneeq, pid::gate, pid::bell };
    for (int slot = 0; slot < 9; ++slot)
    {
        setParameter (p, slotTypeId (slot), (float) types[slot]);
        setParameter (p, slotEnabledId (slot), 1.0f);
    }
    setParameter (p, effectParamPrefix (1, pid::eq) + "band1.gain", 9.0f);
    setParameter (p, effectParamPrefix (2, pid::filterladder) + "resonance", 0.7f);
    setParameter (p, effectParamPrefix (8, pid::bell) + "gain", -9.0f);
    auto editor = openEditor (p);
    DesktopHost host (*editor, editor->getWidth(), editor->getHeight());
    EditorInspector inspect { *editor };
    AudioRunner audio (p, {}, true);
    pumpMessages (700);
    host.screenshot ("pictures-editor-tiles");
    // The nine pictures side by side at four times their size.
    juce::Image strip (juce::Image::RGB, 9 * 4 * 96, 4 * 40, true, juce::SoftwareImageType());
    {
        juce::Graphics g (strip);
        for (int slot = 0; slot < 9; ++slot)
        {
            const auto picture = tilePicture (host, inspect.chainView(), slot);
            EXPECT_GT (pixelsLike (picture, typeColour (types[slot])), 8) << types[slot];
            g.drawImage (picture, { (float) (slot * 4 * 96), 0.0f, 4.0f * (float) picture.getWidth(), 4.0f * (float) picture.getHeight() });
        }
    }
    DesktopHost::saveArtifact (strip, "pictures-editor-tiles-zoomed");
}
