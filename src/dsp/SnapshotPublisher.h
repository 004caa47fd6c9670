#pragma once

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace lumvar
{
/** Immutable cores handed from the message thread to the audio thread, one current core per channel.

    The message thread publishes a whole new core; the one it replaces is retired, and the timer frees it on
    the message thread two ticks later, 500 to 1000 ms after the replacement, long after any audio pass that
    could still hold it. The audio thread takes a core with read() and calls finishedReading() after each pass
    over it: that release increment, and the acquire read the timer makes of it before freeing, order every
    finished pass before the free. Reading and finishing take no lock and free nothing. */
template <typename Core, int numChannels = 1>
class SnapshotPublisher : private juce::Timer
{
public:
    static constexpr int tickMilliseconds = 500;

    SnapshotPublisher() { startTimer (tickMilliseconds); }

    /** The audio thread must have stopped reading. */
    ~SnapshotPublisher() override
    {
        stopTimer();
        for (auto& core : live)
            core.store (nullptr, std::memory_order_release);
        const std::lock_guard<std::mutex> guard (lock);
        dying.clear();
        retired.clear();
        for (auto& owner : owners)
            owner.reset();
    }

    // Message thread.

    /** The newest core of the channel, for queries and for the copies that edits start from. */
    const std::shared_ptr<Core>& latest (int channel = 0) const noexcept { return owners[(size_t) channel]; }

    /** Makes the core the one the audio thread reads; the core it replaces is freed two ticks later. The core
        must not change once published, other than through the audio thread's own atomics. */
    void publish (std::shared_ptr<Core> core, int channel = 0)
    {
        live[(size_t) channel].store (core.get(), std::memory_order_release);

        const std::lock_guard<std::mutex> guard (lock);
        auto& owner = owners[(size_t) channel];
        if (owner != nullptr)
            retired.push_back (std::move (owner));
        owner = std::move (core);
    }

    /** Replaced cores not yet freed; for tests of the retirement timing. */
    int pendingRetirements() const
    {
        const std::lock_guard<std::mutex> guard (lock);
        return (int) (retired.size() + dying.size());
    }

    /** One retirement step, as the timer makes it: the cores retired before the previous step are freed. */
    void tick()
    {
        std::vector<std::shared_ptr<Core>> released;
        {
            const std::lock_guard<std::mutex> guard (lock);
            released.swap (dying);
            dying.swap (retired);
        }
        if (released.empty())
            return;
        // Pairs with finishedReading(): every pass the audio thread has finished happens before the free.
        juce::ignoreUnused (readerPasses.load (std::memory_order_acquire));
        released.clear();   // outside the lock: freeing may take a while
    }

    // Audio thread.

    /** The channel's current core, valid until finishedReading(). */
    Core* read (int channel = 0) const noexcept { return live[(size_t) channel].load (std::memory_order_acquire); }

    /** Ends a pass over the core read() gave. */
    void finishedReading() const noexcept { readerPasses.fetch_add (1, std::memory_order_release); }

    /** One pass: reads the core on construction and finishes the pass on destruction. */
    class Pass
    {
    public:
        explicit Pass (const SnapshotPublisher& publisherToRead, int channel = 0) noexcept
            : publisher (publisherToRead), core (publisherToRead.read (channel)) {}
        ~Pass() { publisher.finishedReading(); }

        Core* get() const noexcept { return core; }
        Core* operator->() const noexcept { return core; }
        explicit operator bool() const noexcept { return core != nullptr; }

    private:
        const SnapshotPublisher& publisher;
        Core* core;

        JUCE_DECLARE_NON_COPYABLE (Pass)
    };

private:
    void timerCallback() override { tick(); }

    static_assert (std::atomic<Core*>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free);

    std::array<std::atomic<Core*>, (size_t) numChannels> live {};
    std::array<std::shared_ptr<Core>, (size_t) numChannels> owners;
    mutable std::atomic<std::uint32_t> readerPasses { 0 };
    mutable std::mutex lock;
    std::vector<std::shared_ptr<Core>> retired, dying;

    JUCE_DECLARE_NON_COPYABLE (SnapshotPublisher)
};
} // namespace lumvar
