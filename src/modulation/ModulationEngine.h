#pragma once

#include "modulation/Lfo.h"
#include "modulation/ModMatrix.h"
#include "modulation/Sequencer.h"
#include "modulation/SlotEnvelope.h"
#include "core/SlotRecords.h"
#include "core/ParameterIds.h"
#include "core/SubBlockContext.h"
#include "core/TempoProvider.h"

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumvar
{
/** Targets that the next full pass must visit although nothing made them busy. Marked from any thread without
    locks; the audio thread takes the marks at the start of a full pass. */
class PendingTargets
{
public:
    void resize (int count);

    void mark (int index) noexcept
    {
        words[(size_t) index >> 6].fetch_or (std::uint64_t { 1 } << (index & 63), std::memory_order_release);
        any.store (true, std::memory_order_release);
    }

    bool anyMarked() const noexcept { return any.load (std::memory_order_acquire); }
    bool isMarked (int index) const noexcept
    {
        return (words[(size_t) index >> 6].load (std::memory_order_acquire) >> (index & 63)) & 1;
    }

    /** Calls fn with the index of every marked target, leaving the marks. */
    template <typename Fn>
    void peek (Fn&& fn) const noexcept
    {
        for (size_t w = 0; w < numWords; ++w)
            for (auto bits = words[w].load (std::memory_order_acquire); bits != 0; bits &= bits - 1)
                fn ((int) (w * 64 + (size_t) std::countr_zero (bits)));
    }

    /** Calls fn with the index of every target marked since the last call, clearing the marks first. */
    template <typename Fn>
    void take (Fn&& fn) noexcept
    {
        // Most passes find nothing marked: a plain load spares them the locked exchange.
        if (! any.load (std::memory_order_relaxed) || ! any.exchange (false, std::memory_order_acquire))
            return;
        for (size_t w = 0; w < numWords; ++w)
        {
            if (words[w].load (std::memory_order_relaxed) == 0)
                continue;
            auto bits = words[w].exchange (0, std::memory_order_acquire);
            while (bits != 0)
            {
                fn ((int) (w * 64 + (size_t) std::countr_zero (bits)));
                bits &= bits - 1;
            }
        }
    }

private:
    std::unique_ptr<std::atomic<std::uint64_t>[]> words;
    size_t numWords = 0;
    std::atomic<bool> any { false };
};

/** Passes during which a target's `display` keeps what an effect wrote into it. Setting a hold also marks the
    target for the next full pass, which counts the hold down even while nothing else moves the target. */
class DisplayHold
{
public:
    void store (int passes, std::memory_order order = std::memory_order_seq_cst) noexcept
    {
        count.store (passes, order);
        if (passes > 0 && pending != nullptr)
            pending->mark (index);
    }
    int load (std::memory_order order = std::memory_order_seq_cst) const noexcept { return count.load (order); }
    int fetch_sub (int n, std::memory_order order = std::memory_order_seq_cst) noexcept { return count.fetch_sub (n, order); }

private:
    friend class ModulationEngine;
    std::atomic<int> count { 0 };
    int index = 0;
    PendingTargets* pending = nullptr;
};

/** The table of modulated parameter values every other part reads, one target per modulatable parameter. */
class ModulationEngine
{
public:
    /** What a pass reads and writes comes first, within one cache line; identity and range follow. */
    struct alignas (64) Target
    {
        std::atomic<float> value { 0.0f };
        float working = 0.0f;
        float base = 0.0f;
        std::atomic<float> display { 0.0f };
        const std::atomic<float>* raw = nullptr;
        DisplayHold displayHold;
        float glideOffset = 0.0f;
        int slot = -1;
        bool isFloat = false;
        bool isSwitch = false;
        bool glideActive = false;
        // Switched on from the message thread by the first stereoValues request, read by every pass.
        std::atomic<bool> stereoWanted { false };
        bool isMain = false;
        bool modulated = false;
        bool active = false;
        bool isMix = false;
        std::atomic<bool> parked { false };
        int scaleKind = 0;
        std::array<std::atomic<float>, 2> stereo {};
        float rangeStart = 0.0f, rangeEnd = 1.0f;
        float defaultValue = 0.0f;
        int type = -1;
        juce::NormalisableRange<float> range;
        juce::String id;

        float rawValue() const noexcept { return raw != nullptr ? raw->load (std::memory_order_relaxed) : value.load (std::memory_order_relaxed); }
        float toNormalised (float v) const noexcept { return range.convertTo0to1 (juce::jlimit (rangeStart, rangeEnd, v)); }
        float fromNormalised (float n) const noexcept;
    };

    struct SlotState
    {
        Target* glideTarget = nullptr;
        Target* stereoTarget = nullptr;
        Target* driftTarget = nullptr;
        Target* mixTarget = nullptr;
        Target* typeTarget = nullptr;
        int currentType = -1;
        float glideCoefficient = 1.0f;
        float stereoSpread = 0.0f;
        float driftOffset = 0.0f;
        float walkSlow = 0.0f, targetSlow = 0.0f, walkFast = 0.0f, targetFast = 0.0f, timerSlow = 0.0f, timerFast = 0.0f;
    };

    ModulationEngine (juce::AudioProcessorValueTreeState& stateTree, juce::AudioProcessorValueTreeState& effectTree,
                      const TempoProvider& tempo);
    ~ModulationEngine();

    static void addLfoParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, int index);

    // Look-ups: any thread; linear in the number of targets, meant for construction and the message thread.
    Target* findTarget (const juce::String& id) const;
    bool hasTarget (const juce::String& id) const { return findTarget (id) != nullptr; }
    int targetIndex (const juce::String& id) const;
    std::atomic<float>* valuePointer (const juce::String& id) const;
    const std::atomic<float>* rawOrValuePointer (const juce::String& id) const;
    float displayValue (const juce::String& id) const;
    std::atomic<float>* displayValuePointer (const juce::String& id) const;
    std::array<std::atomic<float>, 2>* stereoValues (const juce::String& id);
    int slotType (int slot) const;
    const std::vector<Target*>* slotTargets (int slot) const;
    static bool isSlotEnabledId (const juce::String& id);

    /** Any thread: the next full pass rebuilds this target's published values, as if its parameter had moved.
        For code that writes a target's value outside a pass. */
    void requestPass (const Target& t) noexcept { pending.mark (indexOf (t)); }

    int numTargets() const noexcept { return targetCount; }
    Target& targetAt (int index) noexcept { return targets[(size_t) index]; }

    // Message thread.
    void prepare (double sampleRate, int maxBlockSize);
    void primeParkedTargets();
    void refreshSlotTypes();
    /** One sequencer gate row on the "enabled" switch of every occupied slot, first and in slot order. */
    void syncGateRows();
    int addSequencerRow (const juce::String& dest);
    int addSlotEnvelopeRoute (const juce::String& dest, int envelope, float amount);
    /** The "ModulationState" element of saved states: routes, sequencer rows with scenes, envelope curves. */
    juce::ValueTree writeState();
    void readState (const juce::ValueTree& state);

    /** Exchanges every reference to two slots in rows and routes, for a slot move. */
    void swapSlotReferences (int a, int b);

    using Lfo = lumvar::Lfo;
    static constexpr int numLfos = 8;
    Lfo& lfo (int index) noexcept { return lfos[(size_t) index]; }
    static constexpr int numEnvelopes = numSlots * 2;
    /** Envelope A of slot N is index 2N, envelope B 2N + 1. */
    SlotEnvelope& envelope (int index) noexcept { return envelopes[(size_t) index]; }
    const SlotEnvelope& envelope (int index) const noexcept { return envelopes[(size_t) index]; }
    ModMatrix& getMatrix() noexcept { return matrix; }
    Sequencer& getSequencer() noexcept { return sequencer; }
    const TempoProvider& getTempo() const noexcept { return *tempo; }

    /** One modulation pass: every target's published value holds for the coming sub-block, whose transport the
        bound TempoProvider holds. Audio thread. */
    void process (const SubBlockContext& subBlock);
    /** A pass with silent envelope detectors, as the reset runs it. */
    void process (int numSamples, bool fullPass)
    {
        SubBlockContext silent;
        silent.numSamples = numSamples;
        silent.fullPass = fullPass;
        process (silent);
    }

    // Pitch scales of the slot envelopes' pitch polarity.
    static constexpr int numScales = 15;
    static float scaleStepRange (int scale) noexcept;
    static float pitchOffsetSteps (float normalised, float amount, int scale) noexcept;
    static float pitchOffsetToNormalised (float semitones, int scale) noexcept;
    static int snapToScale (int semitone, int scale) noexcept;

    std::array<SlotIndicator, numSlots> indicators;
    std::array<SlotLevels, numSlots> levels;
    std::array<ScopeTap, numSlots> scopeTaps;

    double getSampleRate() const noexcept { return sampleRate; }
    int getMaxBlockSize() const noexcept { return maxBlockSize; }
    const std::vector<Target*>& getBusyTargets() const noexcept { return busyTargets; }

    /** A Follow, Trigger or ADSR envelope feeds some route: the sub-blocks must then stay short. */
    bool audioDrivenEnvelopeRouted() const noexcept;

    /** The value a route's source gives this sub-block; 0 for sources without a value. */
    float sourceValue (const ModMatrix::Route& route) const noexcept;

private:
    struct ParameterWatch;

    int indexOf (const Target& t) const noexcept { return (int) (&t - targets.get()); }
    std::vector<Target*>& typeList (int slot, int type) { return typeTargets[(size_t) (slot * (pid::numEffectTypes + 1) + type)]; }
    void finishTarget (Target& t);
    bool typeMayHaveChanged() const noexcept;
    void queue (Target* t) noexcept;
    void queueFullPass (std::span<const ModMatrix::Route> routes, std::span<const Sequencer::Row> rows) noexcept;
    void queueSlotWork() noexcept;
    void resetQueued() noexcept;
    void resetBusy (Target& t) noexcept;
    void applyRoutes (std::span<const ModMatrix::Route> routes, bool fullPass);
    bool applyPitchRoute (const ModMatrix::Route& route, Target& t) const noexcept;
    void applyRows (std::span<const Sequencer::Row> rows, bool fullPass);
    Target* passTarget (int index, bool fullPass) const noexcept;
    void updateSlotStates (int numSamples);
    bool mixesNeedScaling() const noexcept;
    void runEnvelopes (const SubBlockContext& subBlock, std::span<const ModMatrix::Route> routes) noexcept;
    void noteMovedEnvelope (int targetIndex) noexcept;

    juce::Random driftRandom;
    Target* magnitudeTarget = nullptr;
    float mixFactor = 1.0f; // what the magnitude scaled every mix by in the last pass
    bool slotsAtRest = false; // no slot had glide, drift or a stereo offset at the last full pass
    std::array<SlotState, numSlots> slotStates;
    std::vector<Target*> busyTargets;
    std::vector<std::vector<Target*>> typeTargets;
    std::vector<Target*> globalTargets;
    juce::AudioProcessorValueTreeState& state;
    const TempoProvider* tempo;
    std::unique_ptr<Target[]> targets;
    int targetCount = 0;

    // A full pass visits only what may have changed: last pass's busy targets, targets whose parameters moved or
    // that were marked, route and row destinations, newly live targets, and the slot work that glide, drift and
    // stereo need. Every other live target already publishes exactly what a visit would give it.
    PendingTargets pending;
    std::vector<Target*> passList;
    size_t passReset = 0;
    std::vector<std::uint8_t> queued;
    static constexpr std::uint8_t busyQueued = 2; // queued from the busy list and already reset
    std::array<std::vector<Target*>, numSlots> untypedSlotTargets;
    std::array<bool, numSlots> glideWasOn {};
    std::vector<std::unique_ptr<ParameterWatch>> watches;
    std::array<Lfo, numLfos> lfos;
    std::array<SlotEnvelope, numEnvelopes> envelopes;
    // A drawn envelope whose parameters and transport have not moved since its last full run only advances its
    // phase. Which envelope reads each target's parameter (-1 none), and which envelopes must run in full.
    std::vector<std::int8_t> envelopeOfTarget;
    std::uint32_t envelopesMoved = ~std::uint32_t { 0 };
    struct TransportSeen
    {
        double bpm = -1.0, beatsPerBar = -1.0;
        bool ppqValid = false, playing = false;
    };
    TransportSeen transportSeen;
    ModMatrix matrix;
    Sequencer sequencer;
    double sampleRate = 44100.0;
    int maxBlockSize = 512;

    JUCE_DECLARE_NON_COPYABLE (ModulationEngine)
};
} // namespace lumvar
