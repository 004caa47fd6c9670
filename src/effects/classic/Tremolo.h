#pragma once

#include "effects/Effect.h"
#include "core/TempoProvider.h"
#include "effects/ParameterView.h"

#include <array>

namespace lumvar
{
/** The two modes, in type order: tremolo (type 20), auto-pan (21). */
enum class TremoloMode { tremolo, autoPan };

/** Tremolo, or auto-pan with its Classic and Motion voicings. */
class Tremolo : public Effect
{
public:
    static constexpr int numPatternPoints = 16;

    Tremolo (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo, TremoloMode mode);

    static void addParameters (params::Layout&, const juce::String& prefix, TremoloMode mode);

    static const juce::StringArray& shapeChoices();
    /** The oscillator at a phase in cycles, 0 to 1; Sine, Triangle and Square start at their top. */
    static float lfoShape (int shape, double phase) noexcept;
    /** A drawn pan position: a half-cosine glide from each of the 16 points to the next. */
    static float patternPosition (double phase, const float* points, float width, float offset) noexcept;
    /** A swept (steps below 2) or stepped pan position; direction 0 both, 1 left, 2 right. */
    static float sweepPosition (double phase, int steps, int direction, float morph, float width, float offset) noexcept;
    static int jumpsPerCycle (int steps, int direction) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    void processAutoPan (juce::AudioBuffer<float>& buffer);
    /** The host's tempo, at least 20 BPM, and whether its position may lock the phase. */
    double syncedTempo() const noexcept;
    bool hostLocked() const noexcept;

    const TempoProvider& tempo;
    const int mode;   // 0 tremolo, 1 auto-pan
    ParameterView params;
    float analogIn[2] {}, analogOut[2] {};
    double stepClock = 0.0;
    double sampleRate = 44100.0;
    double phase = 0.0;
    std::atomic<float>* indicator;
    float gainLeft = 1.0f, gainRight = 1.0f;
};
} // namespace lumvar
