/*
 * Bends the pitch of up to two channels by storing them in a ring buffer and reading them back at
 * a delay that a slow and a fast sine keep moving. prepare sizes the ring for the sample rate and
 * ends in reset; until then process leaves the buffer as it is. Each sample is stored before it is
 * read, so the output can overwrite the input in place. The ring, the write index and both phases
 * carry over from block to block.
 */
#include "effects/character/WobbleEffect.h"

#include "core/ParameterIds.h"
#include "core/ParameterRows.h"
#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Listed in the order of rows; the assertion below the table checks the count but not the order.
enum class P { amount, balance, wowRate, flutterRate, stereo, enabled, count };

const Row rows[] = {
    //        id             label           start  end     step    centre  default  unit
    linear  ("amount",      "Amount",        0.0f, 100.0f, 0.1f,            10.0f,  "%"),
    linear  ("balance",     "Wow/Flutter",   0.0f, 100.0f, 0.1f,            10.0f,  "%"),
    centred ("wowRate",     "Wow Rate",      0.1f,   4.0f, 0.001f, 0.8f,     0.4f,  "Hz"),
    centred ("flutterRate", "Flutter Rate",  6.0f,  20.0f, 0.01f, 10.0f,     8.0f,  "Hz"),
    toggle  ("stereo",      "Stereo", false),
    toggle  ("enabled",     "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr double twoPi = juce::MathConstants<double>::twoPi;

// Base delay in seconds: above the deepest wow plus flutter, so reads always lie behind the write point.
constexpr double baseSeconds = 0.021;

// The second channel's wow runs 144 degrees ahead.
constexpr double stereoOffset = 2.5132741228718345;
} // namespace

void WobbleEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Wobble", rows);
}

double WobbleEffect::logInterpolate (double x, double x0, double y0, double x1, double y1) noexcept
{
    // Halfway on the log scale gives the halfway value: x = 2 between 1 and 4 turns 16.5 and 14.7
    // into 15.6. x and x0 must be positive, and x1 must differ from x0.
    return y0 + (y1 - y0) * juce::jlimit (0.0, 1.0, std::log (x / x0) / std::log (x1 / x0));
}

double WobbleEffect::flutterDepth (double rateHz) noexcept
{
    // The two segments meet at 2.83 ms at 10 Hz, so the depth has no step there; outside 6 to 20
    // Hz the clamp holds 3.42 or 1.78.
    return rateHz <= 10.0 ? logInterpolate (rateHz, 6.0, 3.42, 10.0, 2.83) : logInterpolate (rateHz, 10.0, 2.83, 20.0, 1.78);
}

double WobbleEffect::wowDepth (double rateHz) noexcept
{
    return rateHz <= 1.0 ? 16.5 : logInterpolate (rateHz, 1.0, 16.5, 4.0, 14.7);
}

WobbleEffect::WobbleEffect (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows)
{
    const int slot = slotIndexOf (prefix);
    // Both pointers are set together or stay null, which is why process tests just one of them.
    if (slot >= 0 && slot < numSlots)
    {
        wowDisplay = &engine.indicators[(size_t) slot].values[0];
        flutterDisplay = &engine.indicators[(size_t) slot].values[1];
    }
}

void WobbleEffect::prepare (double newSampleRate, int)
{
    sampleRate = newSampleRate;
    // At 44100 Hz this is 927 samples and the ring 1870. The deepest sweep is 16.5 + 3.42 = 19.92
    // ms either way, so the delay stays between about 1 and 41 ms, inside the ring's 42 ms.
    baseDelay = (int) std::ceil (baseSeconds * newSampleRate);
    ringLength = 2 * baseDelay + 16;
    if (ring.getNumChannels() != 2 || ring.getNumSamples() != ringLength)
    {
        // Resizing doesn't promise silent content, so the flag makes reset clear it.
        ring.setSize (2, ringLength);
        ringClear = false;
    }
    reset();
}

void WobbleEffect::reset()
{
    // The clear is skipped when nothing has been written since the last one.
    if (! ringClear)
        ring.clear();
    ringClear = true;
    writeIndex = 0;
    wowPhase = flutterPhase = 0.0;
}

void WobbleEffect::process (juce::AudioBuffer<float>& buffer)
{
    juce::ScopedNoDenormals noDenormals;
    if (ring.getNumSamples() != ringLength || ringLength < 4)
        return;   // not prepared

    if (wowDisplay != nullptr)
    {
        wowDisplay->store ((float) wowPhase, std::memory_order_relaxed);
        flutterDisplay->store ((float) flutterPhase, std::memory_order_relaxed);
    }

    const double amount = juce::jlimit (0.0, 1.0, params.value (P::amount) * 0.01);
    const double balance = juce::jlimit (0.0, 1.0, params.value (P::balance) * 0.01);
    const double wowRate = juce::jlimit (0.1, 4.0, (double) params.value (P::wowRate));
    const double flutterRate = juce::jlimit (6.0, 20.0, (double) params.value (P::flutterRate));
    const int n = buffer.getNumSamples();
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (n <= 0 || channels == 0)
        return;

    const double perMs = sampleRate * 0.001;
    // At a balance of 0.5 both sweeps have full depth, and either side of it one of them fades
    // out: at 0.1 wow keeps a factor of 1 and flutter gets 0.2.
    const double wowSamples = std::min (2.0 * (1.0 - balance), 1.0) * amount * wowDepth (wowRate) * perMs;
    const double flutterSamples = std::min (2.0 * balance, 1.0) * amount * flutterDepth (flutterRate) * perMs;
    const double offset = params.on (P::stereo) ? stereoOffset : 0.0;
    const double wowStep = wowRate * twoPi / sampleRate;
    const double flutterStep = flutterRate * twoPi / sampleRate;

    // With one channel both entries point at channel 0, so both ring channels get the same input.
    float* io[2] = { buffer.getWritePointer (0), buffer.getWritePointer (channels - 1) };
    float* store[2] = { ring.getWritePointer (0), ring.getWritePointer (1) };
    const int length = ringLength;
    ringClear = false;

    // The sines run as rotating phasors within the block, started from the exact phases.
    double wowSin = std::sin (wowPhase), wowCos = std::cos (wowPhase);
    double flutterSin = std::sin (flutterPhase), flutterCos = std::cos (flutterPhase);
    const double wowRotSin = std::sin (wowStep), wowRotCos = std::cos (wowStep);
    const double flutterRotSin = std::sin (flutterStep), flutterRotCos = std::cos (flutterStep);
    const double offsetSin = std::sin (offset), offsetCos = std::cos (offset);

    for (int i = 0; i < n; ++i)
    {
        store[0][writeIndex] = io[0][i];
        store[1][writeIndex] = io[channels - 1][i];
        if (++writeIndex == length)
            writeIndex = 0;

        const double flutter = flutterSin * flutterSamples;
        const double wow[2] = { wowSin, wowSin * offsetCos + wowCos * offsetSin };
        for (int c = 0; c < channels; ++c)
        {
            const double delay = wow[c] * wowSamples + baseDelay + flutter;
            // writeIndex has already moved on, so the newest sample sits one behind it.
            double p = (writeIndex - 1) - delay;
            while (p < 0.0)
                p += length;
            const int k = (int) p;
            const float t = (float) (p - k);
            const float* r = store[c];
            const int k1 = k + 1 < length ? k + 1 : k + 1 - length;
            const int k2 = k1 + 1 < length ? k1 + 1 : k1 + 1 - length;
            // Catmull-Rom cubic through the four samples around p: t = 0 gives x0 and t = 1 would
            // give x1, so the curve joins up from one pair of samples to the next.
            const float m = r[k == 0 ? length - 1 : k - 1];
            const float x0 = r[k];
            const float x1 = r[k1];
            const float x2 = r[k2];
            io[c][i] = x0 + t * (0.5f * (x1 - m) + t * ((m - 2.5f * x0 + 2.0f * x1 - 0.5f * x2)
                                                       + t * (1.5f * (x0 - x1) + 0.5f * (x2 - m))));
        }

        // The cosine's update still needs the old sine, hence the temporary.
        const double ws = wowSin * wowRotCos + wowCos * wowRotSin;
        wowCos = wowCos * wowRotCos - wowSin * wowRotSin;
        wowSin = ws;
        const double fsn = flutterSin * flutterRotCos + flutterCos * flutterRotSin;
        flutterCos = flutterCos * flutterRotCos - flutterSin * flutterRotSin;
        flutterSin = fsn;

        // These phases, kept beside the phasors, start the next block, so the phasors' rounding
        // errors can't build up beyond one block.
        wowPhase += wowStep;
        if (wowPhase > twoPi)
            wowPhase -= twoPi;
        flutterPhase += flutterStep;
        if (flutterPhase > twoPi)
            flutterPhase -= twoPi;
    }
}
} // namespace lumvar
