#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "effects/character/ThrobShapes.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;


/** The nine analog styles, "Digital" first; the throb's "style" and the swirl's "analog" choose from them. */
const juce::StringArray& analogStyleNames();

/** The number of custom points for each "Custom Points" choice. */
inline constexpr int throbPointCounts[3] = { 64, 128, 256 };

/** A rhythmic amplitude gate: a tempo-synced or free step clock plays a shape per step. A level follower can bend
    the step rate and the depth, and an analog style colours each channel before the gate. */
class ThrobEffect final : public Effect
{
public:
    ThrobEffect (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    static const juce::StringArray& shapeNames();
    static const juce::StringArray& rhythmNames();

    static constexpr int numCustomPoints = 256;
    static constexpr int numShapes = 19;
    static constexpr int customShape = 18;

    /** Beats per step of a rhythm index (clamped to the list). */
    static double rhythmBeats (int rhythm) noexcept;
    /** A shape's level 0..1 at a phase in steps; the custom shape reads `values` (1 without them). */
    static float shapeValue (int shape, double phase, const float* values, bool stepMode, int count) noexcept;
    /** How much faster (above 1) or slower the steps run at rate mod r and envelope v. */
    static float rateFactor (float r, float v) noexcept;
    /** The soft-knee gain in dB of a style 1..8 at a level in dB. */
    static float styleGainDb (int style, float levelDb) noexcept;
    /** A style's transfer curve at x (held beyond +-8). */
    static float shapeStyle (int style, float x) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    /** The per-block values the per-sample gain reads: the block's, and the shape's table row or custom points. A
        copy of the block's values, in the kernel's own frame, so that they stay in registers across the stores to
        the buffer, which might otherwise alias them. */
    struct Gate
    {
        const throb::Block b;
        const float* row = nullptr;
        const float* custom = nullptr;
    };

    /** Where clock position p lies in its step (0..1), and the accent's factor for the step (1 for none). */
    static double stepPhase (const Gate& gate, double p, double& accent) noexcept;
    /** The shape's levels at m such places in their steps. */
    static void readShape (const Gate& gate, const double* fractions, float* out, int m) noexcept;
    void run (juce::AudioBuffer<float>& buffer);   // process's work

    ParameterView params;
    const TempoProvider& tempo;
    std::atomic<float>* phaseDisplay = nullptr;
    std::atomic<float>* rateDisplay = nullptr;

    throb::State state;
    std::array<float, numCustomPoints> customValues {};

    JUCE_DECLARE_NON_COPYABLE (ThrobEffect)
};
} // namespace lumvar
