/*
 * Builds a row's pattern menu and carries out what is chosen from it. Item ids link the two
 * halves: the builder puts them in the menu, and the asynchronous callback hands the chosen one to
 * the code that edits the sequencer. Copy and paste go through a clipboard row and a filled flag
 * that live as long as the process, while the other tools call the sequencer directly.
 */
#include "ui/sequencer/PatternMenu.h"

namespace lumvar::ui
{
namespace
{
// Ids start at 1 because a JUCE menu reports 0 when dismissed. Euclidean items use euclideanBase +
// k, so the fixed ids must stay below 101.
enum ItemId
{
    copyId = 1,
    pasteId,
    clearId,
    fillId,
    invertId,
    rotateLeftId,
    rotateRightId,
    mutateId,
    euclideanBase = 100
};

constexpr float mutateAmount = 0.2f;

// Starts from the target row and overwrites only the pattern fields, so its destination, kind,
// mute state and gate length stay as they were.
void paste (Sequencer& sequencer, int row)
{
    if (! patternClipboardFilled())
        return;
    const auto& clip = patternClipboard();
    auto data = sequencer.getRow (row, sequencer.getSelectedScene());
    data.length = clip.length;
    data.division = clip.division;
    // Ties survive only from gate row to gate row; either kind of value row clears them.
    data.ties = data.gate && clip.gate ? clip.ties : 0u;
    data.probability = clip.probability;
    data.ratchets = clip.ratchets;
    // Values pasted into a gate row become cells: 0.6 turns on, 0.5 turns off. Other pairings copy
    // the steps unchanged.
    for (size_t i = 0; i < data.steps.size(); ++i)
        data.steps[i] = data.gate && ! clip.gate ? (clip.steps[i] > 0.5f ? 1.0f : 0.0f) : clip.steps[i];
    sequencer.setRow (row, data, sequencer.getSelectedScene());
}
} // namespace

Sequencer::Row& patternClipboard()
{
    static Sequencer::Row clipboard;
    return clipboard;
}

bool& patternClipboardFilled()
{
    static bool filled = false;
    return filled;
}

juce::PopupMenu buildPatternMenu (Sequencer& sequencer, int row)
{
    const auto data = sequencer.getRow (row, sequencer.getSelectedScene());
    const int n = juce::jlimit (1, Sequencer::maxSteps, (int) data.length);

    juce::PopupMenu menu;
    menu.addItem (copyId, "Copy pattern");
    menu.addItem (pasteId, "Paste pattern", patternClipboardFilled());
    menu.addSeparator();
    menu.addItem (clearId, data.gate ? "Clear (all off)" : "Clear");
    menu.addItem (fillId, data.gate ? "Fill (all on)" : "Fill (all +1)");
    menu.addItem (invertId, "Invert");
    menu.addSeparator();
    menu.addItem (rotateLeftId, juce::String::fromUTF8 ("Rotate \xe2\x86\x90"));
    menu.addItem (rotateRightId, juce::String::fromUTF8 ("Rotate \xe2\x86\x92"));
    menu.addSeparator();
    juce::PopupMenu euclidean;
    // A length of 12 offers "1 of 12" to "12 of 12".
    for (int k = 1; k <= n; ++k)
        euclidean.addItem (euclideanBase + k, juce::String (k) + " of " + juce::String (n));
    menu.addSubMenu ("Euclidean fill", euclidean);
    menu.addItem (mutateId, "Mutate");
    return menu;
}

void applyPatternResult (Sequencer& sequencer, int row, int result)
{
    switch (result)
    {
        case copyId:
            patternClipboard() = sequencer.getRow (row, sequencer.getSelectedScene());
            patternClipboardFilled() = true;
            return;
        case pasteId: paste (sequencer, row); return;
        case clearId: sequencer.clearRow (row); return;
        case fillId: sequencer.fillRow (row); return;
        case invertId: sequencer.invertRow (row); return;
        case rotateLeftId: sequencer.rotateRow (row, -1); return;
        case rotateRightId: sequencer.rotateRow (row, 1); return;
        case mutateId: sequencer.randomiseValues (row, mutateAmount); return;
        default: break;
    }
    // Result 105 fills 5 steps; 0 from a dismissed menu falls through both checks.
    if (result > euclideanBase && result <= euclideanBase + Sequencer::maxSteps)
        sequencer.euclideanFill (row, result - euclideanBase);
}

void showPatternMenu (Sequencer& sequencer, int row, juce::Component& target)
{
    // Returns before a choice is made. The callback holds the sequencer by reference, so the
    // sequencer must outlive the open menu.
    buildPatternMenu (sequencer, row)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [&sequencer, row] (int result) { applyPatternResult (sequencer, row, result); });
}
} // namespace lumvar::ui
