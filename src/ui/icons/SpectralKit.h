#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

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

/** The 16 bar indices ordered by key, ascending or descending; equal keys keep their index order. */
std::array<int, numBars> binOrder (const std::array<float, numBars>& key, bool ascending) noexcept;

/** The 16-bar spectrum: a bar of weight 1 stands at its level in the full colour, one of weight 0 sinks to a dim
    stub. */
void drawSpectrumBars (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour,
                       const std::array<float, numBars>& level, const std::array<float, numBars>& weight);
/** A faint vertical guide at a position strictly inside the plot span; nothing on or beyond its edges. */
void drawMarkerLine (juce::Graphics&, juce::Rectangle<float> bounds, float x01, juce::Colour);
} // namespace lumvar::ui::spectral
