#pragma once

#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar
{
/** Display value index (0..3) of the slot the prefix names, for an effect's picture; null outside a slot. */
inline std::atomic<float>* slotDisplayValue (ModulationEngine& engine, const juce::String& prefix, int index) noexcept
{
    const int slot = slotIndexOf (prefix);
    if (slot < 0 || slot >= numSlots || index < 0 || index > 3)
        return nullptr;
    return &engine.indicators[(size_t) slot].values[(size_t) index];
}

/** Advances a picture's block clock, wrapping at the given count; a null display is left alone. */
inline void advanceBlockCounter (std::atomic<float>* display, float wrap) noexcept
{
    if (display != nullptr)
        display->store (std::fmod (display->load (std::memory_order_relaxed) + 1.0f, wrap), std::memory_order_relaxed);
}
} // namespace lumvar
