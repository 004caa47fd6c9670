// The filter, distortion and crusher pictures ticked and painted on the message thread while the audio thread runs
// their effects and publishes what they read. In the suite "Concurrency", so the test command runs it again under
// ThreadSanitizer.

#include "processor/LumvarAudioProcessor.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"
#include "ui/icons/AnimatedIcon.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

// Each round fills a fresh processor's slots, runs audio on a second thread and animates the icons
// on this one, so both sides touch the shared data at once.
TEST (Concurrency, CharacterPicturesTickWhileTheirEffectsRun)
{
    // A type's position in its round is also its slot index.
    const std::vector<std::vector<int>> rounds {
        { pid::sat, pid::comb, pid::crush, pid::notch, pid::dualfilter, pid::formant, pid::wavefolder, pid::twinfilter,
          pid::overload },
        { pid::distortion, pid::noise, pid::magnetic, pid::valve } };
    for (const auto& types : rounds)
    {
        LumvarAudioProcessor p;
        p.prepareToPlay (48000.0, 256);
        for (size_t slot = 0; slot < types.size(); ++slot)
            setParameter (p, slotTypeId ((int) slot), (float) types[slot]);
        // Lets the message thread handle the type changes before the icons are made.
        pumpMessages (30);

        // Declared after the processor, so the icons are destroyed before the tree and modulation
        // they were given.
        std::vector<std::unique_ptr<ui::AnimatedIcon>> icons;
        for (size_t slot = 0; slot < types.size(); ++slot)
            icons.push_back (ui::makeIcon (types[slot], (int) slot, p.effectTree, p.modulation));

        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            int n = 0;
            while (! stop.load())
            {
                // n runs on through both channels and all blocks, so the right channel continues
                // where the left ended. A step of 0.0288 radians at 48 kHz is a sine of about 220
                // Hz.
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i, ++n)
                        buffer.setSample (c, i, 0.5f * std::sin ((float) n * 0.0288f));
                p.processBlock (buffer, midi);
                blocks.fetch_add (1);
            }
        });

        juce::Image image (juce::Image::ARGB, 160, 80, true, juce::SoftwareImageType());
        int repaints = 0;
        // Forty frames of 1/60 s animate about 0.67 s, though the sleeps take only some 80 ms.
        for (int frame = 0; frame < 40; ++frame)
        {
            juce::Graphics g (image);
            for (auto& icon : icons)
                if (icon->tick (1.0f / 60.0f))
                {
                    icon->paint (g, image.getBounds().toFloat(), juce::Colours::white);
                    ++repaints;
                }
            std::this_thread::sleep_for (std::chrono::milliseconds (2));
        }
        // The thread must have ended before the processor is released.
        stop.store (true);
        audio.join();
        // Without these two checks the test could pass with one side idle.
        EXPECT_GT (blocks.load(), 0);
        EXPECT_GT (repaints, 0);
        p.releaseResources();
    }
}
