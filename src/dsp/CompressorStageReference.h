#pragma once

#include "dsp/CompressorStage.h"
#include "dsp/LinkwitzRileyPair.h"

#include <vector>

namespace lumvar
{
/**
    The compressor stage's band modes ("Multiband", "Overkill", without the loudness voicing) written plainly: per
    sample, the look-ahead delay, the three-way split, each band's power follower and its gain from the curve in
    decibels through the library's logarithm and power. Tests hold the stage's kernels to it; nothing else runs it.
*/
class CompressorStageReference
{
public:
    void prepare (double sampleRate, int capacity);
    void reset();
    /** As CompressorStage::process, for the two band modes. */
    void process (juce::AudioBuffer<float>& buffer, int latencyIndex, int mode, float amount);

private:
    double sampleRate = 44100.0;
    int lookAhead[2] { 0, 0 };
    std::vector<float> line[2];   // the look-ahead's last inputs
    int lineIndex = 0;
    LinkwitzRileyPair lowXover, highXover, highXoverAllpass;
    int crossoverMode = -1;
    float bandEnvelope[3] { 1.0e-12f, 1.0e-12f, 1.0e-12f };
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amountSmoother;
};
} // namespace lumvar
