#pragma once

#include "core/SlotRecords.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>

namespace lumvar
{
class ModulationEngine;
struct TempoProvider;
}

namespace lumvar::ui
{
// Everything the audio thread writes is read through these relaxed loads: a torn or one-block-old value shows for
// one frame only, and nothing here ever blocks the audio thread.

/** The value behind a pointer, or the fallback when there is none. */
inline float readValue (const std::atomic<float>* p, float fallback) noexcept
{
    return p != nullptr ? p->load (std::memory_order_relaxed) : fallback;
}

/** The effect tree's raw value of an identifier; null when the tree has no such parameter. */
const std::atomic<float>* rawParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id);
/** The display value of the identifier's modulation target; null when it has none. */
const std::atomic<float>* displayParameter (ModulationEngine& engine, const juce::String& id);
/** The target's left and right value, switched on by the first request; null when there is no target. */
const std::array<std::atomic<float>, 2>* stereoParameter (ModulationEngine& engine, const juce::String& id);
/** The slot's published display values and levels; null outside 0..8. */
const SlotIndicator* slotIndicator (ModulationEngine& engine, int slot) noexcept;
const SlotLevels* slotLevels (ModulationEngine& engine, int slot) noexcept;
/** One of the slot's four display values; null outside slot 0..8 or index 0..3. */
const std::atomic<float>* slotIndicatorValue (ModulationEngine& engine, int slot, int index) noexcept;
const TempoProvider* tempoOf (ModulationEngine& engine) noexcept;

/** Per-frame factor of the exponential smoothing with time constant ms; 1 when ms <= 0. */
inline float smoothingAlpha (float seconds, float ms) noexcept
{
    return ms <= 0.0f ? 1.0f : 1.0f - std::exp (-seconds * 1000.0f / ms);
}

/** One smoothing step with a snap: moves by alpha of the gap while it exceeds eps, else takes the target.
    True when the value changed. A non-finite target is ignored and a non-finite value takes the target, so a
    picture recovers from a bad reading on the next good one. */
inline bool smoothTowards (float& value, float target, float alpha, float eps) noexcept
{
    if (! std::isfinite (target))
        return false;
    if (! std::isfinite (value))
    {
        value = target;
        return true;
    }
    if (std::abs (target - value) > eps)
    {
        value += (target - value) * alpha;
        return true;
    }
    const bool changed = value != target;
    value = target;
    return changed;
}

/** One effect parameter followed live: a smoothed plain value (base) and a smoothed modulation offset, drawn as
    their sum (2 to that power in the log domain, where frequencies and rates glide evenly in ratio). */
struct LiveParam
{
    const std::atomic<float>* raw = nullptr;
    const std::atomic<float>* modulated = nullptr;
    float fallback = 0.0f;
    bool logDomain = false;
    float base = 0.0f;
    float modOffset = 0.0f;

    /** Binds the parameter and its target and settles on their current values, so the first frame does not glide. */
    void bind (juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine, const juce::String& id,
               float fallbackValue, bool inLogDomain);
    /** The plain form: fallback 0, no log domain. */
    void bindPlain (juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine, const juce::String& id);

    /** One frame of smoothing; true when the base or the offset changed. */
    bool update (float paramAlpha, float modAlpha, float eps) noexcept;
    bool updatePlain (float paramAlpha, float modAlpha, float eps) noexcept;

    /** What a picture draws with. */
    float value() const noexcept { return logDomain ? std::exp2 (base + modOffset) : base + modOffset; }

private:
    float domain (float x) const noexcept { return logDomain ? std::log2 (std::max (std::abs (x), 0.0001f)) : x; }
};

/** Strokes with curved joints and rounded ends; nothing for an empty clip or an empty path. */
void strokeIconPath (juce::Graphics&, const juce::Path&, juce::Colour, float width);
void strokeIconLine (juce::Graphics&, juce::Point<float> from, juce::Point<float> to, juce::Colour, float width);
/** Copies path into thinned with the points of its straight runs left out where they lie within tolerance of the
    segment that replaces them; curves, subpaths and closes stay. False when nothing was left out. */
bool thinStraightRuns (const juce::Path& path, float tolerance, juce::Path& thinned);
/** Strokes or fills a path with the points of its straight runs thinned to what the raster can show (a few
    hundredths of a pixel): the same picture for a fraction of the rasteriser's work. */
void strokeForRaster (juce::Graphics&, const juce::Path&, const juce::PathStrokeType&);
void fillForRaster (juce::Graphics&, const juce::Path&);

/** The main stroke width for bounds of height h: 1.5 above 80 px (the large scope view), else max(1.2, 0.075 h). */
inline float iconStrokeWidth (float h) noexcept { return h > 80.0f ? 1.5f : std::max (1.2f, 0.075f * h); }

/** The colour with its alpha times k (rounded, at most 255). */
inline juce::Colour alphaTimes (juce::Colour c, float k) { return c.withMultipliedAlpha (std::max (k, 0.0f)); }
/** The colour 40 % of the way to opaque white: secondary figures. */
inline juce::Colour lightColour (juce::Colour c) { return c.interpolatedWith (juce::Colour (0xffffffff), 0.4f); }

/** x of point i of n + 1 spread over the plot span, 5 % to 95 % of the width. */
inline float plotX (juce::Rectangle<float> b, int i, int n) noexcept
{
    return b.getX() + (0.05f + 0.9f * (float) i / (float) n) * b.getWidth();
}

/** Fills under an open curve down to the bounds' bottom edge with the fade from alpha 0.22 at the top edge to 0. */
void fillUnderCurve (juce::Graphics&, const juce::Path& curve, juce::Rectangle<float> bounds, juce::Colour);
} // namespace lumvar::ui
