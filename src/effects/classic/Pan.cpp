#include "effects/classic/Pan.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row rows[] = {
    //      id         label  start  end   step    skew  default
    number ("pan",     "",    -1.0f, 1.0f, 0.001f, 1.0f, 0.0f),
    toggle ("enabled", "On", true),
};
} // namespace

void Pan::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Pan", rows);
}
} // namespace lumvar
