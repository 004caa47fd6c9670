#pragma once

#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include "dsp/Svf.h"

#include <juce_dsp/juce_dsp.h>

namespace lumvar
{
class ModulationEngine;

/** The five filter models, in type order. */
enum class FilterModel { clean, ladder, diode, sallenKey, model101 };

/** One filter effect behind five models (clean, ladder, diode, Sallen-Key, 101), chosen at construction. */
class Filter : public Effect
{
public:
    Filter (ModulationEngine& engine, juce::String prefix, FilterModel model);
    ~Filter() override;

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;

private:
    using SvfType = juce::dsp::StateVariableTPTFilterType;
    using Smoothed = juce::LinearSmoothedValue<float>;

    struct FeedbackLines;

    /** The transistor-ladder core of one channel. */
    struct Ladder
    {
        // The core's drive is fixed at 1, so its saturators take the signal as it is; their gain is
        // 0.6103 x drive^-2.642 + 0.3903 there.
        float gain = 1.0006f, gain2 = 1.0006f;
        float comp = 0.5f;
        float s[5] {};
        float weights[5] {};
        Smoothed cutoffTransform, scaledResonance;
        float scaler = 0.0f;
        float tunedCutoff = -1.0f, tunedTransform = 0.0f;   // the last cutoff's transform, at scaler
        int mode = -1;

        /** What a sample's step needs of the cutoff transform a1 and the scaled resonance q. */
        struct Step
        {
            float a1, b0, b1, b0Squared, b0Cubed, b0Fourth, inputFeedback, feedback, fourthPerUnit;
        };

        void setMode (int newMode) noexcept;
        void clearState() noexcept;
        void jumpToTargets() noexcept;
        bool isGliding() const noexcept { return cutoffTransform.isSmoothing() || scaledResonance.isSmoothing(); }
        Step stepFor (float a1, float q) const noexcept;
        Step nextStep() noexcept { return stepFor (cutoffTransform.getNextValue(), scaledResonance.getNextValue()); }
        /** One sample from its input's tanh, the output tap of the mode taken (its zero weights skipped).
            position is the last state's place in the tanh table, on entry and on return; with lines (made for
            this step's scale) the next position comes straight from the table. */
        template <int tap>
        float processSample (const Step& k, float shapedInput, float& position, const FeedbackLines* lines) noexcept;
    };

    /** The tanh table's lines carried on to the next state's table position, at one step's feedback and cutoff:
        from a position to the next there are then a multiply and an add after the read. */
    struct FeedbackLines
    {
        static constexpr int count = 130;
        float scale = 0.0f;
        bool made = false;
        float line[count][2] {};   // intercept and slope, scaled

        /** Made again only when the scale moved. */
        const FeedbackLines& madeFor (const Ladder::Step& k) noexcept;
    };

    /** Two settled cores side by side in the lanes of one register. */
    template <int tap>
    static void runPairInLanes (Ladder& a, Ladder& b, const Ladder::Step& ka, const Ladder::Step& kb,
                                const FeedbackLines& la, const FeedbackLines& lb, float* left, float* right, int n,
                                float& pa, float& pb) noexcept;
    template <int tap>
    static void runCores (Ladder& a, Ladder* b, float* left, float* right, int n, FeedbackLines* lines) noexcept;
    /** The cores of one channel, or of two in the same mode side by side. */
    static void runLadderCores (Ladder& a, Ladder* b, float* left, float* right, int n, FeedbackLines* lines) noexcept;

    struct OtaChannel
    {
        float stage[4] {};
        float dryLevel = 0.0f, wetLevel = 0.0f;
    };

    struct NonlinearChannel
    {
        float s1[4] {}, s2[4] {};
    };

    void runClean (float* data, float* right, int n, int channel, int response, int stages, const float* f, float res);
    void runLadder (float* data, int n, int channel, int response, int stages, float f, float res);
    void runLadderPair (float* left, float* right, int n, int response, int stages, const float* f, float res);
    Ladder& tuneLadder (int channel, int response, int stages, float f, float res);
    void finishLadder (float* data, float* right, int n, int channel, int response, int stages, const float* f);
    void runDiode (float* data, int n, int channel, int response, int stages, float f, float res);
    void runSallenKey (float* data, int n, int channel, int response, int stages, float f, float res, float driveDb);
    void runTransconductance (float* data, int n, int channel, int response, int stages, float f, float res,
                              float driveDb);
    void runExtraStages (float* data, float* right, int n, int channel, int response, int slopeIndex, const float* f);
    void limit (float* wet, const float* dry, int n, int channel, int response) noexcept;

    void setStage (int channel, int index, SvfType type, float f, float q);
    // With right, data is the left channel and both channels run side by side (f their two cutoffs); without, data
    // is channel's alone (f its cutoff).
    void runStage (int index, float* data, float* right, int n, int channel) noexcept;
    void flushStates() noexcept;

    ParameterView params;
    FilterModel model;

    juce::AudioBuffer<float> dryBuffer;
    TptSection svfStages[2][4];
    Ladder ladders[2];
    FeedbackLines feedbackLines[2];
    OtaChannel otaState[2];
    NonlinearChannel nonlinearState[2];

    double sampleRate = 44100.0;
    float envelope = 0.0f;
    float attackCoef = 0.0f, releaseCoef = 0.0f;
    float lastAttackMs = -1.0f, lastReleaseMs = -1.0f;
    Smoothed cutoffSmoother, resonanceSmoother;
    Smoothed channelCutoffSmoothers[2];

    // Output limiter coefficients, fixed by the sample rate.
    float peakAttack = 0.0f, peakRelease = 0.0f, meanSquareCoef = 0.0f;

    JUCE_DECLARE_NON_COPYABLE (Filter)
};
} // namespace lumvar
