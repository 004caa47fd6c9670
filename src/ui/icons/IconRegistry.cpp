#include "ui/icons/AnimatedIcon.h"

// The pictures, one group per family.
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
    IconFactory factory;
};

// One explicit table rather than a registrar in each picture's file: the linker drops object files of a static
// library that nothing references, which would leave such a registry silently empty.
std::vector<Registration> registrations()
{
    return {
        // Dynamics curves, utility and response pictures

        // Echo trains, tape, ripples, pitch waves, strings and the other dynamics pictures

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

        // Spectral pictures
    };
}
} // namespace

std::array<IconFactory, pid::numEffectTypes + 1>& iconFactories()
{
    static std::array<IconFactory, pid::numEffectTypes + 1> factories = []
    {
        std::array<IconFactory, pid::numEffectTypes + 1> table;
        for (auto& r : registrations())
            if (r.type > 0 && r.type <= pid::numEffectTypes)
                table[(size_t) r.type] = std::move (r.factory);
        return table;
    }();
    return factories;
}
} // namespace lumvar::ui
