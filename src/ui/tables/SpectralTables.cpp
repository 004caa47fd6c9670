/*
 * Supplies the control lists of all the spectral effects from a single table, filtered by effect
 * type, with captions only and no tooltips or page numbers.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
namespace
{
using namespace pid;

// Holds fourteen types, with one row for rotate and up to five for spcomp. The name amount occurs
// under twist, corrupt and spread, so the type has to be right for a row to reach the intended
// effect.
const TypedRow spectralRows[] = {
    { rotate,   "rotate",     "Rotate" },
    { twist,    "center",     "Center" },
    { twist,    "amount",     "Amount" },
    { bandpass, "center",     "Center" },
    { bandpass, "width",      "Width" },
    { spcomp,   "threshold",  "Thresh" },
    { spcomp,   "ratio",      "Ratio" },
    { spcomp,   "attack",     "Attack" },
    { spcomp,   "release",    "Release" },
    { spcomp,   "makeup",     "Makeup" },
    { corrupt,  "mode",       "Mode" },
    { corrupt,  "amount",     "Amount" },
    { lofi,     "factor",     "Factor" },
    { lofi,     "randomness", "Random" },
    { lofi,     "speed",      "Speed" },
    { spread,   "amount",     "Amount" },
    { smear,    "time",       "Time" },
    { spreverb, "decay",      "Decay" },
    { spreverb, "damping",    "Damping" },
    { spreverb, "freeze",     "Freeze" },
    { scatter,  "time",       "Time" },
    { scatter,  "feedback",   "Feedback" },
    { scatter,  "speed",      "Speed" },
    { cascade,  "time",       "Time" },
    { cascade,  "center",     "Center" },
    { cascade,  "width",      "Width" },
    { cascade,  "feedback",   "Feedback" },
    { stretch,  "stretch",    "Stretch" },
    { stretch,  "random",     "Random" },
    { spshift,  "scale",      "Scale" },
    { spshift,  "translate",  "Translate" },
    { mirror,   "pivot",      "Pivot" },
};
} // namespace

// For twist this picks the two rows center and amount, in table order; a type without rows matches
// none.
Entries spectralEntries (const juce::String& prefix, EffectType type)
{
    return plainEntriesOf (prefix, type, spectralRows);
}
} // namespace lumvar::ui
