#include "ui/icons/IconKit.h"

#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"

#include <vector>

namespace lumvar::ui
{
const std::atomic<float>* rawParameter (juce::AudioProcessorValueTreeState& tree, const juce::String& id)
{
    return tree.getRawParameterValue (id);
}

const std::atomic<float>* displayParameter (ModulationEngine& engine, const juce::String& id)
{
    return engine.displayValuePointer (id);
}

const std::array<std::atomic<float>, 2>* stereoParameter (ModulationEngine& engine, const juce::String& id)
{
    return engine.stereoValues (id);
}

const SlotIndicator* slotIndicator (ModulationEngine& engine, int slot) noexcept
{
    return slot >= 0 && slot < numSlots ? &engine.indicators[(size_t) slot] : nullptr;
}

const SlotLevels* slotLevels (ModulationEngine& engine, int slot) noexcept
{
    return slot >= 0 && slot < numSlots ? &engine.levels[(size_t) slot] : nullptr;
}

const std::atomic<float>* slotIndicatorValue (ModulationEngine& engine, int slot, int index) noexcept
{
    auto* record = slotIndicator (engine, slot);
    return record != nullptr && index >= 0 && index < 4 ? &record->values[(size_t) index] : nullptr;
}

const TempoProvider* tempoOf (ModulationEngine& engine) noexcept { return &engine.getTempo(); }

//==============================================================================
void LiveParam::bind (juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine, const juce::String& id,
                      float fallbackValue, bool inLogDomain)
{
    raw = rawParameter (tree, id);
    modulated = displayParameter (engine, id);
    fallback = fallbackValue;
    logDomain = inLogDomain;
    const float v = domain (readValue (raw, fallback));
    const float m = modulated != nullptr ? domain (modulated->load (std::memory_order_relaxed)) : v;
    base = std::isfinite (v) ? v : domain (fallback);
    modOffset = std::isfinite (m - base) ? m - base : 0.0f;
}

void LiveParam::bindPlain (juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine, const juce::String& id)
{
    bind (tree, engine, id, 0.0f, false);
}

bool LiveParam::update (float paramAlpha, float modAlpha, float eps) noexcept
{
    const float d = domain (readValue (raw, fallback));
    const float e = modulated != nullptr ? domain (modulated->load (std::memory_order_relaxed)) : d;
    bool changed = smoothTowards (base, d, paramAlpha, eps);
    // An offset is only meaningful against a good plain value.
    if (std::isfinite (d))
        changed |= smoothTowards (modOffset, e - d, modAlpha, eps);
    return changed;
}

bool LiveParam::updatePlain (float paramAlpha, float modAlpha, float eps) noexcept
{
    return update (paramAlpha, modAlpha, eps);
}

//==============================================================================
namespace
{
/** How far, in device pixels, a dropped point may lie from the line that replaces it: a tenth of what
    antialiasing can show in an edge pixel's coverage. */
constexpr float rasterTolerance = 0.04f;

/** Appends a run of straight segments from run[0], leaving out the points that lie within the tolerance of the
    longer segment that replaces them. Turns, spikes and steps stay: only points the raster cannot tell apart
    from a straight line go. Each segment grows while its direction stays inside every skipped point's cone of
    directions that pass within the tolerance of it, so the run is walked once. */
size_t addSimplifiedRun (juce::Path& out, const std::vector<juce::Point<float>>& run, float tolerance)
{
    auto cross = [] (juce::Point<float> p, juce::Point<float> q) { return p.x * q.y - p.y * q.x; };
    const size_t n = run.size();
    size_t anchor = 0, added = 0;
    while (anchor + 1 < n)
    {
        const auto a = run[anchor];
        size_t end = anchor + 1;
        // The directions from the anchor that pass within the tolerance of every point so far, from lo turning
        // to hi.
        juce::Point<float> lo, hi;
        bool aimed = false;
        float reach = 0.0f;
        auto endpointCovers = [&] (size_t from, size_t to, float d)
        {
            for (size_t k = from; k < to; ++k)
                if (run[k].getDistanceFrom (a) > d && run[k].getDistanceFrom (run[to]) > tolerance)
                    return false;
            return true;
        };
        for (size_t j = anchor + 1; j < n; ++j)
        {
            const auto v = run[j] - a;
            const float d = std::sqrt (v.x * v.x + v.y * v.y);
            // A point back toward the anchor would fold the line onto itself: it ends the segment.
            if (d + tolerance < reach)
                break;
            // The cones keep the line within the tolerance of every skipped point, but a segment ending short of
            // one covers it only through its endpoint.
            if (d < reach && ! endpointCovers (anchor + 1, j, d))
                break;
            if (d > tolerance)
            {
                if (aimed && (cross (lo, v) < 0.0f || cross (v, hi) < 0.0f))
                    break;
                const auto u = v / d;
                const float sine = tolerance / d, cosine = std::sqrt (1.0f - sine * sine);
                const juce::Point<float> first (u.x * cosine + u.y * sine, u.y * cosine - u.x * sine);
                const juce::Point<float> last (u.x * cosine - u.y * sine, u.y * cosine + u.x * sine);
                if (! aimed)
                {
                    lo = first;
                    hi = last;
                    aimed = true;
                }
                else
                {
                    if (cross (lo, first) > 0.0f)
                        lo = first;
                    if (cross (last, hi) > 0.0f)
                        hi = last;
                }
            }
            else if (reach > tolerance)
            {
                break;
            }
            end = j;
            reach = std::max (reach, d);
        }
        out.lineTo (run[end]);
        ++added;
        anchor = end;
    }
    return added;
}

} // namespace

bool thinStraightRuns (const juce::Path& path, float tolerance, juce::Path& thinned)
{
    thread_local std::vector<juce::Point<float>> run;
    thinned.clear();
    run.clear();
    size_t dropped = 0;
    auto flush = [&]
    {
        if (run.size() > 2)
        {
            dropped += run.size() - 1 - addSimplifiedRun (thinned, run, tolerance);
        }
        else if (run.size() == 2)
        {
            thinned.lineTo (run[1]);
        }
        run.clear();
    };
    for (juce::Path::Iterator it (path); it.next();)
    {
        using E = juce::Path::Iterator::PathElementType;
        switch (it.elementType)
        {
            case E::startNewSubPath:
                flush();
                thinned.startNewSubPath (it.x1, it.y1);
                run.push_back ({ it.x1, it.y1 });
                break;
            case E::lineTo:
                if (run.empty())
                    run.push_back (thinned.getCurrentPosition());
                run.push_back ({ it.x1, it.y1 });
                break;
            case E::quadraticTo:
                flush();
                thinned.quadraticTo (it.x1, it.y1, it.x2, it.y2);
                break;
            case E::cubicTo:
                flush();
                thinned.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
                break;
            case E::closePath:
                flush();
                thinned.closeSubPath();
                break;
        }
    }
    flush();
    thinned.setUsingNonZeroWinding (path.isUsingNonZeroWinding());
    return dropped > 0;
}

namespace
{
/** The path with the points of its straight runs thinned to what the raster shows; curves and subpaths stay. A
    curve sampled at many points per pixel costs the rasteriser every edge of its outline but looks no
    different with a few per pixel. */
const juce::Path& forRaster (const juce::Graphics& g, const juce::Path& path)
{
    thread_local juce::Path thinned;
    const float scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    return thinStraightRuns (path, rasterTolerance / scale, thinned) ? thinned : path;
}
} // namespace

void strokeIconPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    if (g.getClipBounds().isEmpty() || path.isEmpty())
        return;
    g.setColour (colour);
    strokeForRaster (g, path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeForRaster (juce::Graphics& g, const juce::Path& path, const juce::PathStrokeType& stroke)
{
    g.strokePath (forRaster (g, path), stroke);
}

void fillForRaster (juce::Graphics& g, const juce::Path& path) { g.fillPath (forRaster (g, path)); }

void strokeIconLine (juce::Graphics& g, juce::Point<float> from, juce::Point<float> to, juce::Colour colour, float width)
{
    juce::Path p;
    p.startNewSubPath (from);
    p.lineTo (to);
    strokeIconPath (g, p, colour, width);
}

void fillUnderCurve (juce::Graphics& g, const juce::Path& curve, juce::Rectangle<float> bounds, juce::Colour colour)
{
    if (g.getClipBounds().isEmpty() || curve.isEmpty())
        return;
    const auto last = curve.getCurrentPosition();
    const float bottom = bounds.getBottom();
    juce::Path fill (curve);
    fill.lineTo (last.x, bottom);
    fill.lineTo (curve.getBounds().getX(), bottom);
    fill.closeSubPath();
    g.setGradientFill (juce::ColourGradient (alphaTimes (colour, 0.22f), 0.0f, bounds.getY(),
                                             colour.withAlpha ((juce::uint8) 0), 0.0f, bottom, false));
    fillForRaster (g, fill);
}
} // namespace lumvar::ui
