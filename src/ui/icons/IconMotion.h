#pragma once

#include "ui/icons/IconKit.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace lumvar::ui
{
/** The cross-fade weight (3 - 2m) m^2 of a fade's progress m. */
inline float smoothstep01 (float m) noexcept
{
    m = juce::jlimit (0.0f, 1.0f, m);
    return (3.0f - 2.0f * m) * m * m;
}

/** How many periods of an oscillator at rateHz a scrolling picture spans: slow ones fewer, fast ones more. */
inline float cyclesShown (float rateHz) noexcept
{
    return juce::jlimit (0.6f, 4.0f, 1.3f * std::pow (std::max (rateHz, 0.01f), 0.35f));
}

/** A published value fit to draw with: a non-finite one reads as the fallback. */
inline float finiteOr (float value, float otherwise) noexcept { return std::isfinite (value) ? value : otherwise; }

/** A published value watched for change: it counts as live while it changed within the last 15 reads. */
struct WatchedValue
{
    const std::atomic<float>* source = nullptr;
    float last = 0.0f;
    int unchangedTicks = 16;

    void bind (const std::atomic<float>* value, int startTicks = 16) noexcept
    {
        source = value;
        last = readValue (value, 0.0f);
        unchangedTicks = startTicks;
    }

    /** Reads the value; true when it differs from the previous read (a NaN always differs). */
    bool poll() noexcept
    {
        const float v = readValue (source, 0.0f);
        const bool changed = ! (v == last);
        unchangedTicks = changed ? 0 : std::min (1000, unchangedTicks + 1);
        last = v;
        return changed;
    }

    bool live() const noexcept { return source != nullptr && unchangedTicks <= 15; }
    /** The last value read, 0 when it was not finite. */
    float value() const noexcept { return finiteOr (last, 0.0f); }
};

/** A discrete setting shown with a cross-fade: a change mid-fade restarts from whichever side dominated. */
struct ChoiceFade
{
    int from = 0, to = 0;
    float progress = 1.0f;

    void reset (int value) noexcept
    {
        from = to = value;
        progress = 1.0f;
    }

    /** Follows the setting; true while the fade runs, including the frame it ends on. */
    bool follow (int value, float seconds, float morphMs) noexcept
    {
        if (value != to)
        {
            from = progress < 0.5f ? from : to;
            to = value;
            progress = 0.0f;
        }
        if (progress >= 1.0f)
            return false;
        progress = std::min (1.0f, progress + seconds * 1000.0f / std::max (morphMs, 1.0f));
        return true;
    }

    float weight() const noexcept { return smoothstep01 (progress); }
    bool settled() const noexcept { return progress >= 1.0f; }
};

/** A raw choice or count, rounded, or the fallback when the parameter is missing. */
inline int roundedOr (const std::atomic<float>* value, int otherwise) noexcept
{
    return value != nullptr ? juce::roundToInt (value->load (std::memory_order_relaxed)) : otherwise;
}

/** An open curve across the plot span, x + 0.05 w to x + 0.95 w, of segments + 1 points; heightAt (u, i) gives
    the height fraction at plot fraction u of point i. */
template <typename HeightAt>
juce::Path plotPath (juce::Rectangle<float> b, int segments, HeightAt&& heightAt)
{
    juce::Path path;
    for (int i = 0; i <= segments; ++i)
    {
        const float u = 0.05f + 0.9f * (float) i / (float) segments;
        const juce::Point<float> pt (b.getX() + b.getWidth() * u, b.getY() + b.getHeight() * heightAt (u, i));
        if (i == 0)
            path.startNewSubPath (pt);
        else
            path.lineTo (pt);
    }
    return path;
}
} // namespace lumvar::ui
