/*
 * Turns three parameters into MIDI control change messages. renderMidi rounds them to whole
 * numbers in their MIDI ranges, compares them with the last triple sent and adds an event only if
 * one differs. prepare and reset forget that triple, so the next call sends again even if nothing
 * moved.
 */
#include "effects/classic/MidiCC.h"

#include <cmath>

namespace lumvar
{
namespace
{
using namespace params;

enum class P { value, number, channel, enabled, count };

const Row rows[] = {
    //      id         label      start  end     step  skew  default
    number ("value",   "Value",   0.0f,  127.0f, 1.0f, 1.0f, 0.0f),
    number ("number",  "Number",  0.0f,  127.0f, 1.0f, 1.0f, 1.0f),
    number ("channel", "Channel", 1.0f,  16.0f,  1.0f, 1.0f, 1.0f),
    toggle ("enabled", "On", true),
};
static_assert (std::size (rows) == (size_t) P::count);

// Halves go to the even neighbour; a non-finite value counts as the bottom of the range.
int roundedWithin (float v, int low, int high) noexcept
{
    // A NaN would pass through the clamp, and converting it to int is undefined.
    if (! std::isfinite (v))
        return low;
    return (int) juce::jlimit ((float) low, (float) high, std::nearbyint (v));
}
} // namespace

void MidiCC::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Midi CC", rows);
}

MidiCC::MidiCC (ModulationEngine& engine, juce::String prefix) : params (engine, prefix, rows) {}

void MidiCC::prepare (double, int) { reset(); }

// -1 lies outside the rounded ranges, so it can't match a real value.
void MidiCC::reset() { lastValue = lastNumber = lastChannel = -1; }

void MidiCC::renderMidi (juce::MidiBuffer& midi, int samplePosition)
{
    const int v = roundedWithin (params.value (P::value), 0, 127);
    const int n = roundedWithin (params.value (P::number), 0, 127);
    const int c = roundedWithin (params.value (P::channel), 1, 16);
    if (v == lastValue && n == lastNumber && c == lastChannel)
        return;

    // The status byte holds the channel counted from zero: channel 1 gives 0xb0, channel 16 gives
    // 0xbf.
    const juce::uint8 bytes[3] = { (juce::uint8) (0xb0 + juce::jlimit (0, 15, c - 1)), (juce::uint8) (n & 0x7f),
                                   (juce::uint8) (v & 0x7f) };
    midi.addEvent (bytes, 3, samplePosition);
    lastValue = v;
    lastNumber = n;
    lastChannel = c;
}
} // namespace lumvar
