#pragma once

#include "core/SlotRecords.h"
#include "support/GuiRig.h"
#include "ui/scope/FxScope.h"

#include <cmath>
#include <cstdint>
#include <memory>

namespace lumvar::test
{
/** A slot's tap fed by hand, the way the audio thread feeds it: samples at the counter, then the counter on. */
struct FedTap
{
    explicit FedTap (std::uint32_t startCount = 0, float rate = 48000.0f)
    {
        tap->writeIndex.store (startCount);
        tap->sampleRate.store (rate);
    }

    void write (int count, const std::function<float (std::uint64_t)>& sampleAt)
    {
        const auto start = tap->writeIndex.load();
        for (int i = 0; i < count; ++i)
            tap->ring[(size_t) ((start + (std::uint32_t) i) & ScopeTap::mask)].store (sampleAt (written + (std::uint64_t) i));
        written += (std::uint64_t) count;
        tap->writeIndex.store (start + (std::uint32_t) count);
    }

    void sine (int count, double hz, float amplitude = 1.0f)
    {
        const double rate = tap->sampleRate.load();
        write (count, [&] (std::uint64_t n) {
            return amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * hz * (double) n / rate);
        });
    }

    void constant (int count, float value) { write (count, [value] (std::uint64_t) { return value; }); }

    std::unique_ptr<ScopeTap> tap = std::make_unique<ScopeTap>();
    std::uint64_t written = 0;
};

/** Ticks a scope at a frame rate while its tap gets a frame's worth of audio before each tick. */
inline void run (ui::FxScope& scope, FedTap& tap, double seconds, double frameHz, const std::function<void (int)>& feed)
{
    const int frames = (int) std::lround (seconds * frameHz);
    const int perFrame = (int) std::lround (tap.tap->sampleRate.load() / frameHz);
    for (int f = 0; f < frames; ++f)
    {
        if (feed)
            feed (perFrame);
        scope.tick ((float) (1.0 / frameHz));
    }
}

/** A component that counts its paints. */
template <typename ComponentType>
struct PaintCounting : ComponentType
{
    using ComponentType::ComponentType;
    void paint (juce::Graphics& g) override
    {
        ++paints;
        ComponentType::paint (g);
    }
    int paints = 0;
};

/** The loudest column and its level. */
struct Peak
{
    int column = -1;
    float db = -1000.0f;
};

inline Peak loudestColumn (const ui::FxScope& scope)
{
    Peak p;
    for (int i = 0; i < ui::FxScope::columnCount; ++i)
        if (scope.columnLevel (i) > p.db)
            p = { i, scope.columnLevel (i) };
    return p;
}
} // namespace lumvar::test
