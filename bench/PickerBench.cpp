// The effect picker's animation frame as the display would paint it: only the animated tiles' picture boxes.
#include "support/MessagePump.h"
#include "support/PickerPictures.h"
#include "ui/picker/EffectPicker.h"

#include <benchmark/benchmark.h>

namespace
{
void pickerAnimationFrame (benchmark::State& state)
{
    auto store = std::make_shared<lumvar::ui::PickerLoops> (lumvar::test::everyTileAnimated (60));
    lumvar::ui::EffectPicker picker (store);
    picker.setBounds (0, 0, 960, 668);
    picker.open (0, (lumvar::pid::EffectType) 8, -1);
    lumvar::test::pumpUntil ([&] { return store->isDecoded(); }, 20000);
    while (picker.lastTickRepaints().empty())
    {
        picker.tick();
        juce::Thread::sleep (5);
    }

    juce::RectangleList<int> boxes;
    for (auto r : picker.lastTickRepaints())
        boxes.add (r + picker.panelBounds().getPosition());
    juce::Image frame (juce::Image::ARGB, 960, 668, true);
    const auto paint = [&] {
        juce::Graphics g (frame);
        g.reduceClipRegion (boxes);
        picker.paintEntireComponent (g, false);
    };
    paint(); // every picture composed once at its size, as after the loops' first pass
    for (auto _ : state)
        paint();
    // The share of one core, in percent, that painting 30 such frames a second takes.
    state.counters["core_percent_at_30fps"] = benchmark::Counter (1.0 / 3000.0, benchmark::Counter::kIsIterationInvariantRate
                                                                                    | benchmark::Counter::kInvert);
    picker.close();
}
} // namespace

BENCHMARK (pickerAnimationFrame)->Unit (benchmark::kMicrosecond);
