#include "effects/classic/Bitcrush.h"

#include "core/ParameterRows.h"

namespace lumvar
{
namespace
{
using namespace params;

// The switch comes third, before "smooth"; the order is part of every saved state.
const Row rows[] = {
    //       id           label         start  end       step   skew    default
    number  ("bits",      "Bits",       1.0f,  16.0f,    0.01f, 1.0f,   8.0f),
    number  ("rate",      "Rate",       20.0f, 48000.0f, 1.0f,  0.3f,   11025.0f),
    toggle  ("enabled",   "On", true),
    number  ("smooth",    "Smooth",     0.0f,  100.0f,   0.1f,  1.0f,   0.0f),
    centred ("focusLow",  "Focus Low",  20.0f, 20000.0f, 0.1f,  632.0f, 20.0f),
    centred ("focusHigh", "Focus High", 20.0f, 20000.0f, 0.1f,  632.0f, 20000.0f),
    toggle  ("focusCut",  "Focus Cut", false),
};
} // namespace

void Bitcrush::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, "Crush", rows);
}
} // namespace lumvar
