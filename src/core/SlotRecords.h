#pragma once

#include <array>
#include <atomic>
#include <cstdint>

namespace lumvar
{
/** Four display values that a slot's effect publishes for its picture. */
struct SlotIndicator
{
    std::array<std::atomic<float>, 4> values {};
};

/** Peak of a slot's effect input and output over the last chunk, in dBFS, floored at -120. */
struct SlotLevels
{
    std::atomic<float> inputDb { -120.0f };
    std::atomic<float> outputDb { -120.0f };
};

/** The slot's recent mono output for the scope; the index only grows (unsigned, so it wraps cleanly) and readers mask it. */
struct ScopeTap
{
    static constexpr int size = 16384;
    static constexpr std::uint32_t mask = size - 1;

    std::atomic<bool> enabled { false };
    // Written by the audio thread while the editor reads: a torn window is only ever displayed, but each value
    // is whole.
    std::array<std::atomic<float>, size> ring {};
    std::atomic<std::uint32_t> writeIndex { 0 };
    std::atomic<float> sampleRate { 48000.0f };
};
} // namespace lumvar
