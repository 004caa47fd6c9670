#include "effects/time/NotchFilter.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

const Row notchRows[] = {
    //       id         name         start  end       interval skew/centre default
    centred ("freq",    "Frequency", 20.0f, 20000.0f, 0.01f,   1000.0f,    1000.0f), // Hz
    number  ("width",   "Width",     0.05f, 4.0f,     0.001f,  0.5f,       1.0f),    // octaves
    number  ("depth",   "Depth",     0.0f,  1.0f,     0.001f,  1.0f,       1.0f),
    toggle  ("enabled", "On",        true),
};
} // namespace

void NotchFilter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Notch", notchRows);
}
} // namespace lumvar
