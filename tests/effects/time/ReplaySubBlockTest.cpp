/*
 * Renders the same four seconds of noise through shuffle, reverse, slow and varispeed, once in the
 * host's usual blocks and once cut into random pieces. Both renders of a case share one rig and
 * therefore the same settings, but run on separate effect instances. The outputs must match bit
 * for bit, so a decision taken per block instead of per beat position shows up as a difference.
 */
#include "effects/time/ReverseEffect.h"
#include "effects/time/ShuffleEffect.h"
#include "effects/time/SlowEffect.h"
#include "effects/time/VarispeedEffect.h"
#include "support/EffectRig.h"
#include "ReplayRig.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

// While the host plays, the replay effects take every decision from the beat grid, so how the host cuts its blocks
// into sub-blocks changes nothing that is heard.
TEST (ReplayEffects, RandomSubBlocksGiveTheOutputOfWholeBlocksWhileTheHostPlays)
{
    struct Case
    {
        const char* name;
        EffectType type;
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        { "shuffle", pid::shuffle, { { "chance", 0.7f }, { "reverse", 0.5f }, { "division", 5.0f }, { "seed", 3.0f } } },
        { "reverse", pid::reverse, { { "division", 5.0f }, { "feedback", 0.5f } } },
        { "slow", pid::slow, { { "speed", 0.6f }, { "length", 0.0f }, { "ramp", 0.5f } } },
        { "varispeed", pid::varispeed, { { "speed", -0.7f }, { "inertia", 50.0f } } },
    };
    constexpr double rate = 48000.0;
    const auto in = noiseSignal (4 * 48000, 18);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EffectRig rig (c.type, 2, rate);
        for (const auto& [name, value] : c.settings)
            ASSERT_TRUE (rig.set (name, value)) << name;
        HostTransport host (rate, 137.0);
        // A quarter past beat 3, so playback begins inside a grid cell and the first cell is a
        // partial one.
        host.startBeat = 3.25;
        auto make = [&]() -> std::unique_ptr<Effect>
        {
            if (c.type == pid::shuffle)
                return rig.make<ShuffleEffect> (host.tempo);
            if (c.type == pid::reverse)
                return rig.make<ReverseEffect> (host.tempo);
            if (c.type == pid::slow)
                return rig.make<SlowEffect> (host.tempo);
            return rig.make<VarispeedEffect>();
        };
        auto whole = make();
        auto pieces = make();
        const auto expected = host.render (*whole, in);
        // Without this, an effect that merely passed its input through would satisfy the
        // comparison below.
        EXPECT_GT (maxAbsDifference (expected, in), 0.1f);
        for (int seed : { 1, 2 })
        {
            // The instance is reused for the second seed, so its recorded audio has to go before
            // the render starts again from beat 3.25.
            pieces->reset();
            EXPECT_EQ (maxAbsDifference (host.renderInRandomPieces (*pieces, in, seed), expected), 0.0f) << seed;
        }
    }
}
