#pragma once

#include "dsp/SnapshotPublisher.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumvar
{
/** The modulation routes, edited on the message thread as immutable snapshots that the audio thread reads
    without locks. Replaced snapshots are freed on the message thread two 500 ms ticks later. */
class ModMatrix
{
public:
    static constexpr int maxRoutes = 64;

    enum SourceKind : std::int32_t
    {
        lfoSource = 0,
        envSource = 1,
        seqSource = 2,
        slotEnvSource = 3
    };

    struct Route
    {
        std::int32_t sourceKind = lfoSource;
        std::int32_t sourceIndex = 0;   // LFO 0..7, or slot envelope slot * 2 + envelope
        juce::String dest;              // what is saved and shown
        std::int32_t targetIndex = -1;  // what the audio thread uses
        float amount = 0.0f;
    };

    struct Core
    {
        Core() { routes.reserve ((size_t) maxRoutes); }
        Core (const Core& other) : Core() { routes = other.routes; }
        Core& operator= (const Core&) = default;

        std::vector<Route> routes;
    };

    ModMatrix();

    // Message thread.
    int numRoutes() const noexcept;
    Route getRoute (int index) const;
    int findRoute (int sourceKind, int sourceIndex, const juce::String& dest) const;
    int addRoute (const Route& route);
    void setRoute (int index, const Route& route);
    void setAmount (int index, float amount);
    void removeRoute (int index);
    void clear();
    std::shared_ptr<Core> copyCore() const;
    void publish (std::shared_ptr<Core> core);

    /** Audio thread: the published routes, valid for the current pass. */
    std::span<const Route> routeSpan() const noexcept
    {
        if (auto* core = cores.read())
            return { core->routes.data(), core->routes.size() };
        return {};
    }

    /** Audio thread, after each pass over the routes: orders that pass before any later free of its core. */
    void finishedReading() const noexcept { cores.finishedReading(); }

    /** Replaced cores not yet freed; for tests of the retirement timing. */
    int pendingRetirements() const { return cores.pendingRetirements(); }
    /** One retirement step, as the timer makes it; for tests. */
    void retirementTick() { cores.tick(); }

private:
    const Core* current() const noexcept { return cores.latest().get(); }

    SnapshotPublisher<Core> cores;

    JUCE_DECLARE_NON_COPYABLE (ModMatrix)
};
} // namespace lumvar
