/*
 * Mixes the input to mono, writes it into one short delay line and replaces the output with three
 * taps of that line, whose delays swing with a chorus modulator and a 6 Hz shimmer. prepare()
 * sizes the line and must run before process(), which returns early while the line is empty. The
 * phases carry over from block to block as members, while the rotors giving their sines are
 * rebuilt from them each block.
 */
#include "effects/echo/EnsembleEffect.h"

#include "dsp/DelayRing.h"
#include "dsp/Rotor.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Indexes ensembleRows, so both must keep the same order; the assertion below checks only the
// count.
enum class P { speed, depth, shimmer, width, enabled, count };

const Row ensembleRows[] = {
    //       id         name       start  end   interval skew  default
    number  ("speed",   "Speed",   0.1f,  3.0f, 0.001f,  0.5f, 0.6f), // Hz
    number  ("depth",   "Depth",   0.0f,  1.0f, 0.001f,  1.0f, 0.6f),
    number  ("shimmer", "Shimmer", 0.0f,  1.0f, 0.001f,  1.0f, 0.4f),
    number  ("width",   "Width",   0.0f,  1.0f, 0.001f,  1.0f, 1.0f),
    toggle  ("enabled", "On",      true),
};
static_assert (std::size (ensembleRows) == (size_t) P::count);
} // namespace

void EnsembleEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Ensemble", ensembleRows);
}

EnsembleEffect::EnsembleEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, ensembleRows),
      chorusDisplay (slotDisplayValue (engine, prefix, 0)), shimmerDisplay (slotDisplayValue (engine, prefix, 1))
{
}

void EnsembleEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // The longest delay is 10 ms base, 4 ms chorus and 0.4 ms shimmer. At 48 kHz that is 691.2
    // samples; the cubic reads back to 691 + 2 = 693, within the 699 allocated.
    line.assign ((size_t) std::floor (0.0144 * sampleRate) + 8, 0.0f);
    const int ramp = (int) std::floor (0.05 * sampleRate);
    depth.reset (ramp);
    shimmer.reset (ramp);
    width.reset (ramp);
    reset();
}

void EnsembleEffect::reset()
{
    std::fill (line.begin(), line.end(), 0.0f);
    writeIndex = 0;
    chorusPhase = shimmerPhase = 0.0;
    // Makes the next block jump to the current settings instead of ramping from old ones.
    started = false;
}

void EnsembleEffect::process (juce::AudioBuffer<float>& buffer)
{
    if (chorusDisplay != nullptr)
        chorusDisplay->store ((float) chorusPhase, std::memory_order_relaxed);
    if (shimmerDisplay != nullptr)
        shimmerDisplay->store ((float) shimmerPhase, std::memory_order_relaxed);
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels == 0 || line.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    if (! started)
    {
        depth.setCurrentAndTargetValue (params.value (P::depth));
        shimmer.setCurrentAndTargetValue (params.value (P::shimmer));
        width.setCurrentAndTargetValue (params.value (P::width));
        started = true;
    }
    depth.setTargetValue (params.value (P::depth));
    shimmer.setTargetValue (params.value (P::shimmer));
    width.setTargetValue (params.value (P::width));

    constexpr double twoPi = juce::MathConstants<double>::twoPi;
    const double sr = sampleRate;
    const double base = 0.01 * sr, chorusSwing = 0.004 * sr, shimmerSwing = 0.0004 * sr;
    const float g = std::pow (3.0f, -0.75f);
    const double chorusStep = twoPi * juce::jlimit (0.01f, 10.0f, params.value (P::speed)) / sr;
    const double shimmerStep = twoPi * 6.0 / sr;
    const int length = (int) line.size();
    // One added length is enough, as no read reaches further back than the line is long.
    const auto wrap = [length] (int i) { return i < 0 ? i + length : i; };
    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;
    // Both modulators turn evenly: rotate them, and reach the voices' offsets by angle addition.
    Rotor chorusRotor (chorusPhase + chorusStep, chorusStep), shimmerRotor (shimmerPhase + shimmerStep, shimmerStep);
    const double offsetSin[3] = { 0.0, std::sin (twoPi / 3.0), std::sin (2.0 * twoPi / 3.0) };
    const double offsetCos[3] = { 1.0, std::cos (twoPi / 3.0), std::cos (2.0 * twoPi / 3.0) };
    // Outside the width's 0..1 range, so the first sample computes the pans.
    float lastWidth = -1.0f;
    float panLeft[3] {}, panRight[3] {};

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float d = depth.getNextValue(), s = shimmer.getNextValue(), w = width.getNextValue();
        chorusPhase += chorusStep;
        // One subtraction suffices, because a step is far smaller than a turn.
        if (chorusPhase >= twoPi)
            chorusPhase -= twoPi;
        shimmerPhase += shimmerStep;
        if (shimmerPhase >= twoPi)
            shimmerPhase -= twoPi;
        const double cs = chorusRotor.s, cc = chorusRotor.c, ss = shimmerRotor.s, sc = shimmerRotor.c;
        chorusRotor.advance();
        shimmerRotor.advance();
        if (w != lastWidth)
        {
            lastWidth = w;
            for (int k = 0; k < 3; ++k)
            {
                // At width 1 the angles are 0, a quarter and a half of pi: left, centre and right.
                // At width 0 all three sit at the centre with a gain of 1 per side.
                const float angle = ((float) (k - 1) * w + 1.0f) * juce::MathConstants<float>::pi / 4.0f;
                panLeft[k] = juce::MathConstants<float>::sqrt2 * std::cos (angle);
                panRight[k] = juce::MathConstants<float>::sqrt2 * std::sin (angle);
            }
        }

        // Both inputs are read before the outputs overwrite them below.
        const float x = (left[i] + (right != nullptr ? right[i] : left[i])) / 2.0f;
        float outLeft = 0.0f, outRight = 0.0f;
        for (int k = 0; k < 3; ++k)
        {
            const double chorusSin = cs * offsetCos[k] + cc * offsetSin[k];
            const double shimmerSin = ss * offsetCos[k] + sc * offsetSin[k];
            // At 48 kHz with depth 0.6, a chorus sine of 1 and no shimmer, this gives 115.2 + 480
            // = 595.2 samples, so whole is 595 and t about 0.2.
            const double delay = (chorusSin + 1.0) * d * chorusSwing / 2.0 + base + shimmerSin * s * shimmerSwing;
            const int whole = (int) delay;
            const float t = (float) (delay - whole);
            const float p0 = line[(size_t) wrap (writeIndex - whole + 1)];
            const float p1 = line[(size_t) wrap (writeIndex - whole)];
            const float p2 = line[(size_t) wrap (writeIndex - whole - 1)];
            const float p3 = line[(size_t) wrap (writeIndex - whole - 2)];
            // From p1 toward the older p2, as the shared ring's cubic reads.
            const float voice = catmullRom (p0, p1, p2, p3, t) * g;
            outLeft += panLeft[k] * voice;
            outRight += panRight[k] * voice;
        }
        // Written after the taps are read; the shortest delay, 9.6 ms, keeps them clear of this
        // position.
        line[(size_t) writeIndex] = x;
        writeIndex = writeIndex + 1 < length ? writeIndex + 1 : 0;
        left[i] = outLeft;
        if (right != nullptr)
            right[i] = outRight;
    }
}
} // namespace lumvar
