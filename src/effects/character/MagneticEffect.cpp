#include "effects/character/MagneticEffect.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //        id          label            start  end     step   centre  default  unit
    linear  ("amount",   "Amount",         0.0f, 100.0f, 0.1f,          30.0f,  "%"),
    linear  ("balance",  "Wear/Flutter",   0.0f, 100.0f, 0.1f,           0.0f,  "%"),
    centred ("rate",     "Flutter Rate",   6.0f,  30.0f, 0.01f, 15.0f,  15.0f,  "Hz"),
    linear  ("dropouts", "Dropouts",       0.0f, 100.0f, 0.1f,           0.0f,  "%"),
    toggle  ("stereo",   "Stereo", true),
    toggle  ("enabled",  "On", true),
};
} // namespace

void MagneticEffect::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Magnetic", rows);
}
} // namespace lumvar
