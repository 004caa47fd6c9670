#include "effects/EffectDescriptor.h"
#include "support/EffectKinds.h"
#include "support/EffectRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

// Every type over its whole settings space: seeded random settings with every parameter's extremes among them,
// full-scale noise and then silence. Whatever the setting, the output stays finite and bounded, adds no DC, and
// (unless the type sounds on its own) dies away within the tail the effect reports. One test per type, so the
// runner spreads the types over its workers.
namespace lumvar::test
{
namespace
{
constexpr double rate = 44100.0;
constexpr int block = 512;
constexpr int settingsPerType = 26;
constexpr double noiseSeconds = 0.75;

// Far above full scale through the largest gains any setting offers (+40 dB of EQ, or 24 dB in and 24 dB out).
constexpr float ceiling = 1024.0f;
// Silence is reached 60 dB below the loudest output, or at an absolute floor for quiet settings.
constexpr float decayRatio = 1.0e-3f;
constexpr float silenceFloor = 1.0e-5f;
// How long silence is rendered at most; a longer reported tail is checked for not growing instead.
constexpr double longestRender = 16.0;
// A switched-off slot sleeps at its reported tail once silent, and at most this much later while it still sounds.
constexpr double graphMargin = 1.0;

// Types that make sound of their own by design, so silence in is not silence out. Where that sound does not come
// from the input (hiss, crackle, a carrier) it is the same in both runs of the DC check and would count as DC.
struct OwnSound { int type; bool independentOfInput; const char* reason; };
const OwnSound ownSound[] = {
    { pid::noise, true, "a noise generator" },
    { pid::tape, true, "tape hiss" },
    { pid::vinyl, true, "surface noise, crackle and rumble" },
    { pid::valve, true, "valve hiss" },
    { pid::vocoder, true, "its own carrier, which the band envelopes hold open as they release" },
    { pid::wavefolder, false, "a folder's bias that its DC blocker only slowly removes" },
    { pid::filterdiode, false, "self-oscillates at the top of its resonance" },
    { pid::filtersk, false, "self-oscillates at the top of its resonance" },
    { pid::twinfilter, false, "self-oscillates at the top of its resonance" },
};

// Types whose tail grows with the length of the input, fed long enough to reach their longest: the slow playback
// falls behind by what it has been fed, most when it stops a quarter of the way into the longest loop (4 bars at
// 120 bpm) played at quarter speed.
struct LongInput { int type; double seconds; };
const LongInput longInputs[] = { { pid::slow, 2.0 } };

double inputSecondsOf (int type)
{
    for (const auto& l : longInputs)
        if (l.type == type)
            return l.seconds;
    return noiseSeconds;
}

// Settings the random draw is unlikely to meet that hold a type's longest tail, each tried at every parameter's
// maximum but for the values given. The pitch shifter loses level in its crossfade only where its taps differ: an
// octave shift (or none) of a low tone keeps them alike, so such a loop falls by the bare feedback.
struct NamedValue { const char* name; float value; };
struct ExtraSetting { int type; std::vector<NamedValue> values; };
const ExtraSetting extraSettings[] = {
    { pid::pitch, { { "pitch", 12.0f }, { "fine", 0.0f }, { "spread", 0.0f } } },
};

std::vector<const ExtraSetting*> extraSettingsOf (int type)
{
    std::vector<const ExtraSetting*> found;
    for (const auto& e : extraSettings)
        if (e.type == type)
            found.push_back (&e);
    return found;
}

// Pending exemptions, each list emptied as its types are mended.
// Still reporting more than twice the decay of their slowest setting: their reports bound the slowest input
// (a mode of the mixed lines, a reversed sweep) while the sampled settings lose level in crossfades and filters.
const int pendingLongTails[] = { 0 };

const OwnSound* ownSoundOf (int type)
{
    for (const auto& o : ownSound)
        if (o.type == type)
            return &o;
    return nullptr;
}

/** A full-scale low sine: in a loop whose filters damp the highs, a coherent low tone rings longest, so a tail
    that covers noise may still cut such a tone off, and a tail measured on noise alone looks longer than needed. */
juce::AudioBuffer<float> fullScaleLowTone (int numSamples)
{
    constexpr double hz = 100.0;
    juce::AudioBuffer<float> buffer (2, numSamples);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, (float) std::sin (juce::MathConstants<double>::twoPi * hz * i / rate));
    return buffer;
}

juce::AudioBuffer<float> fullScaleNoise (int numSamples, int seed)
{
    juce::AudioBuffer<float> buffer (2, numSamples);
    juce::Random random (seed);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, 2.0f * random.nextFloat() - 1.0f);
    return buffer;
}

float peakOf (const juce::AudioBuffer<float>& b, int start = 0, int length = -1)
{
    length = length < 0 ? b.getNumSamples() - start : length;
    float m = 0.0f;
    for (int ch = 0; ch < b.getNumChannels(); ++ch)
        m = std::max (m, b.getMagnitude (ch, start, length));
    return m;
}

/** Setting 0 puts every parameter at its minimum, setting 1 at its maximum, setting 2 too but with every switch off
    (a freeze or hold would keep the loops from being heard dying away); the others mix minima, maxima and random
    values so that each parameter's extremes meet many combinations of the others. */
void applySetting (EffectRig& rig, const std::vector<juce::String>& names, int setting)
{
    juce::Random random (rig.type * 1000 + setting);
    for (size_t j = 0; j < names.size(); ++j)
    {
        float proportion = random.nextFloat();
        if (setting < 2)
            proportion = (float) setting;
        else if (setting == 2)
            proportion = dynamic_cast<SnappedBool*> (findParameter (rig.processor, rig.prefix + names[j]))
                                 != nullptr ? 0.0f : 1.0f;
        else if ((setting + (int) j) % 3 == 0)
            proportion = 0.0f;
        else if ((setting + (int) j) % 3 == 1)
            proportion = 1.0f;
        rig.setNormalised (names[j], proportion);
    }
    rig.publish();
}

/** What one setting did: the output's DC against its level, and how long the silence after the noise sounded. */
struct Run
{
    double dc = 0.0, level = 0.0, dcAllowance = 0.0;
    float noisePeak = 0.0f, silencePeak = 0.0f, lastPeak = 0.0f, earlierPeak = 0.0f;
    double decaySeconds = 0.0, tailSeconds = 0.0, renderedSeconds = 0.0;
    int nonFinite = 0;
    bool sustained = false;   // the effect reports that it holds its sound (a freeze, an endless loop)
};

Run runSetting (EffectRig& rig, const juce::AudioBuffer<float>& noise, const juce::AudioBuffer<float>& negated)
{
    Run run;
    auto effect = rig.create();
    auto inverted = rig.create();
    const auto out = rig.render (*effect, noise);
    const auto outInverted = rig.render (*inverted, negated);
    run.nonFinite = countNonFinite (out) + countNonFinite (outInverted);
    run.noisePeak = std::max (peakOf (out), peakOf (outInverted));

    // Half the sum of the answers to the noise and to its negative is the even part of the response: a symmetric
    // stage leaves none, so its mean is the DC the effect adds, free of the noise's own random mean. The first
    // quarter second is left for filters and DC blockers to settle.
    const int from = (int) (0.25 * rate);
    const int noiseSamples = noise.getNumSamples();
    // The mean is taken under a Hann window, so that a low tone in the even part (a resonance rung by a biased
    // stage) does not leak into it as the part of a cycle that an edge cuts off.
    double evenSum = 0.0, evenSquares = 0.0, squares = 0.0, weights = 0.0, squaredWeights = 0.0;
    int count = 0;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = from; i < noiseSamples; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos (juce::MathConstants<double>::twoPi * (i - from) / (noiseSamples - from));
            const double a = out.getSample (ch, i), b = outInverted.getSample (ch, i);
            const double even = 0.5 * (a + b);
            evenSum += w * even;
            evenSquares += even * even;
            squares += 0.5 * (a * a + b * b);
            weights += w;
            squaredWeights += w * w;
            ++count;
        }
    if (run.nonFinite > 0)
        return run;
    run.dc = evenSum / weights;
    run.level = std::sqrt (squares / count);
    // A distorting stage's even products wander about zero; three of their standard errors are not DC.
    const double evenSpread = std::sqrt (std::max (0.0, evenSquares / count - run.dc * run.dc));
    run.dcAllowance = 3.0 * evenSpread * std::sqrt (2.0 * squaredWeights) / weights;

    // The tail is read once the input has stopped, as the graph reads it to put a switched-off slot to sleep.
    run.tailSeconds = effect->getTailSeconds();
    run.sustained = run.tailSeconds >= 1000.0;
    const double wanted = run.tailSeconds * 1.25 + graphMargin + 0.25;
    const double length = std::min (wanted, longestRender);
    const int total = (int) std::ceil (length * rate);
    const float threshold = std::max (decayRatio * run.noisePeak, silenceFloor);
    juce::AudioBuffer<float> chunk (2, block);
    int lastLoud = -1;
    for (int start = 0; start < total; start += block)
    {
        chunk.clear();
        effect->process (chunk);
        const int n = std::min (block, total - start);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
            {
                const float v = chunk.getSample (ch, i);
                if (! std::isfinite (v))
                    ++run.nonFinite;
                else if (std::abs (v) > threshold)
                    lastLoud = std::max (lastLoud, start + i);
            }
        const float p = peakOf (chunk, 0, n);
        run.silencePeak = std::max (run.silencePeak, p);
        if (start >= total - (int) (0.5 * rate))
            run.lastPeak = std::max (run.lastPeak, p);
        else
            run.earlierPeak = std::max (run.earlierPeak, p);
    }
    run.renderedSeconds = total / rate;
    run.decaySeconds = (lastLoud + 1) / rate;
    return run;
}

class StabilitySweep : public ::testing::TestWithParam<int>
{
protected:
    int type() const { return GetParam(); }
};

TEST_P (StabilitySweep, EverySettingStaysFiniteBoundedFreeOfDcAndDecays)
{
    EffectRig rig ((EffectType) type(), 0, rate, block);
    const auto names = rig.parameterNames();
    const auto noise = fullScaleNoise ((int) (inputSecondsOf (type()) * rate), 4200 + type());
    auto negated = noise;
    negated.applyGain (-1.0f);

    const OwnSound* own = ownSoundOf (type());
    const bool longTailPending = listed (pendingLongTails, type());
    const bool report = std::getenv ("LUMVARA_SWEEP_REPORT") != nullptr;
    double worstDecay = -1.0, worstTail = 0.0, worstDc = 0.0;
    int worstSetting = -1;

    const auto extras = extraSettingsOf (type());
    const auto applyAt = [&] (int setting)
    {
        if (setting < settingsPerType)
            return applySetting (rig, names, setting);
        applySetting (rig, names, 1);
        for (const auto& v : extras[(size_t) (setting - settingsPerType)]->values)
            EXPECT_TRUE (rig.set (v.name, v.value)) << v.name;
    };
    for (int setting = 0; setting < settingsPerType + (int) extras.size(); ++setting)
    {
        SCOPED_TRACE ("setting " + std::to_string (setting));
        applyAt (setting);
        const auto run = runSetting (rig, noise, negated);
        ASSERT_EQ (run.nonFinite, 0);
        EXPECT_LE (run.noisePeak, ceiling);
        EXPECT_LE (run.silencePeak, ceiling);
        EXPECT_TRUE (std::isfinite (run.tailSeconds) && run.tailSeconds >= 0.0) << run.tailSeconds;

        if ((own == nullptr || ! own->independentOfInput) && run.level > 1.0e-4)
        {
            EXPECT_LE (std::abs (run.dc), 1.0e-3 * run.level + run.dcAllowance)
                << "DC " << run.dc << " against an output RMS of " << run.level;
        }
        if (run.level > 1.0e-4)
            worstDc = std::max (worstDc, std::abs (run.dc) / run.level);

        if (own != nullptr || run.sustained)
            continue;
        if (run.renderedSeconds + 1.0e-9 < run.tailSeconds * 1.25 + graphMargin + 0.25)
        {
            // Too long to wait out here: the loop must at least be falling (a first echo may come late).
            EXPECT_TRUE (run.lastPeak <= silenceFloor || run.earlierPeak == 0.0f || run.lastPeak < run.earlierPeak)
                << run.lastPeak << " against " << run.earlierPeak << " earlier: not falling after " << run.renderedSeconds << " s";
            continue;
        }
        EXPECT_LE (run.decaySeconds, run.tailSeconds * 1.25 + graphMargin)
            << "still sounding " << run.decaySeconds << " s after the input, reported tail " << run.tailSeconds
            << " s; peak " << run.silencePeak << " after noise peaking at " << run.noisePeak;
        if (run.decaySeconds > worstDecay)
        {
            worstDecay = run.decaySeconds;
            worstTail = run.tailSeconds;
            worstSetting = setting;
        }
    }

    // The slowest setting again with a low tone, which rings longest where the loop damps the highs: the tail
    // must cover it too, and the decay the report is held to is the longer of the two.
    bool toneRingsLongest = false;
    if (worstSetting >= 0)
    {
        SCOPED_TRACE ("low tone, setting " + std::to_string (worstSetting));
        applyAt (worstSetting);
        const auto tone = fullScaleLowTone (noise.getNumSamples());
        auto toneNegated = tone;
        toneNegated.applyGain (-1.0f);
        const auto run = runSetting (rig, tone, toneNegated);
        ASSERT_EQ (run.nonFinite, 0);
        if (run.renderedSeconds + 1.0e-9 >= run.tailSeconds * 1.25 + graphMargin + 0.25)
        {
            EXPECT_LE (run.decaySeconds, run.tailSeconds * 1.25 + graphMargin)
                << "a low tone still sounding " << run.decaySeconds << " s after the input, reported tail "
                << run.tailSeconds << " s";
            if (run.decaySeconds > worstDecay)
            {
                worstDecay = run.decaySeconds;
                toneRingsLongest = true;
            }
        }
    }

    // The slowest setting's reported tail is not far beyond its decay, so a switched-off slot soon sleeps.
    if (worstSetting >= 0 && ! longTailPending)
    {
        EXPECT_LE (worstTail, 2.0 * worstDecay + 0.25)
            << "setting " << worstSetting << " decays in " << worstDecay << " s but reports " << worstTail << " s";
    }
    if (report)
        std::printf ("sweep %-12s worst decay %.3f s (setting %d%s, reports %.3f s), worst DC %.2e of RMS%s\n",
                     effectKey (type()), worstDecay, worstSetting, toneRingsLongest ? ", low tone" : "", worstTail, worstDc,
                     own != nullptr ? " (own sound)" : "");
}

std::vector<int> everyType()
{
    std::vector<int> types;
    for (int type = 1; type <= pid::numEffectTypes; ++type)
        if (const auto* row = findEffectDescriptor (type); row != nullptr && row->create != nullptr)
            types.push_back (type);
    return types;
}

std::string typeKey (const ::testing::TestParamInfo<int>& row) { return effectKey (row.param); }
} // namespace

INSTANTIATE_TEST_SUITE_P (AllTypes, StabilitySweep, ::testing::ValuesIn (everyType()), typeKey);
} // namespace lumvar::test
