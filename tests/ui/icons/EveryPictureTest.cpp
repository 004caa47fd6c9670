#include "ui/icons/AnimatedIcon.h"

#include "support/IconRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

// Every picture in the table, in the first slot with default settings: two seconds of frames, then ink at the
// tile's size and the scope's.
TEST (EveryPicture, TicksTwoSecondsAndDrawsAtTileAndScopeSize)
{
    int covered = 0;
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        if (! ui::iconFactories()[(size_t) type])
            continue;
        ++covered;
        IconRig rig (0);
        auto icon = rig.make (type);
        ASSERT_NE (icon, nullptr) << effectKey (type);
        IconRig::tick (*icon, 120);
        for (const auto& [w, h] : { std::pair { 44, 28 }, std::pair { 300, 200 } })
            EXPECT_GT (inkCount (IconRig::paint (*icon, w, h), { 0, 0, w, h }, 0.05f), 0) << effectKey (type) << " at " << w;
    }
    std::printf ("%d of %d types have a picture\n", covered, pid::numEffectTypes);
    EXPECT_GE (covered, 50);
}

// The chain strip repaints a moving picture only a little way around its box: every picture, loud and with its
// published values moving, keeps its ink inside that reach at the tile's size.
TEST (EveryPicture, StaysWithinItsReachAtTileSize)
{
    const juce::Rectangle<float> box (30.3f, 24.5f, 43.4f, 28.0f);
    const auto allowed = box.expanded (ui::tilePictureReach);
    for (int type = 1; type <= pid::numEffectTypes; ++type)
    {
        if (! ui::iconFactories()[(size_t) type])
            continue;
        IconRig rig (0);
        auto icon = rig.make (type);
        ASSERT_NE (icon, nullptr) << effectKey (type);
        juce::Rectangle<int> ink;
        for (int frame = 0; frame < 240; ++frame)
        {
            // Rising to full level, then loud; indicators (phases, angles, counters) moving at their own rates.
            const float db = frame < 120 ? -60.0f + 0.5f * (float) frame : 0.0f;
            rig.setLevels (db, db);
            for (int k = 0; k < 8; ++k)
                rig.setIndicator (k, (float) std::fmod (frame * 0.037 * (k + 1), 1.0));
            icon->tick (1.0f / 60.0f);
            if (frame % 8 != 7)
                continue;
            juce::Image image (juce::Image::ARGB, 104, 80, true, juce::SoftwareImageType());
            {
                juce::Graphics g (image);
                icon->paint (g, box, juce::Colours::white);
            }
            const juce::Image::BitmapData d (image, juce::Image::BitmapData::readOnly);
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (d.getPixelColour (x, y).getAlpha() > 0)
                        ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
        }
        EXPECT_TRUE (ink.isEmpty() || allowed.contains (ink.toFloat()))
            << effectKey (type) << " draws at " << ink.toString() << ", beyond " << allowed.toString();
    }
}
