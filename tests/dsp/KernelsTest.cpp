/*
 * Tests the choice between builds of the processing kernels. The first test forces each kernel
 * through ScopedKernel, compares what activeKernel reports with the build runKernel dispatches to,
 * and checks that leaving the scope restores the earlier choice. The second renders effects under
 * the baseline and then under the wider kernels the processor supports, and requires the same
 * bytes. Kernels that cannot run here are reported on the console and do not fail the tests.
 */
#include "dsp/Kernels.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iostream>

namespace lumvar
{
namespace
{
// Asks the dispatcher itself: runKernel hands the lambda a tag whose type carries the build it
// picked, so a disagreement with activeKernel would show.
Kernel builtKernel()
{
    return runKernel ([] (auto kernel) { return decltype (kernel)::value; });
}

void reportSkipped (Kernel k)
{
    std::cout << "[  SKIPPED ] kernel " << kernelName (k) << ": this processor does not run it\n";
}
} // namespace

TEST (KernelChoice, ForcingPicksThatBuildAndTheScopeRestoresTheChoice)
{
    const Kernel before = activeKernel();
    EXPECT_EQ (builtKernel(), before);   // the best kernel, or the one LUMVARA_KERNEL names
    EXPECT_TRUE (kernelSupported (Kernel::baseline));
    for (auto k : allKernels)
    {
        SCOPED_TRACE (kernelName (k));
        {
            // The inner braces end the forcing before the last check of the loop, which reads the
            // choice after it has been restored.
            ScopedKernel forced (k);
            ASSERT_EQ (forced.supported(), kernelSupported (k));
            if (! forced.supported())
            {
                reportSkipped (k);
                EXPECT_EQ (activeKernel(), before);   // an unsupported request changes nothing
                continue;
            }
            EXPECT_EQ (activeKernel(), k);
            EXPECT_EQ (builtKernel(), k);
        }
        EXPECT_EQ (activeKernel(), before);
    }
    // A narrower kernel is supported wherever a wider one is.
    EXPECT_TRUE (! kernelSupported (Kernel::avx512) || kernelSupported (Kernel::avx2));
    releaseKernel();
    EXPECT_EQ (activeKernel(), before);
}

// Every effect whose kernels are built without contraction gives the baseline's floats under every build the
// processor runs: noise with tones and silences, stereo, in blocks that are not multiples of the vector widths.
TEST (KernelChoice, EveryBuildOfTheSameFloatsEffectsMatchesTheBaselineBitForBit)
{
    struct Case
    {
        EffectType type;
        std::vector<std::pair<const char*, float>> settings;
    };
    const Case cases[] = {
        { pid::pummel, {} },
        { pid::pummel, { { "fast", 1.0f } } },
        { pid::swirl, {} },
        { pid::swirl, { { "style", 67.0f }, { "analog", 2.0f } } },
        { pid::swirl, { { "style", 17.0f } } },
        { pid::twinfilter, {} },
        { pid::dubecho, { { "wow", 1.0f }, { "pingpong", 1.0f }, { "duck", 50.0f } } },
        { pid::throb, {} },
        { pid::echochamber, { { "mode", 0.0f } } },
        { pid::echochamber, { { "mode", 2.0f } } },
        { pid::echochamber, { { "mode", 3.0f } } },
        { pid::octaver, {} },
        { pid::vocoder, {} },
        { pid::loudness, {} },
        { pid::spshift, {} },
        { pid::spcomp, {} },
        { pid::spread, {} },
        { pid::twist, {} },
        { pid::corrupt, {} },
    };

    constexpr int length = 12000;
    juce::AudioBuffer<float> input (2, length);
    juce::Random random (5);
    for (int i = 0; i < length; ++i)
        for (int ch = 0; ch < 2; ++ch)
        {
            const float tone = 0.4f * std::sin (0.031f * (float) i * (float) (ch + 1));
            // Runs of 3000 samples alternate between sound and silence: sample 2999 gives 0 and
            // passes, 3000 gives 1 and is muted, 6000 gives 2 and passes again.
            const float gate = (i / 3000) % 2 == 1 ? 0.0f : 1.0f;
            input.setSample (ch, i, gate * (tone + 0.3f * (random.nextFloat() - 0.5f)));
        }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.type) + " " + (c.settings.empty() ? "" : c.settings[0].first));
        const auto render = [&] (Kernel k)
        {
            // Forced before the effect is created and held until rendering ends, so set-up and
            // processing both happen under k.
            ScopedKernel forced (k);
            test::EffectRig rig (c.type, 0, 48000.0, 512);
            for (const auto& [name, value] : c.settings)
                EXPECT_TRUE (rig.set (name, value)) << name;
            auto effect = rig.create();
            // 397 leaves 1, 5 and 13 samples over at widths of 4, 8 and 16.
            return rig.render (*effect, input, 397);
        };
        const auto baseline = render (Kernel::baseline);
        for (auto k : { Kernel::avx2, Kernel::avx512 })
        {
            if (! kernelSupported (k))
                continue;
            const auto other = render (k);
            // Comparing bytes also catches zeros of different sign, which float equality would
            // accept. The first mismatch ends the whole test.
            for (int ch = 0; ch < 2; ++ch)
                ASSERT_EQ (std::memcmp (baseline.getReadPointer (ch), other.getReadPointer (ch),
                                        sizeof (float) * length), 0)
                    << kernelName (k) << " channel " << ch;
        }
    }
    // Reported once here instead of once per case.
    for (auto k : { Kernel::avx2, Kernel::avx512 })
        if (! kernelSupported (k))
            reportSkipped (k);
}
} // namespace lumvar
