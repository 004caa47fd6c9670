/*
 * Maps each registered effect type to a factory that makes its animated picture. The rows in
 * registrations() pair type ids with factories; the first call of iconFactories() moves those
 * factories into an array indexed by type id, and later calls return that same array. A caller
 * picks an entry by type and calls it with a slot, the parameter tree and the modulation engine to
 * get a picture it owns. Types that share one picture class get their factory from a small helper
 * that stores the argument telling them apart.
 */
#include "ui/icons/AnimatedIcon.h"
#include "ui/icons/BitcrushIcon.h"
#include "ui/icons/CombIcon.h"
#include "ui/icons/DistortionIcon.h"
#include "ui/icons/DualFilterIcon.h"
#include "ui/icons/FormantIcon.h"
#include "ui/icons/MagneticIcon.h"
#include "ui/icons/NoiseIcon.h"
#include "ui/icons/NotchIcon.h"
#include "ui/icons/OverloadIcon.h"
#include "ui/icons/SatIcon.h"
#include "ui/icons/TwinFilterIcon.h"
#include "ui/icons/ValveIcon.h"
#include "ui/icons/WavefolderIcon.h"

// The pictures, one group per family.
#include "ui/icons/CurveLevelIcons.h"
#include "ui/icons/DuckIcon.h"
#include "ui/icons/DynamicsIcons.h"
#include "ui/icons/EchoTrainIcons.h"
#include "ui/icons/EqIcons.h"
#include "ui/icons/FilterIcon.h"
#include "ui/icons/GrainIcons.h"
#include "ui/icons/MultibandIcon.h"
#include "ui/icons/PartialLineIcons.h"
#include "ui/icons/PitchWavesIcons.h"
#include "ui/icons/RippleIcons.h"
#include "ui/icons/SpectralBinIcons.h"
#include "ui/icons/SpectralCurveIcons.h"
#include "ui/icons/SpectralDelayIcons.h"
#include "ui/icons/SpectralEnvelopeIcons.h"
#include "ui/icons/TapeIcons.h"
#include "ui/icons/UtilityIcons.h"
#include "ui/icons/WaveIcons.h"
#include "ui/icons/ChorusFlangerPhaserIcons.h"
#include "ui/icons/EnsembleDoublerIcons.h"
#include "ui/icons/OscillatorIcons.h"
#include "ui/icons/ResonatorMidiCCIcons.h"
#include "ui/icons/ThrobSwirlRotaryIcons.h"
#include "ui/icons/TremoloAutoPanIcons.h"
#include "ui/icons/VinylTapeReelsIcons.h"
#include "ui/icons/VocoderWobbleIcons.h"

namespace lumvar::ui
{
namespace
{
struct Registration
{
    EffectType type;
    // Moved out while the lookup array is built, so it must stay non-const; a const member would
    // be copied instead.
    IconFactory factory;
};

// Lets five filter types share one picture class: each row passes its own id, and the factory
// remembers it for every picture it makes.
IconFactory filterFactory (EffectType type)
{
    // The type is captured by value because the factory outlives this call; a reference to the
    // parameter would dangle by the time a picture is made. The stated return type converts the
    // FilterIcon pointer to the base pointer inside the lambda.
    return [type] (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine) -> std::unique_ptr<AnimatedIcon>
    { return std::make_unique<FilterIcon> (type, slot, effects, engine); };
}

// Serves three types with one class: the rows pass 0 for pid::lowshelf, 1 for pid::bell and 2 for
// pid::highshelf. The number is not checked here, so a new row must pass one that SingleBandIcon
// accepts.
IconFactory singleBandFactory (int band)
{
    return [band] (int slot, juce::AudioProcessorValueTreeState& effects, ModulationEngine& engine) -> std::unique_ptr<AnimatedIcon>
    { return std::make_unique<SingleBandIcon> (slot, effects, engine, band); };
}

// One explicit table rather than a registrar in each picture's file: the linker drops object files of a static
// library that nothing references, which would leave such a registry silently empty.
std::vector<Registration> registrations()
{
    // Rows may stand in any order, since iconFactories() places each by its id. If an id appears
    // twice, the later row replaces the earlier one without a warning. The braces form an
    // initializer list, whose elements are copied into the vector, so a factory has to be
    // copyable.
    return {
        // Dynamics curves, utility and response pictures
        { pid::comp, iconFactoryFor<CompIcon>() },
        { pid::compress, iconFactoryFor<CompressIcon>() },
        { pid::gate, iconFactoryFor<GateIcon>() },
        { pid::limiter, iconFactoryFor<LimiterIcon>() },
        { pid::loudness, iconFactoryFor<LoudnessIcon>() },
        { pid::gain, iconFactoryFor<GainIcon>() },
        { pid::pan, iconFactoryFor<PanIcon>() },
        { pid::utility, iconFactoryFor<StereoIcon>() },
        { pid::eq, iconFactoryFor<EqIcon>() },
        { pid::lowshelf, singleBandFactory (0) },
        { pid::bell, singleBandFactory (1) },
        { pid::highshelf, singleBandFactory (2) },
        { pid::toneeq, iconFactoryFor<ToneEqIcon>() },
        { pid::filterclean, filterFactory (pid::filterclean) },
        { pid::filterladder, filterFactory (pid::filterladder) },
        { pid::filterdiode, filterFactory (pid::filterdiode) },
        { pid::filtersk, filterFactory (pid::filtersk) },
        { pid::filter101, filterFactory (pid::filter101) },

        // Echo trains, tape, ripples, pitch waves, strings and the other dynamics pictures
        { pid::delay, iconFactoryFor<DelayIcon>() },
        { pid::dubecho, iconFactoryFor<DubEchoIcon>() },
        { pid::echochamber, iconFactoryFor<EchoChamberIcon>() },
        { pid::twintap, iconFactoryFor<TwinTapIcon>() },
        { pid::reverse, iconFactoryFor<ReverseIcon>() },
        { pid::shuffle, iconFactoryFor<ShuffleIcon>() },
        { pid::slow, iconFactoryFor<SlowIcon>() },
        { pid::stutter, iconFactoryFor<StutterIcon>() },
        { pid::varispeed, iconFactoryFor<VarispeedIcon>() },
        { pid::reflect, iconFactoryFor<ReflectIcon>() },
        { pid::reverb, iconFactoryFor<ReverbIcon>() },
        { pid::shimmer, iconFactoryFor<ShimmerIcon>() },
        { pid::pitch, iconFactoryFor<PitchShiftIcon>() },
        { pid::octaver, iconFactoryFor<OctaverIcon>() },
        { pid::plate, iconFactoryFor<PlateIcon>() },
        { pid::spring, iconFactoryFor<SpringIcon>() },
        { pid::transient, iconFactoryFor<TransientIcon>() },
        { pid::pummel, iconFactoryFor<PummelIcon>() },
        { pid::clipper, iconFactoryFor<ClipperIcon>() },
        { pid::duck, iconFactoryFor<DuckIcon>() },
        { pid::granular, iconFactoryFor<GranularIcon>() },
        { pid::splinter, iconFactoryFor<SplinterIcon>() },
        { pid::multiband, iconFactoryFor<MultibandIcon>() },

        // Modulation and object pictures
        { pid::chorus, iconFactoryFor<ChorusIcon>() },
        { pid::flanger, iconFactoryFor<FlangerIcon>() },
        { pid::phaser, iconFactoryFor<PhaserIcon>() },
        { pid::ensemble, iconFactoryFor<EnsembleIcon>() },
        { pid::doubler, iconFactoryFor<DoublerIcon>() },
        { pid::tremolo, iconFactoryFor<TremoloIcon>() },
        { pid::autopan, iconFactoryFor<AutoPanIcon>() },
        { pid::throb, iconFactoryFor<ThrobIcon>() },
        { pid::swirl, iconFactoryFor<SwirlIcon>() },
        { pid::rotary, iconFactoryFor<RotaryIcon>() },
        { pid::ringmod, iconFactoryFor<RingModIcon>() },
        { pid::freqshift, iconFactoryFor<FreqShiftIcon>() },
        { pid::fm, iconFactoryFor<FMIcon>() },
        { pid::vocoder, iconFactoryFor<VocoderIcon>() },
        { pid::wobble, iconFactoryFor<WobbleIcon>() },
        { pid::resonator, iconFactoryFor<ResonatorIcon>() },
        { pid::midicc, iconFactoryFor<MidiCCIcon>() },
        { pid::vinyl, iconFactoryFor<VinylIcon>() },
        { pid::tape, iconFactoryFor<TapeReelsIcon>() },

        // Filter and distortion pictures
        { pid::sat, iconFactoryFor<SatIcon>() },
        { pid::comb, iconFactoryFor<CombIcon>() },
        { pid::crush, iconFactoryFor<BitcrushIcon>() },
        { pid::notch, iconFactoryFor<NotchIcon>() },
        { pid::dualfilter, iconFactoryFor<DualFilterIcon>() },
        { pid::formant, iconFactoryFor<FormantIcon>() },
        { pid::wavefolder, iconFactoryFor<WavefolderIcon>() },
        { pid::twinfilter, iconFactoryFor<TwinFilterIcon>() },
        { pid::overload, iconFactoryFor<OverloadIcon>() },
        { pid::distortion, iconFactoryFor<DistortionIcon>() },
        { pid::noise, iconFactoryFor<NoiseIcon>() },
        { pid::magnetic, iconFactoryFor<MagneticIcon>() },
        { pid::valve, iconFactoryFor<ValveIcon>() },

        // Spectral pictures
        { pid::lofi, iconFactoryFor<LofiIcon>() },
        { pid::corrupt, iconFactoryFor<CorruptIcon>() },
        { pid::cascade, iconFactoryFor<CascadeIcon>() },
        { pid::scatter, iconFactoryFor<ScatterIcon>() },
        { pid::spshift, iconFactoryFor<SpecShiftIcon>() },
        { pid::mirror, iconFactoryFor<MirrorIcon>() },
        { pid::rotate, iconFactoryFor<RotateIcon>() },
        { pid::twist, iconFactoryFor<TwistIcon>() },
        { pid::bandpass, iconFactoryFor<BandpassIcon>() },
        { pid::spread, iconFactoryFor<SpreadIcon>() },
        { pid::spcomp, iconFactoryFor<SpecCompressIcon>() },
        { pid::spreverb, iconFactoryFor<SpecReverbIcon>() },
        { pid::smear, iconFactoryFor<SmearIcon>() },
        { pid::stretch, iconFactoryFor<StretchIcon>() },
    };
}
} // namespace

// Returns the array itself, so a change made through the reference is seen by later callers. It is
// indexed with the type id directly: valid ids start at 1, which is why there is one element more
// than there are types. With 3 types there would be 4 elements, ids 1 to 3 would use the last
// three, and element 0 would stay default-constructed.
std::array<IconFactory, pid::numEffectTypes + 1>& iconFactories()
{
    // Built on the first call, so it does not depend on the order in which statics of other source
    // files are initialised. The language runs the initialiser once even if several threads arrive
    // together, but puts no lock on later access to the elements.
    static std::array<IconFactory, pid::numEffectTypes + 1> factories = []
    {
        // A type without a row keeps the default-constructed factory it gets here, so a lookup has
        // to allow for an entry that no row filled.
        std::array<IconFactory, pid::numEffectTypes + 1> table;
        // The loop keeps the temporary vector alive until it ends, so its factories can be moved
        // out. The range check has to come before the index: an id of 0 or above numEffectTypes is
        // skipped silently instead of being written to the wrong element or past the end.
        for (auto& r : registrations())
            if (r.type > 0 && r.type <= pid::numEffectTypes)
                table[(size_t) r.type] = std::move (r.factory);
        return table;
    }();
    return factories;
}
} // namespace lumvar::ui
