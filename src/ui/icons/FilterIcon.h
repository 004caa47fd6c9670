#pragma once

#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/ResponseCurves.h"

namespace lumvar::ui
{
/** The filter family's response (types 2 to 5 and 49) from a closed-form model per type: a knee-shaped low-, high-
    or band-pass with a resonance bump. Drawn for the left and the right channel's cutoff, so a stereo spread shows
    a second curve; mode and slope changes cross-fade. */
class FilterIcon : public AnimatedIcon
{
public:
    FilterIcon (int type, int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine);
    bool tick (float seconds) override;
    void paint (juce::Graphics&, juce::Rectangle<float> bounds, juce::Colour) override;

    struct Model
    {
        float k, bump, narrowing, loss;
    };
    static Model modelFor (int type) noexcept;
    /** The modelled response in dB at f for a cutoff, resonance 0..1, mode 0..2 and pole count. */
    static float responseDb (const Model&, float f, float cutoff, float resonance, int mode, int poles) noexcept;

    int type;
    const std::atomic<float>* cutoffShown = nullptr;
    const std::atomic<float>* resonanceShown = nullptr;
    const std::atomic<float>* modeRaw = nullptr;
    const std::atomic<float>* slopeRaw = nullptr;
    const std::array<std::atomic<float>, 2>* stereo = nullptr;
    float baseLog2Cutoff = 0.0f;
    float resonance = 0.0f;
    int mode = 0;
    int poles = 2;
    float leftOffset = 0.0f, rightOffset = 0.0f;
    float splitVisibility = 0.0f;
    CurveMorph<2> morph; // left, right

private:
    struct Inputs
    {
        float cutoff, resonance;
        int mode, poles;
        float left, right;
    };
    Inputs read() const noexcept;
    static int keyOf (int mode, int poles) noexcept { return mode * 16 + poles; }
    static float visibilityFor (float left, float right) noexcept;
    void recompute();
};
} // namespace lumvar::ui
