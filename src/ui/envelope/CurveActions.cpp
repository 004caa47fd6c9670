// The curve editor's edits that are not gestures on the curve: its two menus, the clipboard, the ready-made
// shapes, randomising and the shuffle drag.

#include "ui/envelope/CurveEditor.h"

#include <algorithm>
#include <cmath>

namespace lumvar::ui
{
// The pasted nodes only decide whether Paste is enabled. Invert is offered for polarity 1 alone.
juce::PopupMenu CurveEditor::buildMenu (const CurveNodes& pasted) const
{
    juce::PopupMenu menu;
    menu.addItem (copyItem, "Copy");
    menu.addItem (pasteItem, "Paste", ! pasted.empty());
    menu.addItem (invertItem, "Invert", polarity() == 1);
    menu.addItem (mirrorItem, "Mirror");
    return menu;
}

// Works on the nodes as they are when the choice arrives, not as they were when the menu opened.
// Each edit goes through commitEdit and so is one undo step; an unknown result leaves without a
// repaint.
void CurveEditor::handleMenuResult (int result, const CurveNodes& pasted)
{
    auto list = nodes();
    switch (result)
    {
        case copyItem: copyToClipboard(); break;
        case pasteItem: commitEdit (pasted, "Paste envelope"); break;
        case invertItem:
            for (auto& n : list)
                n.y = 1.0f - n.y;
            commitEdit (list, "Invert envelope");
            break;
        case mirrorItem: commitEdit (mirrorNodes (list), "Mirror envelope"); break;
        default: return;
    }
    repaint();
}

void CurveEditor::showMenu()
{
    // Read once, so the nodes that enabled Paste are the ones pasted even if the clipboard changes
    // while the menu is open.
    auto pasted = pasteFromClipboard();
    // The menu answers later, when the editor may already be deleted; the pointer is then null and
    // the answer is dropped.
    juce::Component::SafePointer<CurveEditor> safe (this);
    buildMenu (pasted).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                      [safe, pasted] (int result) {
                                          if (safe != nullptr && result != 0)
                                              safe->handleMenuResult (result, pasted);
                                      });
}

juce::PopupMenu CurveEditor::buildSegmentMenu (int s) const
{
    const auto list = nodes();
    juce::PopupMenu menu;
    if (s < 0 || s + 1 >= (int) list.size())
        return menu;
    const auto& n = list[(size_t) s];
    menu.addSectionHeader ("Segment");
    menu.addItem (curveItem, "Curve", true, n.type == 0);
    menu.addItem (sCurveItem, "S-Curve", true, n.type == 1);
    menu.addItem (sineItem, "Sine", true, n.type == 2);
    menu.addSeparator();
    menu.addItem (straightenItem, "Straighten", std::abs (n.curve) > 0.001f || n.type == 2);
    return menu;
}

// The curve can change while the menu is open, so the segment index is checked again against the
// present nodes. Segment s lies between nodes s and s + 1, and its type and curve are stored in
// node s.
void CurveEditor::handleSegmentMenuResult (int s, int result)
{
    const auto before = nodes();
    if (result == 0 || s < 0 || s + 1 >= (int) before.size())
        return;
    auto after = before;
    auto& n = after[(size_t) s];
    if (result == straightenItem)
    {
        n.type = 0;
        n.curve = 0.0f;
        commitNodes (envelope, state.undoManager, "Straighten envelope segment", before, after);
    }
    else if (result >= curveItem && result <= sineItem)
    {
        // Relies on the three shape items having consecutive ids in the order of the types 0, 1
        // and 2.
        const int type = result - curveItem;
        if (type == n.type)
            return;
        n.type = type;
        // An S-curve starts with a bend of -0.5, the other two types with none.
        n.curve = type == 1 ? -0.5f : 0.0f;
        commitNodes (envelope, state.undoManager, "Envelope segment shape", before, after);
    }
    repaint();
}

void CurveEditor::showSegmentMenu (int s)
{
    const auto list = nodes();
    if (s < 0 || s + 1 >= (int) list.size())
        return;
    juce::Component::SafePointer<CurveEditor> safe (this);
    buildSegmentMenu (s).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withMousePosition(),
                                        [safe, s] (int result) {
                                            if (safe != nullptr)
                                                safe->handleSegmentMenuResult (s, result);
                                        });
}

void CurveEditor::copyToClipboard() { clipboard->copyText (envelopeClipboardText (nodes())); }

CurveNodes CurveEditor::pasteFromClipboard() { return nodesFromEnvelopeText (clipboard->getText()); }

void CurveEditor::applyPresetShape (int index)
{
    if (! isEditable())
        return;
    juce::Random rng;
    const int n = gridDivisions();
    // A grid of 2 to 16 divisions sets the number of random steps and passes its shuffle on, so
    // the steps meet the grid lines. With 1, 24 or more divisions there are 8 even steps.
    const bool onGrid = n >= 2 && n <= 16;
    const auto shape = buildShape (index, onGrid ? n : 8, rng, onGrid ? shuffleAmount() : 0.0f);
    if (index >= 0 && index < shapeNames().size())
        commitEdit (shape, shapeNames()[index] + " envelope");
    repaint();
}

void CurveEditor::randomise()
{
    if (! isEditable())
        return;
    juce::Random rng;
    const int inner = 1 + rng.nextInt (4);
    CurveNodes list;
    list.push_back ({ 0.0f, rng.nextFloat(), 0.0f, 0 });
    std::vector<float> positions;
    for (int i = 0; i < inner; ++i)
        positions.push_back (snapX (rng.nextFloat() * 0.8f + 0.1f));
    // Node positions must ascend, and snapping may have put several on the same line.
    std::sort (positions.begin(), positions.end());
    for (const float p : positions)
    {
        const float y = rng.nextFloat();
        const float curve = rng.nextFloat() - 0.5f;
        // Keeps inner points off the two ends. With a grid of 1 the only lines are 0 and 1, so 0.3
        // snaps to 0 and is then moved to 0.02.
        list.push_back ({ juce::jlimit (0.02f, 0.98f, p), y, curve, 0 });
    }
    list.push_back ({ 1.0f, rng.nextFloat(), 0.0f, 0 });
    list.front().curve = rng.nextFloat() - 0.5f;
    commitEdit (list, "Randomise envelope");
    repaint();
}

// Notes which inner nodes sit on an odd grid line, within 0.0025, and how far off it they are.
// Only odd lines move with the shuffle, so j goes in twos; the end nodes are left out.
void CurveEditor::beginShuffleDrag()
{
    shuffleFollowers.clear();
    shuffleStart = nodes();
    shuffleDivisions = gridDivisions();
    const int n = shuffleDivisions;
    for (int i = 1; i + 1 < (int) shuffleStart.size(); ++i)
        for (int j = 1; j < n; j += 2)
        {
            const float d = shuffleStart[(size_t) i].x - gridLineX (j, n);
            if (std::abs (d) < 0.0025f)
            {
                shuffleFollowers.push_back ({ i, j, d });
                break;
            }
        }
}

void CurveEditor::followShuffle()
{
    if (shuffleFollowers.empty())
        return;
    auto list = nodes();
    // Stored node and line indices mean nothing once the node count or the grid has changed, so
    // following stops.
    if (list.size() != shuffleStart.size() || gridDivisions() != shuffleDivisions)
    {
        shuffleFollowers.clear();
        return;
    }
    for (const auto& f : shuffleFollowers)
        list[(size_t) f.node].x = gridLineX (f.line, shuffleDivisions) + f.offset;
    // A second pass, so that each node is limited by neighbours that have already moved.
    for (const auto& f : shuffleFollowers)
    {
        auto& x = list[(size_t) f.node].x;
        x = juce::jlimit (list[(size_t) f.node - 1].x, juce::jmax (list[(size_t) f.node - 1].x, list[(size_t) f.node + 1].x), x);
    }
    envelope.setNodes (list);
    repaint();
}

// Ends the drag: follows once more, then records the whole move from shuffleStart as one action.
// Unlike commitNodes it begins no transaction, so the action joins one that is still open.
void CurveEditor::moveWithShuffle()
{
    followShuffle();
    const auto now = nodes();
    if (! shuffleFollowers.empty() && ! sameNodes (now, shuffleStart) && state.undoManager != nullptr)
    {
        const juce::String name ("Move envelope points with the shuffle");
        state.undoManager->perform (makeShapeEdit (envelope, shuffleStart, now).release(), name);
    }
    shuffleFollowers.clear();
    shuffleStart.clear();
}
} // namespace lumvar::ui
