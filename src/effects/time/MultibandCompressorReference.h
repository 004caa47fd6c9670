#pragma once

#include "effects/time/MultibandCompressor.h"

namespace lumvar
{
/** The multiband compressor with the library's exact logarithm and power for every band level and gain: the plain
    form its fast levels are held to. */
class MultibandCompressorReference final : public MultibandCompressor
{
public:
    using MultibandCompressor::MultibandCompressor;

    void process (juce::AudioBuffer<float>& buffer) override { render (buffer, true); }
};
} // namespace lumvar
