#include "ui/standins/Meter.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr float floorDb = -60.0f;
constexpr float spanDb = 66.0f;

float levelDb (float linear) noexcept
{
    return linear < 1.0e-7f ? -100.0f : 20.0f * std::log10 (linear);
}
} // namespace

Meter::Meter (const std::atomic<float>& l) : FrameTimer (this), level (l)
{
    setInterceptsMouseClicks (false, false);
}

Meter::~Meter() { stopTimer(); }

float Meter::fillFraction (float linearLevel) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (levelDb (linearLevel) - floorDb) / spanDb);
}

int Meter::barTop (int innerHeight) const noexcept
{
    return juce::roundToInt ((1.0f - fillFraction (shown)) * (float) innerHeight) + 1;
}

std::pair<int, bool> Meter::drawnState() const noexcept
{
    return { barTop (juce::jmax (0, getHeight() - 2)), levelDb (shown) >= 0.0f };
}

void Meter::updateTimer()
{
    if (! isShowing())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (33);
}

void Meter::timerCallback()
{
    const float now = level.load (std::memory_order_relaxed);
    // Silence on an empty bar: nothing to work out.
    if (now == 0.0f && shown == 0.0f)
        return;
    shown = std::isfinite (now) ? juce::jmax (std::abs (now), shown * 0.82f) : shown * 0.82f;
    // Below the bar's floor it draws as silence; settling to zero lets the ticks stop working.
    if (shown < 1.0e-7f)
        shown = 0.0f;
    if (drawnState() != lastDrawn)
        repaint();
}

void Meter::resized() { lastDrawn = { -1, false }; }

void Meter::paint (juce::Graphics& g)
{
    lastDrawn = drawnState();
    const int w = juce::jmax (0, getWidth() - 2), h = juce::jmax (0, getHeight() - 2);
    g.setColour (juce::Colour (0xff1a1a1c));
    g.fillRect (1, 1, w, h);

    // The top is snapped to whole pixels so that a repaint is due exactly when a drawn row changes.
    const auto [top, red] = lastDrawn;
    if (fillFraction (shown) > 0.0f)
    {
        g.setColour (red ? juce::Colour (0xffff6b6b) : juce::Colour (0xfff2f2f4));
        g.fillRect (1, top, w, juce::jmax (0, h + 1 - top));
    }

    if (w > 0)
    {
        g.setColour (juce::Colour (0xff7e8290).withAlpha (0.4f));
        g.fillRect (1, zeroMarkY (h), w, 1);
    }
}

int Meter::zeroMarkY (int innerHeight) noexcept
{
    // 0 dB sits 6 dB below the top of the scale.
    return (int) ((float) innerHeight * (6.0f / spanDb) + 1.0f);
}
} // namespace lumvar::ui
