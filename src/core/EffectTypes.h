#pragma once

#include <juce_core/juce_core.h>


namespace lumvar
{
namespace pid
{
// Stored in every saved state and preset as slot.N.type: never renumber.
enum EffectType : int
{
    none = 0,
    eq, filterclean, filterladder, filterdiode, filtersk, comp, sat, delay, reverb, comb,
    chorus, flanger, phaser, stutter, granular, crush, utility, freqshift, tape, tremolo,
    autopan, ringmod, transient, resonator, pitch, shimmer, lowshelf, bell, highshelf, gain,
    pan, compress, gate, midicc, spshift, mirror, scatter, spreverb, lofi, rotate,
    bandpass, cascade, spcomp, spread, twist, stretch, smear, corrupt, filter101, notch,
    dualfilter, formant, reflect, slow, reverse, fm, vocoder, varispeed, multiband, dubecho,
    spring, wavefolder, limiter, clipper, shuffle, rotary, vinyl, octaver, ensemble, duck,
    echochamber, twinfilter, overload, distortion, loudness, noise, magnetic, wobble, toneeq, pummel,
    plate, throb, swirl, twintap, splinter, doubler, valve
};

constexpr int numEffectTypes = 87;   // 1..87; 0 is the empty slot
} // namespace pid

using pid::EffectType;

constexpr bool isEffectType (int type) noexcept { return type >= 1 && type <= pid::numEffectTypes; }

/** The key that forms every effect parameter identifier; "none" outside 1..87. */
const char* effectKey (int type) noexcept;
/** The slot title and type choice text; "Empty" outside 1..87. */
const char* effectDisplayName (int type) noexcept;

struct NoteDivision
{
    const char* name;
    float beats;   // length in quarter notes
};

constexpr int numNoteDivisions = 14;
// Stored by index in saved states; the order is not the order of length.
extern const NoteDivision noteDivisions[numNoteDivisions];

juce::String divisionName (int index);
/** Length in beats after the same clamping as divisionName. */
float divisionBeats (int index) noexcept;
} // namespace lumvar
