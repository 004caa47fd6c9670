#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace lumvar
{
/** The modulation routes, edited on the message thread as immutable snapshots that the audio thread reads
    without locks. Replaced snapshots are freed by the timer, on the message thread, two ticks later. */
class ModMatrix : private juce::Timer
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
    ~ModMatrix() override;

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
        if (auto* core = audioCore.load (std::memory_order_acquire))
            return { core->routes.data(), core->routes.size() };
        return {};
    }

    /** Audio thread, after each pass over the routes: orders that pass before any later free of its core. The
        timer frees a core only a tick after it was replaced; this makes the ordering explicit as well. */
    void finishedReading() const noexcept { readerPasses.fetch_add (1, std::memory_order_release); }

    /** Replaced cores not yet freed; for tests of the retirement timing. */
    int pendingRetirements() const;

    void timerCallback() override;

private:
    std::atomic<Core*> audioCore { nullptr };
    mutable std::atomic<std::uint32_t> readerPasses { 0 };
    std::shared_ptr<Core> current;
    juce::CriticalSection lock;
    std::vector<std::shared_ptr<Core>> retired;
    std::vector<std::shared_ptr<Core>> dying;

    JUCE_DECLARE_NON_COPYABLE (ModMatrix)
};
} // namespace lumvar
