/*
 * Adds the parameters of one classic effect to a layout, chosen by type id, and reports whether
 * the id was one it knows. Each known id leads to the static addParameters of the class concerned,
 * so no effect object is needed. Ids that share a class are told apart by a mode number worked out
 * from the id.
 */
#include "effects/FamilyParameters.h"

#include "effects/classic/Bitcrush.h"
#include "effects/classic/CombFilter.h"
#include "effects/classic/Delay.h"
#include "effects/classic/FreqShift.h"
#include "effects/classic/Gain.h"
#include "effects/classic/Gate.h"
#include "effects/classic/Granular.h"
#include "effects/classic/MidiCC.h"
#include "effects/classic/Modulation.h"
#include "effects/classic/Pan.h"
#include "effects/classic/PitchShift.h"
#include "effects/classic/Resonator.h"
#include "effects/classic/Reverb.h"
#include "effects/classic/RingMod.h"
#include "effects/classic/Shimmer.h"
#include "effects/classic/SimpleCompressor.h"
#include "effects/classic/SingleBandEQ.h"
#include "effects/classic/Stutter.h"
#include "effects/classic/Tape.h"
#include "effects/classic/Transient.h"
#include "effects/classic/Tremolo.h"
#include "effects/classic/Utility.h"

namespace lumvar
{
bool addClassicEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    switch (type)
    {
        case pid::delay:     Delay::addParameters (layout, prefix); return true;
        case pid::reverb:    Reverb::addParameters (layout, prefix); return true;
        case pid::comb:      CombFilter::addParameters (layout, prefix); return true;
        // The mode is the distance from pid::chorus: 0 for chorus itself, and 1 and 2 for the
        // others only as long as their ids follow on in that order. Reordering the ids would
        // silently give an effect another mode's parameters.
        case pid::chorus:
        case pid::flanger:
        case pid::phaser:    Modulation::addParameters (layout, prefix, type - pid::chorus); return true;
        case pid::stutter:   Stutter::addParameters (layout, prefix); return true;
        case pid::granular:  Granular::addParameters (layout, prefix); return true;
        case pid::crush:     Bitcrush::addParameters (layout, prefix); return true;
        case pid::utility:   Utility::addParameters (layout, prefix); return true;
        case pid::freqshift: FreqShift::addParameters (layout, prefix); return true;
        case pid::tape:      Tape::addParameters (layout, prefix); return true;
        // Same reckoning from pid::tremolo, so tremolo passes 0.
        case pid::tremolo:
        case pid::autopan:   Tremolo::addParameters (layout, prefix, type - pid::tremolo); return true;
        case pid::ringmod:   RingMod::addParameters (layout, prefix); return true;
        case pid::transient: Transient::addParameters (layout, prefix); return true;
        case pid::resonator: Resonator::addParameters (layout, prefix); return true;
        case pid::pitch:     PitchShift::addParameters (layout, prefix); return true;
        case pid::shimmer:   Shimmer::addParameters (layout, prefix); return true;
        // Counted from pid::lowshelf, whose own mode is 0; the ids of bell and highshelf have to
        // keep the spacing that SingleBandEQ's modes expect.
        case pid::lowshelf:
        case pid::bell:
        case pid::highshelf: SingleBandEQ::addParameters (layout, prefix, type - pid::lowshelf); return true;
        case pid::gain:      Gain::addParameters (layout, prefix); return true;
        case pid::pan:       Pan::addParameters (layout, prefix); return true;
        case pid::compress:  SimpleCompressor::addParameters (layout, prefix); return true;
        case pid::gate:      Gate::addParameters (layout, prefix); return true;
        case pid::midicc:    MidiCC::addParameters (layout, prefix); return true;
        // No parameter has been added at this point, so the layout is as it came.
        default:             return false;
    }
}
} // namespace lumvar
