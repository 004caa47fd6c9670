#include "effects/time/VinylEffect.h"

#include "effects/SlotDisplay.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { crackle, noise, rumble, wow, wear, enabled, count };

const Row vinylRows[] = {
    //       id         name       start end   interval skew  default
    number  ("crackle", "Crackle", 0.0f, 1.0f, 0.001f,  1.0f, 0.4f),
    number  ("noise",   "Noise",   0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    number  ("rumble",  "Rumble",  0.0f, 1.0f, 0.001f,  1.0f, 0.2f),
    number  ("wow",     "Wow",     0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    number  ("wear",    "Wear",    0.0f, 1.0f, 0.001f,  1.0f, 0.3f),
    toggle  ("enabled", "On",      true),
};
static_assert (std::size (vinylRows) == (size_t) P::count);

constexpr double twoPi = juce::MathConstants<double>::twoPi;

/** The generator's step (juce::Random's 48-bit linear congruence) taken k times at once: state k draws on is
    (mul[k] state + add[k]) mod 2^48. A sample's draws all come from its first state, side by side, and only the jump
    to the next sample's first state is a chain from one sample to the next. */
struct Jumps
{
    static constexpr std::uint64_t mask = (std::uint64_t { 1 } << 48) - 1;
    std::uint64_t mul[9] {}, add[9] {};

    constexpr Jumps()
    {
        mul[0] = 1;
        for (int k = 1; k < 9; ++k)
        {
            mul[k] = (mul[k - 1] * 0x5deece66dULL) & mask;
            add[k] = (add[k - 1] * 0x5deece66dULL + 11) & mask;
        }
    }

    std::uint64_t after (std::uint64_t state, int k) const noexcept { return (mul[k] * state + add[k]) & mask; }
};
constexpr Jumps jumps;

// The generator's own conversions of a state to its draws.
inline float uniformOf (std::uint64_t state) noexcept
{
    const float u = (float) (std::uint32_t) (state >> 16) / ((float) std::numeric_limits<std::uint32_t>::max() + 1.0f);
    return u == 1.0f ? 1.0f - std::numeric_limits<float>::epsilon() : u;
}
inline double uniformDoubleOf (std::uint64_t state) noexcept
{
    return (std::uint32_t) (state >> 16) / ((double) std::numeric_limits<std::uint32_t>::max() + 1.0);
}
/** 2u - 1 of the generator's 32 bits, held as an int. Bits that would round up to 1 are those of 1 - epsilon
    instead, as uniformOf has it; both 16-bit halves convert exactly, so their sum rounds once, as the unsigned
    conversion does. Integer work and conversions only, so that a loop of these runs side by side. */
inline float bipolarOfBits (std::int32_t bits) noexcept
{
    // A mask rather than a select: with trapping maths on, a select beside conversions keeps the loop scalar.
    const std::int32_t top = -(std::int32_t) ((std::uint32_t) bits >= 0xffffff80u);
    const std::int32_t b = (bits & ~top) | ((std::int32_t) 0xfffffe00u & top);
    const float whole = (float) (b >> 16 & 0xffff) * 65536.0f + (float) (b & 0xffff);
    return 2.0f * (whole / ((float) std::numeric_limits<std::uint32_t>::max() + 1.0f)) - 1.0f;
}
} // namespace

void VinylEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Vinyl", vinylRows);
}

VinylEffect::VinylEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, vinylRows), published (slotDisplayValue (engine, prefix, 0))
{
}

struct VinylEffect::Settings
{
    float crackleAmp;
    double crackleChance;
    float depth;
    double phaseStep;
};

void VinylEffect::prepare (double newSampleRate, int)
{
    prepareState (newSampleRate);
    const auto onePole = [this] (double hz) { return (float) (1.0 - std::exp (-twoPi * hz / sampleRate)); };
    hissCoef = onePole (6000.0);
    rumbleCoef = onePole (30.0);
    rumbleScale = 1.4f * std::sqrt ((2.0f - rumbleCoef) / rumbleCoef);
    const double phaseStep = twoPi * 0.55 / sampleRate;
    wowStepSin = std::sin (phaseStep);
    wowStepCos = std::cos (phaseStep);
    gainsFor[0] = gainsFor[1] = filtersFor = NAN;
}

void VinylEffect::reset() { resetState(); }

void VinylEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int ch = juce::jmin (buffer.getNumChannels(), 2);
    if (ch == 0 || delayLine[0].empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    wowSmoother.setTargetValue (params.value (P::wow));
    wearSmoother.setTargetValue (params.value (P::wear));
    if (! smoothersPrimed)
    {
        wowSmoother.setCurrentAndTargetValue (params.value (P::wow));
        wearSmoother.setCurrentAndTargetValue (params.value (P::wear));
        smoothersPrimed = true;
    }

    const float crackle = params.value (P::crackle);
    const float noise = params.value (P::noise), rumble = params.value (P::rumble);
    if (! (noise == gainsFor[0] && rumble == gainsFor[1]))
    {
        hissGain = noise > 0.0f ? std::pow (10.0f, (36.0f * noise - 66.0f) / 20.0f) : 0.0f;
        rumbleGain = rumble > 0.0f ? rumbleScale * std::pow (10.0f, (30.0f * rumble - 50.0f) / 20.0f) : 0.0f;
        gainsFor[0] = noise;
        gainsFor[1] = rumble;
    }
    const Settings settings { 0.4f * std::sqrt (crackle), 40.0 * crackle * crackle / sampleRate,
                              (float) (0.0012 * sampleRate), twoPi * 0.55 / sampleRate };
    if (ch == 2)
        run<2> (buffer, settings);
    else
        run<1> (buffer, settings);

    if (published != nullptr)
        published->store ((float) (wowPhase / twoPi), std::memory_order_relaxed);
}

/** A stretch of at most 16 samples at a time, in passes: the generator's draws and the crackles' levels (the one
    chain through the generator), the draws' conversions side by side, the wow's rotation with the rumble's and
    hiss's filters (independent chains in one loop), the lines' reads ahead of their writes, and last the wear's two
    filters. Every value is worked out as the plain sample loop does; only the order of independent work differs. */
template <int channels>
void VinylEffect::run (juce::AudioBuffer<float>& buffer, const Settings& k) noexcept
{
    constexpr int span = 16;
    constexpr auto draws = (std::size_t) (1 + 2 * channels), lanes = (std::size_t) channels;
    float* x[2] {};
    for (int c = 0; c < channels; ++c)
        x[c] = buffer.getWritePointer (c);
    float* line[2] { delayLine[0].data(), delayLine[1].data() };
    const int length = (int) delayLine[0].size();
    const float crackleAmp = k.crackleAmp, depth = k.depth, decay = crackleDecay, centre = (float) wowCentre;
    const double crackleChance = k.crackleChance, phaseStep = k.phaseStep;
    const float hissK = hissCoef, e = rumbleCoef, hissG = hissGain, rumbleG = rumbleGain;
    std::uint64_t state = (std::uint64_t) random.getSeed();
    float levels[2] { crackleLevel[0], crackleLevel[1] }, hiss[2] { hissState[0], hissState[1] };
    float lows[2] { lowCutState[0], lowCutState[1] }, tones[2] { toneState[0], toneState[1] };
    float rumble1 = rumbleState1, rumble2 = rumbleState2;
    double phase = wowPhase;
    int at = writePos;
    // The rotation from the phase of the block's first sample.
    double rotorSin = std::sin (phase + phaseStep), rotorCos = std::cos (phase + phaseStep);
    const double stepSin = wowStepSin, stepCos = wowStepCos;
    const auto onePole = [this] (double hz) { return (float) (1.0 - std::exp (-twoPi * hz / sampleRate)); };
    // The ramps as locals, so the stores into the lines and the buffer cannot alias them.
    auto wow = wowSmoother, wear = wearSmoother;
    // The shortest delay the wow can reach, less the cubic's newest point: a run of reads that long sees only
    // samples written before it, so its reads can all come before its writes.
    const int readAhead = std::clamp ((int) std::floor (centre - depth) - 2, 1, span);

    for (int start = 0, numSamples = buffer.getNumSamples(); start < numSamples; start += span)
    {
        // The wear's filters follow it every 16th sample of the block, and only work out what moved.
        const int count = std::min (span, numSamples - start);
        const float r = wear.getNextValue();
        for (int j = 1; j < count; ++j)
            wear.getNextValue();
        if (! (r == filtersFor))
        {
            lowCutCoef = onePole (150.0 * r);
            toneCoef = 1.0f - (1.0f - onePole (20000.0 * std::pow (0.2, (double) r))) * std::min (10.0f * r, 1.0f);
            filtersFor = r;
        }
        const float lowK = lowCutCoef, toneK = toneCoef;

        // The draws in the generator's order: the crackle's chance and, on a crackle, its two sizes; the rumble;
        // then per channel the hiss and the crackle's sign. Kept as the generator's 32 bits until converted.
        alignas (16) std::int32_t bits[draws][span];
        alignas (16) float level[lanes][span];
        for (int j = 0; j < count; ++j)
        {
            int used = 0;
            if (crackleChance > 0.0)
            {
                used = 1;
                if (crackleChance > uniformDoubleOf (jumps.after (state, 1))) [[unlikely]]
                {
                    const float u1 = uniformOf (jumps.after (state, 2)), u2 = uniformOf (jumps.after (state, 3));
                    levels[0] = (0.95f * u1 * u1 * u1 * u1 + 0.05f) * crackleAmp;
                    levels[1] = (0.6f + 0.4f * u2) * levels[0];
                    used = 3;
                }
            }
            for (int d = 0; d < 1 + 2 * channels; ++d)
                bits[d][j] = (std::int32_t) (std::uint32_t) (jumps.after (state, used + 1 + d) >> 16);
            for (int c = 0; c < channels; ++c)
            {
                level[c][j] = levels[c];
                levels[c] *= decay;
            }
            state = jumps.after (state, used + 1 + 2 * channels);
        }
        alignas (16) float draw[draws][span];
        for (int d = 0; d < 1 + 2 * channels; ++d)
            for (int j = 0; j < count; ++j)
                draw[d][j] = bipolarOfBits (bits[d][j]);

        // The rotation, the rumble and the hiss: chains from sample to sample that do not meet.
        alignas (16) float sine[span], rumbles[span], hisses[lanes][span];
        for (int j = 0; j < count; ++j)
        {
            phase += phaseStep;
            if (phase >= twoPi)
                phase -= twoPi;
            sine[j] = (float) rotorSin;
            const double nextSin = rotorSin * stepCos + rotorCos * stepSin;
            rotorCos = rotorCos * stepCos - rotorSin * stepSin;
            rotorSin = nextSin;

            rumble1 += (draw[0][j] - rumble1) * e;
            rumble2 += (rumble1 - rumble2) * e;
            rumbles[j] = rumble2;
            for (int c = 0; c < channels; ++c)
            {
                hiss[c] += (draw[1 + 2 * c][j] - hiss[c]) * hissK;
                hisses[c][j] = hiss[c];
            }
        }

        // The wow's reads, each run's before its writes.
        alignas (16) float wows[span], t[span], p[lanes][4][span];
        alignas (16) std::int32_t whole[span];
        for (int j = 0; j < count; ++j)
            wows[j] = wow.getNextValue();
        for (int j = 0; j < count; ++j)
        {
            const float delay = centre + sine[j] * wows[j] * depth;
            whole[j] = (int) delay;
            t[j] = delay - (float) whole[j];
        }
        for (int from = 0; from < count; from += readAhead)
        {
            const int to = std::min (count, from + readAhead);
            int w = at;
            for (int j = from; j < to; ++j)
            {
                const int h = whole[j];
                const auto wrap = [length] (int i) { return i < 0 ? i + length : i; };
                const int i0 = wrap (w - h + 1), i1 = wrap (w - h), i2 = wrap (w - h - 1), i3 = wrap (w - h - 2);
                for (int c = 0; c < channels; ++c)
                {
                    p[c][0][j] = line[c][i0];
                    p[c][1][j] = line[c][i1];
                    p[c][2][j] = line[c][i2];
                    p[c][3][j] = line[c][i3];
                }
                w = w + 1 < length ? w + 1 : 0;
            }
            for (int j = from; j < to; ++j)
            {
                for (int c = 0; c < channels; ++c)
                    line[c][at] = x[c][start + j];
                at = at + 1 < length ? at + 1 : 0;
            }
        }

        // The sum into the wear's filters, as one sample's sum in order.
        alignas (16) float y[lanes][span];
        for (int c = 0; c < channels; ++c)
            for (int j = 0; j < count; ++j)
            {
                const float p0 = p[c][0][j], p1 = p[c][1][j], p2 = p[c][2][j], p3 = p[c][3][j], f = t[j];
                const float wet = ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 + (0.5f * (p3 - p0) + 1.5f * (p1 - p2)) * f) * f
                                   + 0.5f * (p2 - p0)) * f + p1;
                y[c][j] = wet + draw[2 + 2 * c][j] * level[c][j] + hissG * hisses[c][j] + rumbleG * rumbles[j];
            }
        // A coefficient of 1 (wear 0) is no filter: take the value itself, free of the step's rounding.
        if (toneK == 1.0f)
            for (int j = 0; j < count; ++j)
                for (int c = 0; c < channels; ++c)
                {
                    lows[c] += (y[c][j] - lows[c]) * lowK;
                    tones[c] = y[c][j] - lows[c];
                    x[c][start + j] = tones[c];
                }
        else
            for (int j = 0; j < count; ++j)
                for (int c = 0; c < channels; ++c)
                {
                    lows[c] += (y[c][j] - lows[c]) * lowK;
                    const float v = y[c][j] - lows[c];
                    tones[c] += (v - tones[c]) * toneK;
                    x[c][start + j] = tones[c];
                }
    }

    wowSmoother = wow;
    wearSmoother = wear;
    random.setSeed ((juce::int64) state);
    for (int c = 0; c < 2; ++c)
    {
        crackleLevel[c] = levels[c];
        hissState[c] = hiss[c];
        lowCutState[c] = lows[c];
        toneState[c] = tones[c];
    }
    rumbleState1 = rumble1;
    rumbleState2 = rumble2;
    wowPhase = phase;
    writePos = at;
}
} // namespace lumvar
