#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace lumvar
{
class LumvarAudioProcessor;
}

namespace lumvar::ui
{
class EffectPanel;
class EchoChamberView;

/** The echo chamber's tailoring of its slot panel: the five pages, the cells that only some modes (and only
    free or synced time) lay out, the mode's name on the second page button, and the style picker. The panel
    opens on initialPage; every page change goes to onPageChange and then moves the docked echo view (and, in
    the wide layout, the scope) along, see showEchoChamberPage. */
void applyEchoChamberExtras (EffectPanel& panel, LumvarAudioProcessor& processor, int slot, bool wide,
                             int initialPage = 0, std::function<void (int)> onPageChange = {});

/** Loads one of the stored styles into the slot's advanced parameters, each write one host gesture, sets
    "style", and makes the written values the reference the edited mark compares against. Joins the open undo
    step; the picker names it. */
void applyEchoChamberStyle (LumvarAudioProcessor& processor, int slot, int style);

/** The style's name, and " •" once any advanced parameter strays from the values the style wrote. */
juce::String echoChamberStyleText (LumvarAudioProcessor& processor, int slot);

/** The echo view and scope as a page of the echo chamber's panel wants them: "Tone" pictures the bands,
    "Character" hides the view and, in the wide layout where both share the side column, the scope too.
    Either component may be null. */
void showEchoChamberPage (EffectPanel& panel, EchoChamberView* view, juce::Component* scope, int page, bool wide);
} // namespace lumvar::ui
