#include "effects/EffectFactory.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
const EffectType types[] = { pid::noise, pid::magnetic, pid::wobble, pid::valve, pid::doubler };

/** Settings away from the defaults that make each type work hard. */
void setBusy (EffectRig& rig)
{
    for (const auto& [name, value] : { std::pair { "amount", 90.0f }, { "balance", 50.0f }, { "dropouts", 70.0f },
                                       { "type", 1.0f }, { "follow", 50.0f }, { "duck", 30.0f }, { "input", 0.9f },
                                       { "noisy", 1.0f }, { "style", 2.0f }, { "delay", 1.0f }, { "detune", 1.0f } })
        rig.set (name, value);   // each type has only some of these
}

std::unique_ptr<Effect> makePrepared (EffectRig& rig, EffectType type)
{
    auto effect = createEffect (type, rig.prefix, rig.engine(), rig.processor.tempo, &rig.processor.sidechain);
    effect->prepare (rig.sampleRate(), rig.blockSize());
    return effect;
}
} // namespace

TEST (CharacterEffects, ResetRepeatsAFreshInstanceAndSilenceStaysSilent)
{
    for (EffectType type : types)
    {
        EffectRig rig (type);
        setBusy (rig);
        auto used = makePrepared (rig, type);
        auto fresh = makePrepared (rig, type);
        const auto input = makeSignal (Signal::noise, 30000, 48000.0, 1000.0, 0.5f);
        rig.render (*used, input);
        used->reset();
        const auto a = rig.render (*used, input);
        const auto b = rig.render (*fresh, input);
        EXPECT_EQ (maxAbsDifference (a, b), 0.0f) << effectKey (type);
        EXPECT_EQ (countNonFinite (a), 0) << effectKey (type);


        // At the defaults (the valve's hiss off) only the generator makes sound from silence.
        EffectRig plain (type);
        auto effect = makePrepared (plain, type);
        plain.render (*effect, input);
        effect->reset();
        const auto quiet = plain.render (*effect, makeSignal (Signal::silence, 20000, 48000.0));
        if (! effect->isGenerator())
            EXPECT_EQ (peak (quiet, 0) + peak (quiet, 1), 0.0f) << effectKey (type);
        else
            EXPECT_GT (peak (quiet, 0), 0.0f) << effectKey (type);
    }
}

// Before prepare there is nothing sized to read: processing leaves every buffer as it was.
TEST (CharacterEffects, ProcessingBeforePrepareIsANoOp)
{
    for (EffectType type : types)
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
