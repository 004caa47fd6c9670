/*
 * Maps an effect type to the class that adds its parameters, handing on the layout and prefix
 * unchanged. True means the type was handled here; an unlisted type gives false and leaves the
 * layout untouched.
 */
#include "effects/FamilyParameters.h"

#include "effects/core/Compressor.h"
#include "effects/core/Filter.h"
#include "effects/core/ParametricEQ.h"
#include "effects/core/Saturator.h"

namespace lumvar
{
bool addCoreEffectParameters (params::Layout& layout, int type, const juce::String& prefix)
{
    switch (type)
    {
        case pid::eq:           ParametricEQ::addParameters (layout, prefix); return true;
        // The five filter models share one set, each under its own key.
        case pid::filterclean:
        case pid::filterladder:
        case pid::filterdiode:
        case pid::filtersk:
        // Filter is not told the model, so a change to its rows reaches all five types.
        case pid::filter101:    Filter::addParameters (layout, prefix); return true;
        case pid::comp:         Compressor::addParameters (layout, prefix); return true;
        case pid::sat:          Saturator::addParameters (layout, prefix); return true;
        default:                return false;
    }
}
} // namespace lumvar
