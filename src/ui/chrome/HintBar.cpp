/*
 * Draws the editor's bottom strip and keeps its hint line in step with what the pointer, the
 * finger or an open popup menu is on. A 100 ms poll refreshes the undo and redo buttons, watches
 * an unchanged snapshot copy for edits and looks up the hint; pointer events of the window trigger
 * the same lookup at once. The hint goes to a text line that scrolls on its own timer when it is
 * too wide. Snapshots live in the processor, while the bar holds the hovered cell, which affects
 * both what is drawn and what a click hits.
 */
#include "ui/chrome/HintBar.h"


#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/chain/SlotEdits.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/MenuHints.h"
#include "ui/look/StyleProperties.h"
#include "ui/touch/LongPress.h"

#include <algorithm>
#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr double restBefore = 1200.0, restAfter = 1600.0;
constexpr double scrollSpeed = 28.0; // pixels per second
constexpr juce::uint32 barFill = 0xff1f1f22;
constexpr juce::uint32 light = 0xffdadadc;
constexpr juce::uint32 dim = 0xff8e8e94;
constexpr juce::uint32 outline = 0xff55555b;

double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// The outline of cell i, inset by half a pixel so that a 1 pixel stroke covers exactly the 20 by
// 16 cell that snapshotCellBounds gives for clicks. The 24 pixel pitch is repeated there and in
// the badge code, so they have to change together.
juce::Rectangle<float> cellBox (juce::Rectangle<int> area, int i)
{
    const float x = (float) (area.getX() + 24 * i);
    const float cy = (float) (area.getY() + area.getHeight() / 2);
    return { x + 0.5f, cy - 7.5f, 19.0f, 15.0f };
}
} // namespace

//==============================================================================
HintText::HintText() : FrameTimer (this) {}
HintText::~HintText() { stopTimer(); }

// The earliest mark wins, whatever its kind: in "Cutoff (Hz): sets the edge" the " (" at 6 beats
// the ": " at 11, so "Cutoff" is the head. A mark whose first occurrence is at index 0 or beyond
// 40 is ignored, which keeps a long sentence from turning bold.
int HintText::headLength (const juce::String& t)
{
    int head = -1;
    for (const auto* mark : { ": ", " (", ". " })
    {
        const int k = t.indexOf (mark);
        if (k >= 1 && k <= 40 && (head < 0 || k < head))
            head = k;
    }
    return head;
}

double HintText::scrollPeriod (float overflow)
{
    return overflow * 1000.0 / scrollSpeed + restBefore + restAfter;
}

float HintText::scrollOffset (float overflow, double msSinceStart)
{
    if (overflow <= 0.0f)
        return 0.0f;
    // The clamp makes both rests: the raw distance is negative for the first 1200 ms and past the
    // overflow for the last 1600. An overflow of 28 gives a period of 3800 ms; a phase of 1700 ms
    // then yields 14 pixels, and from 2200 ms on the offset stays at 28.
    const double phase = std::fmod (juce::jmax (0.0, msSinceStart), scrollPeriod (overflow));
    return (float) juce::jlimit (0.0, (double) overflow, (phase - restBefore) * scrollSpeed / 1000.0);
}

// The bar's poll passes the hint again and again, so an unchanged text has to return early:
// restarting here would put the scroll back to its start at each tick.
void HintText::setText (const juce::String& t)
{
    const auto cleaned = t.replaceCharacters ("\r\n\t", "   ").trim();
    if (cleaned == text)
    {
        if (! isTimerRunning() && isShowing() && getWidth() > 0 && overflows())
            restartScrolling();
        return;
    }

    text = cleaned;
    juce::AttributedString s;
    s.setJustification (juce::Justification::centredLeft);
    const auto font = uiFont (12.0f, false);
    const int head = headLength (text);
    if (head > 0)
    {
        s.append (text.substring (0, head), font.boldened(), juce::Colour (light));
        s.append (text.substring (head), font, juce::Colour (0xd9dadadc));
    }
    else
    {
        s.append (text, font, juce::Colour (0xd9dadadc));
    }
    // Laid out far wider than a real line, so the text does not wrap and the layout's width is
    // what overflows() can compare with the component.
    layout.createLayout (s, 100000.0f, 10000000.0f);
    restartScrolling();
}

bool HintText::overflows() const { return layout.getWidth() > (float) getWidth(); }

// Begins a new cycle at its first rest and runs the timer just when there is something to scroll.
// A text that fits is painted once and costs no ticks.
void HintText::restartScrolling()
{
    scrollStart = nowMs();
    if (isShowing() && getWidth() > 0 && overflows())
        startTimer (33);
    else
        stopTimer();
    repaint();
}

void HintText::timerCallback()
{
    if (isShowing())
        repaint();
    else
        stopTimer();
}

void HintText::resized() { restartScrolling(); }

void HintText::paint (juce::Graphics& g)
{
    if (text.isEmpty() || getWidth() < 1)
        return;
    g.reduceClipRegion (getLocalBounds());
    const float width = (float) juce::jmax (0, getWidth());
    const float overflow = juce::jmax (0.0f, layout.getWidth() - width);
    // The position comes from elapsed time, not from counting ticks, so late frames do not slow
    // the scroll.
    const float offset = scrollOffset (overflow, nowMs() - scrollStart);
    layout.draw (g, { -offset, 0.0f, juce::jmax (layout.getWidth() + 1.0f, width), (float) getHeight() });
}

//==============================================================================
HintBar::HintBar (LumvarAudioProcessor& p) : FrameTimer (this), processor (p)
{
    for (auto* b : { &undoButton, &redoButton })
    {
        b->getProperties().set (style::master, true);
        b->framed = true;
        addAndMakeVisible (*b);
    }
    undoButton.onClick = [this] { processor.undoManager.undo(); };
    redoButton.onClick = [this] { processor.undoManager.redo(); };

    bypassButton.getProperties().set (style::master, true);
    bypassButton.getProperties().set (style::corner, 2.0);
    bypassButton.setColour (juce::TextButton::textColourOffId, juce::Colour (dim));
    bypassButton.setColour (juce::TextButton::textColourOnId, juce::Colour (0xffdadadc));
    bypassButton.setTooltip ("Bypass all processing, to compare with the dry signal");
    addAndMakeVisible (bypassButton);
    if (auto* bypass = processor.stateTree.getParameter (ids::bypass))
    {
        // The button follows the parameter; a click is one step named "Bypass" that no pending edit joins.
        bypassAttachment = std::make_unique<juce::ParameterAttachment> (
            *bypass, [this] (float value) { bypassButton.setToggleState (value >= 0.5f, juce::dontSendNotification); },
            nullptr);
        // Shows the parameter's present value. The callback sends no notification, as a notified
        // toggle would run onClick and flip the parameter again.
        bypassAttachment->sendInitialUpdate();
        bypassButton.onClick = [this, bypass]
        {
            runAsOneStep (processor, "Bypass", [bypass]
                          {
                              bypass->beginChangeGesture();
                              // The new value is taken from the parameter, not from the button,
                              // which follows through the attachment: 0.5 and above becomes 0,
                              // anything lower becomes 1.
                              bypass->setValueNotifyingHost (bypass->getValue() >= 0.5f ? 0.0f : 1.0f);
                              bypass->endChangeGesture();
                          });
        };
    }

    addAndMakeVisible (hintText);
    hintText.setInterceptsMouseClicks (false, false);

    processor.snapshots.fingerprint = processor.stateFingerprint();

    listenToWindow();
    updateTimer();
}

// The listener is a member of the bar, so a window that outlives the bar must let go of it here. A
// window that went first reads as null.
HintBar::~HintBar()
{
    if (auto* window = listenedWindow.getComponent())
        window->removeMouseListener (&touchListener);
    stopTimer();
}

void HintBar::parentHierarchyChanged() { listenToWindow(); }

// Moves the pointer listener when the bar lands in another window. Without a parent the bar is its
// own top-level component, so after construction it listens to itself until parentHierarchyChanged
// finds the real window. The recorded mouse position belongs to the old window and is dropped.
void HintBar::listenToWindow()
{
    auto* window = getTopLevelComponent();
    if (listenedWindow == window)
        return;
    if (auto* previous = listenedWindow.getComponent())
        previous->removeMouseListener (&touchListener);
    listenedWindow = window;
    mouseOnScreen.reset();
    window->addMouseListener (&touchListener, true);
}

// The poll runs while the bar is on screen and also while it has no parent at all; a bar that has
// a parent but is hidden stops polling.
void HintBar::updateTimer()
{
    if (isShowing() || getParentComponent() == nullptr)
    {
        if (! isTimerRunning())
        {
            // Polled at once, so a bar shown again never shows stale undo buttons until its first tick.
            startTimer (100);
            if (getParentComponent() != nullptr)
                timerCallback();
        }
    }
    else
    {
        stopTimer();
    }
}

//==============================================================================
void HintBar::resized()
{
    // Both ends are taken off first and the hint gets what is left: the fixed parts add up to 276
    // pixels, so a bar 800 wide leaves 524 for the text.
    auto r = getLocalBounds();
    const int h = getHeight();
    const auto place = [h] (juce::Component& c, juce::Rectangle<int> cell, int w)
    { c.setBounds (cell.getX() + (cell.getWidth() - w) / 2, (h - 16) / 2, w, 16); };

    r.removeFromLeft (9);
    place (undoButton, r.removeFromLeft (26), 26);
    r.removeFromLeft (4);
    place (redoButton, r.removeFromLeft (26), 26);
    r.removeFromLeft (12);

    r.removeFromRight (21);
    place (bypassButton, r.removeFromRight (62), 62);
    r.removeFromRight (10);
    snapshotArea = r.removeFromRight (96);
    r.removeFromRight (10);
    textArea = r.withWidth (juce::jmax (0, r.getWidth()));
    hintText.setBounds (textArea);
}

int HintBar::snapshotCount() const { return (int) processor.snapshots.entries.size(); }
int HintBar::currentSnapshot() const { return processor.snapshots.current; }

// An entry counts as a pure copy while its copyOf is 0 or more. As long as there is one, neither
// snapshotAt nor paint offers the add cell.
bool HintBar::hasPureCopy() const
{
    const auto& entries = processor.snapshots.entries;
    return std::any_of (entries.begin(), entries.end(), [] (const auto& e) { return e.copyOf >= 0; });
}

// With copyOf at 1 the third snapshot shows B; once copyOf turns negative it shows its own letter,
// C. An index outside the list gets its own letter without touching the entries.
juce::String HintBar::letterOf (int i) const
{
    const auto& entries = processor.snapshots.entries;
    const int copyOf = i >= 0 && i < (int) entries.size() ? entries[(size_t) i].copyOf : -1;
    return juce::String::charToString ((juce::juce_wchar) ('A' + (copyOf >= 0 ? copyOf : i)));
}

juce::Rectangle<int> HintBar::snapshotCellBounds (int i) const
{
    const int cy = snapshotArea.getY() + snapshotArea.getHeight() / 2;
    return { snapshotArea.getX() + 24 * i, cy - 8, 20, 16 };
}

// Turns a position into a snapshot index or one of the negative cell codes. The answer also
// depends on hoverCell, so the same point can mean the badge or the cell below it.
int HintBar::snapshotAt (juce::Point<int> p) const
{
    const int count = snapshotCount(), current = currentSnapshot();
    const int cy = snapshotArea.getY() + snapshotArea.getHeight() / 2;
    // Tested before the cells, because the badge covers the upper left corner of the current one.
    // A sole snapshot has no badge. The hit area is a pixel larger on each side than the circle
    // paint draws.
    if (count >= 2 && hoverCell == current)
    {
        const int b = snapshotArea.getX() + 24 * current;
        if (p.x >= b - 5 && p.x < b + 7 && p.y >= cy - 12 && p.y < cy)
            return deleteBadge;
    }
    for (int i = 0; i < count; ++i)
        if (snapshotCellBounds (i).contains (p))
            return i;
    if (count >= SnapshotList::maxEntries || hasPureCopy())
        return noCell;
    return snapshotCellBounds (count).contains (p) ? addCell : noCell;
}

//==============================================================================
void HintBar::mouseMove (const juce::MouseEvent& e)
{
    int code = snapshotAt (e.getPosition());
    // On the badge the current cell stays the hovered one. Storing deleteBadge would make the next
    // snapshotAt miss the badge, and it would vanish under the pointer.
    if (code == deleteBadge)
        code = currentSnapshot();
    if (code != hoverCell)
    {
        hoverCell = code;
        repaint();
    }
}

void HintBar::mouseExit (const juce::MouseEvent&)
{
    if (hoverCell != noCell)
    {
        hoverCell = noCell;
        repaint();
    }
}

void HintBar::afterSnapshotEdit()
{
    processor.snapshots.fingerprint = processor.stateFingerprint();
    repaint();
}

void HintBar::mouseDown (const juce::MouseEvent& e)
{
    const int code = snapshotAt (e.getPosition());
    if (code == addCell)
    {
        processor.addSnapshot();
        afterSnapshotEdit();
        // The pointer has not moved, so the hover is set by hand. The repaint requested above
        // happens later and already sees it.
        hoverCell = currentSnapshot();
    }
    else if (code == deleteBadge)
    {
        processor.deleteCurrentSnapshot();
        afterSnapshotEdit();
        // Hides the badge until the pointer moves again, so a second click on the same spot does
        // not delete another snapshot.
        hoverCell = noCell;
    }
    else if (code >= 0)
    {
        if (code != currentSnapshot())
            processor.switchSnapshot (code);
        afterSnapshotEdit();
    }
}

juce::String HintBar::getTooltip()
{
    const int code = snapshotAt (getMouseXYRelative());
    if (code == addCell)
        return "Save the current settings as a new snapshot";
    if (code == deleteBadge)
        return "Delete this snapshot";
    if (code >= 0 && code == currentSnapshot())
        return "Current snapshot. Edit settings, make new snapshots, then switch between them to compare.";
    if (code >= 0)
        return "Switch to snapshot " + letterOf (code);
    return {};
}

//==============================================================================
void HintBar::timerCallback()
{
    // Asking whether the window is showing is a round trip to the display server: the showing watcher answers
    // every show, hide and move at once, so the poll asks only now and then (a minimised window).
    if (++ticksSinceShowingCheck >= ticksPerShowingCheck)
    {
        ticksSinceShowingCheck = 0;
        if (getParentComponent() != nullptr && ! isShowing())
        {
            // Reached within about half a second of hiding, as five ticks of 100 ms pass between
            // checks. updateTimer starts the poll again when the bar shows.
            stopTimer();
            return;
        }
    }

    // Edits are looked for just while the current snapshot is an unchanged copy. When the call
    // turns copyOf negative, the letter changes and the add cell can come back, hence the repaint.
    if (const int current = currentSnapshot(); current >= 0 && current < snapshotCount()
                                                && processor.snapshots.entries[(size_t) current].copyOf >= 0)
    {
        processor.detectSnapshotEdit();
        if (processor.snapshots.entries[(size_t) current].copyOf < 0)
            repaint();
    }

    auto& undo = processor.undoManager;
    undoButton.setEnabled (undo.canUndo());
    redoButton.setEnabled (undo.canRedo());
    const auto undoTip = undo.canUndo() ? "Undo " + undo.getUndoDescription() : juce::String ("Nothing to undo");
    const auto redoTip = undo.canRedo() ? "Redo " + undo.getRedoDescription() : juce::String ("Nothing to redo");
    if (undoButton.getTooltip() != undoTip)
        undoButton.setTooltip (undoTip);
    if (redoButton.getTooltip() != redoTip)
        redoButton.setTooltip (redoTip);

    // A hint can change under a resting pointer, for example when a new undo step arrives, so
    // pointer events alone would leave it stale.
    tooltipUnderMouse();
}

void HintBar::notePointer (const juce::MouseEvent& e)
{
    if (e.source == juce::Desktop::getInstance().getMainMouseSource())
        mouseOnScreen = e.eventComponent != nullptr ? e.eventComponent->localPointToGlobal (e.position) : e.position;
}

void HintBar::pointerLeft (const juce::MouseEvent& e)
{
    // Moving between components exits one and enters the next; leaving the window only exits.
    if (e.source == juce::Desktop::getInstance().getMainMouseSource())
        mouseOnScreen.reset();
}

void HintBar::pointerEvent (const juce::MouseEvent& e)
{
    notePointer (e);
    if (e.eventComponent == nullptr || e.eventComponent->getTopLevelComponent() != getTopLevelComponent())
        return;
    touchMode = touch::isFinger (e.source);
    // The touched component goes on supplying the hint after the finger lifts. Held by a
    // SafePointer, it reads as null once deleted.
    touchedComponent = touchMode ? e.eventComponent : nullptr;
    tooltipUnderMouse();
}

// The record of the highlighted item counts while its menu window is among the modal components;
// otherwise it is cleared. A menu opened from another window gives no hint here but keeps its
// record for that window's bar. An item without a hint of its own falls back to its owner's
// tooltip.
juce::String HintBar::menuHintUnderMouse (juce::Component* root)
{
    auto& record = highlightedMenuItem();
    auto* owner = record.owner.get();
    auto* window = record.menuWindow.get();
    auto& modal = *juce::ModalComponentManager::getInstance();
    bool open = false;
    if (owner != nullptr && window != nullptr)
        for (int i = 0; i < modal.getNumModalComponents() && ! open; ++i)
            open = modal.getModalComponent (i) == window;

    if (! open)
    {
        record.clear();
        return {};
    }
    if (root != nullptr && owner->getTopLevelComponent() != root)
        return {};
    const auto hint = owner->getProperties()[menuHintId (record.itemId)].toString();
    if (hint.isNotEmpty())
        return hint;
    if (auto* client = dynamic_cast<juce::TooltipClient*> (owner))
        return client->getTooltip();
    return {};
}

// An open menu's hint comes first. Without one, the search climbs from the component under the
// pointer, or the one last touched, through its parents to the first tooltip that is not empty.
void HintBar::tooltipUnderMouse()
{
    auto* root = getTopLevelComponent();
    auto hint = menuHintUnderMouse (root);

    if (hint.isEmpty())
    {
        auto& desktop = juce::Desktop::getInstance();
        auto* c = touchMode ? touchedComponent.getComponent() : desktop.getMainMouseSource().getComponentUnderMouse();
        for (; c != nullptr; c = c->getParentComponent())
        {
            if (auto* client = dynamic_cast<juce::TooltipClient*> (c))
            {
                const auto tip = client->getTooltip();
                if (tip.isNotEmpty())
                {
                    hint = tip;
                    break;
                }
            }
            // A button without a tooltip of its own never shows its parent's.
            if (dynamic_cast<juce::Button*> (c) != nullptr || c == root)
                break;
        }

        if (hint.isEmpty() && ! touchMode && mouseOnScreen.has_value())
        {
            auto pos = *mouseOnScreen;
            if (const float scale = desktop.getGlobalScaleFactor(); scale != 1.0f)
                pos /= scale;
            const auto p = pos.roundToInt();
            // Bounds first: whether a button is showing asks the display server.
            if (undoButton.getScreenBounds().contains (p) && undoButton.isShowing())
                hint = undoButton.getTooltip();
            else if (redoButton.getScreenBounds().contains (p) && redoButton.isShowing())
                hint = redoButton.getTooltip();
        }
    }
    hintText.setText (hint);
}

//==============================================================================
void HintBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (barFill));

    const int count = snapshotCount(), current = currentSnapshot();
    const bool pureCopy = hasPureCopy();
    // Covers the free cells too: with room for four, two snapshots and no pure copy give two
    // letters, a plus and a faint box; with a pure copy the plus becomes a second faint box.
    for (int i = 0; i < SnapshotList::maxEntries; ++i)
    {
        const auto box = cellBox (snapshotArea, i);
        if (i < count)
        {
            const bool isCurrent = i == current, hovered = i == hoverCell;
            if (isCurrent)
            {
                g.setColour (juce::Colour (light));
                g.fillRoundedRectangle (box, 2.0f);
            }
            g.setColour (juce::Colour (isCurrent || hovered ? light : outline));
            g.drawRoundedRectangle (box, 2.0f, 1.0f);
            g.setColour (juce::Colour (isCurrent ? barFill : hovered ? light : dim));
            g.setFont (uiFont (12.5f, true));
            g.drawText (letterOf (i), box, juce::Justification::centred, false);
        }
        else if (i == count && ! pureCopy)
        {
            const bool hovered = hoverCell == addCell;
            g.setColour (juce::Colour (hovered ? light : outline));
            g.drawRoundedRectangle (box, 2.0f, 1.0f);
            const float px = box.getX() + 9.5f, py = box.getY() + 7.5f;
            g.setColour (juce::Colour (hovered ? light : dim));
            g.fillRect (px - 4.5f, py - 0.6f, 9.0f, 1.2f);
            g.fillRect (px - 0.6f, py - 4.5f, 1.2f, 9.0f);
        }
        else
        {
            g.setColour (juce::Colour (0x9955555b));
            g.drawRoundedRectangle (box, 2.0f, 1.0f);
        }
    }

    // The same condition as in snapshotAt, so the badge is drawn when it can be clicked.
    if (count >= 2 && hoverCell == current)
    {
        const float b = (float) (snapshotArea.getX() + 24 * current);
        const float cy = (float) (snapshotArea.getY() + snapshotArea.getHeight() / 2);
        g.setColour (juce::Colour (0xff6a6a70));
        g.fillEllipse (b - 4.0f, cy - 11.0f, 10.0f, 10.0f);
        g.setColour (juce::Colour (light));
        g.drawLine (b - 1.0f, cy - 8.0f, b + 3.0f, cy - 4.0f, 1.2f);
        g.drawLine (b - 1.0f, cy - 4.0f, b + 3.0f, cy - 8.0f, 1.2f);
    }
}
} // namespace lumvar::ui
