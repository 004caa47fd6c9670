#pragma once

#include "core/ParameterHelpers.h"
#include "core/TempoProvider.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

namespace lumvar
{
class ModulationEngine;
struct TriggerInput;

/** One of the two modulation envelopes of a slot (A and B); each is driven by twenty host-visible parameters. */
class SlotEnvelope
{
public:
    /** One node of a curve; the segment from this node to the next takes its bend and shape. */
    struct CurveNode
    {
        float x = 0.0f;       // position in the cycle, 0..1
        float y = 0.0f;       // value, 0..1
        float curve = 0.0f;   // bend of the segment, -1..1, 0 straight
        std::int32_t type = 0;   // segment shape: 0 Curve, 1 S-Curve, 2 Sine
    };

    static constexpr int maxNodes = 256;

    enum Mode
    {
        drawMode = 0,
        followMode,
        triggerMode,
        randomMode,
        adsrMode
    };

    struct FollowerState
    {
        float peak = 0.0f;
        float env = 0.0f;
    };

    enum AdsrStage
    {
        attackStage = 0,
        decayStage,
        releaseStage
    };

    struct AdsrState
    {
        float peak = 0.0f;
        float level = 0.0f;
        std::int32_t stage = releaseStage;
        bool gate = false;
    };

    struct FollowerCoeffs
    {
        std::int32_t law = 0;   // 0 Amplitude, 1 Decibels, 2 Over threshold
        float gain = 1.0f;
        float threshold = 0.0f;
        float attackCoeff = 0.0f;
        float releaseCoeff = 0.0f;
        float peakDecay = 0.0f;
    };

    struct AdsrCoeffs
    {
        float onLevel = 0.0f;
        float offLevel = 0.0f;
        float attackStep = 1.0f;
        float decayStep = 1.0f;
        float releaseStep = 1.0f;
        float sustain = 1.0f;
        float peakDecay = 0.0f;
    };

    SlotEnvelope() = default;

    /** The fourteen parameters that sit inside the slot's group of the host layout; envelope 0 is A, 1 is B. */
    static void addParameters (params::Layout&, int slot, int envelope);
    /** The six parameters that sit in one block near the end of the host layout. */
    static void addLaterParameters (params::Layout&, int slot, int envelope);

    /** The 38 choices of the envelope rate, shared by every envelope. */
    static const juce::StringArray& rateNames();

    /** The bar-length rate 0..35 nearest to a length in bars, on a logarithmic scale; ties go to the longer one. */
    static int nearestRateIndex (double bars) noexcept;

    //==============================================================================
    // Message thread.

    /** Finds the twenty parameters and installs the default triangle. A null tempo means 120 BPM in 4. */
    void bind (int slot, int envelope, ModulationEngine& engine, const TempoProvider& tempo);
    void bind (int slot, int envelope, ModulationEngine& engine, const TempoProvider* tempo);

    /** Publishes a curve to the audio thread. At most 256 nodes are kept; a node whose position is not finite
        is dropped, a value or bend that is not finite reads as 0; fewer than two usable nodes change nothing. */
    void setNodes (const CurveNode* nodes, int count);
    void setNodes (const std::vector<CurveNode>& nodes);

    /** The list last given to setNodes, as stored. */
    std::vector<CurveNode> getNodes() const;
    CurveNode getNode (int index) const noexcept;
    int nodeCount() const noexcept { return staging.count; }

    int getSlot() const noexcept { return slot; }
    int getEnvelopeIndex() const noexcept { return env; }

    //==============================================================================
    // Any thread; the engine and the editor read these.

    /** Drawn, followed, triggered, random or ADSR: the mode parameter truncated to 0..4; 0 when unbound. */
    int getMode() const noexcept;
    float getOutput() const noexcept { return output.load (std::memory_order_relaxed); }
    float getPhase() const noexcept { return phase.load (std::memory_order_relaxed); }
    /** In Trigger mode, whether a triggered run is under way. */
    bool isRunning() const noexcept { return running.load (std::memory_order_relaxed); }

    /** While a watch is held (an editor showing this envelope), a drawn curve's output is kept current even
        when no route reads it; without one, the engine may leave it as it was. */
    void addOutputWatch() noexcept { outputWatches.fetch_add (1, std::memory_order_relaxed); }
    void removeOutputWatch() noexcept { outputWatches.fetch_sub (1, std::memory_order_relaxed); }
    bool isOutputWatched() const noexcept { return outputWatches.load (std::memory_order_relaxed) > 0; }

    const std::atomic<float>* polarityValue() const noexcept { return polarity; }
    const std::atomic<float>* scaleValue() const noexcept { return scale; }

    //==============================================================================
    // Audio thread.

    /** Resets the run state and takes the sample rate; never called while process runs. */
    void prepare (double sampleRate, int maxBlockSize = 0);
    /** Clears the run state; the curve, the random window and its value stay. */
    void reset();

    /** Advances one sub-block and sets the output. A drawn curve is read only when `drawnOutputWanted`: the
        phase moves on either way, and the next wanted sub-block reads the curve where the phase then is. */
    void process (int numSamples, float followerLevel, const TriggerInput& trigger, bool drawnOutputWanted = true);

    /** What `process` gives a drawn envelope whose parameters, tempo, beats per bar and transport state are still
        those of its last `process` call, without reading them again; false, doing nothing, when that call left it
        in another mode. The caller vouches that nothing it reads has moved. */
    bool advanceSteady (int numSamples, bool drawnOutputWanted) noexcept;

    /** The curve the audio thread holds, at x. */
    float valueAt (float x) const noexcept;
    float randomValueAt (std::int64_t cycle) const noexcept;

    FollowerCoeffs followerCoeffs (int numSamples, double sampleRate) const noexcept;
    AdsrCoeffs adsrCoeffs (int numSamples, double sampleRate) const noexcept;

    // Timing of the last sub-block, for readers that recompute the envelope per sample after process.
    double getBlockStartPosition() const noexcept { return blockStartPosition; }
    double getCyclesPerSample() const noexcept { return cyclesPerSample; }
    double getRandomSmoothSeconds() const noexcept { return randomSmoothSeconds; }
    std::int64_t getRandomCycle() const noexcept { return randomCycle; }
    float getRandomValue() const noexcept { return randomValue; }
    const std::array<float, 16>& getRandomWindow() const noexcept { return randomWindow; }

private:
    struct CurveBuffer
    {
        std::array<CurveNode, maxNodes> nodes {};
        std::int32_t count = 0;
    };

    static constexpr int newCurveFlag = 4;

    void acquireCurve() noexcept;
    void advanceRandom (std::int64_t cycle) noexcept;
    void processTrigger (const CurveBuffer& curve, int numSamples, double speed, const TriggerInput& trigger) noexcept;

    int slot = 0;
    int env = 0;
    const TempoProvider* tempo = nullptr;

    const std::atomic<float>* mode = nullptr;
    const std::atomic<float>* polarity = nullptr;
    const std::atomic<float>* scale = nullptr;
    const std::atomic<float>* rate = nullptr;
    const std::atomic<float>* freeRate = nullptr;
    const std::atomic<float>* grid = nullptr;
    const std::atomic<float>* gridSnap = nullptr;
    const std::atomic<float>* shuffle = nullptr;
    const std::atomic<float>* attack = nullptr;
    const std::atomic<float>* release = nullptr;
    const std::atomic<float>* followGain = nullptr;
    const std::atomic<float>* threshold = nullptr;
    const std::atomic<float>* followLaw = nullptr;
    const std::atomic<float>* smooth = nullptr;
    const std::atomic<float>* freeRun = nullptr;
    const std::atomic<float>* followThreshold = nullptr;
    const std::atomic<float>* adsrAttack = nullptr;
    const std::atomic<float>* adsrDecay = nullptr;
    const std::atomic<float>* adsrSustain = nullptr;
    const std::atomic<float>* adsrRelease = nullptr;

    double sampleRate = 44100.0;
    // The cycle length and speed last worked out, with what they came from.
    struct Timing
    {
        double bpm = -1.0, beatsPerBar = -1.0, hz = -1.0, sampleRate = -1.0;
        int rateIndex = -1;
        double secondsPerBar = 0.0, cycleBars = 1.0, speed = 0.0;
    };
    Timing timing;
    // How the last process moved a drawn envelope: by its own clock or with the song.
    enum class Steady : std::uint8_t { none, free, withSong };
    Steady steady = Steady::none;
    // Written by the audio thread only; atomic so the editor's display reads are not races.
    std::atomic<float> phase { 0.0f };
    std::atomic<float> output { 0.0f };
    std::atomic<bool> running { false };
    std::atomic<int> outputWatches { 0 };
    FollowerState follower;
    AdsrState adsr;
    double blockStartPosition = 0.0;
    double cyclesPerSample = 0.0;
    double randomSmoothSeconds = 0.0;
    double freePosition = 0.0;
    std::array<float, 16> randomWindow {};
    bool triggerArmed = true;
    double secondsSinceTrigger = 1.0e9;
    bool triggerRunning = false;
    float randomValue = 0.0f;
    std::int64_t randomCycle = -1;
    juce::Random random;   // seeded from the clock

    // Three-slot hand-over: the writer owns writeIndex and staging, the reader readIndex; only sharedIndex is shared.
    std::array<CurveBuffer, 3> buffers {};
    int writeIndex = 0;
    int readIndex = 2;
    std::atomic<std::int32_t> sharedIndex { 1 };
    CurveBuffer staging;

    JUCE_DECLARE_NON_COPYABLE (SlotEnvelope)
};

/** Float-safe functions on curves, shared by the envelope, the curve editor and the state upgrades. */
float evaluateCurve (const SlotEnvelope::CurveNode* nodes, int count, float x) noexcept;
float segmentShape (float t, float curve, int type) noexcept;
float expShape (float t, float k) noexcept;
float curveSteepness (float amount) noexcept;
float curveAmountMap (float k) noexcept;
float curveFromBend (float v) noexcept;
float curveFromLegacyBend (float x) noexcept;

float followerStep (SlotEnvelope::FollowerState&, float input, const SlotEnvelope::FollowerCoeffs&) noexcept;
float adsrStep (SlotEnvelope::AdsrState&, float input, const SlotEnvelope::AdsrCoeffs&) noexcept;
} // namespace lumvar
