/*
 * Runs one modulation LFO in sub-block steps and converts between note divisions, rates and order
 * by length. Parameter pointers and the tempo source are fetched once in bind, which comes before
 * prepare because the random seed uses the index set there. Each run reads the parameters, moves
 * the phase and leaves shape, phase and depth behind, from which getOutput works out the wave on
 * demand. The same run publishes display values through relaxed atomics.
 */
#include "modulation/Lfo.h"

#include "core/EffectTypes.h"
#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace lumvar
{
float lfoShapeValue (int shape, float x) noexcept
{
    switch (shape)
    {
        case 0: return std::sin (juce::MathConstants<float>::twoPi * x);
        // Starts at its peak: x = 0 gives 1, x = 0.5 gives -1.
        case 1: return 4.0f * std::abs (x - 0.5f) - 1.0f;
        case 2: return 2.0f * x - 1.0f;
        case 3: return 1.0f - 2.0f * x;
        case 4: return x < 0.5f ? 1.0f : -1.0f;
        default: return 0.0f;
    }
}

float divisionRateHz (int d, double bpm) noexcept
{
    // At 120 BPM, 2 beats pass per second, so a half-beat division runs at 4 Hz.
    return (float) (juce::jmax (bpm, 20.0) / 60.0 / divisionBeats (juce::jlimit (0, 13, d)));
}

int nearestDivision (float rateHz, double bpm) noexcept
{
    const float b = (float) (juce::jmax (bpm, 20.0) / 60.0);
    const float r = juce::jmax (rateHz, 0.000001f);
    int best = -1;
    float bestDistance = 0.0f;
    for (int i = 0; i < numNoteDivisions; ++i)
    {
        // The log of the ratio makes half and double the rate equally far away.
        const float distance = std::abs (std::log ((b / noteDivisions[i].beats) / r));
        if (std::isfinite (distance) && (best < 0 || distance < bestDistance))
        {
            best = i;
            bestDistance = distance;
        }
    }
    // Nothing was chosen if every distance was non-finite, as with an infinite rate.
    return best < 0 ? 8 : best;
}

const std::array<int, 14>& divisionsByLength()
{
    static const auto order = []
    {
        std::array<int, 14> o {};
        for (int i = 0; i < 14; ++i)
            o[(size_t) i] = i;
        // Stable, so divisions of equal length stay in index order.
        std::stable_sort (o.begin(), o.end(), [] (int a, int b) { return noteDivisions[a].beats > noteDivisions[b].beats; });
        return o;
    }();
    return order;
}

int lengthPositionOf (int d) noexcept
{
    const auto& order = divisionsByLength();
    for (int i = 0; i < 14; ++i)
        if (order[(size_t) i] == d)
            return i;
    // An index outside 0..13 also lands here, on the longest division.
    return 0;
}

int divisionAtLengthPosition (int position) noexcept
{
    return divisionsByLength()[(size_t) juce::jlimit (0, 13, position)];
}

Lfo::Lfo() = default;

void Lfo::bind (int lfoIndex, ModulationEngine& engine, const TempoProvider& transport)
{
    index = lfoIndex;
    // Only the address is kept, so the transport must outlive its use here.
    tempo = &transport;
    const auto id = [prefix = lfoPrefix (lfoIndex)] (const char* name) { return prefix + name; };
    shape = engine.valuePointer (id ("shape"));
    rate = engine.valuePointer (id ("rate"));
    sync = engine.valuePointer (id ("sync"));
    division = engine.valuePointer (id ("division"));
    depth = engine.valuePointer (id ("depth"));
    phase = engine.valuePointer (id ("phase"));
}

void Lfo::prepare (double rateHz)
{
    sampleRate = rateHz;
    // No block has this length, so the next run recomputes its step for the new sample rate.
    stepSamples = -1;
    random.setSeed ((juce::int64) (index ^ 0x5a17));
    reset();
}

void Lfo::reset()
{
    cycle = -1;
    phaseAccumulator = holdValue = outputPhase = outputDepth = 0.0f;
    outputShape = 0;
    shownPhase.store (0.0f);
    shownCycle.store (0);
    for (auto& h : holdHistory)
        h.store (0.0f);
}

float Lfo::getOutput() const noexcept
{
    const float v = outputShape == 5 ? holdValue : lfoShapeValue (outputShape, outputPhase);
    return juce::jlimit (-1.0f, 1.0f, v * outputDepth);
}

void Lfo::run (int n)
{
    if (rate == nullptr)
        return;
    const auto load = [] (const std::atomic<float>* p) { return p->load (std::memory_order_relaxed); };

    float hz = load (rate);
    double beats = 0.0;
    if (sync != nullptr && load (sync) > 0.5f)
    {
        const double bpm = juce::jmax (tempo != nullptr ? tempo->bpm.load() : 120.0, 20.0);
        beats = divisionBeats (division != nullptr ? juce::jlimit (0, 13, (int) load (division)) : 8);
        const double period = 60.0 / bpm * beats;
        if (period > 0.0)
            hz = (float) (1.0 / period);
    }

    if (n != stepSamples)
    {
        stepSamples = n;
        stepSeconds = (float) (n / sampleRate);
        // NaN equals nothing, so the test below must recompute the step for the new length.
        stepHz = std::numeric_limits<float>::quiet_NaN();
    }
    if (! (hz == stepHz))
    {
        stepHz = hz;
        step = (float) n * hz / (float) sampleRate;
    }

    int count = 0;
    if (beats > 0.0 && tempo != nullptr && tempo->ppqValid.load() && tempo->playing.load())
    {
        // The phase comes straight from the song position and cannot drift: ppq 5 with 4 beats per
        // cycle gives 1.25, so phase 0.25 in cycle 1.
        const double c = tempo->ppq.load() / beats;
        phaseAccumulator = (float) (c - std::floor (c));
        count = (int) std::floor (c);
    }
    else
    {
        phaseAccumulator += step;
        // A finite phase keeps the loops below bounded whatever the rate.
        if (! std::isfinite (phaseAccumulator))
            phaseAccumulator = 0.0f;
        if (phaseAccumulator >= 1.0f)
        {
            // One step may span several cycles: 2.3 counts 2 and leaves 0.3.
            const float whole = std::floor (phaseAccumulator);
            count += (int) whole;
            phaseAccumulator -= whole;
        }
        while (phaseAccumulator < 0.0f)
            phaseAccumulator += 1.0f;
        // Counted from the last cycle, so without a wrap the count equals it and the held value
        // stays.
        count += cycle;
    }

    // The offset shifts only the phase that is read; the accumulator, and with it the moment of a
    // new held value, stays put.
    float p = phaseAccumulator + (phase != nullptr ? load (phase) : 0.0f);
    if (! (p > 0.0f && p < 1.0f))   // inside, the floor is 0 and changes nothing
        p -= std::floor (p);

    int s = shape != nullptr ? (int) load (shape) : 0;
    if (s < 0)
        s = 0;
    s = juce::jmin (s, 5);

    // A count that differs in either direction draws one new value, however many cycles were
    // passed, so a jump back in the song draws too.
    if (s == 5 && count != cycle)
    {
        cycle = count;
        holdValue = 2.0f * random.nextFloat() - 1.0f;
    }
    // The wave is worked out when a route asks for it: most LFOs feed none.
    outputShape = s;
    outputPhase = p;
    outputDepth = depth != nullptr ? load (depth) : 1.0f;

    shownPhase.store (phaseAccumulator, std::memory_order_relaxed);
    shownRate.store (hz, std::memory_order_relaxed);
    shownBlockSeconds.store (stepSeconds, std::memory_order_relaxed);
    if (s == 5)
    {
        // The mask wraps negative cycles as well: -1 goes to slot 31, 33 to slot 1.
        holdHistory[(size_t) (cycle & 31)].store (holdValue, std::memory_order_relaxed);
        shownCycle.store (cycle, std::memory_order_relaxed);
    }
}
} // namespace lumvar
