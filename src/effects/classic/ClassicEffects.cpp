/*
 * Lists the classic effects in one constant table that ties each type id to a family, a function
 * that adds the parameters and a function that makes the effect. classicEffects hands the table
 * out as a view, so a caller can look up a type and work through its two function pointers without
 * naming the effect's class. Both pointers in a row must stand for the same class and mode, since
 * an effect reads the parameters that its own addParameters has laid out.
 */
#include "effects/EffectDescriptor.h"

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
namespace
{
// Chorus, flanger and phaser share one class, as do tremolo and autopan, and the low shelf, bell
// and high shelf. There the mode is a template argument and has to be given twice, once per
// pointer; changing just one would pair one mode's parameters with another mode's effect. The rows
// for Delay, Stutter, Modulation and Tremolo go through makeWithTempo, the rest through make. A
// new row also needs its case in addClassicEffectParameters, which picks the same classes by a
// switch.
const EffectDescriptor rows[] = {
    { pid::delay,     EffectFamily::classic, &Delay::addParameters, &makeWithTempo<Delay> },
    { pid::reverb,    EffectFamily::classic, &Reverb::addParameters, &make<Reverb> },
    { pid::comb,      EffectFamily::classic, &CombFilter::addParameters, &make<CombFilter> },
    { pid::chorus,    EffectFamily::classic, &addWithMode<Modulation, ModulationMode::chorus>, &makeWithTempo<Modulation, ModulationMode::chorus> },
    { pid::flanger,   EffectFamily::classic, &addWithMode<Modulation, ModulationMode::flanger>, &makeWithTempo<Modulation, ModulationMode::flanger> },
    { pid::phaser,    EffectFamily::classic, &addWithMode<Modulation, ModulationMode::phaser>, &makeWithTempo<Modulation, ModulationMode::phaser> },
    { pid::stutter,   EffectFamily::classic, &Stutter::addParameters, &makeWithTempo<Stutter> },
    { pid::granular,  EffectFamily::classic, &Granular::addParameters, &make<Granular> },
    { pid::crush,     EffectFamily::classic, &Bitcrush::addParameters, &make<Bitcrush> },
    { pid::utility,   EffectFamily::classic, &Utility::addParameters, &make<Utility> },
    { pid::freqshift, EffectFamily::classic, &FreqShift::addParameters, &make<FreqShift> },
    { pid::tape,      EffectFamily::classic, &Tape::addParameters, &make<Tape> },
    { pid::tremolo,   EffectFamily::classic, &addWithMode<Tremolo, TremoloMode::tremolo>, &makeWithTempo<Tremolo, TremoloMode::tremolo> },
    { pid::autopan,   EffectFamily::classic, &addWithMode<Tremolo, TremoloMode::autoPan>, &makeWithTempo<Tremolo, TremoloMode::autoPan> },
    { pid::ringmod,   EffectFamily::classic, &RingMod::addParameters, &make<RingMod> },
    { pid::transient, EffectFamily::classic, &Transient::addParameters, &make<Transient> },
    { pid::resonator, EffectFamily::classic, &Resonator::addParameters, &make<Resonator> },
    { pid::pitch,     EffectFamily::classic, &PitchShift::addParameters, &make<PitchShift> },
    { pid::shimmer,   EffectFamily::classic, &Shimmer::addParameters, &make<Shimmer> },
    { pid::lowshelf,  EffectFamily::classic, &addWithMode<SingleBandEQ, SingleBandEQBand::lowShelf>, &make<SingleBandEQ, SingleBandEQBand::lowShelf> },
    { pid::bell,      EffectFamily::classic, &addWithMode<SingleBandEQ, SingleBandEQBand::bell>, &make<SingleBandEQ, SingleBandEQBand::bell> },
    { pid::highshelf, EffectFamily::classic, &addWithMode<SingleBandEQ, SingleBandEQBand::highShelf>, &make<SingleBandEQ, SingleBandEQBand::highShelf> },
    { pid::gain,      EffectFamily::classic, &Gain::addParameters, &make<Gain> },
    { pid::pan,       EffectFamily::classic, &Pan::addParameters, &make<Pan> },
    { pid::compress,  EffectFamily::classic, &SimpleCompressor::addParameters, &make<SimpleCompressor> },
    { pid::gate,      EffectFamily::classic, &Gate::addParameters, &make<Gate> },
    { pid::midicc,    EffectFamily::classic, &MidiCC::addParameters, &make<MidiCC> },
};
} // namespace

// The span takes its length from the array's type, so a new row needs no count kept up to date.
// The table has static storage, so the view stays valid as long as the program runs.
std::span<const EffectDescriptor> classicEffects() { return rows; }
} // namespace lumvar
