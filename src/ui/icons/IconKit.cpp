#include "ui/icons/IconKit.h"

#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"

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
void strokeIconPath (juce::Graphics& g, const juce::Path& path, juce::Colour colour, float width)
{
    if (g.getClipBounds().isEmpty() || path.isEmpty())
        return;
    g.setColour (colour);
    g.strokePath (path, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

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
    g.fillPath (fill);
}
} // namespace lumvar::ui
