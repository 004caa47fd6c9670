#pragma once

#include "effects/classic/SimpleCompressor.h"

namespace lumvar
{
/** The one-knob compressor with the library's exact logarithm and exponential for every level and gain: the plain
    form its fast levels are held to. */
class SimpleCompressorReference final : public SimpleCompressor
{
public:
    using SimpleCompressor::SimpleCompressor;

    void process (juce::AudioBuffer<float>& buffer) override { render (buffer, true); }
};
} // namespace lumvar
