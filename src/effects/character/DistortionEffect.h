#pragma once

#include "dsp/Biquad.h"
#include "dsp/DriveStage.h"
#include "dsp/FocusBand.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <atomic>

namespace lumvar
{
class ModulationEngine;

/** The twelve drive-stage modes followed by the distortion effect's six own voicings. */
const juce::StringArray& distortionModeNames();

/** The master drive engine in a slot, with six own voicings, cuts, tone and a focus band. */
class DistortionEffect : public Effect
{
public:
    DistortionEffect (ModulationEngine& engine, juce::String prefix);

    static void addParameters (params::Layout& layout, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    int getLatencySamples() const override { return drive.latency[appliedLowLatency]; }
    void setLowLatency (bool lowLatency) override { requestedLowLatency.exchange (lowLatency ? 1 : 0); }

    static constexpr int numOwnModes = 6;

    /** What an own mode does at an amount: corners, drive and output, curve bias and knee, four shelf gains. */
    struct ModeVoicing
    {
        float lowHz, highHz, driveDb, outputDb, bias, knee, preLowDb, preHighDb, postLowDb, postHighDb;
    };

    static ModeVoicing modeVoicing (int ownMode, float amount) noexcept;
    /** x / (1 + |x|^k)^(1/k), without overflow for large |x|. */
    static float softClip (float x, float k) noexcept;

private:
    struct Section : SectionBank<float, 2>
    {
        void set (const double (&c)[5]) noexcept;
        float run (float x, int ch) noexcept { return SectionBank::run (ch, x); }
        void runOver (juce::AudioBuffer<float>& buffer, int channels, int n) noexcept;
    };

    void processChunk (juce::AudioBuffer<float>& buffer);
    void processOwnMode (juce::AudioBuffer<float>& buffer, int n, int ownMode, float amount, float tone);
    void designShelves (const ModeVoicing& v, float tone);

    ParameterView params;
    FocusBand focus;
    DriveStage drive;
    Section lowCutSection, highCutSection;
    float designedLowCut = -1.0f, designedHighCut = -1.0f;
    std::atomic<int> requestedLowLatency { 0 };
    int appliedLowLatency = 0;
    double sampleRate = 44100.0;
    Section preLow, preHigh, postLow, postHigh, toneLow, toneHigh;
    float dcX1[2] {}, dcY1[2] {};
    float designedMode = -1.0f, designedAmount = -1.0f, designedTone = -1.0f;
    juce::AudioBuffer<float> ownRing;
    int ringLength = 1;
    int ringWrite = 0;
    juce::AudioBuffer<float> dryCopy;
    int capacity = 0;

    JUCE_DECLARE_NON_COPYABLE (DistortionEffect)
};
} // namespace lumvar
