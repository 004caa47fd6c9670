/*
 * Tailors an effect panel for the echo chamber and loads stored styles into a slot's parameters.
 * applyEchoChamberExtras() hands the panel callbacks that read the mode, sync and style values
 * straight from the parameter tree, so the cells and texts follow the parameters when the panel
 * asks again. Picking a style runs applyEchoChamberStyle(), which writes the values first and then
 * has the processor remember them. Page changes run through showEchoChamberPage(), which shows or
 * hides the docked views and has the panel lay itself out again when that changed something.
 */
#include "ui/panel/EchoChamberExtras.h"

#include "effects/echo/EchoChamberModel.h"
#include "effects/echo/EchoStyles.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/panel/EffectPanel.h"
#include "ui/scope/EchoChamberView.h"
#include "ui/scope/FxScope.h"

#include <atomic>

namespace lumvar::ui
{
namespace
{
using Mode = EchoChamberModel::Mode;

// Indices into pageNames, counted from 0, so adding or moving a page there means changing these
// too.
constexpr int tonePage = 3;
constexpr int characterPage = 4;

const juce::StringArray pageNames { "Echo", "Mode", "More", "Tone", "Character" };

juce::String modeName (int mode)
{
    // The mode is clamped before it is used as an index, so a stray value still gives a name.
    static const juce::StringArray names { "Single", "Dual", "Ping-Pong", "Rhythm" };
    return names[juce::jlimit ((int) Mode::single, (int) Mode::rhythm, mode)];
}

juce::String prefixOf (int slot) { return effectParamPrefix (slot, pid::echochamber); }

float rawOf (const std::atomic<float>& value) { return value.load (std::memory_order_relaxed); }

enum class Time
{
    any,
    free,
    synced
};

/** Cells laid out only in some modes; a mode bit is 1 << Mode. */
struct ShownWhen
{
    const char* name;
    int modes;
    Time time;
};

// The masks combine with |, and a row applies when its mask has the bit of the current mode set.
constexpr int single = 1 << Mode::single, dual = 1 << Mode::dual, pingPong = 1 << Mode::pingPong,
              rhythm = 1 << Mode::rhythm, anyMode = single | dual | pingPong | rhythm;

// Free and synced twins such as "time" and "division" carry the same mask with opposite times, so
// one of the two is laid out whatever the sync setting.
const ShownWhen shownWhen[] = {
    { "time",         anyMode,                Time::free },
    { "division",     anyMode,                Time::synced },
    { "time2",        dual | pingPong,        Time::free },
    { "division2",    dual | pingPong,        Time::synced },
    { "accent",       single | dual | rhythm, Time::any },
    { "prime",        single | dual | rhythm, Time::any },
    { "balance",      dual | pingPong | rhythm, Time::any },
    { "accent2",      dual,                   Time::any },
    { "fbMix",        dual,                   Time::any },
    { "fbBal",        dual,                   Time::any },
    { "rhythmShape",  rhythm,                 Time::any },
    { "shapeAmount",  rhythm,                 Time::any },
    { "repeats",      rhythm,                 Time::any },
    { "panShape",     rhythm,                 Time::any },
    { "warp",         rhythm,                 Time::any },
    { "rhythmLength", rhythm,                 Time::free },
    { "lengthBeats",  rhythm,                 Time::synced },
};

juce::String styleText (LumvarAudioProcessor& processor, int slot, const std::atomic<float>* style)
{
    // A missing style parameter reads as row 0, and the clamp keeps the index inside echoStyles.
    const int s = juce::jlimit (0, numEchoStyles - 1, style != nullptr ? juce::roundToInt (rawOf (*style)) : 0);
    juce::String text (echoStyles[s].name);
    if (processor.echoChamberStyleEdited (slot))
        text << juce::String::fromUTF8 (" \xe2\x80\xa2");
    return text;
}

/** One host gesture that sets a parameter to a plain value, brought into its legal range first. */
void writePlain (juce::RangedAudioParameter& p, float plain)
{
    const auto& range = p.getNormalisableRange();
    p.beginChangeGesture();
    p.setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (plain)));
    p.endChangeGesture();
}

// Finds the first direct child of the given type, or null. Looking it up at each page change means
// the page callback keeps no pointer to a docked component.
template <typename Child>
Child* dockedChild (EffectPanel& panel)
{
    for (auto* c : panel.getChildren())
        if (auto* found = dynamic_cast<Child*> (c))
            return found;
    return nullptr;
}
} // namespace

void applyEchoChamberStyle (LumvarAudioProcessor& processor, int slot, int style)
{
    const int row = juce::jlimit (0, numEchoStyles - 1, style);
    const auto prefix = prefixOf (slot);
    const auto& names = advancedParameterIds();
    // The position k in the id list is also the column of the style table, so both must keep the
    // same order. An id without a parameter is skipped and does not shift the later ones.
    for (int k = 0; k < names.size(); ++k)
        if (auto* p = processor.effectTree.getParameter (prefix + names[k]))
            writePlain (*p, EchoChamberModel::styleValue (row, k));

    // A gesture of its own like every other write, so a host records the style with its values.
    if (auto* p = processor.effectTree.getParameter (prefix + "style"))
        writePlain (*p, (float) style);

    // Comes after the writes, because the remembered reference has to be the new values.
    processor.rememberEchoChamberStyle (slot);
}

juce::String echoChamberStyleText (LumvarAudioProcessor& processor, int slot)
{
    return styleText (processor, slot, processor.effectTree.getRawParameterValue (prefixOf (slot) + "style"));
}

void showEchoChamberPage (EffectPanel& panel, EchoChamberView* view, juce::Component* scope, int page, bool wide)
{
    if (view == nullptr)
        return;

    // The bands are set even when the view's visibility stays the same, as between "More" and
    // "Tone".
    view->setShowBands (page == tonePage);

    const bool visible = page != characterPage;
    const bool wasVisible = view->isVisible();
    view->setVisible (visible);

    // Changing a child's visibility does not lay out its parent, so the panel is told to. The two
    // branches exclude each other: going from "Tone" to "Character" in the wide layout hides view
    // and scope but costs one layout.
    if (wide && scope != nullptr && scope->isVisible() != visible)
    {
        scope->setVisible (visible);
        panel.resized();
    }
    else if (wasVisible != visible)
    {
        panel.resized();
    }
}

void applyEchoChamberExtras (EffectPanel& panel, LumvarAudioProcessor& processor, int slot, bool wide,
                             int initialPage, std::function<void (int)> onPageChange)
{
    auto& tree = processor.effectTree;
    const auto prefix = prefixOf (slot);

    panel.setPages (pageNames, initialPage, [&panel, wide, report = std::move (onPageChange)] (int page) {
        if (report)
            report (page);
        showEchoChamberPage (panel, dockedChild<EchoChamberView> (panel), dockedChild<FxScope> (panel), page, wide);
    });

    // The pointers are fetched once and captured, so polling does no lookup by name. If either is
    // missing, no condition and no page title is installed.
    auto* mode = tree.getRawParameterValue (prefix + "mode");
    auto* sync = tree.getRawParameterValue (prefix + "sync");
    if (mode != nullptr && sync != nullptr)
    {
        for (const auto& row : shownWhen)
            panel.setShownWhen (prefix + row.name, [mode, sync, row] {
                const int m = juce::roundToInt (rawOf (*mode));
                // The range test comes before the shift, since shifting by a negative or too large
                // count is undefined. A mode out of range hides the cell.
                if (m < Mode::single || m > Mode::rhythm || (row.modes & (1 << m)) == 0)
                    return false;
                // With sync at 1 the left side is true, so a synced row shows and a free one does
                // not; at 0 it is the other way round.
                return row.time == Time::any || (rawOf (*sync) > 0.5f) == (row.time == Time::synced);
            });

        panel.setPageTitle ([mode] { return modeName (juce::roundToInt (rawOf (*mode))); });
    }

    auto* style = tree.getRawParameterValue (prefix + "style");
    panel.setChoicePicker (
        prefix + "style", [&processor, slot] (int index) { applyEchoChamberStyle (processor, slot, index); },
        [&processor, slot, style] { return styleText (processor, slot, style); }, {});
}
} // namespace lumvar::ui
