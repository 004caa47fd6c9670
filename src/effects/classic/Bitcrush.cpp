/*
 * Rounds samples to a coarse grid and holds each rounded value until the next capture, then can
 * smooth the steps with a low-pass. process cuts the block into pieces the focus band can hold and
 * passes each to processChunk, which splits off the band, crushes, smooths and merges. Hold phase,
 * held values and filter states run on across pieces and blocks. prepare has to come first, as it
 * creates the filters' coefficients.
 */
#include "effects/classic/Bitcrush.h"

#include "dsp/ButterworthInPlace.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

// The switch comes third, before "smooth"; the order is part of every saved state.
enum class P { bits, rate, enabled, smooth, focusLow, focusHigh, focusCut, count };

const Row rows[] = {
    //       id           label         start  end       step   skew    default
    number  ("bits",      "Bits",       1.0f,  16.0f,    0.01f, 1.0f,   8.0f),
    number  ("rate",      "Rate",       20.0f, 48000.0f, 1.0f,  0.3f,   11025.0f),
    toggle  ("enabled",   "On", true),
    number  ("smooth",    "Smooth",     0.0f,  100.0f,   0.1f,  1.0f,   0.0f),
    centred ("focusLow",  "Focus Low",  20.0f, 20000.0f, 0.1f,  632.0f, 20.0f),
    centred ("focusHigh", "Focus High", 20.0f, 20000.0f, 0.1f,  632.0f, 20000.0f),
    toggle  ("focusCut",  "Focus Cut", false),
};
static_assert (std::size (rows) == (size_t) P::count);
} // namespace

void Bitcrush::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Crush", rows);
}

Bitcrush::Bitcrush (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void Bitcrush::prepare (double newSampleRate, int maxBlock)
{
    sampleRate = newSampleRate;
    focus.prepare (newSampleRate, juce::jmax (maxBlock, 8192), 0);
    // One coefficient object serves all four filters, so setSmoothing retunes them together by
    // writing into it. The 1000 Hz is never heard: lastCutoff at -1 forces a design before the
    // filters first run.
    smoothCoefficients = juce::dsp::IIR::Coefficients<float>::makeLowPass (newSampleRate, 1000.0f);
    for (auto& channel : smoothFilters)
        for (auto& filter : channel)
            filter.coefficients = smoothCoefficients;
    lastCutoff = -1.0f;
    reset();
}

void Bitcrush::reset()
{
    // A full phase makes the very first sample be captured, so the zeros in held aren't played.
    holdPhase = 1.0;
    held[0] = held[1] = 0.0f;
    lastCutoff = -1.0f;   // the next block designs afresh, as a new instance's would
    focus.reset();
    for (auto& channel : smoothFilters)
        for (auto& filter : channel)
            filter.reset();
}

void Bitcrush::setSmoothing (float cutoff) noexcept { setButterworthLowPass (*smoothCoefficients, cutoff, sampleRate); }

void Bitcrush::process (juce::AudioBuffer<float>& buffer)
{
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    if (channels == 0 || smoothCoefficients == nullptr)
        return;

    juce::ScopedNoDenormals noDenormals;
    // The focus band holds a bounded block; longer blocks go through in pieces of it.
    const int capacity = focus.capacity();
    for (int start = 0; start < buffer.getNumSamples(); start += capacity)
    {
        juce::AudioBuffer<float> piece (buffer.getArrayOfWritePointers(), channels, start,
                                        juce::jmin (capacity, buffer.getNumSamples() - start));
        processChunk (piece, channels);
    }
}

void Bitcrush::processChunk (juce::AudioBuffer<float>& buffer, int channels)
{
    const int n = buffer.getNumSamples();
    const float low = params.value (P::focusLow), high = params.value (P::focusHigh);
    const bool focused = FocusBand::active (low, high);
    if (focused)
        focus.split (buffer, n, low, high);

    // Step between levels: 8 bits give 2^-7 = 0.0078125, 1 bit gives 1.
    const float q = std::pow (2.0f, 1.0f - juce::jlimit (1.0f, 16.0f, params.value (P::bits)));
    const double r = std::min ((double) params.value (P::rate) / sampleRate, 1.0);
    auto* const* data = buffer.getArrayOfWritePointers();
    for (int i = 0; i < n; ++i)
    {
        if (holdPhase >= 1.0)
        {
            // Keeping the fraction preserves the average rate: with r = 0.375 the captures fall 3,
            // 3 and 2 samples apart, which is 3 in 8.
            holdPhase -= std::floor (holdPhase);
            for (int ch = 0; ch < channels; ++ch)
                held[ch] = std::round (data[ch][i] / q) * q;
        }
        holdPhase += r;
        for (int ch = 0; ch < channels; ++ch)
            data[ch][i] = held[ch];
    }

    const float s = juce::jlimit (0.0f, 1.0f, params.value (P::smooth) * 0.01f);
    if (s > 0.0f)
    {
        // Falls from half the reduced rate towards a sixth of it: at s = 0.5 and 11025 Hz it is
        // 0.3335 x 11025, about 3677 Hz.
        const float cutoff = juce::jlimit (20.0f, (float) (0.45 * sampleRate), (0.5f - 0.333f * s) * params.value (P::rate));
        // Compared with the last designed cutoff, not the last requested one, so slow drifts still
        // add up to a redesign.
        if (std::abs (cutoff - lastCutoff) > 0.5f)
        {
            setSmoothing (cutoff);
            lastCutoff = cutoff;
        }
        for (int ch = 0; ch < channels; ++ch)
            for (int i = 0; i < n; ++i)
                data[ch][i] = smoothFilters[ch][1].processSample (smoothFilters[ch][0].processSample (data[ch][i]));
    }

    // split and merge must pair up, so both hang on the one test made before crushing.
    if (focused)
        focus.merge (buffer, n, 0, params.on (P::focusCut));
}
} // namespace lumvar
