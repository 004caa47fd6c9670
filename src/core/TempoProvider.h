#pragma once

#include <atomic>
#include <cstdint>

namespace lumvar
{
/** Transport of the current block: written by the audio thread, read lock-free anywhere. */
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
    std::int32_t offset = 0;
};
} // namespace lumvar
