/*
 * Produces a reverb tail with eight delay lines that feed each other through a Hadamard mix; only
 * the reverberated signal is written out. Input passes a pre-delay as a mono sum and enters every
 * line, while even lines feed the left output and odd lines the right. The decay comes either from
 * one smoothed feedback factor or, when RT60 is above zero, from a separate gain per line. All
 * lines share the write index and mask of the first, and both pre-delays those of the left one, so
 * they must be prepared alike and advance together.
 */
#include "effects/classic/Reverb.h"

#include "core/ParameterRows.h"
#include "dsp/DspMath.h"
#include "dsp/FeedbackTail.h"
#include "dsp/Hadamard.h"
#include "effects/classic/Delay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Order and count follow the rows below, since parameters are read by these positions.
enum class P { size, decay, damping, preDelay, rt60, tone, hpf, level, enabled, count };

const Row rows[] = {
    //      id          label        start   end       step    skew  default
    number ("size",     "Size",      0.0f,   1.0f,     0.001f, 1.0f, 0.55f),
    number ("decay",    "Decay",     0.0f,   1.0f,     0.001f, 1.0f, 0.55f),
    number ("damping",  "Damping",   500.0f, 18000.0f, 0.01f,  0.3f, 6500.0f),
    number ("preDelay", "Pre-Delay", 0.0f,   200.0f,   0.01f,  1.0f, 12.0f),
    number ("rt60",     "RT60",      0.0f,   30.0f,    0.001f, 0.4f, 0.0f),
    number ("tone",     "Tone",      100.0f, 20000.0f, 0.1f,   0.3f, 20000.0f),
    number ("hpf",      "HPF",       20.0f,  10000.0f, 0.1f,   0.3f, 20.0f),
    number ("level",    "Level",     -30.0f, 12.0f,    0.01f,  1.0f, 0.0f),
    toggle ("enabled",  "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// Mutually prime-ish lengths, so the lines' echoes do not pile up on common multiples.
constexpr float reverbLineSeconds[Reverb::numLines] = { 0.0237f, 0.0315f, 0.0413f, 0.0531f,
                                                        0.0677f, 0.0795f, 0.0893f, 0.0971f };

// The size knob scales every line by 0.5 .. 2.
inline float sizeFactor (float size) noexcept { return 1.5f * size + 0.5f; }
// The decay knob's feedback in decay-factor mode: 0.45 .. 0.97.
inline float decayFeedback (float decay) noexcept { return 0.52f * decay + 0.45f; }

} // namespace

void Reverb::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Reverb", rows);
}

double Reverb::tailFor (float size, float decay, float preDelayMs, float rt60) noexcept
{
    // A set RT60 is the tail by definition, with the pre-delay added: 2 s and 12 ms give 2.012 s.
    if (rt60 > 0.0f)
        return rt60 + 0.001 * preDelayMs;
    // 97.1 ms is the longest entry of reverbLineSeconds and must change with it. At the default
    // size and decay the loop lasts 0.0971 x 1.325 = 0.129 s with a feedback of 0.736.
    return feedbackTailSeconds (sizeFactor (size) * 97.1 * 0.001, decayFeedback (decay)) + 0.001 * preDelayMs;
}

Reverb::Reverb (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

Reverb::~Reverb() = default;

double Reverb::getTailSeconds() const
{
    return tailFor (params.value (P::size), params.value (P::decay), params.value (P::preDelay), params.value (P::rt60));
}

void Reverb::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The longest line at full size needs 0.0971 x 2 = 0.194 s, which fits into 0.2 s.
    maxLineDelay = (int) std::ceil (0.2 * sampleRate);
    for (int k = 0; k < numLines; ++k)
    {
        baseDelays[(size_t) k] = (float) sampleRate * reverbLineSeconds[k];
        lines[(size_t) k].prepare (maxLineDelay);
    }
    // Leaves a margin over the 200 ms limit of the pre-delay row.
    maxPreDelay = (int) std::ceil (0.25 * sampleRate);
    preDelayLeft.prepare (maxPreDelay);
    preDelayRight.prepare (maxPreDelay);
    decayGain.reset (sampleRate, 0.05);
    reset();
}

void Reverb::reset()
{
    for (auto& line : lines)
        line.clear();
    preDelayLeft.clear();
    preDelayRight.clear();
    dampState.fill (0.0f);
    // Each array becomes a pointer to its first filter, so f[0] is the left channel's and f[1] the
    // right channel's.
    for (auto* f : { toneFilter, hpfFilter })
        f[0].clear(), f[1].clear();
    // Coefficients are designed afresh and the decay stands at its setting, as in a new instance.
    lastDamping = lastTone = lastHpf = -1.0f;
    decayGain.setCurrentAndTargetValue (params.value (P::decay));
}

void Reverb::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0 || preDelayLeft.samples.empty())
        return;
    juce::ScopedNoDenormals noDenormals;

    const float damping = params.value (P::damping);
    if (std::abs (damping - lastDamping) > 0.5f)
    {
        // The pole of the one-pole low-pass in each line: 6500 Hz at 48 kHz gives 0.427. It is
        // recomputed only after a move of more than 0.5 Hz, and the -1 set by reset forces that on
        // the next block.
        dampCoefficient = std::exp (-juce::MathConstants<float>::twoPi * damping / (float) sampleRate);
        lastDamping = damping;
    }

    const float g = sizeFactor (params.value (P::size));
    const float rt60 = params.value (P::rt60);
    const bool rt60Mode = rt60 > 0.0f;
    std::array<std::int32_t, numLines> delay {};
    std::array<float, numLines> gain {};
    for (int k = 0; k < numLines; ++k)
    {
        float d = g * baseDelays[(size_t) k];
        // A delay of 0 would read the slot about to be overwritten, which holds the oldest sample
        // in the ring, so 1 is the least.
        d = d < 1.0f ? 1.0f : std::min (d, (float) maxLineDelay);
        delay[(size_t) k] = (std::int32_t) d;
        // Each line loses 60 dB over the RT60 however long it is, by a loss in proportion to its
        // length. The first line at the default size is 1507 samples at 48 kHz; an RT60 of 2 s
        // gives it a gain of 0.897.
        gain[(size_t) k] = rt60Mode ? (float) std::pow (10.0, -3.0 * d / (sampleRate * rt60)) : 1.0f;
    }

    const float tone = params.value (P::tone);
    if (tone != lastTone)
    {
        // Designed once and copied, so the channels share coefficients but keep their own filter
        // memory.
        Delay::designToneFilter (toneFilter[0], false, sampleRate, tone, 1.0, 0.45);
        toneFilter[1].copyCoefficients (toneFilter[0]);
        lastTone = tone;
    }
    const float hpf = params.value (P::hpf);
    if (hpf != lastHpf)
    {
        Delay::designToneFilter (hpfFilter[0], true, sampleRate, hpf, 1.0, 0.45);
        hpfFilter[1].copyCoefficients (hpfFilter[0]);
        lastHpf = hpf;
    }
    // At the ends of their ranges the filters are bypassed altogether, so the default settings
    // leave the output unfiltered.
    const bool lowpassOn = tone < 19999.0f;
    const bool highpassOn = hpf > 20.5f;
    const float levelGain = dbToGainOrSilence (params.value (P::level));

    const float p = juce::jlimit (0.0f, (float) (maxPreDelay - 1), (float) (sampleRate * params.value (P::preDelay) * 0.001));
    const auto preDelay = (std::int32_t) p;
    decayGain.setTargetValue (params.value (P::decay));

    const float c = dampCoefficient;
    const float oneMinusC = 1.0f - c;
    // The Hadamard sums of eight values raise the energy eightfold; this factor restores it, so
    // the loop's decay is set by gain, feedback and damping alone.
    constexpr float norm = 0.35355338f;   // 1 / sqrt 8
    const std::int32_t mask = lines[0].mask;
    const std::int32_t preMask = preDelayLeft.mask;
    std::int32_t w = lines[0].writeIndex;
    std::int32_t pw = preDelayLeft.writeIndex;

    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        // The smoother holds the knob position, not the feedback, and advances only in
        // decay-factor mode.
        const float feedback = rt60Mode ? 1.0f : decayFeedback (decayGain.getNextValue());

        const float inL = left[i];
        const float inR = right != nullptr ? right[i] : inL;
        // Written before the read below, so a pre-delay of 0 returns the current sample.
        preDelayLeft.samples[(size_t) pw] = inL;
        preDelayRight.samples[(size_t) pw] = inR;
        const auto pr = (size_t) ((pw - preDelay) & preMask);
        const float x = 0.5f * (preDelayLeft.samples[pr] + preDelayRight.samples[pr]);
        pw = (pw + 1) & preMask;

        float r[numLines], v[numLines];
        for (int k = 0; k < numLines; ++k)
            r[k] = lines[(size_t) k].samples[(size_t) ((w - delay[(size_t) k]) & mask)];

        // Taken straight from the lines, before this pass's damping and mixing.
        float outL = 0.5f * (r[0] + r[2] + r[4] + r[6]);
        float outR = 0.5f * (r[1] + r[3] + r[5] + r[7]);

        for (int k = 0; k < numLines; ++k)
        {
            dampState[(size_t) k] = c * dampState[(size_t) k] + oneMinusC * r[k];
            v[k] = gain[(size_t) k] * dampState[(size_t) k];
        }

        hadamard8 (v);
        const float scale = feedback * norm;
        // The damped, mixed signal goes back with the new input added equally to every line.
        // Writing waits until all lines have been read, because each new value depends on all
        // eight.
        for (int k = 0; k < numLines; ++k)
            lines[(size_t) k].samples[(size_t) w] = v[k] * scale + x;
        w = (w + 1) & mask;

        if (lowpassOn)
        {
            outL = toneFilter[0].process (outL);
            outR = toneFilter[1].process (outR);
        }
        if (highpassOn)
        {
            outL = hpfFilter[0].process (outL);
            outR = hpfFilter[1].process (outR);
        }
        // The level acts outside the loop, so it changes loudness but not decay.
        left[i] = outL * levelGain;
        if (right != nullptr)
            right[i] = outR * levelGain;
    }

    // Only the shared indices are stored; the other lines' own are not used here.
    lines[0].writeIndex = w;
    preDelayLeft.writeIndex = pw;
}
} // namespace lumvar
