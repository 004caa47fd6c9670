#pragma once

#include "support/IconRig.h"

#include <gtest/gtest.h>

#include <memory>

namespace lumvar::test
{
/** One picture of a slot made through the registry on an IconRig, as its own class, with the frames, levels and
    onsets that the audio side would publish written by hand. */
template <typename Icon>
class TimePicture
{
public:
    explicit TimePicture (EffectType effectType, int slotIndex = 0) : rig (slotIndex), type (effectType) {}

    /** Sets effect parameters (names without the prefix), then builds the picture anew. */
    Icon& make (std::initializer_list<std::pair<const char*, float>> settings = {})
    {
        for (const auto& [name, value] : settings)
            set (name, value);
        owned = rig.make (type);
        icon = dynamic_cast<Icon*> (owned.get());
        EXPECT_NE (icon, nullptr) << effectKey (type);
        return *icon;
    }

    void set (const char* name, float value)
    {
        EXPECT_NE (findParameter (rig.p, rig.id (type, name)), nullptr) << rig.id (type, name);
        rig.set (type, name, value);
    }

    Icon& picture() { return *icon; }

    /** Ticks n frames of dt seconds; true when any of them asked for a repaint. */
    bool run (int frames, float dt = 1.0f / 60.0f) { return IconRig::tick (*icon, frames, dt) > 0; }

    /** Frames in which the slot's input level is fresh (a hair's change each frame) at about the level. */
    bool feed (float inputDb, int frames, float dt = 1.0f / 60.0f)
    {
        bool any = false;
        for (int i = 0; i < frames; ++i)
        {
            const float jitter = (fed++ & 1) != 0 ? 0.001f : 0.0f;
            rig.setLevels (inputDb + jitter, inputDb + jitter);
            any = icon->tick (dt) || any;
        }
        return any;
    }

    /** A silent frame, then a frame at the level: an onset of strength clamp ((db + 40) / 34, 0.25, 1). */
    void hit (float inputDb = -6.0f)
    {
        feed (-120.0f, 1);
        feed (inputDb, 1);
    }

    void indicator (int index, float value) { rig.setIndicator (index, value); }
    TempoProvider& tempo() { return rig.p.tempo; }

    juce::Image render (int width, int height) { return IconRig::paint (*icon, width, height); }

    IconRig rig;

private:
    const EffectType type;
    std::unique_ptr<ui::AnimatedIcon> owned;
    Icon* icon = nullptr;
    int fed = 0;
};

/** Most ink (alpha 0..1) along a row between two columns. */
inline float rowInk (const juce::Image& image, int row, int fromX = 0, int toX = -1)
{
    toX = toX < 0 ? image.getWidth() : toX;
    float most = 0.0f;
    for (int x = fromX; x < toX; ++x)
        most = std::max (most, inkAt (image, x, row));
    return most;
}

/** The row in fromY..toY with the most ink in the columns. */
inline int inkiestRow (const juce::Image& image, int fromY, int toY, int fromX = 0, int toX = -1)
{
    int best = fromY;
    float most = -1.0f;
    for (int y = fromY; y < toY; ++y)
        if (const float ink = rowInk (image, y, fromX, toX); ink > most)
        {
            most = ink;
            best = y;
        }
    return best;
}
} // namespace lumvar::test
