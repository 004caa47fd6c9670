#pragma once

#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>

namespace lumvar::ui::spectral
{
constexpr int numBars = 16;

/** The fixed spectrum shape in dB at a horizontal position 0..1: a falling slope, three bumps and a ripple. */
float stylisedSpectrum (float x) noexcept;
/** Centre of bar 0..15 as a fraction of the width; the 16 bars span 5 % to 95 %. */
inline float barCentre (int bar) noexcept { return 0.05f + 0.05625f * ((float) bar + 0.5f); }
/** Level 0..1 of a bar on the stylised spectrum: -60 dB at 0, 0 dB at 1. */
float spectrumBarLevel (int bar) noexcept;
/** The 40 % paler colour, alpha included. */
juce::Colour paleColour (juce::Colour c);
/** Frequency in Hz as a fraction of the width: 20 Hz at 0.05 to 20 kHz at 0.95. */
float spectrumX (float hz) noexcept;
/** Level 0..1 as a fraction of the height from the top: 0 on the baseline at 0.9, 1 at 0.18. */
inline float levelY (float v) noexcept { return 0.9f - 0.72f * v; }

/** One draw in [0, 1) of the random pictures' generator, advancing its state. */
inline float randomDraw (std::uint32_t& state) noexcept
{
    state = 1664525u * state + 1013904223u;
    return (float) (state >> 8) / 16777216.0f;
}
constexpr std::uint32_t randomSeed = 0x9E3779B9u;

/** The effect's frame counter, published by the audio thread: the effect runs while it has moved within the last
    sixteen ticks. Idle from the start until it first moves; never running without a source. */
struct FrameCounter
{
    const std::atomic<float>* source = nullptr;
    float last = 0.0f;
    int unchangedTicks = 16;

    void bind (const std::atomic<float>* counter) noexcept
    {
        source = counter;
        last = counter != nullptr ? counter->load (std::memory_order_relaxed) : 0.0f;
    }
    /** One tick's reading; true while the effect runs. */
    bool advance() noexcept
    {
        const float v = source != nullptr ? source->load (std::memory_order_relaxed) : 0.0f;
        unchangedTicks = v == last ? std::min (unchangedTicks + 1, 1000) : 0;
        last = v;
        return source != nullptr && unchangedTicks <= 15;
    }
};

/** Row n (0 the direct delay, 1 and 2 the repeats) of a delay chart: its strength, 1 for the direct row and
    0.8 fb^n for the repeats, with the feedback clamped to 0..0.95. */
float echoStrength (int n, float feedback) noexcept;
/** Where echo n of a bin delayed by the fraction d of a window of t seconds (clamped to 0..1) lies. */
inline float echoY (int n, float t, float d) noexcept
{
    return 0.1f + 0.8f * (float) (n + 1) * std::clamp (t, 0.0f, 1.0f) * d;
}
/** The no-delay line near the top from which the delay charts hang. */
void drawZeroDelayLine (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour);

/** A point at fractions of the bounds, y measured down from the top. */
inline juce::Point<float> at (juce::Rectangle<float> b, float x, float y)
{
    return { b.getX() + x * b.getWidth(), b.getY() + y * b.getHeight() };
}

/** An open path through n + 1 points spread over the plot span, y (a fraction of the height) for each x and point index. */
template <typename YOfX>
juce::Path plotCurve (juce::Rectangle<float> b, int n, YOfX&& yOf)
{
    juce::Path path;
    for (int i = 0; i <= n; ++i)
    {
        const float x = 0.05f + 0.9f * (float) i / (float) n;
        if (i == 0)
            path.startNewSubPath (at (b, x, yOf (x, i)));
        else
            path.lineTo (at (b, x, yOf (x, i)));
    }
    return path;
}


/** The 16 bar indices ordered by key, ascending or descending; equal keys keep their index order. */
std::array<int, numBars> binOrder (const std::array<float, numBars>& key, bool ascending) noexcept;

/** The 16-bar spectrum: a bar of weight 1 stands at its level in the full colour, one of weight 0 sinks to a dim
    stub. */
void drawSpectrumBars (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour,
                       const std::array<float, numBars>& level, const std::array<float, numBars>& weight);
/** A faint vertical guide at a position strictly inside the plot span; nothing on or beyond its edges. */
void drawMarkerLine (juce::Graphics&, juce::Rectangle<float> bounds, float x01, juce::Colour);
} // namespace lumvar::ui::spectral
