/*
 * Builds the control lists of a four-band EQ with a console stage, and of three small fixed
 * panels. For the EQ, bandEntry makes one entry for a band and a parameter, and eqEntries calls it
 * for the same sixteen pairs in either layout. The narrow layout goes parameter by parameter
 * across the bands, the wide one band by band across the parameters. Character and drive are added
 * to make eighteen entries.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
namespace
{
struct Band
{
    const char* longName;
    const char* shortName;   // its switch's caption in the narrow layout
    const char* wideLabel;   // and in the wide one
};

// Indexed from 0 while the captions count from 1: index 0 holds the texts of B1, and its
// parameters are named band0.
const Band bands[] = {
    { "B1 Low Shelf",  "B1 Low",  "Shelf" },
    { "B2 Bell",       "B2 Bell", "Bell" },
    { "B3 Bell",       "B3 Bell", "Bell" },
    { "B4 High Shelf", "B4 High", "Shelf" },
};

enum class BandParameter { enabled, freq, gain, q };

// The band must be 0 to 3, as it indexes the table unchecked. The layout affects only the switch's
// caption; page and newRow are left to eqEntries.
ControlEntry bandEntry (const juce::String& prefix, int band, BandParameter which, bool wide)
{
    const auto& b = bands[band];
    const juce::String longName (b.longName);
    // Band 2 with freq gives "band2.freq", whose tooltip begins "B3 Bell".
    const auto stem = "band" + juce::String (band) + ".";

    switch (which)
    {
        case BandParameter::enabled:
        {
            auto e = plainEntry (prefix, stem + "enabled", wide ? b.wideLabel : b.shortName);
            e.tooltip = longName + ": switches the band in or out";
            return e;
        }
        case BandParameter::freq:
        {
            auto e = plainEntry (prefix, stem + "freq", "Freq");
            e.tooltip = longName + "'s frequency";
            return e;
        }
        case BandParameter::gain:
        {
            auto e = plainEntry (prefix, stem + "gain", "Gain");
            e.tooltip = longName + "'s boost or cut";
            return e;
        }
        // Built after the switch, so that the function returns an entry on every path.
        case BandParameter::q:
            break;
    }
    auto e = plainEntry (prefix, stem + "q", "Q");
    e.tooltip = longName + "'s width: higher is narrower (a shelf's: steeper)";
    return e;
}

ControlEntry characterEntry (const juce::String& prefix, int page)
{
    return entryWithTooltip (prefix, "character", "Character", page,
                             "Character: console saturation after the EQ bands; Off keeps the EQ clean");
}

ControlEntry driveEntry (const juce::String& prefix, int page)
{
    auto e = plainEntry (prefix, "drive", "Drive", page);
    e.tooltip = "Drive: push the console stage harder; gain compensation limits the level rise";
    return e;
}
} // namespace

Entries eqEntries (const juce::String& prefix, bool wide)
{
    // The order here is the order of the rows in the narrow layout and of the controls within a
    // row in the wide one.
    constexpr BandParameter parameters[] = { BandParameter::enabled, BandParameter::freq, BandParameter::gain,
                                             BandParameter::q };
    Entries list;
    if (! wide)
    {
        // One grid row per parameter across the four bands.
        for (auto which : parameters)
        {
            for (int band = 0; band < 4; ++band)
            {
                list.push_back (bandEntry (prefix, band, which, false));
                // Set on the first band only, so each parameter opens a row and the other three
                // bands follow in it.
                list.back().newRow = band == 0;
            }
            // Added after the fourth band without a row break, which makes it the fifth entry of
            // the frequency row; drive ends the gain row in the same way.
            if (which == BandParameter::freq)
                list.push_back (characterEntry (prefix, 0));
            if (which == BandParameter::gain)
                list.push_back (driveEntry (prefix, 0));
        }
        return list;
    }

    // One grid row per band, two bands a page.
    constexpr int pageOfBand[] = { 0, 0, 1, 1 };
    for (int band = 0; band < 4; ++band)
        for (auto which : parameters)
        {
            list.push_back (bandEntry (prefix, band, which, true));
            // Replaces the default page 0 from bandEntry: bands 0 and 1 stay on page 0, bands 2
            // and 3 go to page 1, and character and drive get page 2 to themselves.
            list.back().page = pageOfBand[band];
            list.back().newRow = which == BandParameter::enabled;
        }
    list.push_back (characterEntry (prefix, 2));
    list.push_back (driveEntry (prefix, 2));
    return list;
}

Entries shelfBellEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "freq", "Freq" },
        { "gain", "Gain" },
        { "q",    "Q" },
    });
}

// Both switches are captioned "Hard", so their place right after Low Cut or High Cut is what tells
// them apart.
Entries toneEqEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "tone",     "Tone" },
        { "mode",     "Mode" },
        { "lowCut",   "Low Cut" },
        { "lowHard",  "Hard" },
        { "highCut",  "High Cut" },
        { "highHard", "Hard" },
    });
}

Entries midiCcEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "value",   "Value" },
        { "number",  "CC" },
        { "channel", "Channel" },
    });
}
} // namespace lumvar::ui
