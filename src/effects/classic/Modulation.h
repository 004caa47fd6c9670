#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <array>
#include <atomic>
#include <vector>

namespace lumvar
{
class ModulationEngine;

/** The three modes, in type order: chorus (type 11), flanger (12), phaser (13). */
enum class ModulationMode { chorus, flanger, phaser };

/** Chorus and flanger (a sine-swept short delay per channel) or phaser (a swept allpass chain), each with
    negative feedback and a stereo phase offset. Publishes its LFO phase in radians as the slot's first value. */
class Modulation : public Effect
{
public:
    Modulation (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo, ModulationMode mode);
    ~Modulation() override;

    static void addParameters (params::Layout&, const juce::String& prefix, ModulationMode mode);

    /** The phaser's stage counts "2" to "12"; index i selects 2 + 2i allpass stages. */
    static const juce::StringArray& stageChoices();
    /** The feedback ceiling of a mode: 0.6 chorus, 0.92 flanger, 0.95 phaser. */
    static float maxFeedback (int mode) noexcept;
    /** The LFO rate: free, or one cycle per note division at the tempo (at least 20 BPM), 0.05 .. 12 Hz. */
    static float lfoRateHz (float rateHz, bool sync, int division, double bpm) noexcept;
    /** A position 0..1 mapped logarithmically onto 20 Hz .. min (0.49 x rate, 20 kHz). */
    static float centreFrequency (float position, double sampleRate) noexcept;
    /** The inverse, for a frequency clamped to 100..8000 Hz; not clamped itself. */
    static float centrePosition (float hz, double sampleRate) noexcept;

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;

private:
    void processDelay (juce::AudioBuffer<float>& buffer, int channels);
    template <size_t channels>
    void processAllpass (juce::AudioBuffer<float>& buffer);
    float allpassCoefficientFor (float position) const noexcept;
    float sweptCoefficient (float position) const noexcept;
    float currentFeedbackTarget() const noexcept;
    float currentRateHz() const noexcept;

    const TempoProvider& tempo;
    const int mode;   // 0 chorus, 1 flanger, 2 phaser
    ParameterView params;
    std::atomic<float>* indicator;
    double sampleRate = 44100.0;
    float phase = 0.0f;
    float feedbackState[2] {};
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> depthSmoothed, feedbackSmoothed, centreSmoothed;
    std::vector<float> delayBuffers[2];
    int bufferLength = 1;
    int writePosition = 0;
    std::array<std::array<float, 12>, 2> allpassState {};
    float allpassCoefficient[2] {};
    int updateCounter = 0;
    float piOverRate = 0.0f, logTopRatio = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (Modulation)
};
} // namespace lumvar
