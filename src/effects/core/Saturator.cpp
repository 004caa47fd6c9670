/*
 * Multiplies the signal by a drive gain, bends it through a tanh, tape or hard-clip curve at the
 * oversampled rate and divides the gain out again, then applies a movable low-pass and a fixed
 * high-pass at the base rate. prepare sizes the oversampler, allocates the tone coefficients and
 * computes the high-pass, so it has to run before process. reset clears the filter memories and
 * makes the next process call redesign the tone. Both channels share coefficients but keep their
 * own filter state.
 */
#include "effects/core/Saturator.h"

#include "dsp/DriveStage.h"
#include "dsp/DspMath.h"
#include "core/ParameterRows.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// Rows are addressed by this enum, in table order.
enum class P { type, drive, tone, enabled, count };

const Row saturatorRows[] = {
    //      id         name         start   end    step    skew  default
    choice ("type",    "Sat Type",  { "Tube", "Tape", "Hard Clip" }, 0),
    number ("drive",   "Sat Drive", -12.0f, 24.0f, 0.01f,  1.0f, 0.0f),   // dB
    number ("tone",    "Sat Tone",  -1.0f,  1.0f,  0.001f, 1.0f, 0.0f),
    toggle ("enabled", "Sat On",    true),
};
// Catches a row added without its enumerator, or the reverse, but not two rows in swapped order.
static_assert (std::size (saturatorRows) == (size_t) P::count);

constexpr double highPassHz = 18.0;
constexpr double sqrt2 = 1.4142135623730951;

// Logarithmic knob scale: -1 gives 10^3 = 1000 Hz, 0 gives 10^3.6275, about 4.24 kHz, and 1 gives
// 10^4.255, about 18 kHz. The upper limit stays just under half the sample rate, where the tangent
// in toneDesign would blow up.
double toneFrequency (float toneValue, double sampleRate) noexcept
{
    const double t = juce::jlimit (-1.0, 1.0, (double) toneValue);
    const double hz = std::pow (10.0, (t + 1.0) * 0.5 * 1.255 + 3.0);
    return juce::jlimit (20.0, 0.499 * sampleRate, hz);
}

// Dividing by the gain after the curve keeps quiet signals near their old level when the curve has
// unit slope at zero, as tanh and the clipper do, so drive mainly lowers the ceiling. With the
// clipper at a gain of 4, an input of 0.1 stays 0.1, while 0.5 becomes 1 / 4 = 0.25.
template <typename Shape>
void shape (juce::dsp::AudioBlock<float>& block, size_t channels, float gain, float inverse, Shape&& curve) noexcept
{
    for (size_t ch = 0; ch < channels; ++ch)
    {
        auto* x = block.getChannelPointer (ch);
        for (size_t i = 0; i < block.getNumSamples(); ++i)
            x[i] = curve (gain * x[i]) * inverse;
    }
}

// The block is passed by value but only refers to the samples, so the filter writes into the
// caller's buffer.
void runFilter (juce::dsp::IIR::Filter<float>& filter, juce::dsp::AudioBlock<float> channel) noexcept
{
    filter.process (juce::dsp::ProcessContextReplacing<float> (channel));
    filter.snapToZero();
}
} // namespace

void Saturator::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, saturatorRows);
}

Saturator::Saturator (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, saturatorRows) {}

Saturator::~Saturator() = default;

std::array<float, 6> Saturator::toneDesign (float toneValue) const
{
    // Bilinear transform with the cutoff pre-warped by the tangent. The b terms add up to 4c and
    // so does 1 + a1 + a2, which gives unity gain at DC.
    const double n = 1.0 / std::tan (juce::MathConstants<double>::pi * toneFrequency (toneValue, sampleRate) / sampleRate);
    const double c = 1.0 / (1.0 + sqrt2 * n + n * n);
    return { (float) c, (float) (2.0 * c), (float) c,
             1.0f, (float) (2.0 * c * (1.0 - n * n)), (float) (c * (1.0 - sqrt2 * n + n * n)) };
}

void Saturator::HighPass::clear() noexcept
{
    std::fill (std::begin (s1), std::end (s1), 0.0);
    std::fill (std::begin (s2), std::end (s2), 0.0);
}

void Saturator::HighPass::process (float* x, int numSamples, int channel) noexcept
{
    double z1 = s1[channel], z2 = s2[channel];
    for (int i = 0; i < numSamples; ++i)
    {
        const double in = x[i];
        const double y = b0 * in + z1;
        z1 = b1 * in - a1 * y + z2;
        z2 = b2 * in - a2 * y;
        x[i] = (float) y;
    }
    // Some 300 dB down: a decayed state is cleared rather than left to run into denormals.
    s1[channel] = std::abs (z1) < 1.0e-15 ? 0.0 : z1;
    s2[channel] = std::abs (z2) < 1.0e-15 ? 0.0 : z2;
}

void Saturator::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    oversampler.initProcessing ((size_t) juce::jmax (1, maxBlock));
    latency = (int) std::lround (oversampler.getLatencyInSamples());

    // Here n is the tangent itself, not its reciprocal as in toneDesign. The b terms c, -2c and c
    // add up to zero, so a constant offset is blocked.
    const double n = std::tan (highPassHz * juce::MathConstants<double>::pi / sampleRate);
    const double c = 1.0 / (1.0 + sqrt2 * n + n * n);
    highPass.b0 = c;
    highPass.b1 = -2.0 * c;
    highPass.b2 = c;
    highPass.a1 = 2.0 * c * (n * n - 1.0);
    highPass.a2 = c * (1.0 - sqrt2 * n + n * n);

    // toneDesign reads sampleRate, so the new rate has to be stored before this.
    toneCoefficients = new Coefficients (toneDesign (params.value (P::tone)));
    toneLeft.coefficients = toneRight.coefficients = toneCoefficients;

    // 50 ms of samples, 2205 at 44.1 kHz. The length is set before reset() puts the ramp on the
    // current drive.
    driveRamp.reset ((int) std::floor (0.05 * sampleRate));
    reset();
}

void Saturator::reset()
{
    oversampler.reset();
    toneLeft.reset();
    toneRight.reset();
    highPass.clear();

    // As a fresh instance: the drive at its setting rather than mid-glide, and the tone redesigned at the next call,
    // since one that crept by less than the redesign step would otherwise keep its old filter.
    lastTone = 1.0e9f;
    driveRamp.setCurrentAndTargetValue (params.value (P::drive));
}

void Saturator::process (juce::AudioBuffer<float>& buffer)
{
    // Channels beyond the second are left as they are.
    const int channels = juce::jmin (2, buffer.getNumChannels());
    const int numSamples = buffer.getNumSamples();
    if (channels == 0 || numSamples == 0)
        return;

    juce::ScopedNoDenormals noDenormals;

    const float t = params.value (P::tone);
    if (std::abs (t - lastTone) > 0.001f)
    {
        // Written in place: both tone filters share the set, and its storage already fits a biquad.
        *toneCoefficients = toneDesign (t);
        lastTone = t;
    }

    driveRamp.setTargetValue (params.value (P::drive));
    // The ramp moves on by the whole block and one gain serves all its samples.
    const float d = driveRamp.skip (numSamples);
    const float g = dbToGainOrSilence (d);
    // At zero gain the reciprocal would be infinite and 0 * inf a NaN, so 1 stands in.
    const float inverse = g > 0.0f ? 1.0f / g : 1.0f;

    juce::dsp::AudioBlock<float> block (buffer.getArrayOfWritePointers(), (size_t) channels, (size_t) numSamples);
    auto up = oversampler.processSamplesUp (block);
    const auto upChannels = juce::jmin ((size_t) channels, up.getNumChannels());

    switch (params.truncatedChoice (P::type))
    {
        case 0:  shape (up, upChannels, g, inverse, [] (float x) { return std::tanh (x); }); break;
        case 1:  shape (up, upChannels, g, inverse, [] (float x) { return tapeShape (x); }); break;
        default: shape (up, upChannels, g, inverse, [] (float x) { return juce::jlimit (-1.0f, 1.0f, x); }); break;
    }

    oversampler.processSamplesDown (block);

    runFilter (toneLeft, block.getSingleChannelBlock (0));
    highPass.process (block.getChannelPointer (0), numSamples, 0);
    if (channels > 1)
    {
        runFilter (toneRight, block.getSingleChannelBlock (1));
        highPass.process (block.getChannelPointer (1), numSamples, 1);
    }
}
} // namespace lumvar
