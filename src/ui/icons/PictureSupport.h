#pragma once

#include "core/ParameterIds.h"
#include "ui/icons/IconKit.h"
#include "ui/icons/IconTrackers.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <initializer_list>
#include <utility>
#include <cmath>

namespace lumvar::ui
{
/** 10^(dB / 20), and 0 at -100 dB and below. */
inline float gainOfDb (float db) noexcept { return db > -100.0f ? std::pow (10.0f, db / 20.0f) : 0.0f; }

/** A setting read as it stands in the tree, without modulation (a choice index or a switch as 0/1); its fallback
    when the tree lacks it. */
class RawSetting
{
public:
    RawSetting() = default;
    RawSetting (juce::AudioProcessorValueTreeState& tree, const juce::String& id, float fallbackValue)
        : value (rawParameter (tree, id)), fallback (fallbackValue)
    {
    }

    float get() const noexcept { return readValue (value, fallback); }
    bool present() const noexcept { return value != nullptr; }
    int rounded() const noexcept { return (int) std::lround (get()); }
    bool on() const noexcept { return get() > 0.5f; }

private:
    const std::atomic<float>* value = nullptr;
    float fallback = 0.0f;
};

/** Binds each live parameter, in its plain form, to the prefix followed by its name. */
inline void bindPlainAll (juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine, const juce::String& prefix,
                          std::initializer_list<std::pair<LiveParam*, const char*>> params)
{
    for (const auto& [param, name] : params)
        param->bindPlain (tree, engine, prefix + name);
}

/** One frame for each live parameter, always all of them; true when any moved. */
inline bool updatePlainAll (float paramAlpha, float modAlpha, float eps, std::initializer_list<LiveParam*> params) noexcept
{
    bool moved = false;
    for (auto* param : params)
        moved = param->updatePlain (paramAlpha, modAlpha, eps) || moved;
    return moved;
}

/** The onset written last; before the first one, an entry long past. */
inline const OnsetTracker::Hit& newestHit (const OnsetTracker& t) noexcept
{
    return t.hits[(size_t) ((t.nextHit + OnsetTracker::ringSize - 1) % OnsetTracker::ringSize)];
}

/** An open path through points 0..last, each from pointAt (i). */
template <typename PointAt>
juce::Path plotPath (int last, PointAt&& pointAt)
{
    juce::Path path;
    path.startNewSubPath (pointAt (0));
    for (int i = 1; i <= last; ++i)
        path.lineTo (pointAt (i));
    return path;
}

/** "slot.N.<prefix>." for a picture's parameter identifiers. */
inline juce::String pictureIdPrefix (int slot, const char* effectPrefix)
{
    return slotPrefix (slot) + effectPrefix + ".";
}
} // namespace lumvar::ui
