/*
 * Derives a gain envelope from the musical position or from the level of a side-chain signal and
 * multiplies up to two channels by it. In process a trigger fills a hold counter, the target is 1
 * while the counter lasts, and a one-pole envelope follows the target at the attack or release
 * rate. Clock, detector, counter and envelope carry over between blocks until reset, which prepare
 * also calls.
 */
#include "effects/echo/DuckEffect.h"

#include "dsp/DspMath.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const juce::StringArray& sourceChoices()
{
    static const juce::StringArray names { "Beat", "Sidechain" };
    return names;
}

// No value texts of their own: the framework's number text, without a unit label.
enum class P { source, division, threshold, amount, attack, hold, release, enabled, count };

const Row duckRows[] = {
    //       id           name         start   end      interval skew  default
    choice  ("source",    "Source",    sourceChoices, 0),
    choice  ("division",  "Division",  noteDivisionChoices, 8),
    number  ("threshold", "Threshold", -60.0f,    0.0f, 0.01f,   1.0f, -24.0f), // dB
    number  ("amount",    "Amount",    -48.0f,    0.0f, 0.01f,   1.0f, -18.0f), // dB
    number  ("attack",    "Attack",      0.1f,  100.0f, 0.01f,   0.4f,   1.0f), // ms
    number  ("hold",      "Hold",        0.0f,  500.0f, 0.1f,    0.5f,  30.0f), // ms
    number  ("release",   "Release",    10.0f, 1000.0f, 0.1f,    0.4f, 200.0f), // ms
    toggle  ("enabled",   "On",        true),
};
static_assert (std::size (duckRows) == (size_t) P::count);
} // namespace

void DuckEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Duck", duckRows);
}

DuckEffect::DuckEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& transport,
                        SidechainInput* sidechainInput)
    : params (engine, prefix, duckRows), tempo (transport), sidechain (sidechainInput),
      envelopeDisplay (slotDisplayValue (engine, prefix, 0)), positionDisplay (slotDisplayValue (engine, prefix, 1))
{
}

void DuckEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    reset();
}

void DuckEffect::reset()
{
    peak = 0.0f;
    ownPosition = 0.0;
    lastStep = std::numeric_limits<std::int64_t>::min();
    gateOpen = false;
    holdCounter = 0;
    envelope = 0.0f;
}

void DuckEffect::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels == 0)
        return;

    const int n = buffer.getNumSamples();
    const bool fromSidechain = params.value (P::source) > 0.5f;
    const double sr = sampleRate;
    // Beats per sample: 120 BPM at 48 kHz makes 24,000 samples to a beat. The 20 BPM floor keeps
    // this above zero.
    const double e = std::max (tempo.bpm.load (std::memory_order_relaxed), 20.0) / (sr * 60.0);
    const bool hostPosition = tempo.playing.load (std::memory_order_relaxed) && tempo.ppqValid.load (std::memory_order_relaxed);
    // The internal clock also advances in blocks that follow the host. It is read before it moves
    // on, so p0 belongs to the block's first sample.
    const double p0 = hostPosition ? tempo.ppq.load (std::memory_order_relaxed) : ownPosition;
    ownPosition += n * e;
    const double l = divisionBeats (juce::jlimit (0, numNoteDivisions - 1, (int) params.value (P::division)));
    // After a reset the previous step is taken one sample before the block, so a start exactly on
    // an edge fires at once: position 0 gives a last step of -1, then step 0. The small addend
    // counts a position that rounding left a hair below an edge as on it.
    if (lastStep == std::numeric_limits<std::int64_t>::min())
        lastStep = (std::int64_t) std::floor ((p0 - e) / l + 0.000000001);

    // Share of the remaining distance covered per sample: 1 ms at 48 kHz is 48 samples, giving
    // about 0.0206. The 0.01 ms floor prevents a division by zero.
    const float a = (float) (1.0 - std::exp (-1.0 / (sr * std::max (params.value (P::attack) * 0.001, 0.00001))));
    const float r = (float) (1.0 - std::exp (-1.0 / (sr * std::max (params.value (P::release) * 0.001, 0.00001))));
    const float k = (float) std::exp (-1.0 / (sr * 0.01));
    // The extra sample gives a trigger one sample of full target even with a hold of 0.
    const int holdLength = (int) (params.value (P::hold) * 0.001 * sr) + 1;
    const float threshold = dbToGainOrSilence (params.value (P::threshold));
    // About 3 dB below the opening level, so a peak hovering at the threshold does not make the
    // gate chatter.
    const float closeLevel = threshold * 0.7071f;
    const float depth = params.value (P::amount);
    const bool usable = fromSidechain && sidechain != nullptr && sidechain->left != nullptr;

    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        bool triggered = false;
        if (! fromSidechain)
        {
            // Any change of step fires, including a backward jump of the host position.
            const auto step = (std::int64_t) std::floor ((p0 + i * e) / l + 0.000000001);
            triggered = step != lastStep;
            lastStep = step;
        }
        else if (usable)
        {
            // A missing right side or an index past the end reads as silence, so the peak just
            // decays.
            const int index = sidechain->offset + i;
            const auto at = [&] (const float* side) { return side != nullptr && index < sidechain->numSamples ? std::abs (side[index]) : 0.0f; };
            peak = std::max (peak * k, std::max (at (sidechain->left), at (sidechain->right)));
            triggered = gateOpen ? peak > closeLevel : peak > threshold;
            gateOpen = triggered;
        }

        // An open side-chain gate refills the counter at each sample, so the hold runs from its
        // closing; a beat fires for one sample and the hold runs from there.
        if (triggered)
            holdCounter = std::max (holdCounter, holdLength);
        float target = 0.0f;
        if (holdCounter >= 1)
        {
            target = 1.0f;
            --holdCounter;
        }
        envelope += (target - envelope) * (target > envelope ? a : r);
        const float duckDb = envelope * depth;
        // The envelope scales decibels: an amount of -18 dB at envelope 0.5 gives -9 dB, a factor
        // of about 0.355.
        const float gain = duckDb <= -200.0f ? 0.0f : std::pow (10.0f, duckDb / 20.0f);
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] *= gain;
    }

    if (envelopeDisplay != nullptr)
        envelopeDisplay->store (envelope, std::memory_order_relaxed);
    if (positionDisplay != nullptr)
    {
        const double x = (p0 + n * e) / l;
        // Phase within the division at the block's end; -1 marks side-chain mode.
        positionDisplay->store (fromSidechain ? -1.0f : (float) (x - std::floor (x)), std::memory_order_relaxed);
    }
}
} // namespace lumvar
