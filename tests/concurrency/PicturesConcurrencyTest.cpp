// Pictures read what the audio thread publishes (display values, stereo pairs, slot indicators and levels, the
// transport) without locks; under ThreadSanitizer these must all be atomics.

#include "support/AudioRunner.h"
#include "support/MessagePump.h"
#include "ui/icons/AnimatedIcon.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

TEST (Concurrency, PicturesTickAndPaintWhileAudioRuns)
{
    LumvarAudioProcessor p;
    const int types[] = { pid::comp, pid::eq, pid::filterladder, pid::gain, pid::utility, pid::loudness, pid::toneeq, pid::pan, pid::bell };
    for (int slot = 0; slot < 9; ++slot)
    {
        setParameter (p, slotTypeId (slot), (float) types[slot]);
        setParameter (p, slotEnabledId (slot), 1.0f);
    }
    setParameter (p, slotStereoId (2), 0.5f);
    AudioRunner audio (p, [] (int block) { return 0.2f + 0.8f * (float) (block % 7) / 7.0f; }, true);
    pumpMessages (100);

    // Pictures made while audio runs, one of them switching its stereo pair on from this thread.
    std::vector<std::unique_ptr<ui::AnimatedIcon>> icons;
    for (int slot = 0; slot < 9; ++slot)
        icons.push_back (ui::makeIcon (types[slot], slot, p.effectTree, p.modulation));
    juce::Image image (juce::Image::ARGB, 120, 80, true, juce::SoftwareImageType());
    int repaints = 0;
    for (int frame = 0; frame < 90; ++frame)
    {
        setParameter (p, effectParamPrefix (2, pid::filterladder) + "cutoff", 300.0f + 40.0f * (float) frame);
        setParameter (p, effectParamPrefix (0, pid::comp) + "threshold", -40.0f + 0.3f * (float) frame);
        for (auto& icon : icons)
        {
            ASSERT_NE (icon, nullptr);
            repaints += icon->tick (1.0f / 60.0f) ? 1 : 0;
            juce::Graphics g (image);
            icon->paint (g, image.getBounds().toFloat(), juce::Colours::white);
        }
        pumpMessages (5);
    }
    EXPECT_GT (repaints, 90);
    EXPECT_GT (audio.blocks.load(), 10);
}
