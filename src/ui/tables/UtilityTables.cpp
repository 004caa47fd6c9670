/*
 * Lists the controls of three small utility tools, each as fixed pairs of parameter name and
 * caption that plainEntries turns into entries for the given prefix, with no tooltips or row
 * breaks added.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
// The "Stereo" tool.
Entries stereoUtilityEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "width",    "Width" },
        { "monoBass", "Mono Bass" },
        { "bassFreq", "Bass Freq" },
        { "invertL",  "Invert L" },
        { "invertR",  "Invert R" },
    });
}

Entries gainEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "gain",  "Gain" },
        { "level", "Level" },
    });
}

Entries panKnobEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "pan", "Pan" },
    });
}
} // namespace lumvar::ui
