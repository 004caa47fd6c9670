#include "ui/standins/PickerStandIns.h"

namespace lumvar::ui
{
EffectPicker::EffectPicker() : StandInOverlay ("EffectPicker") {}
EffectPicker::~EffectPicker() = default;

void EffectPicker::open (int s, pid::EffectType t, int v)
{
    slot = s;
    type = t;
    variant = v;
    setVisible (true);
    toFront (false);
}

FxScope::FxScope (ScopeTap* t, std::unique_ptr<AnimatedIcon> i, juce::Colour a, int v, std::function<void (int)> cb)
    : StandInPanel ("FxScope"), tap (t), icon (std::move (i)), accent (a), view (juce::jlimit (0, 3, v)),
      onViewChanged (std::move (cb))
{
}

FxScope::~FxScope() = default;

EchoChamberView::EchoChamberView (juce::AudioProcessorValueTreeState&, TempoProvider&, const juce::String&)
    : StandInPanel ("EchoChamberView")
{
    setInterceptsMouseClicks (false, false);
}

EchoChamberView::~EchoChamberView() = default;

void drawEffectGlyph (juce::Graphics& g, int, juce::Rectangle<float> area, juce::Colour colour)
{
    g.setColour (colour);
    g.drawRoundedRectangle (area.reduced (1.0f), 3.0f, 1.5f);
}

void drawFilterGlyph (juce::Graphics& g, int, int variant, juce::Rectangle<float> area, juce::Colour colour)
{
    // A plateau on the passing side of the response: left for low-pass, middle for band-pass, right for high-pass.
    const auto r = area.reduced (1.0f);
    const float third = r.getWidth() / 3.0f;
    const float x0 = r.getX() + third * (float) juce::jlimit (0, 2, variant);
    juce::Path p;
    p.startNewSubPath (r.getX(), r.getBottom());
    p.lineTo (x0, r.getBottom());
    p.lineTo (x0 + third * 0.25f, r.getY());
    p.lineTo (x0 + third * 0.75f, r.getY());
    p.lineTo (x0 + third, r.getBottom());
    p.lineTo (r.getRight(), r.getBottom());
    g.setColour (colour);
    g.strokePath (p, juce::PathStrokeType (1.5f));
}
} // namespace lumvar::ui
