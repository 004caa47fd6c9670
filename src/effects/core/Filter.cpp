#include "effects/core/Filter.h"

#include "effects/core/CoreRows.h"

namespace lumvar
{
namespace
{
using namespace core;

// Every model shares this set; "drive" acts only in the Sallen-Key and 101 models.
const Row filterRows[] = {
    //      id            name                 start  end       step    skew  default
    choice ("mode",       "Filter Mode",       { "Low Pass", "High Pass", "Band Pass" }, 0),
    choice ("slope",      "Filter Slope",      { "12 dB/oct", "24 dB/oct", "36 dB/oct", "48 dB/oct" }, 0),
    number ("cutoff",     "Filter Cutoff",     20.0f, 20000.0f, 0.01f,  0.3f, 1200.0f),
    number ("resonance",  "Filter Resonance",  0.0f,  1.0f,     0.001f, 1.0f, 0.2f),
    number ("drive",      "Filter Drive",      0.0f,  24.0f,    0.01f,  1.0f, 0.0f),
    number ("envAmount",  "Filter Env Amt",    -1.0f, 1.0f,     0.001f, 1.0f, 0.0f),
    number ("envAttack",  "Filter Env Atk",    0.5f,  200.0f,   0.01f,  0.4f, 8.0f),
    number ("envRelease", "Filter Env Rel",    5.0f,  1000.0f,  0.01f,  0.4f, 120.0f),
    toggle ("enabled",    "Filter On",         true),
};
} // namespace

void Filter::addParameters (params::Layout& layout, const juce::String& prefix)
{
    addRows (layout, prefix, filterRows);
}
} // namespace lumvar
