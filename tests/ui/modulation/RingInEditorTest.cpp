/*
 * Runs the real editor against a live processor and checks that a modulation route drives the ring
 * around a filter knob. One thread renders audio while the main thread pumps messages, polls the
 * ring's offset and captures the knob's area. The captures before, during and after the route are
 * then compared pixel by pixel.
 */
#include "ui/modulation/ModRing.h"

#include "ui/panel/EffectPanel.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
// Walks the size of a only, so both images must be equally large; here they are crops of one
// rectangle.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

// An LFO routed to a filter's cutoff swings that knob's ring while audio runs on a thread of its own, in the
// slot's accent colour; once the route is gone the ring clears again.
TEST (ModRingInEditor, AnLfoOnTheCutoffMovesItsKnobsRing)
{
    LUMVARA_REQUIRE_DISPLAY();
    ProcessorRig rig (48000.0, 256);
    auto& p = rig.processor();
    const auto cutoff = effectParamPrefix (0, pid::filterclean) + "cutoff";
    setParameter (p, slotTypeId (0), (float) pid::filterclean);
    setParameter (p, slotEnabledId (0), 1.0f);
    rig.set ("lfo0.rate", 4.0f);

    auto editor = openEditor (p);
    EditorInspector in { *editor };
    DesktopHost host (*editor, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
    pumpMessages (100);
    auto* panel = in.effectPanel();
    ASSERT_NE (panel, nullptr);
    auto* cell = panel->findCell (cutoff);
    ASSERT_TRUE (cell != nullptr && cell->ring != nullptr);
    auto& ring = *cell->ring;
    ASSERT_TRUE (ring.isShowing());
    EXPECT_EQ (ring.colour, panel->getAccent()) << "the slot's accent";
    EXPECT_EQ (ring.getBounds(), cell->control->getBounds()) << "centred on its knob";

    std::atomic<bool> running { true };
    std::thread audio ([&]
    {
        const auto block = makeSignal (Signal::noise, 256, 48000.0, 1000.0, 0.3f);
        while (running.load())
        {
            rig.render (block);
            // A block of 256 samples at 48 kHz lasts about 5.3 ms, so a 4 ms pause keeps rendering
            // near real time without spinning.
            std::this_thread::sleep_for (std::chrono::milliseconds (4));
        }
    });
    // Takes a fresh screenshot on each call and crops it to the ring, with its bounds converted
    // from the panel's coordinates to the window's.
    const auto knobArea = [&] { return host.screenshot().getClippedImage (host.getLocalArea (panel, ring.getBounds())); };

    pumpMessages (200);
    EXPECT_LT (std::abs (ring.offset()), 0.002f) << "nothing routed yet";
    const auto still = knobArea();

    const int route = p.modulation.getMatrix().addRoute ({ ModMatrix::lfoSource, 0, cutoff, p.modulation.targetIndex (cutoff), 0.5f });
    // Both extremes start at 0 and only widen, so the negative and the positive swing may be seen
    // in different polls.
    float low = 0.0f, high = 0.0f;
    const bool swung = pumpUntil ([&]
    {
        low = juce::jmin (low, ring.offset());
        high = juce::jmax (high, ring.offset());
        return low < -0.05f && high > 0.05f;
    }, 3000);
    const auto moving = knobArea();
    host.screenshot ("editor-ring-lfo-on-cutoff");

    ASSERT_GE (route, 0);
    p.modulation.getMatrix().removeRoute (route);
    const bool cleared = pumpUntil ([&] { return std::abs (ring.offset()) < 0.002f; }, 2000);
    // The offset can reach zero before the ring has been repainted, so the last capture waits a
    // little longer.
    pumpMessages (100);
    const auto after = knobArea();
    running = false;
    audio.join();

    EXPECT_TRUE (swung) << "the ring swung " << low << " to " << high;
    EXPECT_FALSE (sameImage (still, moving)) << "the arc is drawn";
    EXPECT_TRUE (cleared);
    EXPECT_TRUE (sameImage (still, after)) << "and gone again";
}
