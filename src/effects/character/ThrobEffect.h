#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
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
    struct DcBlocker
    {
        float x1 = 0.0f, y1 = 0.0f;
        float process (float x, float c) noexcept
        {
            y1 = c * y1 + x - x1;
            x1 = x;
            return y1;
        }
    };

    /** The per-block values the per-sample gain reads. */
    struct Gate
    {
        int shape = 12;
        bool stepMode = false;
        int count = 64;
        const float* custom = nullptr;
        const float* row = nullptr;   // the drawn shape's table row
        double swingSplit = 1.0;      // Z: where the first step of a pair ends
        double firstScale = 1.0, secondScale = 1.0;
        float accentGain = 1.0f;
        float accent = 0.0f;
        double firstAccent = 1.0, otherAccent = 1.0;   // the factors for a group's first step and the others
        float floor = 0.0f;        // E
        float closedDrop = 0.0f;   // E - G, for styles with a bias
        bool bias = false;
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

    double sampleRate = 48000.0;
    float dcCoefficient = 1.0f - 31.415928f / 48000.0f;
    float smoothing = 0.0f;
    double phase = 0.0;
    float dynLevel = 0.0f, envelope = 0.0f;
    std::array<float, 2> styleLevel {}, gateGain { 1.0f, 1.0f };
    std::array<DcBlocker, 2> blockerA {}, blockerB {};
    juce::LinearSmoothedValue<float> inputGain, outputGain;
    std::array<float, numCustomPoints> customValues {};

    JUCE_DECLARE_NON_COPYABLE (ThrobEffect)
};
} // namespace lumvar
