/*
 * Builds the list of control entries for the echo chamber's panel, in a narrow or a wide layout.
 * The texts, pages and spans sit in constant tables, and echoChamberEntries turns them into
 * entries: page 0 first, either straight from mainPage or in the order of wideMainPage, then pages
 * 1 to 4 from laterPages for both layouts. Entries come out in table order, so moving a row moves
 * its entry. Either layout yields 53 entries, 10 for the main page and 43 for the later ones. No
 * state is kept between calls.
 */
#include "ui/tables/TableBuilders.h"

namespace lumvar::ui
{
namespace
{
// One control's source data, shared by mainPage and laterPages. The fields are filled by position,
// so a new field has to be added to the rows of both tables in the same place.
struct Row
{
    const char* name;
    const char* label;
    int page;
    // Read for the narrow main page and the later pages; on the wide main page the span comes from
    // WideCell instead.
    int span;
    // Copied to the entry only in the loop over laterPages, so a group text on a mainPage row
    // would have no effect.
    const char* group;
    // UTF-8 text: the style row's bullet takes three bytes, which is why entryOf converts it
    // explicitly.
    const char* tooltip;
};

// The main page in the narrow grid's order.
const Row mainPage[] = {
    { "style",      "Style",      0, 2, "", "Style: echo character; \xe2\x80\xa2 marks an edited style. Fine-tune on Tone and Character" },
    { "mode",       "Mode",       0, 2, "", "Single: one echo. Dual: a time per side. Ping-Pong: repeats cross sides. Rhythm: a pattern of taps" },
    { "sync",       "Sync",       0, 1, "", "Time in notes, locked to the tempo" },
    { "time",       "Time",       0, 1, "", "Time between the echoes" },
    { "division",   "Time",       0, 1, "", "Time between the echoes, in notes" },
    { "feedback",   "Feedback",   0, 1, "", "How much of each echo comes round again: more, for more repeats" },
    { "lowCut",     "Low Cut",    0, 1, "", "Thins the repeats: each pass round loses more low end" },
    { "highCut",    "High Cut",   0, 1, "", "Darkens the repeats: each pass round loses more top" },
    { "saturation", "Saturation", 0, 1, "", "Drives the echoes' saturation harder" },
    { "wobDepth",   "Wobble",     0, 1, "", "Pitch drift, like tape or a worn machine (its rate and shape: Character)" },
};

// Pages 1 to 4, the same in both layouts but for the row starts.
const Row laterPages[] = {
    { "time2",        "Time 2",     1, 1, "",           "Dual: the right side's time. Ping-Pong: the gap back from the right" },
    { "division2",    "Time 2",     1, 1, "",           "Dual: the right side's time. Ping-Pong: the gap back from the right (notes)" },
    { "accent",       "Odd/Even",   1, 1, "",           "Accent: lower odd or even echoes for a skipping rhythm; Dual affects the left side" },
    { "accent2",      "Odd/Even R", 1, 1, "",           "Odd/Even for the right side" },
    { "balance",      "Balance",    1, 1, "",           "Left against right echoes" },
    { "fbMix",        "Cross-feed", 1, 1, "",           "Sends the repeats round the other side: the sides' echoes interleave" },
    { "fbBal",        "Feed Bal",   1, 1, "",           "Which side keeps repeating longer" },
    { "rhythmShape",  "Shape",      1, 1, "",           "How the taps' levels run across the pattern" },
    { "shapeAmount",  "Amount",     1, 1, "",           "How strongly the Shape sets the taps' levels" },
    { "repeats",      "Taps",       1, 1, "",           "How many taps in the pattern" },
    { "rhythmLength", "Length",     1, 1, "",           "How long the pattern is, and how often it comes round again" },
    { "lengthBeats",  "Length",     1, 1, "",           "How long the pattern is, in beats, and how often it comes round again" },
    { "panShape",     "Pan",        1, 1, "",           "Where the taps sit: centred, panned, sweeping or alternating" },
    { "warp",         "Warp",       1, 1, "",           "Taps speeding up (Early) or slowing down (Late) across the pattern" },
    { "prime",        "Prime",      1, 1, "",           "Pulls the echoes slightly early, off the grid" },
    { "groove",       "Swing",      2, 1, "",           "Every other echo late (or early): swing" },
    { "feel",         "Push/Pull",  2, 1, "",           "The whole train early or late, up to a 16th note" },
    { "width",        "Width",      2, 1, "",           "Stereo width of the echoes" },
    { "offset",       "L/R Offset", 2, 1, "",           "One side a few ms behind the other, for width" },
    { "input",        "Input",      2, 1, "",           "Level into the echoes (the dry signal is untouched)" },
    { "output",       "Output",     2, 1, "",           "Level of the echoes" },
    { "lowFreq",      "Freq",       3, 1, "Low",        "Corner of the low shelf" },
    { "lowGain",      "Echo",       3, 1, "Low",        "Low end of every echo, once" },
    { "lowDecay",     "Repeat",     3, 1, "Low",        "Low end lost (or kept) on every pass round: compounds with each repeat" },
    { "midFreq",      "Freq",       3, 1, "Mid",        "Centre of the mid band" },
    { "midRes",       "Q",          3, 1, "Mid",        "Width of the mid band: higher, narrower" },
    { "midGain",      "Echo",       3, 1, "Mid",        "Mids of every echo, once" },
    { "midDecay",     "Repeat",     3, 1, "Mid",        "Mids on every pass round: compounds with each repeat" },
    { "highFreq",     "Freq",       3, 1, "High",       "Corner of the high shelf" },
    { "highGain",     "Echo",       3, 1, "High",       "Top end of every echo, once" },
    { "highDecay",    "Repeat",     3, 1, "High",       "Top end on every pass round: compounds with each repeat" },
    { "diffAmount",   "Amount",     4, 1, "Diffusion",  "Smears each echo into a short wash" },
    { "diffSize",     "Size",       4, 1, "Diffusion",  "How long the smear is" },
    { "diffLoop",     "In Loop",    4, 1, "Diffusion",  "Smear inside the loop: it grows with every repeat" },
    { "decaySat",     "Repeat",     4, 1, "Saturation", "Saturation on every pass round: builds up with the repeats" },
    { "outSat",       "Output",     4, 1, "Saturation", "Saturation on the echoes, once" },
    { "satType",      "Type",       4, 1, "Saturation", "The saturation's circuit" },
    { "wobDepth",     "Depth",      4, 1, "Wobble",     "How far the pitch drifts" },
    { "wobRate",      "Rate",       4, 1, "Wobble",     "How fast it drifts" },
    { "wobSync",      "L/R Sync",   4, 1, "Wobble",     "The two sides drifting together, or apart" },
    { "wobShape",     "Shape",      4, 1, "Wobble",     "The drift's shape" },
    { "wobFB",        "Repeats",    4, 1, "Wobble",     "Drift on the repeats (each pass round drifts again)" },
    { "wobOut",       "Output",     4, 1, "Wobble",     "Drift on the echoes' output" },
};

// The main page rebuilt for the wide grid: two rows under the style and mode boxes stacked in one cell.
struct WideCell
{
    // Has to equal the name of a mainPage row. A cell that matches no row adds no entry, and a row
    // that no cell names is left out of the wide layout.
    const char* name;
    int span;
    bool newRow;
};

// Style and mode have to stay the first two cells, because echoChamberEntries picks them out by
// index. Sync opens the second row with span 4, the same as the style and mode boxes above it, and
// the remaining cells take 3 each.
const WideCell wideMainPage[] = {
    { "style", 4, false },  { "mode", 4, false },    { "time", 3, false },     { "division", 3, false },
    { "lowCut", 3, false }, { "saturation", 3, false },
    { "sync", 4, true },    { "feedback", 3, false }, { "highCut", 3, false }, { "wobDepth", 3, false },
};

// The span is a parameter, not read from the row, so that one row can serve both layouts: style
// spans 2 in the narrow grid and 4 in the wide one. Group and newRow are left for the caller to
// set.
ControlEntry entryOf (const juce::String& prefix, const Row& row, int span)
{
    // A juce::String made straight from a const char* expects ASCII and would garble the bullet's
    // bytes, hence fromUTF8. The int as last argument selects the overload that takes a span.
    return entryWithTooltip (prefix, row.name, row.label, row.page, juce::String::fromUTF8 (row.tooltip), span);
}

// Decides the row breaks of the later pages. The page is checked as well as the name because
// wobDepth is also a main page control, where it must not match.
bool startsRow (const juce::String& name, int page, bool wide)
{
    // Page 4 splits into six controls from diffAmount and six from wobDepth in both layouts. Page
    // 3 is broken only in the wide one, at midGain, which leaves five of its ten controls on each
    // side, with the Mid group running over the break.
    return (page == 4 && (name == "diffAmount" || name == "wobDepth")) || (wide && name == "midGain");
}
} // namespace

// The parameter wobDepth gets two entries, one on page 0 and one on page 4, so a search by name
// that stops at the first match finds the main page's. Time and division are both listed too,
// whatever the state of sync.
Entries echoChamberEntries (const juce::String& prefix, bool wide)
{
    Entries list;
    if (! wide)
    {
        for (const auto& row : mainPage)
            list.push_back (entryOf (prefix, row, row.span));
    }
    else
    {
        // The outer loop sets the order and the inner one looks up the row's texts, so captions
        // and tooltips are written once for both layouts. The name is wrapped in a juce::String
        // because comparing two const char* would compare addresses, not text.
        for (const auto& cell : wideMainPage)
            for (const auto& row : mainPage)
                if (juce::String (row.name) == cell.name)
                {
                    auto e = entryOf (prefix, row, cell.span);
                    e.newRow = cell.newRow;
                    list.push_back (std::move (e));
                }
        // These references point into the vector and may dangle once it grows, so they must not be
        // used after the loop below starts appending.
        auto& style = list[0];
        auto& mode = list[1];
        style.labelled = false;
        mode.labelled = false;
        // Only the second of the pair carries the flag: mode shares the cell of style, the entry
        // just before it.
        mode.stacked = true;
    }

    for (const auto& row : laterPages)
    {
        auto e = entryOf (prefix, row, row.span);
        e.group = row.group;
        // Evaluated for both layouts; with wide false, midGain stays in the running row while the
        // two breaks on page 4 remain.
        e.newRow = startsRow (row.name, row.page, wide);
        list.push_back (std::move (e));
    }
    return list;
}
} // namespace lumvar::ui
