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
