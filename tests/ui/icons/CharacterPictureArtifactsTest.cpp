// The filter, distortion and crusher pictures with audio running through the real processor, painted at chain-tile
// and scope size as CI artefacts.
#include "support/IconRig.h"
#include "support/MessagePump.h"
#include "support/ProcessorRig.h"
#include "ui/icons/AnimatedIcon.h"

#include <gtest/gtest.h>

namespace lumvar::test
{
namespace
{
// Counts pixels with alpha above 40 out of 255, so very faint traces do not pass for a drawn
// picture.
int drawnPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() > 40 ? 1 : 0;
    return n;
}

// Each effect type gets a fresh processor, so no settings or levels carry over from the case
// before.
TEST (CharacterPictureArtifacts, TileAndScopeWithAudioRunning)
{
    struct Setting { const char* name; float value; };
    struct Case { int type; std::vector<Setting> settings; };
    // The names are only the tail of a parameter id; effectParamPrefix supplies the part for slot
    // 0 and the effect. A setting that rig.set refuses stops the test, so no picture is saved with
    // a value left out.
    const Case cases[] = {
        { pid::sat, { { "drive", 18.0f } } },
        { pid::comb, { { "frequency", 330.0f }, { "feedback", 0.85f }, { "spread", 0.5f } } },
        { pid::crush, { { "bits", 4.0f }, { "rate", 6000.0f }, { "smooth", 40.0f } } },
        { pid::notch, { { "freq", 800.0f }, { "width", 0.6f } } },
        { pid::dualfilter, { { "freq", 900.0f }, { "resonance", 0.7f } } },
        { pid::formant, { { "vowel", 1.5f } } },
        { pid::wavefolder, { { "fold", 0.6f }, { "bias", 0.2f } } },
        { pid::twinfilter, { { "res1", 0.6f }, { "filter2", 1.0f }, { "shape2", 2.0f } } },
        { pid::overload, { { "drive", 0.8f }, { "style", 3.0f } } },
        { pid::distortion, { { "mode", 7.0f }, { "drive", 70.0f } } },
        { pid::noise, { { "type", 0.0f }, { "level", -6.0f } } },
        { pid::magnetic, { { "amount", 80.0f }, { "balance", 60.0f } } },
        { pid::valve, { { "input", 0.8f }, { "mix", 0.6f }, { "noisy", 1.0f } } },
    };

    for (const auto& c : cases)
    {
        ProcessorRig rig;
        auto& p = rig.processor();
        ASSERT_TRUE (rig.set (slotTypeId (0), (float) c.type));
        pumpMessages (30);   // the slot's new effect is swapped in from the message thread
        for (const auto& s : c.settings)
            ASSERT_TRUE (rig.set (effectParamPrefix (0, (EffectType) c.type) + s.name, s.value)) << c.type << " " << s.name;
        rig.render (makeSignal (Signal::sine, rig.blockSize(), rig.sampleRate(), 220.0, 0.5f));

        // Two separate icons of the same slot, each ticked and painted at its own size.
        auto tile = ui::makeIcon (c.type, 0, p.effectTree, p.modulation);
        auto scope = ui::makeIcon (c.type, 0, p.effectTree, p.modulation);
        ASSERT_NE (tile, nullptr);
        ASSERT_NE (scope, nullptr);
        // The length of one block in seconds, so the pictures advance in step with the audio.
        // Blocks of 512 samples at 48 kHz would give about 10.7 ms, or 0.43 s over the 40 blocks.
        const float dt = (float) rig.blockSize() / (float) rig.sampleRate();
        for (int block = 0; block < 40; ++block)
        {
            rig.render (makeSignal (Signal::sine, rig.blockSize(), rig.sampleRate(), 220.0, 0.5f));
            tile->tick (dt);
            scope->tick (dt);
        }
        // The effect ran: the graph published the slot's levels.
        EXPECT_GT (p.modulation.levels[0].inputDb.load(), -20.0f) << c.type;
        // A sine of amplitude 0.5 peaks near -6 dB and has an RMS of about -9 dB, well above the
        // -20 dB limit just checked.
        const auto small = IconRig::paint (*tile, 43, 28, juce::Colour (0xff5aa9ff));
        const auto large = IconRig::paint (*scope, 480, 240, juce::Colour (0xff5aa9ff));
        const auto name = juce::String ("character-") + effectKey (c.type);
        IconRig::saveArtifact (small, name + "-tile");
        IconRig::saveArtifact (large, name + "-scope");
        // Low floors that only prove something was drawn: 20 of the tile's 1204 pixels and 400 of
        // the scope's 115200. The look itself is left to the saved images.
        EXPECT_GT (drawnPixels (small), 20) << name;
        EXPECT_GT (drawnPixels (large), 400) << name;
    }
}
} // namespace
} // namespace lumvar::test
