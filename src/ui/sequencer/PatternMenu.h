#pragma once

#include "modulation/Sequencer.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace lumvar::ui
{
/** The one pattern clipboard of the process, shared by every row and editor; "Paste pattern" stays disabled
    until something was copied, so the default row is never pasted. */
Sequencer::Row& patternClipboard();
bool& patternClipboardFilled();

/** The pattern tools of one row, for the row's kind and length as they are now. */
juce::PopupMenu buildPatternMenu (Sequencer& sequencer, int row);

/** Carries out a result of that menu on the selected scene, reading the row afresh: its length may have
    changed while the menu was open. Results outside the menu's items do nothing. */
void applyPatternResult (Sequencer& sequencer, int row, int result);

/** Opens the menu beside target; the result acts on the row index, whatever became of the strip meanwhile. */
void showPatternMenu (Sequencer& sequencer, int row, juce::Component& target);
} // namespace lumvar::ui
