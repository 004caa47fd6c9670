/*
 * Adds the parameters of one echo effect, chosen by type, by handing over to that effect's own
 * addParameters().
 */
#include "effects/FamilyParameters.h"

#include "effects/echo/DuckEffect.h"
#include "effects/echo/EchoChamberEffect.h"
#include "effects/echo/EnsembleEffect.h"
#include "effects/echo/OctaverEffect.h"

namespace lumvar
{
bool addEchoEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    switch (type)
    {
        case pid::octaver:     OctaverEffect::addParameters (layout, prefix); return true;
        case pid::ensemble:    EnsembleEffect::addParameters (layout, prefix); return true;
        case pid::duck:        DuckEffect::addParameters (layout, prefix); return true;
        case pid::echochamber: EchoChamberEffect::addParameters (layout, prefix); return true;
        // Nothing has been added to the layout here; false tells the caller that the type is not
        // one of these four.
        default:               return false;
    }
}
} // namespace lumvar
