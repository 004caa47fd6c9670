#pragma once

#include "core/TempoProvider.h"
#include "dsp/SnapshotPublisher.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumvar
{
/** A copyable atomic with relaxed ordering, for fields that one thread writes while another displays them. */
template <typename T>
class RelaxedAtomic
{
public:
    RelaxedAtomic (T initial = {}) noexcept : value (initial) {}
    RelaxedAtomic (const RelaxedAtomic& other) noexcept : value (other.get()) {}
    RelaxedAtomic& operator= (const RelaxedAtomic& other) noexcept { set (other.get()); return *this; }
    RelaxedAtomic& operator= (T v) noexcept { set (v); return *this; }
    operator T() const noexcept { return get(); }

    T get() const noexcept { return value.load (std::memory_order_relaxed); }
    void set (T v) noexcept { value.store (v, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};

/** Where a position falls in a row's swung step grid. All in steps. */
struct StepTiming
{
    std::int64_t counter = 0;   // running step number since position 0
    double start = 0.0;
    double length = 1.0;
    double fraction = 0.0;      // 0..1 within the step
};

/** The step sequencer: up to 32 rows in 8 scenes, each scene an immutable snapshot published to the audio
    thread through an atomic pointer and freed on the message thread two 500 ms ticks after it was replaced. */
class Sequencer
{
public:
    static constexpr int maxRows = 32;
    static constexpr int maxSteps = 32;
    static constexpr int numScenes = 8;
    static constexpr std::uint32_t defaultSeed = 0x9e3779b9u;

    struct Row
    {
        juce::String dest;
        std::int32_t targetIndex = -1;
        std::int32_t length = 16;
        std::int32_t division = 8;   // "1/4"
        bool smoothing = false;
        float amount = 1.0f;
        std::array<float, maxSteps> steps {};
        bool muted = false;
        bool gate = false;
        float gateLength = 1.0f;
        std::uint32_t ties = 0;
        std::array<float, maxSteps> probability = filled (1.0f);
        std::array<std::uint8_t, maxSteps> ratchets = filledBytes (1);
        std::int32_t direction = 0;  // 0 forward, 1 reverse, 2 ping-pong, 3 random
        float swing = 0.0f;
        float vary = 0.0f;
        std::uint32_t seed = defaultSeed;

        // Written by playback on the playing scene's rows.
        RelaxedAtomic<float> playPosition { 0.0f };
        RelaxedAtomic<std::int32_t> playStep { 0 };
        RelaxedAtomic<float> value { 0.0f };

        int stepIndex (std::int64_t counter) const noexcept;
        float stepValue (std::int64_t counter) const noexcept;
        bool gateOpen (const StepTiming& timing) const noexcept;
        bool stepPasses (std::int64_t counter, int step) const noexcept;
        bool cellOn (std::int64_t counter, int step) const noexcept;
        double beatsPerStep() const noexcept;

        bool hasTie (int step) const noexcept { return step >= 0 && step < maxSteps && ((ties >> step) & 1u) != 0; }

    private:
        static constexpr std::array<float, maxSteps> filled (float v)
        {
            std::array<float, maxSteps> a {};
            a.fill (v);
            return a;
        }
        static constexpr std::array<std::uint8_t, maxSteps> filledBytes (std::uint8_t v)
        {
            std::array<std::uint8_t, maxSteps> a {};
            a.fill (v);
            return a;
        }
    };

    struct Core
    {
        Core() { rows.reserve ((size_t) maxRows); }
        Core (const Core& other) : Core() { rows = other.rows; }
        Core& operator= (const Core&) = default;

        std::vector<Row> rows;
    };

    Sequencer();

    // Snapshots (message thread).
    std::shared_ptr<Core> copyCore (int scene) const;
    void publish (int scene, std::shared_ptr<Core> core);
    /** One retirement step, as the timer makes it; for tests. */
    void retirementTick() { snapshots.tick(); }

    /** Audio thread: the rows of the playing scene's published snapshot, valid until finishedReading(). */
    std::span<const Row> playingRows() const noexcept;
    /** Audio thread, after each pass over playingRows(): orders that pass before any later free of its core. */
    void finishedReading() const noexcept { snapshots.finishedReading(); }

    // Queries.
    int rowCount() const noexcept;
    int findRow (const juce::String& dest) const;
    Row getRow (int row, int scene) const;
    Row getRow (int row) const { return getRow (row, getSelectedScene()); }
    bool isNeutral() const noexcept;

    // Rows, in every scene.
    int addRow (const juce::String& dest, int targetIndex);
    void removeRow (int row);
    void moveRow (int from, int to);
    void clearAll();
    void setDestination (int row, const juce::String& dest, int targetIndex);

    void setLength (int row, int length);
    void setDivision (int row, int division);
    void setSmoothing (int row, bool shouldSmooth);
    void setAmount (int row, float amount);
    void setGateLength (int row, float gateLength);
    void setDirection (int row, int direction);
    void setSwing (int row, float swing);
    void setVary (int row, float vary);

    // Pattern of the selected scene.
    void setStepValue (int row, int step, float value);
    void setTie (int row, int step, bool tied);
    void setProbability (int row, int step, float probability);
    void setRatchet (int row, int step, int ratchets);
    void setRowMuted (int row, bool muted);

    void setRow (int row, const Row& r, int scene);
    void randomiseCells (int row);
    void randomiseValues (int row, float amount);
    void euclideanFill (int row, int pulses);
    void fillRow (int row);
    void clearRow (int row);
    void invertRow (int row);
    void rotateRow (int row, int by);
    void copyScene (int from, int to);

    // Scenes. Lock-free, so the sub-block loop may select scenes from MIDI on the audio thread.
    void setSelectedScene (int scene) noexcept;
    void setSceneNow (int scene) noexcept;
    void setSwitchMode (int mode) noexcept;
    int getSelectedScene() const noexcept { return selectedScene.load (std::memory_order_relaxed); }
    int getPlayingScene() const noexcept { return playingScene.load (std::memory_order_relaxed); }
    int getSwitchMode() const noexcept { return switchMode.load (std::memory_order_relaxed); }

    // Playback (audio thread; allocation- and lock-free).
    void advance (double sampleRate, int numSamples, const TempoProvider& tempo) noexcept;
    int samplesToNextEvent (double sampleRate, const TempoProvider& tempo, int maxSamples) noexcept;
    void scheduleSceneSwitch (double position, const TempoProvider& tempo) noexcept;
    double positionBeats (const TempoProvider& tempo) const noexcept;

    int getPendingScene() const noexcept { return pendingScene; }
    double getPendingPosition() const noexcept { return pendingPosition; }

    /** The free-running beat position; set to 0 by the engine's prepare, while no audio runs. */
    void setFreePosition (double beats) noexcept { freePosition = std::isfinite (beats) ? beats : 0.0; }
    double getFreePosition() const noexcept { return freePosition; }

    /** Replaced snapshots not yet freed; for tests of the retirement timing. */
    int pendingRetirements() const { return snapshots.pendingRetirements(); }

private:
    template <typename Edit>
    void editAllScenes (int row, Edit&& edit);
    template <typename Edit>
    void editSelectedScene (int row, Edit&& edit);

    double freePosition = 0.0;
    juce::Random random;
    using Snapshots = SnapshotPublisher<Core, numScenes>;
    const std::shared_ptr<Core>& owner (int scene) const noexcept { return snapshots.latest (scene); }

    Snapshots snapshots;
    std::atomic<std::int32_t> playingScene { 0 };
    std::atomic<std::int32_t> selectedScene { 0 };
    std::atomic<std::int32_t> switchMode { 0 };
    std::int32_t pendingScene = -1;
    double pendingPosition = 0.0;

    JUCE_DECLARE_NON_COPYABLE (Sequencer)
};

StepTiming swingSplit (const Sequencer::Row& row, double stepPosition) noexcept;
} // namespace lumvar
