#include "effects/time/VinylEffect.h"

#include "dsp/Rotor.h"
#include "effects/SlotDisplay.h"

#include <cmath>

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
} // namespace

void VinylEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Vinyl", vinylRows);
}

VinylEffect::VinylEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, vinylRows), published (slotDisplayValue (engine, prefix, 0))
{
}

void VinylEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    wowCentre = (int) std::round (0.002 * sampleRate);
    for (auto& line : delayLine)
        line.assign ((size_t) (wowCentre + (int) (0.0012 * sampleRate) + 8), 0.0f);
    crackleDecay = (float) std::exp (-1.0 / (0.00015 * sampleRate));
    const int ramp = (int) std::floor (0.05 * sampleRate);
    wowSmoother.reset (ramp);
    wearSmoother.reset (ramp);
    reset();
}

void VinylEffect::reset()
{
    // The noise starts over too, so a reset instance plays exactly as a new one.
    random.setSeed (24301);
    for (auto& line : delayLine)
        std::fill (line.begin(), line.end(), 0.0f);
    writePos = 0;
    wowPhase = 0.0;
    for (int c = 0; c < 2; ++c)
        crackleLevel[c] = hissState[c] = lowCutState[c] = toneState[c] = 0.0f;
    rumbleState1 = rumbleState2 = 0.0f;
    smoothersPrimed = false;
}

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

    const auto onePole = [this] (double hz) { return (float) (1.0 - std::exp (-twoPi * hz / sampleRate)); };
    const auto bipolar = [this] { return 2.0f * random.nextFloat() - 1.0f; };

    const float crackle = params.value (P::crackle);
    const float crackleAmp = 0.4f * std::sqrt (crackle);
    const double crackleChance = 40.0 * crackle * crackle / sampleRate;
    const float noise = params.value (P::noise);
    const float hissGain = noise > 0.0f ? std::pow (10.0f, (36.0f * noise - 66.0f) / 20.0f) : 0.0f;
    const float hissCoef = onePole (6000.0);
    const float e = onePole (30.0);
    const float rumble = params.value (P::rumble);
    const float rumbleGain = rumble > 0.0f ? 1.4f * std::sqrt ((2.0f - e) / e) * std::pow (10.0f, (30.0f * rumble - 50.0f) / 20.0f)
                                           : 0.0f;
    const float depth = (float) (0.0012 * sampleRate);
    const double phaseStep = twoPi * 0.55 / sampleRate;
    const int length = (int) delayLine[0].size();
    float lowCutCoef = 0.0f, toneCoef = 1.0f;
    Rotor wowRotor (wowPhase + phaseStep, phaseStep);

    for (int n = 0, numSamples = buffer.getNumSamples(); n < numSamples; ++n)
    {
        const float w = wowSmoother.getNextValue();
        const float r = wearSmoother.getNextValue();
        if (n % 16 == 0)
        {
            lowCutCoef = onePole (150.0 * r);
            toneCoef = 1.0f - (1.0f - onePole (20000.0 * std::pow (0.2, (double) r))) * std::min (10.0f * r, 1.0f);
        }

        wowPhase += phaseStep;
        if (wowPhase >= twoPi)
            wowPhase -= twoPi;
        const float s = (float) wowRotor.nextSin();

        if (crackleChance > 0.0 && crackleChance > random.nextDouble())
        {
            const float u1 = random.nextFloat(), u2 = random.nextFloat();
            crackleLevel[0] = (0.95f * u1 * u1 * u1 * u1 + 0.05f) * crackleAmp;
            crackleLevel[1] = (0.6f + 0.4f * u2) * crackleLevel[0];
        }

        rumbleState1 += (bipolar() - rumbleState1) * e;
        rumbleState2 += (rumbleState1 - rumbleState2) * e;

        const float delay = (float) wowCentre + s * w * depth;
        const int h = (int) delay;
        const float t = delay - (float) h;
        const auto wrap = [length] (int i) { return i < 0 ? i + length : i; };
        for (int c = 0; c < ch; ++c)
        {
            auto* x = buffer.getWritePointer (c);
            const auto& line = delayLine[c];
            const float p0 = line[(size_t) wrap (writePos - h + 1)];
            const float p1 = line[(size_t) wrap (writePos - h)];
            const float p2 = line[(size_t) wrap (writePos - h - 1)];
            const float p3 = line[(size_t) wrap (writePos - h - 2)];
            const float wet = ((p0 - 2.5f * p1 + 2.0f * p2 - 0.5f * p3 + (0.5f * (p3 - p0) + 1.5f * (p1 - p2)) * t) * t
                               + 0.5f * (p2 - p0)) * t + p1;
            delayLine[c][(size_t) writePos] = x[n];

            hissState[c] += (bipolar() - hissState[c]) * hissCoef;
            const float level = crackleLevel[c];
            crackleLevel[c] = level * crackleDecay;
            const float crackleOut = bipolar() * level;

            float y = wet + crackleOut + hissGain * hissState[c] + rumbleGain * rumbleState2;
            lowCutState[c] += (y - lowCutState[c]) * lowCutCoef;
            y -= lowCutState[c];
            // A coefficient of 1 (wear 0) is no filter: take the value itself, free of the step's rounding.
            toneState[c] = toneCoef == 1.0f ? y : toneState[c] + (y - toneState[c]) * toneCoef;
            x[n] = toneState[c];
        }
        writePos = writePos + 1 < length ? writePos + 1 : 0;
    }

    if (published != nullptr)
        published->store ((float) (wowPhase / twoPi), std::memory_order_relaxed);
}
} // namespace lumvar
