#include "effects/EffectFactory.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

// Before prepare there is nothing sized to read: processing leaves every buffer as it was.
TEST (CharacterEffects, ProcessingBeforePrepareIsANoOp)
{
    for (EffectType type : { pid::noise, pid::magnetic, pid::wobble, pid::valve, pid::doubler })
    {
        EffectRig rig (type);
        rig.set ("amount", 100.0f);   // where there is one, so that a prepared effect would change the signal
        auto effect = createEffect (type, rig.prefix, rig.engine(), rig.processor.tempo, &rig.processor.sidechain);
        ASSERT_NE (effect, nullptr) << effectKey (type);
        for (int channels : { 2, 1, 0 })
        {
            const auto input = makeSignal (Signal::noise, 700, 48000.0, 1000.0, 0.5f, juce::jmax (1, channels));
            juce::AudioBuffer<float> buffer (channels, 700);
            for (int ch = 0; ch < channels; ++ch)
                buffer.copyFrom (ch, 0, input, ch, 0, 700);
            effect->process (buffer);
            for (int ch = 0; ch < channels; ++ch)
                for (int i = 0; i < 700; ++i)
                    ASSERT_EQ (buffer.getSample (ch, i), input.getSample (ch, i)) << effectKey (type) << " " << ch;
        }
    }
}
