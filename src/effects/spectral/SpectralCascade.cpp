/*
 * Gives each bin a share of the delay time that grows with its distance in octaves from a centre.
 * onPrepare tabulates the bins' places on the log2 axis. For each frame the base calls updateFrame
 * first and binDelayFactors after it, which measures against the centre and inverse width just
 * stored.
 */
#include "effects/spectral/SpectralCascade.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

const char* const word = "Cascade";

enum class P { time, center, width, feedback, enabled, count };

const Row rows[] = {
    //      id        label     range                                            default
    SpectralDelay::timeRow(),
    number ("center", "Center", centredRange (20.0f, 20000.0f, 0.1f, 1000.0f),  1000.0f),
    number ("width",  "Width",  range (0.25f, 10.0f, 0.01f),                    4.0f),
    SpectralDelay::feedbackRow(),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void SpectralCascade::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, word, rows);
}

SpectralCascade::SpectralCascade (ModulationEngine& engine, juce::String prefix)
    : SpectralDelay (engine, prefix, rows, (int) P::time, (int) P::feedback)
{
}

SpectralCascade::~SpectralCascade() = default;

// The floor keeps bin 0 from log2 (0), which is minus infinity; it equals the lowest centre that
// updateFrame allows.
float SpectralCascade::log2HzOfBin (int bin, float hz) noexcept { return std::log2 (std::max ((float) bin * hz, 20.0f)); }

void SpectralCascade::onPrepare()
{
    SpectralDelay::onPrepare();
    binLog2Hz.resize ((size_t) numBins);
    for (int k = 0; k < numBins; ++k)
        binLog2Hz[(size_t) k] = log2HzOfBin (k, binHz);
}

void SpectralCascade::updateFrame (SpectralFrame&) noexcept
{
    centreLog2 = std::log2 (juce::jlimit (20.0f, 20000.0f, params.value (P::center)));
    inverseWidth = 1.0f / juce::jlimit (0.25f, 10.0f, params.value (P::width));
}

void SpectralCascade::binDelayFactors (float* factors) noexcept
{
    // With the centre at 1000 Hz and a width of 4, a bin at 4000 Hz is 2 octaves off and gets 0.5;
    // from 16000 Hz up the share stays 1.
    for (size_t k = 0; k < binLog2Hz.size(); ++k)
        factors[k] = std::min (std::abs (binLog2Hz[k] - centreLog2) * inverseWidth, 1.0f);
}
} // namespace lumvar
