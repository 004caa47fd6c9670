/*
 * Draws the gap between a knob's setting and its modulated value as an arc, refreshed from a
 * timer. The constructor looks up the parameter and the engine's published value once; if either
 * is absent, the timer never starts and paint draws nothing. The timer and paint both read through
 * positions, which puts the two values on one 0 to 1 scale, so the decision to repaint and the
 * drawing use the same measure.
 */
#include "ui/modulation/ModRing.h"

#include "modulation/ModulationEngine.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
// Below this, own and modulated values look the same on a knob: about a fifth of a percent of its travel.
constexpr float shownOffset = 0.002f;

// Angles run clockwise from twelve o'clock: 0 gives 1.25 pi at the lower left, 0.5 gives 2 pi at
// the top and 1 gives 2.75 pi at the lower right, a sweep of 270 degrees.
float angleOf (float u) noexcept
{
    return juce::MathConstants<float>::pi * (1.25f + 1.5f * u);
}
} // namespace

ModRing::ModRing (juce::AudioProcessorValueTreeState& tree, ModulationEngine& mod, const juce::String& id)
    : FrameTimer (this), state (tree), engine (mod), paramId (id)
{
    setInterceptsMouseClicks (false, false);
    // A range of zero width is refused because normalising a value divides by that width.
    if (auto* p = state.getParameter (paramId); p != nullptr && p->getNormalisableRange().start < p->getNormalisableRange().end)
    {
        parameter = p;
        display = engine.displayValuePointer (paramId);
    }
    updateTimer();
}

ModRing::~ModRing() { stopTimer(); }

bool ModRing::positions (float& own, float& modulated) const noexcept
{
    if (parameter == nullptr || display == nullptr)
        return false;
    const float v = display->load (std::memory_order_relaxed);
    if (! std::isfinite (v))
        return false;
    own = parameter->getValue();
    modulated = juce::jlimit (0.0f, 1.0f, parameter->getNormalisableRange().convertTo0to1 (v));
    return true;
}

float ModRing::offset() const noexcept
{
    float own = 0.0f, modulated = 0.0f;
    return positions (own, modulated) ? modulated - own : 0.0f;
}

float ModRing::knobRadius (int width, int height) noexcept
{
    return juce::jlimit (4.0f, 24.0f, (float) juce::jmin (width, height) / 2.0f - 6.0f);
}

juce::Colour ModRing::darkened (juce::Colour c) noexcept
{
    constexpr float factor = 0.5263158f; // 1 / 1.9
    return juce::Colour ((juce::uint8) (c.getRed() * factor), (juce::uint8) (c.getGreen() * factor),
                         (juce::uint8) (c.getBlue() * factor), c.getAlpha());
}

void ModRing::updateTimer()
{
    if (parameter == nullptr || display == nullptr || ! isShowing())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (33);
}

void ModRing::timerCallback()
{
    const float now = offset();
    // lastOffset moves only with a repaint, so slow drift adds up: two steps of 0.0015 reach 0.003
    // and redraw.
    if (std::abs (now - lastOffset) > shownOffset)
    {
        lastOffset = now;
        repaint();
    }
}

void ModRing::paint (juce::Graphics& g)
{
    float own = 0.0f, modulated = 0.0f;
    if (! positions (own, modulated) || std::abs (modulated - own) < shownOffset)
        return;

    const float radius = knobRadius (getWidth(), getHeight()) + 3.5f;
    const float cx = (float) getWidth() / 2.0f, cy = (float) getHeight() / 2.0f;
    auto arc = [&] (float from, float to)
    {
        juce::Path p;
        p.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        return p;
    };

    const auto arcColour = modulated >= own ? colour : darkened (colour);
    g.setColour (arcColour.withAlpha ((juce::uint8) 0xe6));
    // The smaller angle comes first, so the arc is drawn clockwise either way and only its colour
    // tells up from down.
    g.strokePath (arc (angleOf (juce::jmin (own, modulated)), angleOf (juce::jmax (own, modulated))),
                  juce::PathStrokeType (2.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    g.setColour (juce::Colour (0xff2a2c36).withAlpha ((juce::uint8) 0x40));
    g.strokePath (arc (angleOf (0.0f), angleOf (1.0f)),
                  juce::PathStrokeType (1.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
}
} // namespace lumvar::ui
