/*
 * Builds the control lists of the filter family. Most are a plain table of names and captions; the
 * general, twin and dual filters also link a type entry with a slope entry, so that the slope
 * pictures follow the selected type. That linking comes after the list is complete, because it
 * works on references into the vector, which further appending could invalidate.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
// Clean, ladder, diode, Sallen-Key and 101 filters.
Entries filterEntries (const juce::String& prefix)
{
    // Mode and slope must stay the first two rows, since they are picked by index below.
    auto list = plainEntries (prefix, {
        { "mode",       "Mode" },
        { "slope",      "Slope" },
        { "cutoff",     "Cutoff" },
        { "resonance",  "Reso" },
        { "drive",      "Drive" },
        { "envAmount",  "Env" },
        { "envAttack",  "Env Atk" },
        { "envRelease", "Env Rel" },
    });
    // One response per choice of mode, in the order of its choices: low-pass, high-pass,
    // band-pass. The twin filter has band-pass second, so the two lists can't be swapped.
    typeAndSlopePictures (list[0], list[1], { pass::lowPass, pass::highPass, pass::bandPass });
    return list;
}

// The fifteen rows form three grid rows of five: the shared controls, then filter 1, then filter
// 2. Each newRow flag marks the first of five.
Entries twinFilterEntries (const juce::String& prefix)
{
    struct Row
    {
        const char* name;
        const char* label;
        bool newRow;
        // Empty for the shape and poles rows, so the group caption covers only the frequency,
        // resonance and gain of each filter.
        const char* group;
        const char* tooltip;
    };
    static const Row rows[] = {
        { "input",    "Drive",    true,  "",         "Level into the filters: drives the Style harder" },
        { "style",    "Style",    false, "",         "The analog circuit around the filters: its colour and how the resonance behaves" },
        { "filter2",  "Filter 2", false, "",         "A second filter" },
        { "parallel", "Parallel", false, "",         "The two filters side by side, not one after the other" },
        { "link",     "Link",     false, "",         "Turning one Freq knob turns the other, keeping their distance" },
        { "freq1",    "Freq",     true,  "Filter 1", "Filter 1's frequency" },
        { "res1",     "Res",      false, "Filter 1", "Filter 1's resonance: it self-oscillates near the top" },
        { "gain1",    "Gain",     false, "Filter 1", "Filter 1's level" },
        { "shape1",   "Shape",    false, "",         "Filter 1's type" },
        { "poles1",   "Poles",    false, "",         "Filter 1's slope: more poles, steeper" },
        { "freq2",    "Freq",     true,  "Filter 2", "Filter 2's frequency" },
        { "res2",     "Res",      false, "Filter 2", "Filter 2's resonance" },
        { "gain2",    "Gain",     false, "Filter 2", "Filter 2's level" },
        { "shape2",   "Shape",    false, "",         "Filter 2's type" },
        { "poles2",   "Poles",    false, "",         "Filter 2's slope" },
    };

    Entries list;
    for (const auto& row : rows)
        list.push_back (entryWithTooltip (prefix, row.name, row.label, 0, row.tooltip, row.group, row.newRow));

    // In the order of the shape choices: low-pass, band-pass, high-pass, band-reject.
    const std::vector<int> shapes { pass::lowPass, pass::bandPass, pass::highPass, pass::bandReject };
    // The names must match the table above: on a miss findEntry returns the first entry, and the
    // pictures would land on the Drive knob without any error. Each filter's poles are paired with
    // its own shape, so their pictures change independently.
    typeAndSlopePictures (findEntry (list, prefix, "shape1"), findEntry (list, prefix, "poles1"), shapes);
    typeAndSlopePictures (findEntry (list, prefix, "shape2"), findEntry (list, prefix, "poles2"), shapes);
    return list;
}

Entries notchEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "freq",  "Freq" },
        { "width", "Width" },
        { "depth", "Depth" },
    });
}

Entries dualFilterEntries (const juce::String& prefix)
{
    // Style and slope are reached by index, 0 and 4, so a row added before either means changing
    // the index.
    auto list = plainEntries (prefix, {
        { "style",     "Style" },
        { "freq",      "Freq" },
        { "spacing",   "Spacing" },
        { "resonance", "Resonance" },
        { "slope",     "Slope" },
    });
    auto& style = list[0];
    auto& slope = list[4];
    style.labelled = true;
    slope.labelled = true;
    // Here the style choice decides the response: the first choice is drawn as two peaks, the
    // second as one wide band.
    typeAndSlopePictures (style, slope, { pass::twoPeaks, pass::wideBand });
    return list;
}

Entries formantEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "vowel",     "Vowel" },
        { "shift",     "Shift" },
        { "resonance", "Resonance" },
    });
}

// The switch's two names are ordered off, then on, so index 0 is the minus and index 1 the plus.
// The minus sign is outside ASCII and needs fromUTF8; the plus does not.
Entries combEntries (const juce::String& prefix)
{
    auto list = plainEntries (prefix, {
        { "frequency", "Freq" },
        { "positive",  "Polarity" },
        { "feedback",  "Feedback" },
        { "damping",   "Damping" },
        { "spread",    "Spread" },
    });
    // The only two-part switch of the panel: negative (the off value) left, with a true minus sign.
    findEntry (list, prefix, "positive").names = { juce::String::fromUTF8 ("\xe2\x88\x92"), "+" };
    return list;
}

Entries resonatorEntries (const juce::String& prefix)
{
    return plainEntries (prefix, {
        { "note",       "Note" },
        { "chord",      "Chord" },
        { "decay",      "Decay" },
        { "brightness", "Bright" },
        { "spread",     "Spread" },
    });
}
} // namespace lumvar::ui
