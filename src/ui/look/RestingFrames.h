#pragma once

#include <cstdint>
#include <functional>

namespace lumvar::ui
{
/** Decides at each display frame whether moving pictures need an update. Given an activity stamp (one that
    changes whenever audio or a parameter moves), pictures that drew nothing for settleFrames frames in a row
    while the stamp stood still rest: they are updated only every checkSeconds, in case one moves by its own
    clock, until the stamp moves, which updates them at that very frame. Without a stamp every frame updates. */
class RestingFrames
{
public:
    // Twice the longest count a picture waits before it shows that the audio stopped.
    static constexpr int settleFrames = 30;
    static constexpr double checkSeconds = 0.25;

    std::function<std::uint64_t()> stamp;

    /** Whether this frame, at `now` seconds, updates. */
    bool shouldUpdate (double now)
    {
        if (! stamp)
            return true;
        if (const auto s = stamp(); s != lastStamp)
        {
            lastStamp = s;
            stillFrames = 0;
        }
        else if (stillFrames >= settleFrames)
        {
            if (now - lastCheck < checkSeconds)
                return false;
            lastCheck = now;
        }
        return true;
    }

    /** After an update: whether it drew anything. */
    void updated (bool drew) noexcept { stillFrames = drew ? 0 : (stillFrames < settleFrames ? stillFrames + 1 : settleFrames); }
    /** Something not in the stamp changed (a new picture, another view): update at every frame again. */
    void wake() noexcept { stillFrames = 0; }
    bool resting() const noexcept { return stamp != nullptr && stillFrames >= settleFrames; }

private:
    std::uint64_t lastStamp = 0;
    int stillFrames = 0;
    double lastCheck = 0.0;
};
} // namespace lumvar::ui
