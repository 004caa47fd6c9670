/*
 * Turns pointer input over the routing picture into changes of splits, branches and levels.
 * routingHitAt classifies a point, and hover, presses, the wheel and tooltips start from its
 * answer. A press on the picture starts a slot drag, a pressed line or a level drag; mouseDrag and
 * mouseUp read that state back, so it has to be cleared when the gesture ends or a menu takes
 * over. Levels are written while dragging, whereas slot moves and line clicks act on release.
 * Menus answer later, so their split is found again by its first slot, not by its group index.
 */
#include "ui/routing/CrossoverPanel.h"
#include "ui/routing/RoutingView.h"

#include "core/EffectTypes.h"
#include "core/RoutingIds.h"
#include "ui/look/CallOuts.h"

namespace lumvar::ui
{
namespace
{
constexpr int lastSlot = numSlots - 1;
// The mode items take modeItem + 0 to 3. Results outside these ids go on to the route menu, so its
// ids must not collide with them.
constexpr int modeItem = 1000, crossoverItem = 1100, joinItem = 1200;

/** The pointer with a badge naming what a click does; built once and kept until the GUI shuts down. */
class RoutingCursors : public juce::DeletedAtShutdown
{
public:
    // Builds the cursors on first use. The destructor sets the pointer back to null, so a call
    // after shutdown makes a fresh instance and does not return a deleted one.
    static RoutingCursors& get()
    {
        if (instance == nullptr)
            instance = new RoutingCursors();
        return *instance;
    }
    ~RoutingCursors() override { instance = nullptr; }

    const juce::MouseCursor split { makeRoutingCursor (true) };
    const juce::MouseCursor join { makeRoutingCursor (false) };

private:
    static juce::MouseCursor makeRoutingCursor (bool splitting)
    {
        constexpr float scale = 2.0f;
        // 124 by 52 pixels at scale 2 give a drawing area of 62 by 26 units; the coordinates below
        // are in those units.
        juce::Image image (juce::Image::ARGB, 124, 52, true);
        {
            // The inner scope destroys the Graphics before the image is handed to the cursor, so
            // that all drawing has reached the pixels by then.
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (scale));
            juce::Path arrow;
            arrow.startNewSubPath (1.0f, 1.0f);
            for (auto [x, y] : { std::pair { 1.0f, 14.0f }, { 4.5f, 10.8f }, { 7.0f, 16.0f }, { 9.2f, 15.0f },
                                 { 6.8f, 9.8f }, { 11.0f, 9.8f } })
                arrow.lineTo (x, y);
            arrow.closeSubPath();
            g.setColour (juce::Colours::white);
            g.fillPath (arrow);
            g.setColour (juce::Colours::black);
            g.strokePath (arrow, juce::PathStrokeType (1.0f));

            g.setColour (juce::Colour (0xf213141a));
            g.fillRoundedRectangle (13.0f, 10.0f, 47.0f, 15.0f, 4.0f);
            g.setColour (juce::Colour (0xff5aa9ff));
            g.drawRoundedRectangle (13.5f, 10.5f, 46.0f, 14.0f, 4.0f, 1.0f);

            juce::Path glyph;
            if (splitting)
            {
                glyph.startNewSubPath (17.0f, 17.5f);
                glyph.lineTo (21.0f, 17.5f);
                glyph.cubicTo (24.0f, 17.5f, 24.0f, 14.0f, 30.0f, 14.0f);
                glyph.startNewSubPath (21.0f, 17.5f);
                glyph.cubicTo (24.0f, 17.5f, 24.0f, 21.0f, 30.0f, 21.0f);
            }
            else
            {
                glyph.startNewSubPath (17.0f, 14.0f);
                glyph.cubicTo (23.0f, 14.0f, 23.0f, 17.5f, 26.0f, 17.5f);
                glyph.lineTo (30.0f, 17.5f);
                glyph.startNewSubPath (17.0f, 21.0f);
                glyph.cubicTo (23.0f, 21.0f, 23.0f, 17.5f, 26.0f, 17.5f);
            }
            g.strokePath (glyph, juce::PathStrokeType (1.5f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
            g.setColour (juce::Colour (0xffe0e2ea));
            g.setFont (juce::Font (10.0f, juce::Font::bold));
            g.drawText (splitting ? "Split" : "Join", juce::Rectangle<float> (33.0f, 10.0f, 27.0f, 15.0f),
                        juce::Justification::centredLeft, false);
        }
        // The hot spot 1, 1 is the arrow's tip, the first point of its path.
        return juce::MouseCursor (juce::ScaledImage (image, scale), { 1, 1 });
    }

    RoutingCursors() = default;
    static inline RoutingCursors* instance = nullptr;
};

// A fan-in keeps the normal pointer, because a left click there does nothing; only its right-click
// menu works.
juce::MouseCursor cursorFor (int kind)
{
    switch (kind)
    {
        case RoutingHit::slotNode: return juce::MouseCursor::DraggingHandCursor;
        case RoutingHit::levelKnob: return juce::MouseCursor::UpDownResizeCursor;
        case RoutingHit::mainLine: return RoutingCursors::get().split;
        case RoutingHit::branchLine:
        case RoutingHit::fanOut: return RoutingCursors::get().join;
        default: return juce::MouseCursor::NormalCursor;
    }
}

const char* modeTitle (int mode)
{
    static const char* titles[] { "Parallel (Copy)", "Frequency", "Mid/Side", "Left/Right" };
    return titles[juce::jlimit (0, 3, mode)];
}
} // namespace

// Level parameters are keyed by the split's first slot and a branch counted from 0, while branches
// here count from 1: branch 3 of a split starting at slot 2 becomes splitLevelId (2, 2). An index
// out of range gives an empty id, so callers test the parameter they look up for null.
juce::String RoutingView::levelIdOf (int group, int branch) const
{
    if (group < 0 || group >= (int) routing.groups().size() || branch < 1 || branch > 3)
        return {};
    return splitLevelId (routing.groups()[(size_t) group].first, branch - 1);
}

// The group must be valid, as it is not checked here. Each branch's height is taken at the
// pointer's own x, since a branch need not be level along its whole length.
bool RoutingView::branchWithinReach (int group, float x, float y) const
{
    const auto& split = routing.groups()[(size_t) group];
    for (int k = 1; k <= split.branchCount; ++k)
        if (std::abs (y - branchY (split.first, split.last, k, x)) < 8.0f)
            return true;
    return false;
}

// The first match wins: level knobs, then slot nodes, then lines, so a point inside both a knob
// and a node counts as the knob. What index means depends on the kind: a group for levelKnob,
// fanIn and fanOut, a slot for slotNode, and the slot left of the gap for mainLine and branchLine.
RoutingHit RoutingView::routingHitAt (juce::Point<float> p) const
{
    const auto& groups = routing.groups();
    for (int g = 0; g < (int) groups.size(); ++g)
        for (int k = 1; k <= groups[(size_t) g].branchCount; ++k)
        {
            const float x = slotX (groups[(size_t) g].last) + 12.0f, y = laneY (k) - 11.0f;
            if (juce::Rectangle<float> (x, y, 22.0f, 22.0f).contains (p))
                return { RoutingHit::levelKnob, g, k };
        }

    for (int slot = 0; slot < numSlots; ++slot)
        if (nodeCentre (slot).getDistanceFrom (p) <= 15.0f)
            return { RoutingHit::slotNode, slot, -1 };

    for (int j = 0; j < lastSlot; ++j)
    {
        // Both ends are exclusive, so a point exactly at a slot's x belongs to no gap.
        if (! (slotX (j) < p.x && p.x < slotX (j + 1)))
            continue;
        const int left = routing.groupOf (j), right = routing.groupOf (j + 1);
        // With the same split on both sides, the gap holds only its branches, so a miss is final
        // and the main line is not tried.
        if (left >= 0 && left == right)
            return branchWithinReach (left, p.x, p.y) ? RoutingHit { RoutingHit::branchLine, j, -1 } : RoutingHit {};
        // Here a split ends at slot j. Up to splitEndX its branches run together; beyond that the
        // tests below treat the gap like any other.
        if (left >= 0 && groups[(size_t) left].last == j && p.x < splitEndX (j))
            return branchWithinReach (left, p.x, p.y) ? RoutingHit { RoutingHit::fanIn, left, -1 } : RoutingHit {};
        if (right < 0)
            return std::abs (p.y - rowTop) < 8.0f ? RoutingHit { RoutingHit::mainLine, j, -1 } : RoutingHit {};
        // Left of splitStartX the next split has not begun to fan out. After a free slot, or
        // between two adjacent splits, that stretch gives no hit.
        if (p.x > splitStartX (j + 1) && branchWithinReach (right, p.x, p.y))
            return { RoutingHit::fanOut, right, -1 };
        return {};
    }

    // The loop covers only gaps between two slots. A split that holds the last slot merges to the
    // right of it, and one that holds slot 0 fans out to the left of it, so both ends are tested
    // separately.
    const int lastGroup = routing.groupOf (lastSlot);
    if (lastGroup >= 0 && slotX (lastSlot) < p.x && p.x < slotX (lastSlot) + 57.6f
        && branchWithinReach (lastGroup, p.x, p.y))
        return { RoutingHit::fanIn, lastGroup, -1 };
    const int firstGroup = routing.groupOf (0);
    if (firstGroup >= 0 && slotX (0) - 0.55f * pitch() < p.x && p.x < slotX (0) && branchWithinReach (firstGroup, p.x, p.y))
        return { RoutingHit::fanOut, firstGroup, -1 };
    return {};
}

void RoutingView::setHover (RoutingHit hit)
{
    if (hit == hovered)
        return;
    hovered = hit;
    setMouseCursor (cursorFor (hit.kind));
    repaint();
}

// Clearing first gets a hit equal to the old one past setHover's equality test, so cursor and
// picture are renewed after an edit. A point outside the view leaves nothing hovered.
void RoutingView::refreshHover (juce::Point<float> p)
{
    setHover ({});
    if (getLocalBounds().toFloat().contains (p))
        setHover (routingHitAt (p));
}

void RoutingView::mouseMove (const juce::MouseEvent& e) { setHover (routingHitAt (e.position)); }

void RoutingView::mouseExit (const juce::MouseEvent&)
{
    // A slot drag that has begun keeps its hover while the pointer is outside; mouseUp refreshes
    // it.
    if (! (drag.slot >= 0 && drag.begun))
        setHover ({});
}

// Does nothing without a level drag, so it can be called at any time. The parameter is looked up
// through levelDrag, which is therefore reset only after the gesture that mouseDown began has been
// ended.
void RoutingView::endLevelDrag()
{
    if (levelDrag.group < 0)
        return;
    if (auto* p = state.getParameter (levelIdOf (levelDrag.group, levelDrag.branch)))
        p->endChangeGesture();
    // The drag's values were recorded as they were written; what follows is a step of its own.
    undoManager.beginNewTransaction();
    levelDrag = {};
    repaint();
}

void RoutingView::clearSlotDrag()
{
    drag = {};
    pressedLine = {};
}

void RoutingView::mouseDown (const juce::MouseEvent& e)
{
    const auto hit = routingHitAt (e.position);
    if (e.mods.isPopupMenu())
    {
        // A long press arrives while the finger's own press is still held: drop what that press began.
        endLevelDrag();
        clearSlotDrag();
        // A branch line carries a slot, so its group is looked up; the other kinds carry the group
        // already. Branch -1 asks for a menu without the level section.
        if (hit.kind == RoutingHit::branchLine)
            showSplitMenu (routing.groupOf (hit.index), -1);
        else if (hit.kind == RoutingHit::fanOut || hit.kind == RoutingHit::fanIn)
            showSplitMenu (hit.index, -1);
        else if (hit.kind == RoutingHit::levelKnob)
            showSplitMenu (hit.index, hit.sub);
        return;
    }

    switch (hit.kind)
    {
        case RoutingHit::slotNode:
            drag = {};
            drag.slot = hit.index;
            // The target starts as the slot's present branch, or 1 on the main line, so a drag
            // that finds no new target changes nothing on release.
            drag.targetBranch = routing.groupOf (hit.index) >= 0 ? routing.slots()[(size_t) hit.index].branch : 1;
            drag.position = { slotX (hit.index), e.position.y };
            drag.downPosition = e.position;
            syncFromParameters();
            repaint();
            break;
        case RoutingHit::mainLine:
        case RoutingHit::branchLine:
        case RoutingHit::fanOut:
            // The second press of a double click does not undo what the first one did.
            pressedLine = e.getNumberOfClicks() > 1 ? RoutingHit {} : hit;
            break;
        case RoutingHit::levelKnob:
            if (auto* p = state.getParameter (levelIdOf (hit.index, hit.sub)))
            {
                // The start level is kept in the parameter's own units, and the whole drag is
                // measured from it. The transaction opens before the first write, so the drag's
                // values share one undo step.
                levelDrag = { hit.index, hit.sub, p->convertFrom0to1 (p->getValue()), e.position.y };
                undoManager.beginNewTransaction ("Branch level");
                p->beginChangeGesture();
                repaint();
            }
            break;
        default: break;
    }
}

void RoutingView::mouseDrag (const juce::MouseEvent& e)
{
    if (levelDrag.group >= 0)
    {
        // Each whole pixel counts 0.25, or 0.05 with Shift, and upwards is louder: from 0, 20
        // pixels up give 5, or 1 with Shift. As the distance is always taken from the press,
        // changing Shift midway rescales all of it.
        const float step = e.mods.isShiftDown() ? 0.05f : 0.25f;
        const float level = juce::jlimit (-60.0f, 12.0f,
                                          levelDrag.startLevel - (float) juce::roundToInt (e.position.y - levelDrag.downY) * step);
        writeParameter (state, &undoManager, levelIdOf (levelDrag.group, levelDrag.branch), level);
        syncFromParameters();
        repaint();
        return;
    }
    if (drag.slot < 0)
        return;
    if (! drag.begun)
    {
        // Below a rounded distance of 4 the press remains a click. Once begun, the drag stays
        // begun even if the pointer returns to its start.
        if (juce::roundToInt (e.position.getDistanceFrom (drag.downPosition)) < 4)
            return;
        drag.begun = true;
    }

    // Only the stored position is kept inside the view; the drop and branch tests below use the
    // real pointer position.
    drag.position = { juce::jlimit (12.0f, (float) getWidth() - 12.0f, e.position.x),
                      juce::jlimit (44.0f, (float) getHeight() - 12.0f, e.position.y) };
    drag.dropSlot = -1;
    // The reach of 20 is wider than the 15 that picks up a node, which makes dropping easier than
    // grabbing. The dragged slot itself is no target.
    for (int slot = 0; slot < numSlots; ++slot)
        if (slot != drag.slot && nodeCentre (slot).getDistanceFrom (e.position) <= 20.0f)
            drag.dropSlot = slot;

    const int group = routing.groupOf (drag.slot);
    // Reset on each move, so leaving the slot's own column, or reaching another slot, withdraws a
    // branch chosen earlier. Branches are only offered within 0.4 of a pitch from that column.
    drag.targetBranch = group >= 0 ? routing.slots()[(size_t) drag.slot].branch : 1;
    if (drag.dropSlot < 0 && std::abs (e.position.x - slotX (drag.slot)) <= 0.4f * pitch())
    {
        if (group < 0)
        {
            // On the main line, going more than half a lane below rowTop asks for a new split with
            // this slot on branch 2.
            drag.targetBranch = e.position.y > rowTop + laneSpacing * 0.5f ? 2 : 1;
        }
        else
        {
            // One lane more than the split has is offered, up to three: a split of two branches
            // can gain a third, one of three cannot grow. The nearest lane wins, and on a tie the
            // upper number loses because the comparison is strict.
            const int lanes = juce::jmin (routing.groups()[(size_t) group].branchCount + 1, 3);
            int best = 1;
            for (int k = 2; k <= lanes; ++k)
                if (std::abs (e.position.y - laneY (k)) < std::abs (e.position.y - laneY (best)))
                    best = k;
            drag.targetBranch = best;
        }
    }
    repaint();
}

void RoutingView::mouseUp (const juce::MouseEvent& e)
{
    if (levelDrag.group >= 0)
    {
        endLevelDrag();
        return;
    }

    // The release that ends a long press is not a click or a drop: the press already opened a menu.
    if (touch::LongPress::fired())
    {
        clearSlotDrag();
        refreshHover (e.position);
        repaint();
        return;
    }

    if (pressedLine.kind != RoutingHit::nothing)
    {
        // The press is copied and cleared before the edit runs. It counts as a click only if the
        // release hits the same kind and index, so sliding off the line cancels it.
        const auto pressed = pressedLine;
        pressedLine = {};
        const auto released = routingHitAt (e.position);
        if (released.kind == pressed.kind && released.index == pressed.index)
        {
            // The index goes on as it was stored: splitAfter and joinAfter receive the slot left
            // of the gap, joinSplit the group.
            if (pressed.kind == RoutingHit::mainLine)
                splitAfter (pressed.index);
            else if (pressed.kind == RoutingHit::branchLine)
                joinAfter (pressed.index);
            else
                joinSplit (pressed.index);
        }
        refreshHover (e.position);
    }
    else if (drag.slot >= 0 && drag.begun)
    {
        // Copied because clearSlotDrag wipes it. A drop on another slot is handled before any
        // branch change, and a slot released on its own branch is left alone.
        const auto finished = drag;
        clearSlotDrag();
        const int group = routing.groupOf (finished.slot);
        if (finished.dropSlot >= 0)
        {
            // The editor makes the swap one undo step, as it does for the chain strip's.
            if (onSwapSlots)
                onSwapSlots (finished.slot, finished.dropSlot);
        }
        else if (group < 0 && finished.targetBranch == 2)
        {
            moveToNewBranch (finished.slot);
        }
        else if (group >= 0 && finished.targetBranch != routing.slots()[(size_t) finished.slot].branch)
        {
            moveToBranch (finished.slot, finished.targetBranch);
        }
        refreshHover (e.position);
    }
    clearSlotDrag();
    repaint();
}

// A double click on a knob sets its level to 0. An empty or unknown level id leaves it without
// effect.
void RoutingView::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto hit = routingHitAt (e.position);
    if (hit.kind == RoutingHit::slotNode && onSlotDoubleClicked)
        onSlotDoubleClicked (hit.index);
    else if (hit.kind == RoutingHit::levelKnob && state.getParameter (levelIdOf (hit.index, hit.sub)) != nullptr)
        setBranchLevel (hit.index, hit.sub, 0.0f);
}

void RoutingView::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const auto hit = routingHitAt (e.position);
    auto* p = hit.kind == RoutingHit::levelKnob ? state.getParameter (levelIdOf (hit.index, hit.sub)) : nullptr;
    // Away from a knob the wheel goes to the base class, which lets a parent scroll. It does so
    // during a level drag too, since the next drag move would overwrite a wheel change.
    if (p == nullptr || levelDrag.group >= 0)
    {
        juce::Component::mouseWheelMove (e, wheel);
        return;
    }
    // Sideways movement counts only when there is no vertical one, and the system's reversed
    // direction is undone, so the same wheel motion changes the level the same way either way.
    float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;
    // A wheel delta of 0.1 moves the level by 0.6, within the same -60 to 12 as dragging.
    setBranchLevel (hit.index, hit.sub, juce::jlimit (-60.0f, 12.0f, p->convertFrom0to1 (p->getValue()) + delta * 6.0f));
}

//==============================================================================
juce::PopupMenu RoutingView::buildSplitMenu (int group, int branch, RouteMenuListing* listed)
{
    // An unknown group gives an empty menu. listed may be null, and it is filled only if the level
    // section is added.
    juce::PopupMenu menu;
    if (group < 0 || group >= (int) routing.groups().size())
        return menu;

    // The ids repeat modeItem, crossoverItem and joinItem as plain numbers, because the property
    // names are built from them, as in menuHint1000; change both together.
    static const std::pair<int, const char*> hints[] {
        { 1000, "Copy: parallel. Every branch gets the whole stereo sound and the merge averages them; a branch without effects is the dry sound" },
        { 1001, "Frequency: the branches get bands (lows and highs, or lows, mids and highs) split at the crossovers, and add back up flat" },
        { 1002, "Mid/Side: the first branch gets the mid, the second the side; they add back up to the input" },
        { 1003, "Left/Right: the first branch gets the left channel, the second the right" },
        { 1100, "Crossovers: where a Frequency split divides its bands" },
        { 1200, "Join the branches: put this split's slots back on the main line" },
    };
    for (auto [id, hint] : hints)
        getProperties().set ("menuHint" + juce::String (id), juce::String (hint));

    const auto& split = routing.groups()[(size_t) group];
    const int mode = routing.modeOf (group);
    menu.addSectionHeader ("Split at slot " + juce::String (split.first + 1));
    static const char* modes[] { "Copy", "Frequency", "Mid/Side", "Left/Right" };
    for (int m = 0; m < 4; ++m)
        menu.addItem (modeItem + m, modes[m], true, mode == m);
    // Crossovers can only be opened in mode 1, Frequency; in the other modes the item is shown
    // disabled.
    menu.addItem (crossoverItem, "Crossovers...", mode == 1);
    const auto levelId = levelIdOf (group, branch);
    if (branch >= 1 && state.getParameter (levelId) != nullptr)
    {
        menu.addSeparator();
        menu.addSectionHeader ("Branch " + juce::String (branch) + " Level");
        auto items = fillRouteMenu (menu, engine, levelId, false);
        if (listed != nullptr)
            *listed = std::move (items);
    }
    menu.addSeparator();
    menu.addItem (joinItem, "Join the branches");
    return menu;
}

void RoutingView::showSplitMenu (int group, int branch)
{
    if (group < 0 || group >= (int) routing.groups().size())
        return;
    const auto& split = routing.groups()[(size_t) group];
    const auto levelId = branch >= 1 && state.getParameter (levelIdOf (group, branch)) != nullptr
                             ? levelIdOf (group, branch)
                             : juce::String();
    RouteMenuListing listed;
    auto menu = buildSplitMenu (group, branch, &listed);
    // A level menu opens at its knob. Without a level, a 12 pixel square where the branches meet
    // serves as the anchor.
    const auto area = levelId.isNotEmpty()
                          ? levelKnobBounds (group, branch)
                          : juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ splitEndX (split.last), rowTop });
    const auto screenArea = localAreaToGlobal (area).toNearestInt();

    // The result may come after the view is gone, so the callback checks a safe pointer. It holds
    // the split's first slot, as a group index can shift when splits are added or joined
    // meanwhile.
    juce::Component::SafePointer<RoutingView> self (this);
    const int first = split.first;
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this).withTargetScreenArea (screenArea),
                        [self, first, levelId, listed = std::move (listed)] (int result) {
                            if (self != nullptr)
                                self->applySplitMenuResult (first, levelId, result, listed);
                        });
}

void RoutingView::applySplitMenuResult (int firstSlot, const juce::String& levelId, int result,
                                        const RouteMenuListing& listed)
{
    // Syncing first makes the lookup see the present routing; if no split starts at that slot any
    // more, the choice is dropped. A dismissed menu gives 0, which matches none of the split
    // items.
    syncFromParameters();
    const int group = routing.groupStartingAt (firstSlot);
    if (group < 0)
        return;
    if (result >= modeItem && result <= modeItem + 3)
        setSplitMode (group, result - modeItem);
    else if (result == crossoverItem)
        openCrossoverPanel (group);
    else if (result == joinItem)
        joinSplit (group);
    else if (levelId.isNotEmpty())
        applyRouteMenuResult (result, engine, levelId, listed, &undoManager);
}

void RoutingView::openCrossoverPanel (int group)
{
    if (group < 0 || group >= (int) routing.groups().size())
        return;
    const auto& split = routing.groups()[(size_t) group];
    auto* top = getTopLevelComponent();
    // A split has one crossover fewer than branches: one for two branches, two for three.
    auto panel = std::make_unique<CrossoverPanel> (state, engine, split.first, split.branchCount < 3 ? 1 : 2);
    const auto square = juce::Rectangle<float> (12.0f, 12.0f).withCentre ({ splitEndX (split.last), rowTop }).toNearestInt();
    launchCallOut (std::move (panel), top->getLocalArea (this, square), *top);
}

//==============================================================================
juce::String RoutingView::getTooltip() { return tooltipAt (getMouseXYRelative().toFloat()); }

// Works from the same hit test as clicks do, so the text fits what a press at that point would do.
juce::String RoutingView::tooltipAt (juce::Point<float> p) const
{
    const auto hit = routingHitAt (p);
    switch (hit.kind)
    {
        case RoutingHit::slotNode:
        {
            const int type = routing.slots()[(size_t) hit.index].type;
            return "Slot " + juce::String (hit.index + 1) + ": " + (type == 0 ? juce::String ("empty") : effectDisplayName (type))
                   + "."
                   + (routing.groupOf (hit.index) < 0 ? " Drag down to split, or onto a slot to swap."
                                                      : " Drag between branches or onto a slot to swap.")
                   + " Double-click to open.";
        }
        case RoutingHit::mainLine:
            return "Split here: existing slots stay on top; drag slots onto the new dry branch to process it";
        case RoutingHit::branchLine:
            return "Click to join the branches here. The slots after this point go back on the main line.";
        case RoutingHit::fanOut: return "Click to join the branches back into one line.";
        case RoutingHit::fanIn: return "Right-click for the split's mode and crossovers.";
        case RoutingHit::levelKnob:
        {
            const int mode = routing.modeOf (hit.index);
            const int b = hit.sub;
            const int count = routing.groups()[(size_t) hit.index].branchCount;
            juce::String content;
            switch (mode)
            {
                case 1:
                    // In a Frequency split branch 2 is the highs when there are two branches but
                    // the mids when there are three, so the count matters as well as the number.
                    content = count == 2 ? (b == 1 ? "the lows" : "the highs")
                                         : (b == 1 ? "the lows" : b == 2 ? "the mids" : "the highs");
                    break;
                // Mid/Side and Left/Right have only two signals to hand out, so a third branch is
                // described as getting nothing.
                case 2: content = b == 1 ? "the mid" : b == 2 ? "the side" : "nothing (Mid/Side uses two branches)"; break;
                case 3: content = b == 1 ? "the left" : b == 2 ? "the right" : "nothing (Left/Right uses two branches)"; break;
                default:
                    content = routing.isDryBranch (hit.index, b) ? "the whole sound and leaves it dry"
                                                                 : "the whole sound, in parallel with the others";
            }
            auto* level = state.getParameter (levelIdOf (hit.index, b));
            return juce::String (modeTitle (mode)) + " split: branch " + juce::String (b) + " gets " + content + ". Level "
                   + (level != nullptr ? level->getCurrentValueAsText() : juce::String()) + " dB."
                   + " Drag/scroll level; double-click resets; right-click for mode/modulation.";
        }
        default: return {};
    }
}
} // namespace lumvar::ui
