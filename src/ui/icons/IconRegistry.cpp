#include "ui/icons/AnimatedIcon.h"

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
