#include "effects/spectral/SpectralCorrupt.h"

#include <algorithm>
#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Corrupt";

enum class P { mode, amount, enabled, count };

const Row rows[] = {
    //      id         label     range                                 default
    choice ("mode",    "Mode",   { "Loudest", "Quietest" },            0),
    number ("amount",  "Amount", range (0.0f, 1.0f, 0.001f),           0.3f),
    toggle ("enabled", "On",     true),
};
static_assert (std::size (rows) == (size_t) P::count);

constexpr float audibleLevel = 0.0000316f;   // -90 dBFS
} // namespace

void SpectralCorrupt::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralCorrupt::SpectralCorrupt (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

SpectralCorrupt::~SpectralCorrupt() = default;

void SpectralCorrupt::onPrepare()
{
    binLevel.assign ((size_t) numBins, 0.0f);
    audibleBins.assign ((size_t) numBins, 0);
}

void SpectralCorrupt::processSpectrum (SpectralFrame& frame)
{
    int n = 0;
    for (int j = 0; j < numBins; ++j)
    {
        float level = 0.0f;
        for (int c = 0; c < frame.numChannels; ++c)
            level = std::max (level, std::sqrt (std::norm (frame.channels[(size_t) c][j])) * magnitudeScale);
        binLevel[(size_t) j] = level;
        if (level > audibleLevel)
            audibleBins[(size_t) n++] = j;
    }

    // At most 98 % of the audible bins go.
    const int k = (int) std::nearbyint (juce::jlimit (0.0f, 1.0f, params.value (P::amount)) * 0.98f * (float) n);
    if (k < 1)
        return;

    const bool loudestFirst = params.choice (P::mode) == 0;
    if (k < n)
    {
        const auto first = audibleBins.begin();
        std::nth_element (first, first + (k - 1), first + n, [this, loudestFirst] (int a, int b)
                          {
                              return loudestFirst ? binLevel[(size_t) a] > binLevel[(size_t) b]
                                                  : binLevel[(size_t) a] < binLevel[(size_t) b];
                          });
    }

    for (int j = 0; j < k; ++j)
        for (int c = 0; c < frame.numChannels; ++c)
            frame.channels[(size_t) c][audibleBins[(size_t) j]] = {};
}
} // namespace lumvar
