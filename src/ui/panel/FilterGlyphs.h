#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui::filterGlyph
{
/** The response a glyph draws. */
enum Pass
{
    lowPass = 0,
    highPass = 1,
    bandPass = 2,
    bandReject = 3,
    twoPeaks = 4,
    wideBand = 5
};

/** The level in dB the glyph plots at a frequency 2^octaves times the cutoff. */
float responseDb (Pass pass, int order, float octaves);

/** Six octaves around the cutoff left to right; 0 dB at a tenth of the height, -36 dB and below at the bottom. */
void drawResponse (juce::Graphics& g, juce::Rectangle<float> area, Pass pass, int order, juce::Colour colour);

/** Where drawResponse puts point i of its 49. */
juce::Point<float> responsePoint (juce::Rectangle<float> area, Pass pass, int order, int i);

inline constexpr int numPoints = 49;
} // namespace lumvar::ui::filterGlyph
