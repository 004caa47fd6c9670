#pragma once

#include "core/TempoProvider.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace lumvar
{
class ModulationEngine;

/** Wave value of an LFO shape at phase x in [0, 1): Sine, Triangle, Saw Up, Saw Down, Square; 0 otherwise. */
float lfoShapeValue (int shape, float x) noexcept;
/** Rate in Hz of one cycle per note division at the tempo (at least 20 BPM). */
float divisionRateHz (int division, double bpm) noexcept;
/** The division whose rate is closest to the given rate. */
int nearestDivision (float rateHz, double bpm) noexcept;
/** The 14 division indices, longest first. */
const std::array<int, 14>& divisionsByLength();
int lengthPositionOf (int division) noexcept;
int divisionAtLengthPosition (int position) noexcept;
constexpr int divisionCount() noexcept { return 14; }

/** One of the eight modulation LFOs: free, tempo-synced or locked to the song position. Audio thread runs it. */
class Lfo
{
public:
    Lfo();

    void bind (int index, ModulationEngine& engine, const TempoProvider& tempo);
    void prepare (double sampleRate);
    void reset();
    /** Advances by one sub-block of n samples and sets the output. */
    void run (int numSamples);

    /** The value of the last sub-block run; audio thread. */
    float getOutput() const noexcept;

    // The display block the LFO panel reads without locks.
    std::atomic<float> shownPhase { 0.0f };
    std::atomic<float> shownRate { 1.0f };
    std::atomic<float> shownBlockSeconds { 0.0f };
    std::atomic<int> shownCycle { 0 };
    std::array<std::atomic<float>, 32> holdHistory {};

private:
    int index = 0;
    const TempoProvider* tempo = nullptr;
    const std::atomic<float>* shape = nullptr;
    const std::atomic<float>* rate = nullptr;
    const std::atomic<float>* sync = nullptr;
    const std::atomic<float>* division = nullptr;
    const std::atomic<float>* depth = nullptr;
    const std::atomic<float>* phase = nullptr;
    double sampleRate = 44100.0;
    float phaseAccumulator = 0.0f;
    float holdValue = 0.0f;
    int cycle = -1;
    int outputShape = 0;
    float outputPhase = 0.0f;
    float outputDepth = 0.0f;
    // The per-run step and block length, kept while the sub-block length and rate stay as they were.
    int stepSamples = -1;
    float stepHz = 0.0f, step = 0.0f, stepSeconds = 0.0f;
    juce::Random random;
};
} // namespace lumvar
