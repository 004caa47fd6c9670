/*
 * Feeds the same samples to LinkwitzRileyPair and to JUCE's Linkwitz-Riley filter and requires
 * equal floats from the low and high split and from the all-pass, on two channels and at several
 * rates and cutoffs.
 */
#include "dsp/LinkwitzRileyPair.h"
#include "support/ProcessorRig.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>

using namespace lumvar;
using namespace lumvar::test;

TEST (LinkwitzRileyPair, GivesJuceFiltersBitsOnBothChannels)
{
    const auto noise = makeSignal (Signal::noise, 4096, 48000.0, 0.0, 0.9f);
    const struct { double rate; float hz; } cases[] = { { 48000.0, 90.0f }, { 48000.0, 2600.0f }, { 44100.0, 150.0f },
                                                         { 96000.0, 2000.0f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.hz);
        juce::dsp::LinkwitzRileyFilter<float> split, allpass;
        // Split and all-pass get a filter each, because processing a sample advances the state;
        // one shared filter would step twice per input.
        for (auto* f : { &split, &allpass })
        {
            // The rate is set before the cutoff, since the coefficients depend on both.
            f->prepare ({ c.rate, 512, 2 });
            f->setCutoffFrequency (c.hz);
        }
        split.setType (juce::dsp::LinkwitzRileyFilterType::lowpass);
        allpass.setType (juce::dsp::LinkwitzRileyFilterType::allpass);
        LinkwitzRileyPair pairSplit, pairAllpass;
        pairSplit.setCutoff (c.rate, c.hz);
        pairAllpass.setCutoff (c.rate, c.hz);

        for (int i = 0; i < noise.getNumSamples(); ++i)
            for (int ch = 0; ch < 2; ++ch)
            {
                // The second channel runs backwards through the noise, so the channels' states differ.
                const float x = noise.getSample (0, ch == 0 ? i : noise.getNumSamples() - 1 - i);
                float low = 0.0f, high = 0.0f, pairLow = 0.0f, pairHigh = 0.0f;
                split.processSample (ch, x, low, high);
                pairSplit.split (ch, x, pairLow, pairHigh);
                ASSERT_EQ (low, pairLow) << i;
                ASSERT_EQ (high, pairHigh) << i;
                // ASSERT_EQ evaluates each argument once, so both all-passes advance by exactly
                // one sample here.
                ASSERT_EQ (allpass.processSample (ch, x), pairAllpass.allpass (ch, x)) << i;
            }
    }
}
