#pragma once

#include "core/SlotRecords.h"

#include <array>
#include <cstdint>

namespace lumvar
{
class ModulationEngine;
struct TempoProvider;
}

namespace lumvar::ui
{
/** Follows the slot's input and output peak levels, with an activity value that says whether audio passes. A pair
    that stops changing for 15 updates counts as silence: the effect is no longer publishing. */
struct LevelFollower
{
    const SlotLevels* levelPair = nullptr;
    float inDb = -120.0f;
    float outDb = -120.0f;
    float activity = 0.0f;
    float lastIn = 1.0f;
    float lastOut = 1.0f;
    std::int32_t staleTicks = 0;

    /** Binds the slot's pair; none outside 0..8. */
    void bind (ModulationEngine& engine, int slot) noexcept;
    /** Advances by dt, smoothing with alpha; true when a level or the activity changed. */
    bool update (float dt, float alpha) noexcept;
};

/** Finds onsets (sudden rises of the slot's input level) and keeps the last 16, with a smoothed level and a
    presence value. Its clock is a double, so a picture left open for days keeps its timing. */
struct OnsetTracker
{
    struct Hit
    {
        double time = -100.0;   // on the tracker's clock, seconds
        float strength = 0.0f;  // 0.25 to 1
    };

    static constexpr int ringSize = 16;

    const SlotLevels* levelPair = nullptr;
    std::array<Hit, ringSize> hits {};
    std::int32_t nextHit = 0;
    double clock = 0.0;
    float smoothedDb = -120.0f;
    float lastIn = 1.0f;
    std::int32_t staleTicks = 0;
    double lastHitTime = -100.0;
    float presence = 0.0f;
    bool active = false;

    void bind (ModulationEngine& engine, int slot) noexcept;
    /** Advances by dt; true when this update recorded an onset. */
    bool update (float dt) noexcept;
    /** Seconds since a hit; never-written entries read as long past. */
    double ageOf (const Hit& h) const noexcept { return clock - h.time; }
};

/** A position in beats that follows the host while it plays and, when free-running, runs on at its tempo. */
struct BeatClock
{
    const TempoProvider* tempo = nullptr;
    double beats = 0.0;

    void bind (ModulationEngine& engine) noexcept;
    void update (float dt, bool freeRun) noexcept;
};
} // namespace lumvar::ui
