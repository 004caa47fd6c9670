#pragma once

#include <atomic>
#include <cstdint>

namespace lumvar
{
/** Transport of the sub-block being processed, its position that of the sub-block's first sample: written by the
    sub-block scheduler alone, once per sub-block, read lock-free anywhere. */
struct TempoProvider
{
    std::atomic<double> bpm { 120.0 };
    std::atomic<bool> playing { false };
    std::atomic<bool> ppqValid { false };
    std::atomic<double> ppq { 0.0 };
    std::atomic<double> beatsPerBar { 4.0 };
};

/** The processor's view of the "Sidechain" bus for the block being processed. */
struct SidechainInput
{
    const float* left = nullptr;
    const float* right = nullptr;   // the first channel again when the bus is mono
    std::int32_t numSamples = 0;
    std::int32_t offset = 0;        // where the piece an effect is processing starts; set by the graph before each call
};
} // namespace lumvar
