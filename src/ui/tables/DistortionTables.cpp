/*
 * Lists the controls of the drive, tape and noise effects as rows of parameter name and caption.
 * Each builder hands its rows to plainEntries or tippedEntries, which put the effect's prefix
 * before the name and keep the row order, so that order is the display order. A row's name must
 * match the end of a parameter id, while its caption can be changed freely.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
Entries saturateEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "type",  "Type" },
        { "drive", "Drive" },
        { "tone",  "Tone" },
    });
}

Entries valveEntries (const juce::String& prefix)
{
    // The columns are name, caption, page and tooltip. Going through tippedEntries also marks each
    // of these entries as labelled, which the plain lists do not do.
    static const TippedRow rows[] = {
        { "input",  "Input",    0, "Drive into the first tube: higher for more grit, its top rounding off first" },
        { "bass",   "Bass",     0, "A low shelf below a few hundred Hz, up or down" },
        { "treble", "Treble",   0, "A broad lift or dip in the highs; turned up it centres higher" },
        { "output", "Output",   0, "Level into the second tube, which drives it too" },
        { "mic",    "Mic/Line", 0, "Mic: a touch quieter and its hiss 10 dB louder" },
        { "noisy",  "Noisy",    0, "The preamp's hiss, which rises with Input" },
        { "mix",    "Mix",      0, "The tubes against the dry, crossed linearly" },
    };
    return tippedEntries (prefix, rows);
}

Entries distortionEntries (const juce::String& prefix)
{
    // The three focus rows use the same names as those in bitcrushEntries; the prefix keeps their
    // ids apart.
    return plainEntries (prefix, {
        { "mode",      "Mode" },
        { "drive",     "Drive" },
        { "tone",      "Tone" },
        { "lowCut",    "Low Cut" },
        { "highCut",   "High Cut" },
        { "focusLow",  "Focus Lo" },
        { "focusHigh", "Focus Hi" },
        { "focusCut",  "Cut" },
    });
}

Entries overloadEntries (const juce::String& prefix)
{
    auto list = plainEntries (prefix, {
        { "drive",   "Drive" },
        { "style",   "Style" },
        { "punish",  "Punish" },
        { "lowCut",  "Low Cut" },
        { "thump",   "Thump" },
        { "tone",    "Tone" },
        { "highCut", "High Cut" },
        { "steep",   "Steep" },
        { "output",  "Output" },
        { "auto",    "Auto" },
    });
    // Found by name rather than position, so the rows can be reordered. Renaming the style row
    // needs the same change here, since findEntry would otherwise return the first row, drive.
    findEntry (list, prefix, "style").labelled = true;
    return list;
}

Entries wavefolderEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "fold",   "Fold" },
        { "bias",   "Bias" },
        { "shape",  "Shape" },
        { "output", "Output" },
    });
}

Entries bitcrushEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "bits",      "Bits" },
        { "rate",      "Rate" },
        { "smooth",    "Smooth" },
        { "focusLow",  "Focus Lo" },
        { "focusHigh", "Focus Hi" },
        { "focusCut",  "Cut" },
    });
}

Entries tapeEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "wow",      "Wow" },
        { "flutter",  "Flutter" },
        { "drive",    "Drive" },
        { "tone",     "Tone" },
        { "hiss",     "Hiss" },
        { "stop",     "Stop" },
        { "stopTime", "Stop Time" },
    });
}

Entries vinylEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "crackle", "Crackle" },
        { "noise",   "Noise" },
        { "rumble",  "Rumble" },
        { "wow",     "Wow" },
        { "wear",    "Wear" },
    });
}

Entries noiseEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "type",   "Type" },
        { "level",  "Level" },
        { "tone",   "Tone" },
        { "follow", "Follow" },
        { "duck",   "Duck" },
    });
}

Entries magneticEntries (const juce::String& prefix)
{
    // The caption of balance is unlike its name, so search for this control by the name and not by
    // the text on the panel.
    return plainEntries (prefix, {
        { "amount",   "Amount" },
        { "balance",  "Wear/Flutter" },
        { "rate",     "Rate" },
        { "dropouts", "Dropouts" },
        { "stereo",   "Stereo" },
    });
}
} // namespace lumvar::ui
