/*
 * Lists the controls of the compressors, limiters, gates and other level effects. Most builders
 * only hand rows of name and caption to plainEntries; pummel and duck then adjust entries by
 * position, so their row order and indices must change together. Multiband builds its list piece
 * by piece, with the same 14 controls in two arrangements: three rows on one page, or three pages
 * when wide is set.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
Entries compEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "threshold", "Thresh" },
        { "ratio",     "Ratio" },
        { "attack",    "Attack" },
        { "release",   "Release" },
        { "makeup",    "Makeup" },
        { "scHpf",     "SC HPF" },
    });
}

Entries compressEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "amount", "Amount" },
        { "speed",  "Speed" },
        { "output", "Output" },
    });
}

Entries pummelEntries (const juce::String& prefix)
{
    auto list = plainEntries (prefix, {
        { "crush",    "Crush" },
        { "crunch",   "Crunch" },
        { "darkness", "Darkness" },
        { "fast",     "Fast" },
    });
    // Index 3 is the fast row; inserting a row before it means raising this index.
    list[3].tooltip = "Release: Fast (~50 ms), or Slow (~95 ms) when off";
    return list;
}

Entries loudnessEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "mode",   "Mode" },
        { "amount", "Amount" },
        { "tilt",   "Tilt" },
        { "focus",  "Focus" },
    });
}

Entries multibandEntries (const juce::String& prefix, bool wide)
{
    struct Band { const char* stem; const char* name; };
    struct Field { const char* ending; const char* label; };
    static const Band bands[] = { { "low", "Low" }, { "mid", "Mid" }, { "high", "High" } };
    static const Field fields[] = { { "Threshold", "Thresh" }, { "Ratio", "Ratio" }, { "Gain", "Gain" } };

    // Joins a band's stem to a field's ending, so low and Threshold give lowThreshold after the
    // prefix. The prefix is captured by reference, which holds because the lambda is used only
    // within this call.
    const auto bandEntry = [&prefix] (const Band& band, const Field& field, int page)
    { return plainEntry (prefix, juce::String (band.stem) + field.ending, field.label, page); };
    // Takes the entry by value and returns the marked copy, so it can wrap a new entry inside
    // push_back.
    const auto rowStart = [] (ControlEntry e) { e.newRow = true; return e; };

    Entries list;
    if (! wide)
    {
        // Thresholds, ratios and gains in three rows, each band in its own column; only the threshold row
        // carries the band captions.
        list.push_back (rowStart (plainEntry (prefix, "lowFreq", "Lo X-over")));
        for (const auto& band : bands)
        {
            list.push_back (bandEntry (band, fields[0], 0));
            list.back().group = band.name;
        }
        list.push_back (plainEntry (prefix, "attack", "Attack"));

        // Five entries, as in the row above, so each ratio stands under its threshold.
        list.push_back (rowStart (plainEntry (prefix, "highFreq", "Hi X-over")));
        for (const auto& band : bands)
            list.push_back (bandEntry (band, fields[1], 0));
        list.push_back (plainEntry (prefix, "release", "Release"));

        for (const auto& band : bands)
            list.push_back (bandEntry (band, fields[2], 0));
        // Third from the end is the low gain: the list holds 13 entries by now, so this is index
        // 10. The reference must be finished with before Output is pushed, as push_back may move
        // the entries.
        auto& lowGain = list[list.size() - 3];
        lowGain.newRow = true;
        lowGain.skip = 1;   // so each gain stands under its band
        list.push_back (plainEntry (prefix, "output", "Output"));
        return list;
    }

    // One row per band, Low and Mid on the first page, High on the second; the shared controls on the third.
    constexpr int pageOfBand[] = { 0, 0, 1 };
    for (int b = 0; b < 3; ++b)
        for (const auto& field : fields)
        {
            list.push_back (bandEntry (bands[b], field, pageOfBand[b]));
            list.back().group = bands[b].name;
            // Compares addresses, so it is true only for the first field of a band. This works
            // because field is a reference into the array and not a copy.
            list.back().newRow = &field == &fields[0];
        }
    // The two crossovers share the first row of page 2; attack starts the next, with release and
    // output after it.
    list.push_back (plainEntry (prefix, "lowFreq", "Lo X-over", 2));
    list.push_back (plainEntry (prefix, "highFreq", "Hi X-over", 2));
    list.push_back (rowStart (plainEntry (prefix, "attack", "Attack", 2)));
    list.push_back (plainEntry (prefix, "release", "Release", 2));
    list.push_back (plainEntry (prefix, "output", "Output", 2));
    return list;
}

Entries limiterEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "input",   "Input" },
        { "ceiling", "Ceiling" },
        { "release", "Release" },
    });
}

Entries clipperEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "input",    "Input" },
        { "ceiling",  "Ceiling" },
        { "softness", "Softness" },
    });
}

Entries gateEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "threshold", "Thresh" },
        { "attack",    "Attack" },
        { "hold",      "Hold" },
        { "release",   "Release" },
        { "range",     "Range" },
    });
}

Entries duckEntries (const juce::String& prefix)
{
    auto list = plainEntries (prefix, {
        { "source",    "Source" },
        { "division",  "Division" },
        { "threshold", "Threshold" },
        { "amount",    "Amount" },
        { "attack",    "Attack" },
        { "hold",      "Hold" },
        { "release",   "Release" },
    });
    // Indices 0 and 1 are source and division, so those two rows must stay first and in this
    // order.
    list[0].labelled = true;
    list[1].labelled = true;
    list[1].stacked = true;   // the beat division shares the source box's cell
    return list;
}

Entries transientEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "attack",  "Attack" },
        { "sustain", "Sustain" },
        { "speed",   "Speed" },
        { "output",  "Output" },
    });
}
} // namespace lumvar::ui
