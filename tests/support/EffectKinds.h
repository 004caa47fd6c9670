#pragma once

#include "core/EffectTypes.h"

#include <algorithm>
#include <iterator>

// How each effect type answers an impulse and silence: what the contract and end-to-end checks may expect of it.
namespace lumvar::test
{
// The reported latency is read as the position of an impulse's first clear peak, except for two kinds of type.
// These spread the impulse over their filters' group delay (filters, oversamplers, all-pass pairs, band-passes that
// ring), or turn it into something with no peak to read a delay from: a ring modulator's carrier starts at 0, a gate
// stays shut for a quiet click, a vocoder sounds its own carrier, and the reverse plays each beat-grid cell backwards
// during the next one, where that reversal fades to silence; the overload's recurrent network spreads an impulse over
// a few samples behind a one-sample output delay that it does not report. Their own tests measure their delay (by phase, on steady
// tones, or on the reversed cells).
inline constexpr int impulseSpreadTypes[] = { pid::filterclean, pid::filterladder, pid::filterdiode, pid::filtersk,
                                   pid::filter101, pid::sat, pid::freqshift, pid::tape, pid::wobble, pid::ringmod,
                                   pid::gate, pid::clipper, pid::wavefolder, pid::reverse, pid::distortion,
                                   pid::dualfilter, pid::formant, pid::vocoder, pid::twinfilter, pid::overload,
                                   // Spectral types that answer an impulse's flat spectrum with no peak at the latency:
                                   // mirror finds no partial in it to move (silence); scatter and cascade send its bins
                                   // out at different frame delays; reverb, stretch and smear resynthesise it with new
                                   // phases or smoothed levels; bandpass keeps a sixteenth of its band, below the
                                   // check's level. Their own tests measure the latency on noise and steady tones.
                                   pid::mirror, pid::scatter, pid::cascade, pid::spreverb, pid::stretch, pid::smear,
                                   pid::bandpass };
// These answer with echoes, reflections, replayed grains or a reverberant tail that starts after the latency by
// design: nothing may arrive before the reported latency. Chorus and flanger output only their swept short delay, and
// the pitch shifter's taps sit 2 samples to a window behind the input, neither of which is reported as latency.
inline constexpr int delayedWetTypes[] = { pid::reflect, pid::rotary, pid::echochamber, pid::plate, pid::twintap, pid::doubler,
                                pid::ensemble, pid::splinter, pid::granular, pid::resonator, pid::delay, pid::reverb,
                                pid::chorus, pid::flanger, pid::dubecho, pid::spring, pid::pitch, pid::shimmer };

// These add a sound of their own at some settings (hiss, surface noise, a folder's bias that the DC blocker only
// slowly removes), so silence in is not silence out.
inline constexpr int ownSoundTypes[] = { pid::tape, pid::vinyl, pid::valve, pid::wavefolder };

template <size_t n>
bool listed (const int (&types)[n], int type)
{
    return std::find (std::begin (types), std::end (types), type) != std::end (types);
}
} // namespace lumvar::test
