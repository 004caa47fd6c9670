/*
 * Shows and edits the modulation of one parameter as a column of badges. refresh() rebuilds the
 * list from the internal depth parameter, the matrix routes and the sequencer rows, and the timer
 * repeats it while the column is showing. A press on a route or internal badge opens a popup scale
 * in an ancestor component; mouseDrag then writes the amount straight to the matrix or the depth
 * parameter, and endDrag closes the popup and completes the undo step. Amounts are handled as -1
 * to 1 throughout, and depthScale() converts them to the depth parameter's own units.
 */
#include "ui/panel/ModBadges.h"

#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"
#include "ui/look/Accent.h"
#include "ui/look/LookAndFeel.h"
#include "ui/panel/RouteMenu.h"
#include "ui/picker/EffectCategories.h"

#include "ui/shell/SequencerRowOpener.h"

#include <algorithm>
#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr int badgeWidth = 18;
constexpr int badgeHeight = 13;
constexpr int badgeGap = 2;
constexpr int popupWidth = 56;
constexpr int popupHeight = 248;
constexpr float trackTop = 24.0f;
constexpr float trackLength = 200.0f;
constexpr float snapToZero = 0.015f;

juce::Font boldFont (float height) { return uiFont (height, true); }

// Centre of the handle in popup coordinates: 1 gives 24, 0 gives 124 and -1 gives 224.
float handleY (float value) { return (1.0f - value) * 0.5f * trackLength + trackTop; }

// Internal modulation comes first, then routes and rows by kind and index. The route index
// separates duplicates, so two routes from one source keep a fixed order between refreshes.
bool badgeOrder (const ModBadges::Badge& a, const ModBadges::Badge& b)
{
    if (a.own != b.own)
        return a.own;
    if (a.kind != b.kind)
        return a.kind < b.kind;
    if (a.index != b.index)
        return a.index < b.index;
    return a.routeIndex < b.routeIndex;
}
} // namespace

//==============================================================================
ModBadges::AmountSlider::AmountSlider()
{
    setSize (popupWidth, popupHeight);
    // The popup lies under the pointer during a drag, so it lets the mouse through and the badge
    // column stays the one that handles the gesture.
    setInterceptsMouseClicks (false, false);
}

void ModBadges::AmountSlider::setValue (float v)
{
    value = juce::jlimit (-1.0f, 1.0f, v);
    repaint();
}

void ModBadges::AmountSlider::paint (juce::Graphics& g)
{
    const auto w = (float) getWidth(), h = (float) getHeight(), m = w / 2.0f;
    g.setColour (juce::Colour (0xf51a1b22));
    g.fillRoundedRectangle (0.0f, 0.0f, w, h, 8.0f);
    g.setColour (juce::Colour (0xff2a2c36));
    g.drawRoundedRectangle (0.5f, 0.5f, juce::jmax (0.0f, w - 1.0f), juce::jmax (0.0f, h - 1.0f), 8.0f, 1.0f);

    g.setColour (juce::Colour (0xff7e8290));
    g.setFont (uiFont (11.0f, false));
    g.drawText ("Amount", juce::Rectangle<float> (0.0f, 4.0f, w, 20.0f), juce::Justification::centred, false);
    g.setColour (juce::Colour (0xffe0e2ea));
    g.setFont (boldFont (12.0f));
    g.drawText (amountText ? amountText (value) : percentText (value), juce::Rectangle<float> (0.0f, h - 24.0f, w, 24.0f),
                juce::Justification::centred, false);

    g.setColour (juce::Colour (0xff2a2c36));
    g.fillRoundedRectangle (m - 3.0f, trackTop, 6.0f, trackLength, 3.0f);
    g.setColour (juce::Colour (0xff7e8290));
    // The zero mark is one pixel high and centred on 124, the y that handleY gives for 0; the
    // filled bar below starts from the same y.
    g.fillRect (m - 7.0f, 123.5f, 14.0f, 1.0f);

    const auto colour = juce::Colour (value < 0.0f ? 0xffffa66bu : 0xff5aa9ffu);
    const float yv = handleY (value);
    g.setColour (colour);
    g.fillRoundedRectangle (m - 3.0f, juce::jmin (124.0f, yv), 6.0f, std::abs (yv - 124.0f), 3.0f);
    const float hy = yv - 8.0f;
    g.setColour (colour.withAlpha (0.3f));
    g.fillEllipse (m - 11.0f, hy - 3.0f, 22.0f, 22.0f);
    g.setColour (juce::Colour (0xffe0e2ea));
    g.fillEllipse (m - 8.0f, hy, 16.0f, 16.0f);
    g.setColour (colour);
    g.drawEllipse (m - 7.0f, hy + 1.0f, 14.0f, 14.0f, 2.0f);
}

//==============================================================================
ModBadges::ModBadges (ModulationEngine& e, juce::String id)
    : FrameTimer (this), engine (e), parameterId (std::move (id)), slot (slotIndexOf (parameterId))
{
    refresh();
}

// The popup is a child of another component and an internal drag holds an open change gesture, so
// both are closed here while the members they use still exist.
ModBadges::~ModBadges()
{
    stopTimer();
    endDrag();
}

void ModBadges::setInternalModulation (juce::RangedAudioParameter* depth, std::function<SourceRef()> source,
                                       std::function<juce::String (float)> text, juce::AudioParameterChoice* choice)
{
    depthParameter = depth;
    sourceOf = std::move (source);
    amountText = std::move (text);
    sourceChoice = choice;
    refresh();
}

void ModBadges::updateTimer()
{
    if (! isShowing())
    {
        stopTimer();
        // Hidden or taken out of its window mid-drag, the column would never see the release.
        endDrag();
    }
    else if (! isTimerRunning())
    {
        // Polling starts with an immediate refresh, because refresh() skips hidden columns and the
        // list may be out of date by the time the column shows again.
        startTimer (100);
        refresh();
    }
}

void ModBadges::timerCallback()
{
    // A drag whose release never arrived (a menu took the pointer, the window went) ends here.
    if (dragging && ! isMouseButtonDown())
        endDrag();
    refresh();
}

// The larger magnitude of the two range ends, so a range of -24 to 24 gives 24 and an amount of
// 0.5 means 12. Without a depth parameter it is 1; the tiny minimum keeps refresh() from dividing
// by zero.
float ModBadges::depthScale() const
{
    if (depthParameter == nullptr)
        return 1.0f;
    const auto& range = depthParameter->getNormalisableRange();
    return juce::jmax (1.0e-6f, std::abs (range.start), std::abs (range.end));
}

juce::String ModBadges::formatInternalAmount (float x) const
{
    const float v = depthScale() * x;
    return amountText ? amountText (v) : juce::String (v, 2);
}

juce::String ModBadges::percentText (float x)
{
    // Rounding comes before the choice of sign, so 0.004 reads "0%" and not "+0%".
    const int p = juce::roundToInt (x * 100.0f);
    const juce::String sign = p > 0 ? "+" : p < 0 ? juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) : juce::String();
    return sign + juce::String (std::abs (p)) + "%";
}

void ModBadges::refresh()
{
    // A column with a hidden ancestor keeps its old list and does no work. During a drag the check
    // is skipped, so the badge keeps following the amount.
    if (! dragging)
        for (const juce::Component* c = this; c != nullptr; c = c->getParentComponent())
            if (! c->isVisible())
                return;

    std::vector<Badge> next;
    if (depthParameter != nullptr && sourceOf)
    {
        const auto s = sourceOf();
        const auto& range = depthParameter->getNormalisableRange();
        // The stored 0 to 1 value becomes a legal plain value, then a fraction of the scale: on a
        // linear range of -24 to 24, 0.75 gives 12 and the badge amount 0.5.
        const float plain = range.snapToLegalValue (range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, depthParameter->getValue())));
        next.push_back ({ s.kind, s.index, plain / depthScale(), false, true, -1 });
    }

    auto& matrix = engine.getMatrix();
    for (int i = 0; i < matrix.numRoutes(); ++i)
    {
        const auto r = matrix.getRoute (i);
        // Routes of other source kinds get no badge here; sequencer rows are read from the
        // sequencer below. Keeping i lets a drag edit exactly this route.
        if ((r.sourceKind == ModMatrix::lfoSource || r.sourceKind == ModMatrix::slotEnvSource) && r.dest == parameterId)
            next.push_back ({ (int) r.sourceKind, (int) r.sourceIndex, r.amount, false, false, i });
    }

    auto& seq = engine.getSequencer();
    for (int i = 0; i < seq.rowCount(); ++i)
        if (const auto row = seq.getRow (i); row.dest == parameterId)
            next.push_back ({ ModMatrix::seqSource, i, row.amount, row.muted, false, -1 });

    std::stable_sort (next.begin(), next.end(), badgeOrder);
    // Badge compares all its fields, so a changed amount or mute also counts as a change, while an
    // identical list costs no repaint.
    if (next != badges)
    {
        badges = std::move (next);
        repaint();
    }
}

// The column is centred vertically: two badges take 28 px, so in a height of 73 the first starts
// at 22 and the second at 37.
juce::Rectangle<int> ModBadges::badgeBounds (int i) const
{
    const int n = (int) badges.size();
    const int top = (getHeight() - (badgeHeight * n + badgeGap * (n - 1))) / 2;
    return { 0, top + (badgeHeight + badgeGap) * i, badgeWidth, badgeHeight };
}

// The 2 px gaps between badges belong to none, and give -1 like the space above and below the
// column.
int ModBadges::badgeAt (juce::Point<int> p) const
{
    for (int i = 0; i < (int) badges.size(); ++i)
        if (badgeBounds (i).contains (p))
            return i;
    return -1;
}

// Works in the coordinates of the knob's parent, so the column has to be a child of that same
// parent for the position to fit.
void ModBadges::placeBeside (const juce::Slider& knob)
{
    auto b = knob.getBounds().toFloat();
    float h = b.getHeight();
    if (knob.getTextBoxPosition() == juce::Slider::TextBoxBelow)
        h -= juce::jmin (h, (float) knob.getTextBoxHeight());
    const float w = b.getWidth();
    // The estimated knob radius: a 60 by 60 dial area gives 24, which is also the upper limit.
    const float r = juce::jlimit (4.0f, 24.0f, juce::jmin (w, h) / 2.0f - 6.0f);
    // 73 px is exactly the room five badges need: five times 13 plus four gaps of 2.
    const float columnHeight = juce::jmax (73.0f, h);
    setBounds (juce::Rectangle<float> (b.getX() + w / 2.0f - r - 24.5f, b.getY() + h / 2.0f - columnHeight / 2.0f,
                                       19.0f, columnHeight).getSmallestIntegerContainer());
}

// Only the badges themselves take the mouse; elsewhere in the column it reaches whatever lies
// beneath.
bool ModBadges::hitTest (int x, int y) { return badgeAt ({ x, y }) >= 0; }

juce::MouseCursor ModBadges::getMouseCursor()
{
    return dragging ? juce::MouseCursor::DraggingHandCursor : juce::MouseCursor::PointingHandCursor;
}

void ModBadges::mouseMove (const juce::MouseEvent& e)
{
    const int i = badgeAt (e.getPosition());
    if (i != hoveredBadge)
    {
        hoveredBadge = i;
        repaint();
    }
}

void ModBadges::mouseExit (const juce::MouseEvent&)
{
    if (hoveredBadge >= 0)
    {
        hoveredBadge = -1;
        repaint();
    }
}

// The nearest plugin editor above the column, or else its topmost ancestor, so the popup is not
// clipped by the panel. Null when the column has no parent, and then no drag starts.
juce::Component* ModBadges::popupHost() const
{
    juce::Component* top = nullptr;
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
    {
        if (dynamic_cast<juce::AudioProcessorEditor*> (c) != nullptr)
            return c;
        top = c;
    }
    return top;
}

void ModBadges::mouseDown (const juce::MouseEvent& e)
{
    const int i = badgeAt (e.getPosition());
    if (i < 0)
        return;
    const auto b = badges[(size_t) i];

    if (e.mods.isPopupMenu())
    {
        if (b.own && sourceChoice != nullptr)
            showSourceMenu();
        return;
    }
    // Sequencer badges are clicked, not dragged: the press only remembers the row, and mouseUp
    // decides whether it was a click.
    if (b.kind == ModMatrix::seqSource && ! b.own)
    {
        pressedSeqRow = b.index;
        repaint();
        return;
    }

    auto* host = popupHost();
    if (host == nullptr)
        return;
    // A drag still open from before is closed first, while the fields still describe it;
    // overwriting them would leave its change gesture open or its step unrecorded.
    endDrag();
    dragging = true;
    dragKind = b.kind;
    dragIndex = b.index;
    dragRouteIndex = b.routeIndex;
    dragStartAmount = dragAmount = b.amount;
    dragOfInternal = b.own;
    if (dragOfInternal && depthParameter != nullptr)
    {
        // The step is opened before the gesture, so the changes that follow fall under its name.
        // While an undo or redo is running no new step is begun. Route drags record theirs in
        // endDrag() instead.
        if (undoManager != nullptr && ! undoManager->isPerformingUndoRedo())
            undoManager->beginNewTransaction ("Modulation depth");
        depthParameter->beginChangeGesture();
    }

    popup = std::make_unique<AmountSlider>();
    if (dragOfInternal)
    {
        // The popup's text function refers back to the column through a safe pointer and yields an
        // empty text once the column is gone.
        juce::Component::SafePointer<ModBadges> self (this);
        popup->amountText = [self] (float v) { return self != nullptr ? self->formatInternalAmount (v) : juce::String(); };
    }
    popup->setValue (dragStartAmount);
    const auto p = host->getLocalPoint (this, e.getMouseDownPosition().toFloat());
    const int x = juce::roundToInt (p.x - popupWidth / 2.0f);
    // Places the popup so that the handle starts under the pointer: for an amount of 0.5 the top
    // edge goes 74 px above it. Near the host's edges the limits below win and the handle sits off
    // the pointer; the drag is relative, so the amount still does not jump.
    const int y = juce::roundToInt (p.y - handleY (popup->getValue()));
    popup->setBounds (juce::jlimit (0, juce::jmax (0, host->getWidth() - popupWidth), x),
                      juce::jlimit (0, juce::jmax (0, host->getHeight() - popupHeight), y),
                      juce::jmin (host->getWidth(), popupWidth), juce::jmin (host->getHeight(), popupHeight));
    popup->setVisible (true);
    host->addChildComponent (*popup);
    popup->toFront (false);
    repaint();
}

// Finds the dragged route again, since routes can be added or removed during a drag and shift the
// indices. The remembered index is tried first, so of two identical routes the one pressed is
// kept; then all are searched. The amount must equal the last one written, so a route changed
// elsewhere is no longer matched and the result is -1.
int ModBadges::findBadgeRoute() const
{
    auto& matrix = engine.getMatrix();
    const auto isDragged = [&] (int i) {
        const auto r = matrix.getRoute (i);
        return r.sourceKind == dragKind && r.sourceIndex == dragIndex && r.dest == parameterId && r.amount == dragAmount;
    };
    if (dragRouteIndex >= 0 && dragRouteIndex < matrix.numRoutes() && isDragged (dragRouteIndex))
        return dragRouteIndex;
    for (int i = 0; i < matrix.numRoutes(); ++i)
        if (isDragged (i))
            return i;
    return -1;
}

void ModBadges::mouseDrag (const juce::MouseEvent& e)
{
    if (! dragging || popup == nullptr)
        return;
    int route = -1;
    // When the route cannot be found, the movement is ignored and the popup keeps its last value.
    if (! dragOfInternal && (route = findBadgeRoute()) < 0)
        return;

    auto* host = popup->getParentComponent();
    // Both points are taken into the host's space, where the popup's track is measured, so the
    // handle keeps pace with the pointer even if the column is scaled relative to the host.
    const auto now = host != nullptr ? host->getLocalPoint (this, e.position) : e.position;
    const auto start = host != nullptr ? host->getLocalPoint (this, e.mouseDownPosition) : e.mouseDownPosition;
    // The full 200 px track spans 2.0, and up is positive: 20 px upwards adds 0.2. The amount is
    // always worked out from the start of the drag, so the snap to zero does not build up an
    // offset.
    float v = juce::jlimit (-1.0f, 1.0f, dragStartAmount - (now.y - start.y) * 2.0f / trackLength);
    if (std::abs (v) < snapToZero)
        v = 0.0f;
    popup->setValue (v);

    if (dragOfInternal)
    {
        // The amount returns to plain units before it is normalised: -0.5 on a linear range of -24
        // to 24 is -12, stored as 0.25.
        if (depthParameter != nullptr)
            depthParameter->setValueNotifyingHost (depthParameter->convertTo0to1 (depthScale() * v));
    }
    else
    {
        engine.getMatrix().setAmount (route, v);
        // These must follow each write, because findBadgeRoute() compares the amount and would
        // otherwise lose the route on the next movement.
        dragRouteIndex = route;
        dragAmount = v;
    }
    refresh();
}

// Can be called at any time and does nothing without a popup or drag, which is why the destructor,
// the timer and a new press all use it.
void ModBadges::endDrag()
{
    if (popup != nullptr)
    {
        if (auto* parent = popup->getParentComponent())
            parent->removeChildComponent (popup.get());
        popup.reset();
    }
    if (dragging)
    {
        // An internal drag closes the gesture that mouseDown opened. A route drag is recorded as
        // one step from its starting amount, and only if the amount differs at the end. The drag
        // fields must still be intact here, as findBadgeRoute() reads them.
        if (dragOfInternal && depthParameter != nullptr)
            depthParameter->endChangeGesture();
        else if (! dragOfInternal && dragAmount != dragStartAmount)
            recordAmountStep (engine, findBadgeRoute(), dragStartAmount, undoManager);
    }
    dragging = false;
    dragOfInternal = false;
}

void ModBadges::mouseUp (const juce::MouseEvent& e)
{
    if (pressedSeqRow < 0)
    {
        const bool wasDragging = dragging;
        endDrag();
        if (wasDragging)
            repaint();
        return;
    }

    // The press is cleared whatever follows. It counts as a click only if the pointer is released
    // over the badge of the same row; the list may have changed meanwhile, so the row number is
    // compared and not the badge's position.
    const int row = std::exchange (pressedSeqRow, -1);
    repaint();
    const int i = badgeAt (e.getPosition());
    if (i < 0 || badges[(size_t) i].kind != ModMatrix::seqSource || badges[(size_t) i].own || badges[(size_t) i].index != row)
        return;
    // The nearest ancestor able to open sequencer rows handles the click. It receives the
    // parameter ID, not the row number.
    for (auto* c = getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* opener = dynamic_cast<SequencerRowOpener*> (c))
        {
            opener->openSequencerRow (parameterId);
            return;
        }
}

void ModBadges::showSourceMenu()
{
    if (sourceChoice == nullptr)
        return;
    juce::PopupMenu menu;
    menu.addSectionHeader ("Moved by");
    const int current = juce::roundToInt (sourceChoice->getIndex());
    // Item ids start at 1 because the menu returns 0 when dismissed; the handler subtracts 1
    // again, so id 3 selects choice 2.
    for (int k = 0; k < sourceChoice->choices.size(); ++k)
        menu.addItem (k + 1, sourceChoice->choices[k], true, k == current);

    juce::Component::SafePointer<ModBadges> self (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this), [self] (int k) {
        // The menu answers later, when the column may have been deleted or its source choice
        // replaced, so both are checked again.
        if (k <= 0 || self == nullptr || self->sourceChoice == nullptr)
            return;
        auto* choice = self->sourceChoice;
        if (auto* undo = self->undoManager; undo != nullptr && ! undo->isPerformingUndoRedo())
            undo->beginNewTransaction ("Modulation source");
        choice->beginChangeGesture();
        choice->setValueNotifyingHost (choice->convertTo0to1 ((float) (k - 1)));
        choice->endChangeGesture();
        self->refresh();
    });
}

//==============================================================================
juce::String ModBadges::badgeLabel (const Badge& b) const
{
    if (b.kind == ModMatrix::seqSource)
        return "SEQ";
    if (b.kind == ModMatrix::lfoSource)
        return "L" + juce::String (b.index + 1);
    const int s = b.index / 2;
    return (s == slot ? juce::String ("E") : juce::String (s + 1)) + (b.index % 2 == 0 ? "A" : "B");
}

juce::String ModBadges::sourceName (const Badge& b) const
{
    if (b.kind == ModMatrix::seqSource)
        return "Sequencer row " + juce::String (b.index + 1);
    if (b.kind == ModMatrix::lfoSource)
        return "LFO " + juce::String (b.index + 1);
    const int s = b.index / 2;
    return (s != slot ? "Slot " + juce::String (s + 1) + " " : juce::String()) + "Env " + (b.index % 2 == 0 ? "A" : "B");
}

// An envelope badge takes the colour of the effect type in the envelope's slot. Other sources, and
// slots whose type is outside 1 to 87, use the accent found from this component.
juce::Colour ModBadges::badgeColour (const Badge& b) const
{
    if (b.kind == ModMatrix::envSource || b.kind == ModMatrix::slotEnvSource)
    {
        const int s = b.index / 2;
        if (s >= 0 && s < numSlots)
            if (const int type = engine.slotType (s); type >= 1 && type <= 87)
                return typeColour (type);
    }
    return accentOf (this);
}

juce::String ModBadges::getTooltip()
{
    if (dragging)
        return {};
    // The badge under the pointer as the last mouse event left it: the tooltip window asks between events.
    const int i = hoveredBadge;
    // The list may have become shorter since the last mouse event, so the stored index is checked
    // before use.
    if (i < 0 || i >= (int) badges.size())
        return {};
    const auto& b = badges[(size_t) i];
    if (b.own)
        return sourceName (b) + ": " + formatInternalAmount (b.amount) + " at peak; drag to set depth"
             + (sourceChoice != nullptr ? "; right-click to choose envelope" : "");
    if (b.kind == ModMatrix::seqSource)
        return sourceName (b) + (b.muted ? " (muted)" : "") + ": moves this knob step by step; click to edit";
    return sourceName (b) + ", amount " + percentText (b.amount) + ". Drag up or down to change it.";
}

void ModBadges::paint (juce::Graphics& g)
{
    for (int i = 0; i < (int) badges.size(); ++i)
    {
        const auto& b = badges[(size_t) i];
        const auto r = badgeBounds (i).toFloat();
        // The route index is part of the test for route badges, so of two routes from the same
        // source only the dragged one lights up.
        const bool hot = (dragging && dragKind == b.kind && dragIndex == b.index && dragOfInternal == b.own
                          && (b.own || dragRouteIndex == b.routeIndex))
                      || (b.kind == ModMatrix::seqSource && ! b.own && pressedSeqRow == b.index) || i == hoveredBadge;
        const bool quiet = std::abs (b.amount) < 1.0e-4f || b.muted;

        auto c = badgeColour (b);
        const auto channel = [hot] (juce::uint8 v) {
            // Hot badges move a fifth of the way to white, others are darkened to about 74%: a
            // channel of 100 becomes 131 or 74.
            return (juce::uint8) (hot ? 255.0f - (255.0f - (float) v) * 0.8f : (float) v * 0.7407407f);
        };
        c = juce::Colour (channel (c.getRed()), channel (c.getGreen()), channel (c.getBlue()), c.getAlpha());
        // Muted or practically zero badges lose half their saturation and more than half their
        // opacity, unless they are hot.
        if (quiet && ! hot)
            c = juce::Colour::fromHSV (c.getHue(), juce::jmin (1.0f, c.getSaturation() * 0.5f), c.getBrightness(), 1.0f)
                    .withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (c.getAlpha() * 0.45f)));

        g.setColour (c);
        g.fillRoundedRectangle (r, 3.0f);
        const auto text = juce::Colour (0xff13141a).withAlpha (quiet && ! hot ? 0.7f : 1.0f);
        g.setColour (text);
        if (b.kind == ModMatrix::seqSource && ! b.own)
        {
            g.setFont (boldFont (8.5f));
            g.drawFittedText (badgeLabel (b), r.toNearestInt(), juce::Justification::centred, 1, 0.7f);
        }
        else
        {
            g.setFont (boldFont (10.0f));
            // A negative amount is shown by a bar under the label, which moves up 1 px to make
            // room. Sequencer badges, drawn above, do not show the sign.
            g.drawText (badgeLabel (b), b.amount < 0.0f ? r.translated (0.0f, -1.0f) : r, juce::Justification::centred, false);
            if (b.amount < 0.0f)
                g.fillRect (5.4f, r.getY() + 10.5f, 7.2f, 1.0f);
        }
    }
}
} // namespace lumvar::ui
