// Pictures of the echo, tape, ripple, pitch, wave, grain and dynamics effects with audio running through the
// processor, kept as artefacts at the chain tile's size and the scope view's.
#include "support/IconRig.h"
#include "support/ProcessorRig.h"
#include "ui/icons/AnimatedIcon.h"
#include "ui/picker/EffectCategories.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
namespace
{
/** A bed at -30 dB with a loud decaying burst every 0.4 s, so levels stay fresh and onsets keep coming. */
juce::AudioBuffer<float> burstFrame (int numSamples, double sampleRate, juce::int64& position, juce::Random& random)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    const auto period = (juce::int64) (0.4 * sampleRate);
    for (int i = 0; i < numSamples; ++i, ++position)
    {
        const double t = (double) (position % period) / sampleRate;
        const float burst = (float) std::exp (-t / 0.03) * 0.5f * (2.0f * random.nextFloat() - 1.0f);
        const float bed = 0.03f * (float) std::sin (juce::MathConstants<double>::twoPi * 220.0 * (double) position / sampleRate);
        buffer.setSample (0, i, burst + bed);
        buffer.setSample (1, i, burst - bed);
    }
    return buffer;
}

/** The scope view's bounds for an area of W x H: the area is the central 90 % of them, above a 12 px margin. */
juce::Rectangle<float> scopeBounds (float width, float height)
{
    const float w = width / 0.9f, h = std::max (height - 12.0f, 0.0f) / 0.9f;
    return { -0.05f * w, -0.05f * h, w, h };
}
} // namespace

TEST (TimePicturesScreenshot, EveryTypeAtTileAndScopeSizeWithAudio)
{
    const EffectType types[] = { pid::delay, pid::dubecho, pid::echochamber, pid::twintap, pid::reverse,
                                 pid::shuffle, pid::slow, pid::stutter, pid::varispeed, pid::reflect, pid::reverb,
                                 pid::shimmer, pid::pitch, pid::octaver, pid::plate, pid::spring, pid::transient,
                                 pid::pummel, pid::clipper, pid::duck, pid::granular, pid::splinter, pid::multiband };
    constexpr int tileW = 43, tileH = 28, scopeW = 360, scopeH = 220, cellW = scopeW + 16, cellH = scopeH + tileH + 24;
    constexpr int columns = 5;
    const int rows = (int) ((std::size (types) + columns - 1) / columns);
    juce::Image sheet (juce::Image::ARGB, columns * cellW, rows * cellH, true);
    juce::Graphics sheetGraphics (sheet);
    sheetGraphics.fillAll (juce::Colour (0xff15161c));

    int index = 0;
    for (const auto type : types)
    {
        ProcessorRig rig (48000.0, 512);
        setParameter (rig.processor(), slotPrefix (0) + "type", (float) type);
        setParameter (rig.processor(), slotPrefix (0) + "enabled", 1.0f);
        rig.processor().rebuild();   // what the message loop would do after the type change
        auto scope = ui::makeIcon (type, 0, rig.processor().effectTree, rig.processor().modulation);
        auto tile = ui::makeIcon (type, 0, rig.processor().effectTree, rig.processor().modulation);
        ASSERT_NE (scope, nullptr) << effectKey (type);

        juce::Random random (5);
        juce::int64 position = 0;
        for (int frame = 0; frame < 100; ++frame)   // 1.67 s of audio, a picture frame every 800 samples
        {
            rig.render (burstFrame (800, 48000.0, position, random));
            scope->tick (1.0f / 60.0f);
            tile->tick (1.0f / 60.0f);
        }

        const auto colour = typeColour (type);
        juce::Image scopeImage (juce::Image::ARGB, scopeW, scopeH, true), tileImage (juce::Image::ARGB, tileW, tileH, true);
        {
            juce::Graphics g (scopeImage);
            g.fillAll (juce::Colours::black);
            g.reduceClipRegion (juce::Rectangle<int> (0, 0, scopeW, scopeH - 12));
            scope->paint (g, scopeBounds ((float) scopeW, (float) scopeH), colour);
        }
        {
            juce::Graphics g (tileImage);
            g.fillAll (juce::Colours::black);
            tile->paint (g, tileImage.getBounds().toFloat(), colour);
        }
        int lit = 0;
        for (int y = 0; y < scopeH; ++y)
            for (int x = 0; x < scopeW; ++x)
                lit += scopeImage.getPixelAt (x, y).getBrightness() > 0.1f ? 1 : 0;
        EXPECT_GT (lit, 100) << effectKey (type) << ": the scope picture draws something";

        const int cx = (index % columns) * cellW + 8, cy = (index / columns) * cellH + 8;
        sheetGraphics.drawImageAt (scopeImage, cx, cy);
        sheetGraphics.drawImageAt (tileImage, cx, cy + scopeH + 4);
        sheetGraphics.setColour (juce::Colours::white);
        sheetGraphics.setFont (12.0f);
        sheetGraphics.drawText (effectKey (type), cx + tileW + 8, cy + scopeH + 4, 200, tileH,
                                juce::Justification::centredLeft);
        IconRig::saveArtifact (scopeImage, juce::String ("picture-") + effectKey (type) + "-scope");
        IconRig::saveArtifact (tileImage, juce::String ("picture-") + effectKey (type) + "-tile");
        ++index;
    }
    IconRig::saveArtifact (sheet, "pictures-time-and-dynamics");
}

// With default settings, no audio and a stopped transport, every picture comes to rest within a second and asks
// for no more repaints; the dub echo's default wow keeps its bars swaying, so it alone goes on.
TEST (TimePictures, DefaultPicturesComeToRestInSilence)
{
    const int types[] = { pid::delay, pid::echochamber, pid::twintap, pid::reverse, pid::shuffle, pid::slow,
                          pid::stutter, pid::varispeed, pid::reflect, pid::reverb, pid::shimmer, pid::pitch,
                          pid::octaver, pid::plate, pid::spring, pid::transient, pid::pummel, pid::clipper, pid::duck,
                          pid::granular, pid::splinter, pid::multiband };
    for (const int type : types)
    {
        IconRig rig;
        auto icon = rig.make (type);
        ASSERT_NE (icon, nullptr) << effectKey (type);
        IconRig::tick (*icon, 60);
        EXPECT_EQ (IconRig::tick (*icon, 120), 0) << effectKey (type);
    }

    IconRig rig;
    auto dub = rig.make (pid::dubecho);
    EXPECT_EQ (IconRig::tick (*dub, 60), 60);
}
} // namespace lumvar::test
