#include "effects/time/VinylEffect.h"

#include "effects/SlotDisplay.h"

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
inline float bipolarOf (std::uint64_t state) noexcept { return 2.0f * uniformOf (state) - 1.0f; }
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

/** Sample by sample, as one would write it, with every state in a local and the generator's draws taken side by
    side (see Jumps), so the chains from one sample to the next are short: the generator's jump, the wow's phase and
    rotation, and each one-pole filter. */
template <int channels>
void VinylEffect::run (juce::AudioBuffer<float>& buffer, const Settings& k) noexcept
{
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

    for (int start = 0, numSamples = buffer.getNumSamples(); start < numSamples; start += 16)
    {
        // The wear's filters follow it every 16th sample of the block, and only work out what moved.
        const int count = std::min (16, numSamples - start);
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
        float wows[16];
        for (int j = 0; j < count; ++j)
            wows[j] = wow.getNextValue();

        for (int j = 0; j < count; ++j)
        {
            const int n = start + j;
            phase += phaseStep;
            if (phase >= twoPi)
                phase -= twoPi;
            const float s = (float) rotorSin;
            const double nextSin = rotorSin * stepCos + rotorCos * stepSin;
            rotorCos = rotorCos * stepCos - rotorSin * stepSin;
            rotorSin = nextSin;

            // The draws in the generator's order: the crackle's chance and, on a crackle, its two sizes; the
            // rumble; then per channel the hiss and the crackle's sign.
            int used = 0;
            if (crackleChance > 0.0)
            {
                used = 1;
                if (crackleChance > uniformDoubleOf (jumps.after (state, 1)))
                {
                    const float u1 = uniformOf (jumps.after (state, 2)), u2 = uniformOf (jumps.after (state, 3));
                    levels[0] = (0.95f * u1 * u1 * u1 * u1 + 0.05f) * crackleAmp;
                    levels[1] = (0.6f + 0.4f * u2) * levels[0];
                    used = 3;
                }
            }
            rumble1 += (bipolarOf (jumps.after (state, used + 1)) - rumble1) * e;
            rumble2 += (rumble1 - rumble2) * e;

            const float delay = centre + s * wows[j] * depth;
            const int h = (int) delay;
            const float t = delay - (float) h;
            const auto wrap = [length] (int i) { return i < 0 ? i + length : i; };
            const int i0 = wrap (at - h + 1), i1 = wrap (at - h), i2 = wrap (at - h - 1), i3 = wrap (at - h - 2);
            for (int c = 0; c < channels; ++c)
            {
                const float p0 = line[c][i0], p1 = line[c][i1], p2 = line[c][i2], p3 = line[c][i3];
                const float wet = ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 + (0.5f * (p3 - p0) + 1.5f * (p1 - p2)) * t) * t
                                   + 0.5f * (p2 - p0)) * t + p1;
                line[c][at] = x[c][n];

                hiss[c] += (bipolarOf (jumps.after (state, used + 2 + 2 * c)) - hiss[c]) * hissK;
                const float level = levels[c];
                levels[c] = level * decay;
                const float crackleOut = bipolarOf (jumps.after (state, used + 3 + 2 * c)) * level;

                float y = wet + crackleOut + hissG * hiss[c] + rumbleG * rumble2;
                lows[c] += (y - lows[c]) * lowK;
                y -= lows[c];
                // A coefficient of 1 (wear 0) is no filter: take the value itself, free of the step's rounding.
                tones[c] = toneK == 1.0f ? y : tones[c] + (y - tones[c]) * toneK;
                x[c][n] = tones[c];
            }
            state = jumps.after (state, used + 1 + 2 * channels);
            at = at + 1 < length ? at + 1 : 0;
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
