/*
 * Turns a slot's published levels and the host's tempo into smoothed, timed values for pictures to
 * draw from. Each tracker is bound to its source first and then updated with the elapsed seconds.
 * The level trackers recognise an effect that has stopped only by counting updates in which the
 * reading stays the same.
 */
#include "ui/icons/IconTrackers.h"

#include "core/TempoProvider.h"
#include "ui/icons/IconKit.h"

#include <algorithm>
#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr int staleAfter = 15;
constexpr float silentDb = -60.0f;

bool trackLevel (float& shown, float target, float alpha)
{
    // Levels snap within 0.05 dB; a non-finite reading is skipped.
    return smoothTowards (shown, target, alpha, 0.05f);
}
} // namespace

void LevelFollower::bind (ModulationEngine& engine, int slot) noexcept { levelPair = slotLevels (engine, slot); }

bool LevelFollower::update (float dt, float alpha) noexcept
{
    if (levelPair == nullptr)
        return false;
    const float in = levelPair->inputDb.load (std::memory_order_relaxed);
    const float out = levelPair->outputDb.load (std::memory_order_relaxed);
    if (in != lastIn || out != lastOut)
        staleTicks = 0;
    else if (staleTicks < staleAfter)
        ++staleTicks;
    lastIn = in;
    lastOut = out;

    bool changed = false;
    float target = 0.0f;
    // A NaN input fails this test and counts as silence. In silence the shown levels hold and only
    // the activity fades.
    if (staleTicks < staleAfter && in > silentDb)
    {
        target = 1.0f;
        changed |= trackLevel (inDb, in, alpha);
        changed |= trackLevel (outDb, out, alpha);
    }
    if (activity == target)
        return changed;
    // The clamps land exactly on 1 or 0, which lets the equality test above end the ramp.
    activity = target > activity ? std::min (1.0f, activity + dt / 0.1f) : std::max (0.0f, activity - dt / 0.3f);
    return true;
}

void OnsetTracker::bind (ModulationEngine& engine, int slot) noexcept { levelPair = slotLevels (engine, slot); }

bool OnsetTracker::update (float dt) noexcept
{
    clock += (double) dt;
    if (levelPair == nullptr)
        return false;
    const float in = levelPair->inputDb.load (std::memory_order_relaxed);
    if (in != lastIn)
        staleTicks = 0;
    else if (staleTicks < staleAfter)
        ++staleTicks;
    lastIn = in;

    bool hit = false;
    if (staleTicks >= staleAfter || ! (in > silentDb))
    {
        active = false;
        presence = 0.0f;
    }
    else
    {
        active = true;
        presence = std::clamp ((in + 45.0f) / 45.0f, 0.0f, 1.0f);
        // Compares with the smoothed level from before this update, so it must run ahead of the
        // smoothing below. A jump from a smoothed -30 dB to -20 dB passes and gets strength 20 /
        // 34, about 0.59.
        if (in > -45.0f && in - smoothedDb > 6.0f && clock - lastHitTime > 0.06)
        {
            hits[(size_t) nextHit] = { clock, std::clamp ((in + 40.0f) / 34.0f, 0.25f, 1.0f) };
            nextHit = (nextHit + 1) % ringSize;
            lastHitTime = clock;
            hit = true;
        }
    }

    const float target = active ? in : -120.0f;
    const float t = target > smoothedDb ? 0.02f : 0.3f;
    // The exponential keeps the time constants, 20 ms rising and 300 ms falling, independent of
    // the update rate.
    smoothedDb += (target - smoothedDb) * (1.0f - std::exp (-dt / t));
    if (! std::isfinite (smoothedDb))
        smoothedDb = -120.0f;
    return hit;
}

void BeatClock::bind (ModulationEngine& engine) noexcept { tempo = tempoOf (engine); }

void BeatClock::update (float dt, bool freeRun) noexcept
{
    if (tempo != nullptr && tempo->playing.load (std::memory_order_relaxed) && tempo->ppqValid.load (std::memory_order_relaxed))
    {
        const double ppq = tempo->ppq.load (std::memory_order_relaxed);
        if (std::isfinite (ppq))
            beats = ppq;
        // Returns even when the position was not finite, so the beat holds instead of free-running
        // while the host plays.
        return;
    }
    if (! freeRun)
        return;
    double bpm = tempo != nullptr ? tempo->bpm.load (std::memory_order_relaxed) : 120.0;
    bpm = std::isfinite (bpm) ? std::clamp (bpm, 20.0, 999.0) : 120.0;
    beats += (double) dt * bpm / 60.0;
}
} // namespace lumvar::ui
