#include "effects/time/SpringReverbEffect.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace lumvar;
using namespace lumvar::test;

namespace
{
constexpr double rate = 44100.0;

struct SpringRig
{
    explicit SpringRig (std::initializer_list<std::pair<const char*, float>> settings) : rig (pid::spring, 0, rate)
    {
        for (const auto& [name, value] : settings)
            EXPECT_TRUE (rig.set (name, value)) << name;
    }
    std::unique_ptr<SpringReverbEffect> make() { return rig.make<SpringReverbEffect>(); }

    EffectRig rig;
};

/** Half a second of noise, then silence, for the given seconds in all. */
juce::AudioBuffer<float> burst (double seconds)
{
    juce::AudioBuffer<float> b (2, (int) (seconds * rate));
    b.clear();
    juce::Random random (9);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < std::min ((int) rate / 2, b.getNumSamples()); ++i)
            b.setSample (ch, i, 0.5f * (2.0f * random.nextFloat() - 1.0f));
    return b;
}

/** dB of the RMS of both channels over each whole second after the first half second. */
std::vector<double> secondLevels (const juce::AudioBuffer<float>& b)
{
    std::vector<double> levels;
    for (int from = (int) rate / 2; from + (int) rate <= b.getNumSamples(); from += (int) rate)
        levels.push_back (20.0 * std::log10 (0.5 * (b.getRMSLevel (0, from, (int) rate) + b.getRMSLevel (1, from, (int) rate))));
    return levels;
}
} // namespace

TEST (SpringReverb, TailIsTheDecayPlusTheLongestLoop)
{
    for (float decay : { 0.3f, 2.0f, 6.0f })
    {
        SpringRig s ({ { "decay", decay } });
        EXPECT_NEAR (s.make()->getTailSeconds(), decay + 0.1016, 1.0e-6) << decay;
    }
}

TEST (SpringReverb, RingsForAboutItsDecayTimeFallingEverySecond)
{
    // The loops lose 60 dB in the decay time; once the tone filters have taken the highs (the first second falls
    // faster), the second-by-second fall matches it.
    for (float decay : { 1.0f, 2.0f, 4.0f })
    {
        SpringRig s ({ { "decay", decay } });
        const auto out = s.rig.render (*s.make(), burst (0.5 + 5.0));
        ASSERT_EQ (countNonFinite (out), 0);
        const auto levels = secondLevels (out);
        for (size_t k = 1; k < levels.size(); ++k)
        {
            EXPECT_LT (levels[k], levels[k - 1]) << decay << " second " << k;
            if (k > 1)
            {
                EXPECT_NEAR (levels[k - 1] - levels[k], 60.0 / decay, 0.2 * 60.0 / decay) << decay << " second " << k;
            }
        }
    }
}

TEST (SpringReverb, NothingArrivesBeforeTheShortestLoopAndWidthSplitsTheSprings)
{
    // Length 0: the first spring answers after 25 ms plus its chain's delay at the earliest.
    SpringRig s ({ { "length", 0.0f }, { "drip", 0.0f } });
    juce::AudioBuffer<float> impulse (2, 8000);
    impulse.clear();
    impulse.setSample (0, 0, 1.0f);
    impulse.setSample (1, 0, 1.0f);
    const auto out = s.rig.render (*s.make(), impulse);
    // Drip 0 makes every stage a pure delay of D = 5 samples: 400 samples, plus the 1102.5-sample line.
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_EQ (out.getMagnitude (ch, 0, 1500), 0.0f) << ch;
        EXPECT_GT (out.getMagnitude (ch, 1500, 200), 0.01f) << ch;
    }

    // Width 0 sends the same sum to both sides; width 1 keeps each spring on its own side.
    for (float width : { 0.0f, 1.0f })
    {
        SpringRig w ({ { "width", width } });
        const auto o = w.rig.render (*w.make(), burst (1.0));
        const float difference = maxAbsDifference (
            juce::AudioBuffer<float> (const_cast<float**> (o.getArrayOfReadPointers()), 1, o.getNumSamples()),
            juce::AudioBuffer<float> (const_cast<float**> (o.getArrayOfReadPointers() + 1), 1, o.getNumSamples()));
        EXPECT_EQ (difference == 0.0f, width == 0.0f) << width << ": " << difference;
    }
}

TEST (SpringReverb, AMonoBufferHearsTheLeftFormula)
{
    SpringRig s ({});
    auto stereo = s.make();
    auto mono = s.make();
    const auto both = burst (1.0);
    juce::AudioBuffer<float> one (1, both.getNumSamples());
    one.copyFrom (0, 0, both, 0, 0, both.getNumSamples());
    juce::AudioBuffer<float> same (2, both.getNumSamples());
    same.copyFrom (0, 0, both, 0, 0, both.getNumSamples());
    same.copyFrom (1, 0, both, 0, 0, both.getNumSamples());
    const auto a = s.rig.render (*stereo, same);
    const auto b = s.rig.render (*mono, one);
    for (int i = 0; i < both.getNumSamples(); i += 97)
        ASSERT_EQ (a.getSample (0, i), b.getSample (0, i)) << i;
}

TEST (SpringReverb, ProcessingBeforePrepareLeavesTheBufferAlone)
{
    SpringRig s ({});
    SpringReverbEffect unprepared (s.rig.engine(), s.rig.prefix);
    auto input = burst (0.1);
    auto buffer = input;
    unprepared.process (buffer);
    EXPECT_EQ (maxAbsDifference (buffer, input), 0.0f);
}
