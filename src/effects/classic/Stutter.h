/*
 * Declares the stutter effect, whose audio thread state lives between blocks in one object.
 * process() drives either the slice path, with startRepeat(), nextRepeat() and readLoop(), or the
 * free path, with processFree(), restartFree() and readFree(). Both paths work on the same
 * recording and crossfade buffers, which prepare() allocates.
 */
#pragma once

#include "core/EffectTypes.h"
#include "core/TempoProvider.h"
#include "effects/Effect.h"
#include "effects/ParameterView.h"

#include <cstdint>
#include <limits>

namespace lumvar
{
/** The stutter's "division" rows after the 14 note divisions, shortest last. */
constexpr int numStutterExtraDivisions = 5;
extern const NoteDivision stutterExtraDivisions[numStutterExtraDivisions];

/** Repeats tempo-synced slices, or loops a tiny high-passed one at audio rate (type 14). */
class Stutter : public Effect
{
public:
    Stutter (ModulationEngine& engine, juce::String prefix, const TempoProvider& tempo);

    static void addParameters (params::Layout&, const juce::String& prefix);

    void prepare (double sampleRate, int maxBlock) override;
    void process (juce::AudioBuffer<float>& buffer) override;
    void reset() override;
    double getTailSeconds() const override;
    void setBypassed (bool flag) override { bypassed = flag; }

private:
    // Marks a grid index not taken yet; 0 would not do, because it is a valid index.
    static constexpr std::int64_t unset = std::numeric_limits<std::int64_t>::min();
    // Slice mode runs through these in order and back to idle; free mode skips capturing, as it
    // plays while it records.
    enum State { idle, capturing, repeating, fadingOut };

    std::int64_t everyIndex (double beat, double everyBeats, double barBeats) const noexcept;
    void startRepeat (bool capture, double sliceBeats, double bpm);
    void nextRepeat (int k);
    float readLoop (int channel, double k) const noexcept;
    float repeatEnvelope() const noexcept;
    void processFree (float* const* data, int n, int numSamples, double startBeat, double beatsPerSample,
                      double everyBeats, double barBeats, bool trigger);
    void restartFree (bool capture);
    float readFree (int channel, double position) const noexcept;
    double advanceFree (double position, double loop, double limit) const noexcept;

    const TempoProvider& tempo;
    bool bypassed = false;
    ParameterView params;
    double sampleRate = 44100.0;
    juce::AudioBuffer<float> recording;
    int recordLength = 1;
    int state = idle;
    // Beat position used when the host is stopped or reports none.
    double ownBeat = 0.0;
    std::int64_t lastGrid = unset, lastEvery = unset;
    juce::AudioBuffer<float> crossfade;
    int crossfadeCapacity = 1;
    int crossfadeLength = 0;
    int sliceLength = 1;
    int fadeLength = 1;
    // Sample offset in the slice while capturing or repeating; in free mode it counts the
    // crossfade.
    int position = 0;
    int repeatIndex = 0;
    double speed = 1.0;
    float repeatGain = 1.0f;
    // Samples of the slice that sound before the gate closes; the rest of the repeat is silent.
    int gatedLength = 1;
    bool reversed = false;
    int fadeOutPosition = 0;
    bool freeSwitch = false;

    // Free mode: a loop of one period of each channel's frequency, recorded through a high-pass at it.
    int freeWriteCount = 0;
    double freeRead[2] {};
    double freeLoop[2] { 1.0, 1.0 };
    double hpA1[2] { 1.0, 1.0 }, hpA2[2] {}, hpA3[2] {};
    double hpS1[2] {}, hpS2[2] {};

    bool active = false;
    float tailTime = 0.0f;
};
} // namespace lumvar
