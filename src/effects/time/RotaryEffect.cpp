/*
 * Turns the input into a rotating-speaker sound: it sums to mono, saturates, splits at 800 Hz and
 * sends each band through its own modulated delay and level. prepare sizes the delay lines and
 * ends in reset, and until it has run process returns without touching the audio. Parameters reach
 * process through ParameterView, with drive, balance and width ramped per sample. The two rotors
 * share one write position, so both lines must keep equal length. Rotor angles and speeds persist
 * between blocks, which keeps the swing continuous, and are also published to the display slots.
 */
#include "effects/time/RotaryEffect.h"

#include "dsp/FastMath.h"
#include "effects/SlotDisplay.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Each enumerator is the index of its row in rotaryRows, so both lists must stay in the same
// order; the static_assert below catches a differing count but not a swap.
enum class P { fast, ramp, drive, balance, width, enabled, count };

const Row rotaryRows[] = {
    //       id         name       start  end   interval skew  default
    toggle  ("fast",    "Fast",    false),
    number  ("ramp",    "Ramp",    0.05f, 4.0f, 0.001f,  0.5f, 0.8f), // seconds
    number  ("drive",   "Drive",   0.0f,  1.0f, 0.001f,  1.0f, 0.2f),
    number  ("balance", "Balance", -1.0f, 1.0f, 0.001f,  1.0f, 0.0f),
    number  ("width",   "Width",   0.0f,  1.0f, 0.001f,  1.0f, 0.8f),
    toggle  ("enabled", "On",      true),
};
static_assert (std::size (rotaryRows) == (size_t) P::count);

constexpr double twoPi = juce::MathConstants<double>::twoPi;

//                       slow    fast   glide x ramp  delay swing (s)  level swing
struct RotorConstants { double slow, fast, glide, swing; float level; };
// Speeds are in revolutions per second. The glide factor multiplies the Ramp setting, so at the
// default 0.8 s the horn's speed has a time constant of 0.8 s and the drum's 3.2 s.
constexpr RotorConstants hornConstants { 0.8,  6.8, 1.0, 0.00044, 0.5f };
constexpr RotorConstants drumConstants { 0.67, 5.9, 4.0, 0.00025, 0.3f };
// Must exceed the larger swing by a few samples: at 48 kHz the centre is 144 samples and the horn
// swings 21.12 either way, so delays run from about 122.9 to 165.1.
constexpr double delayCentre = 0.003;

/** sin and cos of an angle carried by rotation; the per-sample step is far below 0.01 rad, so its sin and cos
    come from short series exact to double rounding. */
struct Phasor
{
    // process builds a new phasor from the stored angle for each block, so rounding error in the
    // rotation cannot build up beyond one block.
    explicit Phasor (double angle) noexcept : s (std::sin (angle)), c (std::cos (angle)) {}

    void turn (double step) noexcept
    {
        const double step2 = step * step;
        const double sinStep = step * (1.0 - step2 * (1.0 / 6.0 - step2 / 120.0));
        const double cosStep = 1.0 - step2 * (0.5 - step2 / 24.0);
        // The new sine is held aside because the cosine line still needs the old one.
        const double ns = s * cosStep + c * sinStep;
        c = c * cosStep - s * sinStep;
        s = ns;
    }

    double s, c;
};
} // namespace

void RotaryEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Rotary", rotaryRows);
}

RotaryEffect::RotaryEffect (ModulationEngine& engine, juce::String prefix)
    : params (engine, prefix, rotaryRows),
      hornAngleDisplay (slotDisplayValue (engine, prefix, 0)),
      drumAngleDisplay (slotDisplayValue (engine, prefix, 1)),
      hornSpeedDisplay (slotDisplayValue (engine, prefix, 2)),
      drumSpeedDisplay (slotDisplayValue (engine, prefix, 3))
{
}

void RotaryEffect::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    // 10 ms plus room for the interpolation points: 488 samples at 48 kHz, far more than the
    // longest delay read.
    const auto length = (size_t) std::floor (0.01 * sampleRate) + 8;
    horn.line.resize (length, 0.0f);
    drum.line.resize (length, 0.0f);
    // One channel is enough, because process feeds the crossover the mono sum.
    crossover.prepare ({ sampleRate, (juce::uint32) juce::jmax (1, maxBlock), 1 });
    crossover.setCutoffFrequency (800.0f);
    const int ramp = (int) std::floor (0.05 * sampleRate);
    smoothedDrive.reset (ramp);
    smoothedBalance.reset (ramp);
    smoothedWidth.reset (ramp);
    reset();
}

void RotaryEffect::reset()
{
    std::fill (horn.line.begin(), horn.line.end(), 0.0f);
    std::fill (drum.line.begin(), drum.line.end(), 0.0f);
    writePos = 0;
    horn.angle = 0.0;
    // The drum starts a quarter turn ahead of the horn, so the two do not swing in step from the
    // first sample.
    drum.angle = juce::MathConstants<double>::halfPi;
    // Makes the next process call take speeds and smoothed values straight from the settings
    // instead of gliding to them.
    started = false;
    crossover.reset();
}

float RotaryEffect::readLine (const Rotor& rotor, float delay) const noexcept
{
    // Cubic interpolation that gives y1 at t = 0 and y2 at t = 1. The delay must be at least 2,
    // since y0 sits k - 1 back and the newest sample is one back; a smaller one would reach the
    // oldest cell at writePos.
    const int length = (int) rotor.line.size();
    const int k = (int) delay;
    const float t = delay - (float) k;
    const auto at = [&] (int back)
    {
        int i = writePos - back;
        while (i < 0)
            i += length;
        return rotor.line[(size_t) i];
    };
    // y1 lies k samples back (the newest is one back), y0 the one after it.
    const float y0 = at (k - 1), y1 = at (k), y2 = at (k + 1), y3 = at (k + 2);
    return (((1.5f * (y1 - y2) + 0.5f * (y3 - y0)) * t + (y0 - 2.5f * y1 + 2.0f * y2 - 0.5f * y3)) * t
            + 0.5f * (y2 - y0)) * t + y1;
}

void RotaryEffect::process (juce::AudioBuffer<float>& buffer)
{
    // The null test on the first pointer stands for all four. The values published are those left
    // by the previous block.
    if (hornAngleDisplay != nullptr)
    {
        hornAngleDisplay->store ((float) horn.angle, std::memory_order_relaxed);
        drumAngleDisplay->store ((float) drum.angle, std::memory_order_relaxed);
        hornSpeedDisplay->store ((float) horn.speed, std::memory_order_relaxed);
        drumSpeedDisplay->store ((float) drum.speed, std::memory_order_relaxed);
    }
    const int channels = juce::jmin (2, buffer.getNumChannels());
    if (channels == 0 || horn.line.empty())
        return;

    juce::ScopedNoDenormals noDenormals;
    smoothedDrive.setTargetValue (params.value (P::drive));
    smoothedBalance.setTargetValue (params.value (P::balance));
    smoothedWidth.setTargetValue (params.value (P::width));
    const bool fast = params.on (P::fast);
    const double hornTarget = fast ? hornConstants.fast : hornConstants.slow;
    const double drumTarget = fast ? drumConstants.fast : drumConstants.slow;
    // The floor keeps the exponents below finite. Each coefficient is that of a one-pole glide,
    // which covers about 63 % of a speed change in glide x r seconds.
    const double r = std::max ((double) params.value (P::ramp), 0.01);
    const double a = 1.0 - std::exp (-1.0 / (hornConstants.glide * r * sampleRate));
    const double b = 1.0 - std::exp (-1.0 / (drumConstants.glide * r * sampleRate));
    if (! started)
    {
        horn.speed = hornTarget;
        drum.speed = drumTarget;
        smoothedDrive.setCurrentAndTargetValue (params.value (P::drive));
        smoothedBalance.setCurrentAndTargetValue (params.value (P::balance));
        smoothedWidth.setCurrentAndTargetValue (params.value (P::width));
        started = true;
    }

    const int length = (int) horn.line.size();
    const float centre = (float) (delayCentre * sampleRate);
    const float hornSwing = (float) (hornConstants.swing * sampleRate);
    const float drumSwing = (float) (drumConstants.swing * sampleRate);
    const double radiansPerSample = twoPi / sampleRate;
    Phasor hornPhase (horn.angle), drumPhase (drum.angle);
    // Outside the 0 to 1 range of width, so the first sample computes the offset's sine and
    // cosine.
    float lastWidth = -1.0f;
    double so = 0.0, co = 1.0;
    auto* left = buffer.getWritePointer (0);
    auto* right = channels > 1 ? buffer.getWritePointer (1) : nullptr;

    for (int i = 0, n = buffer.getNumSamples(); i < n; ++i)
    {
        const float drive = 1.0f + 5.0f * smoothedDrive.getNextValue();
        const float balance = smoothedBalance.getNextValue();
        const float width = smoothedWidth.getNextValue();
        // Balance only attenuates: at +0.5 the horn stays at 1 and the drum drops to 0.5, at -1
        // the horn is silent.
        const float hornLevel = std::min (1.0f + balance, 1.0f);
        const float drumLevel = std::min (1.0f - balance, 1.0f);

        horn.speed += (hornTarget - horn.speed) * a;
        drum.speed += (drumTarget - drum.speed) * b;
        const double hornStep = horn.speed * radiansPerSample;
        const double drumStep = drum.speed * radiansPerSample;
        horn.angle += hornStep;
        // One subtraction is enough because a step is a tiny part of a turn. The wrapped angle
        // seeds the next block's phasor.
        if (horn.angle >= twoPi)
            horn.angle -= twoPi;
        drum.angle += drumStep;
        if (drum.angle >= twoPi)
            drum.angle -= twoPi;
        hornPhase.turn (hornStep);
        drumPhase.turn (drumStep);

        const float sum = right != nullptr ? 0.5f * (left[i] + right[i]) : left[i];
        // Dividing by the drive keeps quiet signals near unity gain while loud ones are limited to
        // 1 / drive.
        const float x = tanhViaExp (sum * drive) / drive;
        float low = 0.0f, high = 0.0f;
        crossover.processSample (0, x, low, high);

        // The ears sit a quarter of the width's turn either side: rotate each rotor's phasor by that offset.
        if (width != lastWidth)
        {
            lastWidth = width;
            // At full width each ear is a quarter turn off, half a turn apart; at width 0 both
            // ears hear the same signal.
            const double offset = 0.25 * twoPi * width;
            so = std::sin (offset);
            co = std::cos (offset);
        }
        float ears[2];
        for (int e = 0; e < 2; ++e)
        {
            const double sign = e == 0 ? -1.0 : 1.0;
            // Angle-sum formulas give the sine and cosine of angle plus or minus offset without a
            // trigonometric call per sample.
            const float hornSin = (float) (hornPhase.s * co + sign * hornPhase.c * so);
            const float hornCos = (float) (hornPhase.c * co - sign * hornPhase.s * so);
            const float drumSin = (float) (drumPhase.s * co + sign * drumPhase.c * so);
            const float drumCos = (float) (drumPhase.c * co - sign * drumPhase.s * so);
            // Delay follows the sine and level the cosine, so a rotor is loudest as its delay
            // passes the centre.
            const float hornPart = readLine (horn, centre + hornSwing * hornSin) * hornLevel
                                   * (1.0f + hornConstants.level * hornCos);
            const float drumPart = readLine (drum, centre + drumSwing * drumSin) * drumLevel
                                   * (1.0f + drumConstants.level * drumCos);
            ears[e] = drumPart + hornPart;
        }

        // Written after both ears have read, which is what makes the newest sample one back in
        // readLine.
        horn.line[(size_t) writePos] = high;
        drum.line[(size_t) writePos] = low;
        writePos = writePos + 1 < length ? writePos + 1 : 0;

        left[i] = ears[0];
        if (right != nullptr)
            right[i] = ears[1];
    }
}
} // namespace lumvar
