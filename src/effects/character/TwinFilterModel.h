#pragma once

namespace lumvar
{
/** What the twin filter's picture knows of it: its resonance and level maps, nothing of how it processes. */
struct TwinFilterModel
{
    /** Peak gain of a two-pole low-pass of quality q. */
    static float resonanceGain (float q) noexcept;
    /** The quality of each of n stages that together peak like one stage of quality q. */
    static float stageQ (float q, int stages) noexcept;
    /** Quality of the resonance knob 0..1: 0.72 at 0, 153 at 0.95, 9,792 at 1. */
    static float resonanceFromKnob (float knob) noexcept;
    static float knobFromResonance (float q) noexcept;
    static float resonanceCompensationDb (float q) noexcept;
    static float stageCompensationDb (float q) noexcept;
};
} // namespace lumvar
