#include "effects/spectral/SpectralCompress.h"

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
} // namespace

void SpectralCompress::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralCompress::SpectralCompress (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralCompress::~SpectralCompress() = default;

void SpectralCompress::onPrepare() { binEnvelopeDb.assign ((size_t) numBins, silenceDb); }

void SpectralCompress::onReset() { std::fill (binEnvelopeDb.begin(), binEnvelopeDb.end(), silenceDb); }

void SpectralCompress::processSpectrum (SpectralFrame& frame)
{
    const float threshold = params.value (P::threshold);
    const float makeup = params.value (P::makeup);
    const float attack = frameCoefficient (params.value (P::attack) * 0.001f);
    const float release = frameCoefficient (params.value (P::release) * 0.001f);
    const float slope = -(1.0f - 1.0f / std::max (params.value (P::ratio), 1.0f));

    for (int i = 0; i < numBins; ++i)
    {
        // One envelope and one gain per bin, from the louder channel.
        float level = 0.0f;
        for (int c = 0; c < frame.numChannels; ++c)
            level = std::max (level, std::sqrt (std::norm (frame.channels[(size_t) c][i])) * magnitudeScale);
        const float levelDb = 20.0f * std::log10 (std::max (level, 1.0e-9f));

        auto& envelope = binEnvelopeDb[(size_t) i];
        envelope = follow (envelope, levelDb, attack, release);

        const float over = envelope - threshold;
        const float db = (over > 0.0f ? slope * over : 0.0f) + makeup;
        // 0 dB is a gain of exactly 1, which leaves the bin as it is: no power to raise, nothing to multiply.
        if (db == 0.0f)
            continue;
        const float gain = dbToGainOrSilence (db);
        for (int c = 0; c < frame.numChannels; ++c)
            frame.channels[(size_t) c][i] *= gain;
    }
}
} // namespace lumvar
