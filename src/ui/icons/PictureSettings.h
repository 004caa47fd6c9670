#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cmath>

namespace lumvar::ui
{
/** A discrete setting (a choice, a switch) rounded half away from zero and clamped to lo..hi; the fallback for an
    absent or non-finite value. */
inline int roundedSetting (const std::atomic<float>* p, int fallback, int lo, int hi) noexcept
{
    const float v = p != nullptr ? p->load (std::memory_order_relaxed) : (float) fallback;
    return std::isfinite (v) ? (int) std::lround (juce::jlimit ((float) lo, (float) hi, v)) : juce::jlimit (lo, hi, fallback);
}
} // namespace lumvar::ui
