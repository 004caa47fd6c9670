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

Meter::Meter (const float& l) : level (l)
{
    setInterceptsMouseClicks (false, false);
}

Meter::~Meter() = default;

float Meter::fillFraction (float linearLevel) noexcept
{
    return juce::jlimit (0.0f, 1.0f, (levelDb (linearLevel) - floorDb) / spanDb);
}

std::pair<int, bool> Meter::drawnState() const noexcept
{
    const auto inner = getLocalBounds().reduced (1);
    return { juce::roundToInt (fillFraction (shown) * (float) juce::jmax (0, inner.getHeight())), levelDb (shown) >= 0.0f };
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
    const float now = level;
    shown = std::isfinite (now) ? juce::jmax (std::abs (now), shown * 0.82f) : shown * 0.82f;
    if (drawnState() != lastDrawn)
        repaint();
}

void Meter::resized() { lastDrawn = { -1, false }; }

void Meter::paint (juce::Graphics& g)
{
    lastDrawn = drawnState();
    const auto inner = getLocalBounds().reduced (1);
    g.setColour (juce::Colour (0xff0f1014));
    g.fillRect (inner);

    const auto [filled, red] = lastDrawn;
    g.setColour (red ? juce::Colour (0xffe5484d) : juce::Colour (0xffb8bcc8));
    g.fillRect (inner.withTop (inner.getBottom() - filled));

    const int zeroY = inner.getBottom() - juce::roundToInt (-floorDb / spanDb * (float) inner.getHeight());
    g.setColour (juce::Colour (0xff7e8290));
    g.fillRect (inner.getX(), zeroY, inner.getWidth(), 1);
}
} // namespace lumvar::ui
