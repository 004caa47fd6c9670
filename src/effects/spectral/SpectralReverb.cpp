/*
 * Turns each spectral frame into a noise-like tail: a bin's magnitude is peak-held, decays by a
 * fixed factor per frame, and is written back at a fresh random phase. onPrepare sizes the per-bin
 * arrays that processSpectrum indexes unchecked, so it has to run first. processSpectrum rebuilds
 * the decay table when a setting moves, then draws the phases, updates the held magnitudes and
 * overwrites the frame.
 */
#include "effects/spectral/SpectralReverb.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Spectral Reverb";

// Same order as rows, since the values index it; the static_assert below checks the count but not
// the order.
enum class P { decay, damping, freeze, enabled, count };

const Row rows[] = {
    //      id         label      range                                      default
    number ("decay",   "Decay",   centredRange (0.1f, 20.0f, 0.001f, 3.0f),  3.0f),
    number ("damping", "Damping", range (0.0f, 1.0f, 0.001f),                0.3f),
    toggle ("freeze",  "Freeze",  false),
    toggle ("enabled", "On",      true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralReverb::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralReverb::SpectralReverb (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralReverb::~SpectralReverb() = default;

// With s = 3 and c = 0.9, the bin halfway up takes (1 - 0.45) * 3 = 1.65 s to fall 60 dB. As k <
// bins and c <= 0.9, the divisor stays above 0.1 * s.
float SpectralReverb::decayFactorOf (int k, int bins, float period, float s, float c) noexcept
{
    // ln 0.001: a held magnitude falls by 60 dB in the bin's decay time.
    return std::exp (-6.9078f * period / ((1.0f - (float) k * c / (float) bins) * s));
}

// The decay time of bin 0, which is the longest because damping only shortens the others.
double SpectralReverb::extraTailSeconds() const { return std::max ((double) params.value (P::decay), 0.1); }

void SpectralReverb::onPrepare()
{
    for (auto& h : heldMagnitude)
        h.assign ((size_t) numBins, 0.0f);
    decayFactor.assign ((size_t) numBins, 1.0f);
    randomPhase.assign (2 * (size_t) numBins, 0.0f);
    // No clamped setting can equal -1, so the next frame rebuilds the table for the new sample
    // rate and hop.
    factorDecay = factorDamping = -1.0f;
}

void SpectralReverb::onReset()
{
    for (auto& h : heldMagnitude)
        std::fill (h.begin(), h.end(), 0.0f);
}

void SpectralReverb::processSpectrum (SpectralFrame& frame)
{
    // A slot switched off lets a frozen tail decay while it rings out.
    const bool frozen = params.on (P::freeze) && ! bypassed;
    const float s = std::max (params.value (P::decay), 0.1f);
    const float c = 0.9f * juce::jlimit (0.0f, 1.0f, params.value (P::damping));
    if (s != factorDecay || c != factorDamping)
    {
        factorDecay = s;
        factorDamping = c;
        const auto period = (float) ((double) hopSize / sampleRate);
        for (int k = 0; k < numBins; ++k)
            decayFactor[(size_t) k] = decayFactorOf (k, numBins, period, s, c);
    }

    // The phases first, in the generator's bin-by-bin, channel-by-channel order; the per-bin work then vectorises.
    const int channels = frame.numChannels;
    for (int k = 0; k < numBins; ++k)
        for (int i = 0; i < channels; ++i)
            randomPhase[(size_t) (i * numBins + k)] = 6.2831855f * nextRandom();

    for (int i = 0; i < channels; ++i)
    {
        auto* bins = frame.channels[(size_t) i];
        float* held = heldMagnitude[(size_t) i].data();
        const float* phase = randomPhase.data() + i * numBins;
        const float* decay = decayFactor.data();
        // Read and written in separate passes, each of which vectorises.
        if (! frozen)
            for (int k = 0; k < numBins; ++k)
                held[k] = std::max (held[k] * decay[k], std::sqrt (std::norm (bins[k])));
        // Runs while frozen too: the held magnitudes then ignore both decay and input, but new
        // phases each frame keep the sound moving.
        for (int k = 0; k < numBins; ++k)
        {
            float sine, cosine;
            sinCosFast (phase[k], sine, cosine);
            bins[k] = { 2.0f * held[k] * cosine, 2.0f * held[k] * sine };
        }
    }
}
} // namespace lumvar
