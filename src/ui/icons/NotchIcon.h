#pragma once

#include "ui/icons/AnimatedIcon.h"

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** The notch filter's picture: the response for the left and, when the spread parts them, the right channel's
    notch frequency, each curve with one extra point on the notch itself so a narrow bottom is always drawn. */
class NotchIcon : public AnimatedIcon
{
public:
    static constexpr int numPoints = 98;
    struct Point
    {
        float x = 0.0f, height = 0.0f;
    };
    using Points = std::array<Point, numPoints>;

    NotchIcon (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);

    bool tick (float seconds) override;
    void paint (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour) override;

    /** Level in dB at f of a notch at fn of width w octaves and depth d (two sections in cascade). */
    static float notchDb (float f, float notchHz, float width, float depth) noexcept;

    const Points& points (int channel) const noexcept { return channel == 0 ? left : right; }
    float splitVisibility() const noexcept { return visibility; }

private:
    struct Inputs
    {
        float freq, width, depth, leftOffset, rightOffset, widthOffset, depthOffset;
    };
    Inputs readInputs() const noexcept;
    void computePoints (Points& out, float notchHz) const noexcept;
    void recompute() noexcept;
    float visibilityFor() const noexcept;

    const std::atomic<float>* rawFreq = nullptr;
    const std::atomic<float>* rawWidth = nullptr;
    const std::atomic<float>* rawDepth = nullptr;
    const std::atomic<float>* modWidth = nullptr;
    const std::atomic<float>* modDepth = nullptr;
    const std::array<std::atomic<float>, 2>* pair = nullptr;

    float freq = 0.0f, width = 1.0f, depth = 1.0f;
    float leftOffset = 0.0f, rightOffset = 0.0f, widthOffset = 0.0f, depthOffset = 0.0f;
    Points left {}, right {};
    float visibility = 0.0f;
};

/** Draws two curves given as points of the rectangle: the secondary pale, thinner and faded by its visibility,
    then the primary filled and stroked, as the paired response curves are drawn. */
void drawPointCurvePair (juce::Graphics& g, juce::Rectangle<float> bounds, juce::Colour colour,
                         const NotchIcon::Point* primary, const NotchIcon::Point* secondary, int count,
                         float secondaryVisibility);
} // namespace lumvar::ui
