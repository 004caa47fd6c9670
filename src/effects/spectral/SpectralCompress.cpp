#include "effects/spectral/SpectralCompress.h"

#include "dsp/FastMath.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Spectral Comp";

enum class P { threshold, ratio, attack, release, makeup, enabled, count };

const Row rows[] = {
    //      id           label        range                                 default
    number ("threshold", "Threshold", range (-80.0f, 0.0f, 0.01f),          -30.0f),
    number ("ratio",     "Ratio",     range (1.0f, 20.0f, 0.01f, 0.4f),       4.0f),
    number ("attack",    "Attack",    range (1.0f, 500.0f, 0.1f, 0.4f),      10.0f),
    number ("release",   "Release",   range (10.0f, 2000.0f, 0.1f, 0.4f),   150.0f),
    number ("makeup",    "Makeup",    range (0.0f, 24.0f, 0.01f),             0.0f),
    toggle ("enabled",   "On",        true),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr float silenceDb = -180.0f;

/** The louder channel's power in each bin; a bin that is not a number counts as silent. */
void loudestPower (const std::complex<float>* a, const std::complex<float>* b, float* power, int count) noexcept
{
    runKernel ([&, a, b, power, count] () {
        for (int i = 0; i < count; ++i)
        {
            const float pa = a[i].real() * a[i].real() + a[i].imag() * a[i].imag();
            const float pb = b[i].real() * b[i].real() + b[i].imag() * b[i].imag();
            power[i] = std::max (std::max (0.0f, pa), pb);
        }
    });
}

} // namespace

float SpectralCompress::levelDbOfPower (float power) noexcept { return 3.01029996f * log2Fast (std::max (power, 1.0e-18f)); }

float SpectralCompress::gainOfDb (float db) noexcept { return exp2Fast (db * 0.166096404f); }

namespace
{
struct Curve
{
    float powerScale, threshold, slope, makeup, attack, release;
};

/**
    Each bin's envelope steps towards its level and its power turns into the bin's gain, in place. Level and gain go
    through log2Fast and exp2Fast: within 1e-4 dB of the library's log10 and pow (SpectralCompress.
    GainsStayWithinATenThousandthOfADecibelOfTheLibrarysForm). 0 dB gives a gain of exactly 1, which leaves a bin
    as it is.
*/
void gainsOf (float* powerToGain, float* envelopes, int count, Curve k) noexcept
{
    runKernel ([&, powerToGain, envelopes, count, k] () {
        for (int i = 0; i < count; ++i)
        {
            const float levelDb = SpectralCompress::levelDbOfPower (powerToGain[i] * k.powerScale);
            const float envelope = follow (envelopes[i], levelDb, k.attack, k.release);
            envelopes[i] = envelope;
            const float over = envelope - k.threshold;
            const float db = (over > 0.0f ? k.slope * over : 0.0f) + k.makeup;
            const float gain = SpectralCompress::gainOfDb (db);
            powerToGain[i] = db <= -100.0f ? 0.0f : gain;
        }
    });
}

void applyGains (std::complex<float>* bins, const float* gains, int count) noexcept
{
    runKernel ([&, bins, gains, count] () {
        for (int i = 0; i < count; ++i)
            bins[i] = { bins[i].real() * gains[i], bins[i].imag() * gains[i] };
    });
}
} // namespace

void SpectralCompress::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralCompress::SpectralCompress (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralCompress::~SpectralCompress() = default;

void SpectralCompress::onPrepare()
{
    binEnvelopeDb.assign ((size_t) numBins, silenceDb);
    binGains.assign ((size_t) numBins, 0.0f);
}

void SpectralCompress::onReset() { std::fill (binEnvelopeDb.begin(), binEnvelopeDb.end(), silenceDb); }

void SpectralCompress::processSpectrum (SpectralFrame& frame)
{
    const float threshold = params.value (P::threshold);
    const float makeup = params.value (P::makeup);
    const float attack = frameCoefficient (params.value (P::attack) * 0.001f);
    const float release = frameCoefficient (params.value (P::release) * 0.001f);
    const float slope = -(1.0f - 1.0f / std::max (params.value (P::ratio), 1.0f));

    // One envelope and one gain per bin, from the louder channel.
    auto* first = frame.channels[0];
    float* gains = binGains.data();
    loudestPower (first, frame.numChannels > 1 ? frame.channels[1] : first, gains, numBins);
    gainsOf (gains, binEnvelopeDb.data(), numBins,
             { magnitudeScale * magnitudeScale, threshold, slope, makeup, attack, release });
    for (int c = 0; c < frame.numChannels; ++c)
        applyGains (frame.channels[(size_t) c], gains, numBins);
}
} // namespace lumvar
