#include "core/ParameterIds.h"
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

#include <thread>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
/** The editor on a tremolo in slot 1, in a window, no audio. */
struct RestRig
{
    RestRig()
    {
        setParameter (p, slotTypeId (0), (float) pid::tremolo);
        setParameter (p, slotEnabledId (0), 1.0f);
        host = std::make_unique<DesktopHost> (*editor, LumvarAudioProcessorEditor::designWidth,
                                              LumvarAudioProcessorEditor::designHeight);
    }

    bool resting() const { return in.chainView().picturesResting() && in.scope() != nullptr && in.scope()->isResting(); }
    bool settles() { return pumpUntil ([this] { return resting(); }, 4000); }
    /** Whether the pictures woke within two frames of 60 a second. */
    bool wakes()
    {
        pumpMessages (34);
        return ! in.chainView().picturesResting() && ! in.scope()->isResting();
    }
    juce::Image strip() { return in.chainView().createComponentSnapshot (in.chainView().getLocalBounds()); }
    juce::RangedAudioParameter& depth() { return *p.effectTree.getParameter (effectParamPrefix (0, pid::tremolo) + "depth"); }

    LumvarAudioProcessor p;
    std::unique_ptr<LumvarAudioProcessorEditor> editor = openEditor (p);
    EditorInspector in { *editor };
    std::unique_ptr<DesktopHost> host;
};

juce::Image window (LumvarAudioProcessorEditor& e) { return e.createComponentSnapshot (e.getLocalBounds()); }

int pixelsDiffering (const juce::Image& a, const juce::Image& b)
{
    int n = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            n += a.getPixelAt (x, y) != b.getPixelAt (x, y) ? 1 : 0;
    return n;
}
} // namespace

// At rest the pictures stop ticking; whatever could move them wakes them at the next frame or two: a parameter
// moved by the host on its own thread, audio starting, a saved state restored.
TEST (EditorRest, PicturesRestAndWakeAtTheFirstChange)
{
    LUMVARA_REQUIRE_DISPLAY();
    RestRig rig;
    ASSERT_TRUE (rig.settles());

    // Resting freezes nothing that shows: the editor drawn now is the editor drawn after the pictures were ticked
    // at every frame for half a second more (a parameter told its listeners without changing).
    const auto rested = window (*rig.editor);
    rig.depth().setValueNotifyingHost (rig.depth().getValue());
    EXPECT_TRUE (rig.wakes());
    pumpMessages (500);
    EXPECT_EQ (pixelsDiffering (rested, window (*rig.editor)), 0);
    ASSERT_TRUE (rig.settles());

    const auto still = rig.strip();
    const auto saved = [&] { juce::MemoryBlock m; rig.p.getStateInformation (m); return m; }();
    std::thread ([&] { rig.depth().setValueNotifyingHost (rig.depth().getValue() > 0.5f ? 0.0f : 1.0f); }).join();
    EXPECT_TRUE (rig.wakes()) << "a host's parameter move";
    pumpMessages (300);
    EXPECT_GT (pixelsDiffering (still, rig.strip()), 20) << "the tremolo picture shows the new depth";
    ASSERT_TRUE (rig.settles());

    const auto beforeRestore = rig.strip();
    rig.p.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (rig.wakes()) << "a saved state restored";
    pumpMessages (300);
    EXPECT_GT (pixelsDiffering (beforeRestore, rig.strip()), 20) << "the picture shows the restored depth";
    ASSERT_TRUE (rig.settles());

    rig.p.prepareToPlay (48000.0, 512);
    std::thread ([&] {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        juce::MidiBuffer midi;
        rig.p.processBlock (block, midi);
    }).join();
    EXPECT_TRUE (rig.wakes()) << "audio arriving";

    rig.p.releaseResources();
}
