/*
 * Draws the routing page as a horizontal main line whose splits fan out into lanes below it, and
 * carries edits from the page to the parameters. A timer, running only while the page is showing,
 * syncs the RoutingModel and repaints when something changed. Edits are built by the model,
 * written by apply and read back at once, so the picture does not wait for the next tick. The
 * geometry methods derive every position from the slot columns, the lane spacing set in resized
 * and the neighbouring splits, and painting uses them for real branches and for previews alike.
 */
#include "ui/routing/RoutingView.h"

#include "core/EffectTypes.h"
#include "core/RoutingIds.h"

#include <cmath>

namespace lumvar::ui
{
namespace routingColours
{
constexpr juce::uint32 background = 0xff1a1b22, node = 0xff21232c, nodeHover = 0xff2a2c36, track = 0xff2a2c36,
                       mainLine = 0xff365e8c, accent = 0xff5aa9ff, secondary = 0xff7e8290, primary = 0xffe0e2ea,
                       bubble = 0xff13141a;
} // namespace routingColours

namespace
{
using namespace routingColours;
constexpr int headerHeight = 28;
constexpr int lastSlot = numSlots - 1;

// Branch numbers count from 1; values outside 1 to 3 take the nearest colour.
juce::Colour branchColour (int branch)
{
    static constexpr juce::uint32 colours[] { 0xff5aa9ff, 0xfff2b46b, 0xff8fe2a8 };
    return juce::Colour (colours[juce::jlimit (1, 3, branch) - 1]);
}

juce::Font font (float height, bool bold = false)
{
    return juce::Font (height, bold ? juce::Font::bold : juce::Font::plain);
}

// Eases from 0 to 1 with zero slope at both ends, so a curve built on it joins straight lines
// without a kink. An input of 0.25 gives about 0.16, and inputs outside 0 to 1 are limited first.
float smoothStep (float t)
{
    t = juce::jlimit (0.0f, 1.0f, t);
    return t * t * (3.0f - 2.0f * t);
}

// The split mode decides the name first; whether a branch is dry matters only in mode 0 or before
// a mode has been read. The group must be a valid index.
juce::String knobLabel (const RoutingModel& m, int group, int branch)
{
    const int count = m.groups()[(size_t) group].branchCount;
    switch (m.modeOf (group))
    {
        case 1:
            if (count == 2)
                return branch == 1 ? "Lo" : "Hi";
            return branch == 1 ? "Lo" : branch == 2 ? "Mid" : "Hi";
        case 2: return branch == 1 ? "M" : branch == 2 ? "S" : "-";
        case 3: return branch == 1 ? "L" : branch == 2 ? "R" : "-";
        default: break;
    }
    if (m.isDryBranch (group, branch))
        return "Dry";
    // A lone wet branch is called Wet. With several, each keeps the letter of its position, so wet
    // branches 1 and 3 around a dry one read A, Dry, C.
    int wet = 0;
    for (int k = 1; k <= count; ++k)
        wet += m.isDryBranch (group, k) ? 0 : 1;
    if (wet == 1)
        return "Wet";
    return juce::String::charToString ((juce::juce_wchar) ('A' + branch - 1));
}
} // namespace

RoutingView::RoutingView (juce::AudioProcessorValueTreeState& s, ModulationEngine& e, juce::UndoManager& u,
                          ChainView& chainView)
    : FrameTimer (this), state (s), engine (e), undoManager (u), chain (chainView), routing (s, e)
{
    syncFromParameters();
    updateTimer();
}

// Stops the callback before the model and the other members it uses are destroyed.
RoutingView::~RoutingView() { stopTimer(); }

bool RoutingView::syncFromParameters() { return routing.sync(); }

void RoutingView::timerCallback()
{
    if (syncFromParameters())
        repaint();
}

void RoutingView::updateTimer()
{
    // A page off screen neither polls nor draws; it catches up the moment it is shown.
    if (! isShowing())
    {
        stopTimer();
    }
    else if (! isTimerRunning())
    {
        // The result is ignored because the page must be redrawn when it appears, whether or not a
        // parameter changed while it was hidden.
        syncFromParameters();
        repaint();
        startTimer (33);
    }
}

// Syncing straight after the write keeps split indices valid for the next action, which may come
// before the next tick.
void RoutingView::apply (const RoutingEdit& edit)
{
    applyRoutingEdit (state, undoManager, edit);
    syncFromParameters();
    repaint();
}

// Syncs first so that the model checks its preconditions against the current parameters, since
// automation or undo may have changed them after the last tick. The slot and split edits below
// follow the same pattern.
void RoutingView::splitAfter (int slot)
{
    syncFromParameters();
    apply (routing.splitAfter (slot));
}
void RoutingView::moveToNewBranch (int slot)
{
    syncFromParameters();
    apply (routing.moveToNewBranch (slot));
}
void RoutingView::joinAfter (int slot)
{
    syncFromParameters();
    apply (routing.joinAfter (slot));
}
void RoutingView::joinSplit (int group)
{
    syncFromParameters();
    apply (routing.joinSplit (group));
}
void RoutingView::moveToBranch (int slot, int branch)
{
    syncFromParameters();
    apply (routing.moveToBranch (slot, branch));
}
void RoutingView::setSplitMode (int group, int mode) { apply (routing.splitMode (group, mode)); }
void RoutingView::setBranchLevel (int group, int branch, float dB) { apply (routing.branchLevel (group, branch, dB)); }

//==============================================================================
void RoutingView::resized()
{
    const float h = (float) getHeight() - (float) headerHeight;
    // Lanes are 40 to 80 px apart. At a height of 228 px, 200 remain under the header, which gives
    // a spacing of 60, a top row at 58 and lower lanes at 118 and 178.
    laneSpacing = juce::jlimit (40.0f, 80.0f, (h - 80.0f) * 0.5f);
    rowTop = juce::jmax ((h - 2.0f * laneSpacing - 20.0f) * 0.5f, 30.0f) + (float) headerHeight;
}

float RoutingView::slotX (int slot) const noexcept
{
    // The chain strip's tiles: nine columns 2 px apart, the last one taking what the division leaves.
    const int w = getWidth();
    // At a width of 920 px the columns are 100 px wide. Slot 1 starts at 102 and centres at 152;
    // the last starts at 816, is 104 px wide and centres at 868.
    const int c = juce::jmax (0, (w - 16) / numSlots);
    slot = juce::jlimit (0, lastSlot, slot);
    const int x = slot < lastSlot ? slot * (c + 2) : lastSlot * c + 16;
    const int width = slot < lastSlot ? c : w - (lastSlot * c + 16);
    return (float) x + (float) width * 0.5f;
}

float RoutingView::laneY (int branch) const noexcept
{
    return branch <= 1 ? rowTop : rowTop + (float) (branch - 1) * laneSpacing;
}

namespace
{
// Room for a curve where two splits meet, 16 to 40 px; a pitch of 102 gives 23.
float groupGapFor (float pitch) { return juce::jlimit (16.0f, 40.0f, (pitch - 56.0f) * 0.5f); }
} // namespace

// Length of the curve that leads the branches back to the top row. It is shorter when another
// split follows, which needs room for its own fan-out, and at least 16 px in every case, so
// branchY can divide by it.
float RoutingView::tailGap (int slot) const noexcept
{
    if (slot >= lastSlot)
        return 25.6f;
    if (routing.groupOf (slot + 1) >= 0)
        return groupGapFor (pitch());
    return juce::jmax (pitch() - 54.0f, 16.0f);
}

// The 32 px match the right edge of the level knob, so the lanes stay level until they have passed
// it.
float RoutingView::splitEndX (int last) const noexcept { return slotX (last) + 32.0f + tailGap (last); }

// Directly after another split, this one begins 4 px past the other's end so that their junction
// dots stay distinct. Otherwise it begins a fraction of the pitch before its first slot, a smaller
// one for slot 0.
float RoutingView::splitStartX (int first) const noexcept
{
    if (first >= 1 && routing.groupOf (first - 1) >= 0)
        return splitEndX (first - 1) + 4.0f;
    return slotX (first) - pitch() * (first == 0 ? 0.55f : 0.75f);
}

// After main line, the fan-out ends 16 px before the first slot's centre, so the branches are
// level when they reach the node. The minimum of 16 keeps the divisor in branchY above zero.
float RoutingView::fanOutLength (int first) const noexcept
{
    if (first >= 1 && routing.groupOf (first - 1) >= 0)
        return groupGapFor (pitch());
    return juce::jmax (slotX (first) - 16.0f - splitStartX (first), 16.0f);
}

// Height of a branch at x: it eases down over the fan-out, runs level in its lane and eases back
// up over the tail. Halfway down the fan-out the factor is 0.5, which puts branch 3 one lane
// spacing below the top row. Branch 1 stays on the top row throughout.
float RoutingView::branchY (int first, int last, int branch, float x) const noexcept
{
    if (branch <= 1)
        return rowTop;
    const float s = splitStartX (first), e = splitEndX (last), a = fanOutLength (first), b = tailGap (last);
    float factor = 1.0f;
    if (x < s + a)
        factor = smoothStep ((x - s) / a);
    else if (x > e - b)
        factor = smoothStep ((e - x) / b);
    return rowTop + (float) (branch - 1) * laneSpacing * factor;
}

juce::Point<float> RoutingView::nodeCentre (int slot) const noexcept
{
    return { slotX (slot), laneY (routing.drawnBranch (slot)) };
}

// Each branch has its knob beside the split's last slot, even when that slot sits on another
// branch, so the knobs of a split form one column. The group must be a valid index.
juce::Rectangle<float> RoutingView::levelKnobBounds (int group, int branch) const noexcept
{
    const int last = routing.groups()[(size_t) group].last;
    return { slotX (last) + 14.0f, laneY (branch) - 9.0f, 18.0f, 18.0f };
}

// Traces the part of a branch between from and to, cut to the split's own extent. The path is
// empty when nothing of that range lies inside the split.
juce::Path RoutingView::branchPath (int first, int last, int branch, float from, float to) const
{
    juce::Path p;
    const float s = juce::jmax (from, splitStartX (first));
    const float e = juce::jmin (to, splitEndX (last));
    if (e <= s)
        return p;
    float x = s;
    p.startNewSubPath (x, branchY (first, last, branch, x));
    while (x < e)
    {
        // The height is sampled 0.25 px apart, so four times the difference is the gradient.
        // Dividing by the length factor keeps segments near 1.5 px along the curve: a gradient of
        // 3 gives a horizontal step of about 0.47. The lower limit of 0.2 guarantees progress on
        // steep parts.
        const float slope = std::abs (branchY (first, last, branch, x + 0.25f) - branchY (first, last, branch, x));
        const float step = juce::jlimit (0.2f, 2.0f, 1.5f / std::sqrt (1.0f + juce::square (4.0f * slope)));
        // Limiting to e makes the last point land exactly on the end, so the curve meets its
        // junction dot.
        x = juce::jmin (e, x + step);
        p.lineTo (x, branchY (first, last, branch, x));
    }
    return p;
}

//==============================================================================
namespace
{
void strokeSolid (juce::Graphics& g, const juce::Path& p, float width)
{
    g.strokePath (p, juce::PathStrokeType (width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void strokeDashed (juce::Graphics& g, const juce::Path& p, float width, float on, float off)
{
    juce::Path dashed;
    const float dashes[] { on, off };
    // The dashed stroke comes back as an outline of the dashes, so it is filled, not stroked
    // again.
    juce::PathStrokeType (width).createDashedStroke (dashed, p, dashes, 2);
    g.fillPath (dashed);
}

void dot (juce::Graphics& g, float x, float y)
{
    g.setColour (juce::Colour (mainLine));
    g.fillEllipse (x - 2.5f, y - 2.5f, 5.0f, 5.0f);
}
} // namespace

// Paints from back to front: lines, hover highlights, knobs, then nodes. The dragged node comes
// last so that it passes over all the others.
void RoutingView::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (background));
    paintHeader (g);
    paintMainLine (g);

    // The hint sits at the height of the second lane, where hovering the main line draws the
    // preview branch, so the two are not shown together.
    if (routing.groups().empty() && hovered.kind != RoutingHit::mainLine)
    {
        g.setColour (juce::Colour (secondary));
        g.setFont (font (12.0f));
        g.drawText ("Click the line between two slots to split it into parallel branches",
                    juce::Rectangle<float> (0.0f, rowTop + laneSpacing - 8.0f, (float) getWidth(), 16.0f),
                    juce::Justification::centred, false);
    }

    paintHover (g);
    for (int group = 0; group < (int) routing.groups().size(); ++group)
        for (int k = 1; k <= routing.groups()[(size_t) group].branchCount; ++k)
            paintKnob (g, group, k);

    // A press on a slot counts as a drag only once begun is set; until then the node stays in its
    // place.
    const bool dragging = drag.slot >= 0 && drag.begun;
    if (dragging)
        paintDrag (g);
    for (int slot = 0; slot < numSlots; ++slot)
        if (! dragging || slot != drag.slot)
            paintNode (g, slot, nodeCentre (slot));
    if (dragging)
        paintNode (g, drag.slot, drag.position);
}

void RoutingView::paintHeader (juce::Graphics& g)
{
    const float band = (float) juce::jmin (getHeight(), headerHeight);
    const juce::Rectangle<float> area (14.0f, 0.0f, (float) getWidth() - 28.0f, band);
    g.setColour (juce::Colour (accent));
    g.setFont (font (14.0f, true));
    g.drawText ("Routing", area, juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (secondary));
    g.setFont (font (11.0f));
    g.drawText ("Click lines to split, branches to join; drag slots to move or swap; double-click to open", area,
                juce::Justification::centredRight, true);
    g.setColour (juce::Colour (track));
    g.fillRect (14.0f, band, (float) getWidth() - 28.0f, 1.0f);
}

void RoutingView::paintMainLine (juce::Graphics& g)
{
    const float p = pitch();
    const float x0 = slotX (0) - p * 0.6f;
    // The line runs past the end of a split that closes at the last slot, so the two dots do not
    // coincide, but stops at least 6 px inside the right edge.
    const float x1 = juce::jmin (juce::jmax (splitEndX (lastSlot) + 3.0f, slotX (lastSlot) + p * 0.5f),
                                 (float) getWidth() - 6.0f);
    auto line = [&] (float from, float to) {
        g.setColour (juce::Colour (mainLine));
        g.fillRect (from, rowTop - 1.0f, to - from, 2.0f);
    };

    // Everything left of x is already drawn. Each main-line slot or split draws the stretch from x
    // to itself and moves x on.
    float x = x0;
    for (int slot = 0; slot < numSlots; ++slot)
    {
        const int group = routing.groupStartingAt (slot);
        if (group < 0)
        {
            if (routing.groupOf (slot) < 0 && x < slotX (slot))
            {
                line (x, slotX (slot));
                x = slotX (slot);
            }
            continue;
        }
        const auto& split = routing.groups()[(size_t) group];
        const float s = splitStartX (split.first), e = splitEndX (split.last);
        if (x < s)
            line (x, s);
        for (int k = 1; k <= split.branchCount; ++k)
        {
            const auto path = branchPath (split.first, split.last, k, s, e);
            if (routing.isDryBranch (group, k))
            {
                g.setColour (branchColour (k).withAlpha (0.4f));
                strokeDashed (g, path, 1.5f, 4.0f, 3.0f);
                // The tag starts no earlier than 85 % into the fan-out, where the curve has
                // covered about 94 % of its drop and the tag lies close to the line.
                const float tagX = juce::jmax (slotX (split.first) - 40.0f, s + 0.85f * fanOutLength (split.first));
                const juce::Rectangle<float> tag (tagX, laneY (k) - 7.0f, 24.0f, 14.0f);
                g.setColour (juce::Colour (background));
                // Clears the dashes behind the text so that it stays readable.
                g.fillRect (tag);
                g.setColour (juce::Colour (secondary));
                g.setFont (font (10.0f, true));
                g.drawText ("Dry", tag, juce::Justification::centred, false);
            }
            else
            {
                g.setColour (branchColour (k).withAlpha (0.75f));
                strokeSolid (g, path, 2.0f);
            }
        }
        dot (g, s, rowTop);
        dot (g, e, rowTop);
        static const char* modeNames[] { "", "Frequency", "Mid/Side", "Left/Right" };
        const int mode = routing.modeOf (group);
        // A split in mode 0, or one whose mode has not been read, gets no caption.
        if (mode >= 1 && mode <= 3)
        {
            g.setColour (juce::Colour (secondary));
            g.setFont (font (10.5f, true));
            g.drawText (juce::String (modeNames[mode]) + " split",
                        juce::Rectangle<float> (s, rowTop - 30.0f, e - s, 14.0f), juce::Justification::centred, false);
        }
        x = e;
        // The loop's increment then continues with the first slot after the split.
        slot = split.last;
    }
    if (x < x1)
        line (x, x1);
    dot (g, x0, rowTop);
    dot (g, x1, rowTop);
}

// The geometry depends on the slots and their neighbours and not on an existing split, so this can
// draw a branch that is not there yet.
void RoutingView::paintPreviewBranch (juce::Graphics& g, int first, int last, int branch, float alpha)
{
    g.setColour (branchColour (branch).withAlpha (alpha));
    strokeDashed (g, branchPath (first, last, branch, splitStartX (first), splitEndX (last)), 1.5f, 4.0f, 3.0f);
}

// Shows what a click would act on. The hovered index is the slot left of the segment for main and
// branch lines, but a split index for a fan-out.
void RoutingView::paintHover (juce::Graphics& g)
{
    const int j = hovered.index;
    if (hovered.kind == RoutingHit::mainLine && j >= 0 && j < lastSlot)
    {
        // If slot j ends a split, the main line begins only where its branches have rejoined.
        const float from = routing.groupOf (j) >= 0 ? splitEndX (j) : slotX (j);
        g.setColour (juce::Colour (accent));
        g.fillRect (from, rowTop - 1.5f, slotX (j + 1) - from, 3.0f);
        // Covers the same run of slots that splitAfter would turn into a split.
        paintPreviewBranch (g, j + 1, routing.mainRunEnd (j + 1), 2, 0.7f);
    }
    else if (hovered.kind == RoutingHit::branchLine && j >= 0 && j < lastSlot && routing.groupOf (j) >= 0)
    {
        const auto& split = routing.groups()[(size_t) routing.groupOf (j)];
        for (int k = 1; k <= split.branchCount; ++k)
        {
            g.setColour (branchColour (k));
            // Only the stretch between the two slots lights up, on all branches at once, because
            // joinAfter cuts the whole split at that point.
            strokeSolid (g, branchPath (split.first, split.last, k, slotX (j), slotX (j + 1)), 3.0f);
        }
    }
    else if (hovered.kind == RoutingHit::fanOut && j >= 0 && j < (int) routing.groups().size())
    {
        const auto& split = routing.groups()[(size_t) j];
        for (int k = 1; k <= split.branchCount; ++k)
        {
            g.setColour (branchColour (k));
            strokeSolid (g, branchPath (split.first, split.last, k, splitStartX (split.first), splitEndX (split.last)),
                         3.0f);
        }
    }
}

void RoutingView::paintKnob (juce::Graphics& g, int group, int branch)
{
    if (state.getParameter (levelIdOf (group, branch)) == nullptr)
        return;
    const auto box = levelKnobBounds (group, branch);
    const auto c = box.getCentre();
    // A level that has not been read yet is drawn as 0 dB.
    const float v = routing.levelOf (group, branch).value_or (0.0f);
    const bool off = v <= -60.0f;

    g.setColour (juce::Colour (node));
    g.fillEllipse (box);
    const juce::PathStrokeType arcStroke (2.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    juce::Path arc;
    arc.addCentredArc (c.x, c.y, 7.5f, 7.5f, 0.0f, -2.35f, 2.35f, true);
    g.setColour (juce::Colour (track));
    g.strokePath (arc, arcStroke);
    // Maps -60 to 12 dB onto 0 to 1. The arc covers 4.7 radians from -2.35, measured clockwise
    // from the top, so 0 dB gives 0.833 and an angle of about 1.567.
    const float t = juce::jlimit (0.0f, 1.0f, (v + 60.0f) / 72.0f);
    if (t > 0.0f)
    {
        juce::Path value;
        value.addCentredArc (c.x, c.y, 7.5f, 7.5f, 0.0f, -2.35f, -2.35f + 4.7f * t, true);
        g.setColour (off ? juce::Colour (secondary) : branchColour (branch));
        g.strokePath (value, arcStroke);
    }
    // The angle of 0 dB on that scale, marked with a small tick. Because angles run clockwise from
    // the top, x uses the sine and y the negated cosine.
    const float zero = 1.5667f;
    g.setColour (juce::Colour (secondary));
    g.fillRect (c.x + 8.0f * std::sin (zero) - 1.0f, c.y - 8.0f * std::cos (zero) - 1.0f, 2.0f, 2.0f);

    const auto label = knobLabel (routing, group, branch);
    g.setColour (juce::Colour (off ? secondary : primary));
    // Three-letter labels such as Mid or Dry need the smaller size to fit inside the knob.
    g.setFont (font (label.length() < 3 ? 8.5f : 7.5f, true));
    g.drawText (label, box, juce::Justification::centred, false);

    if (levelDrag.group == group && levelDrag.branch == branch)
    {
        const auto text = off ? juce::String ("Off") : juce::String (v, 1) + " dB";
        // The value bubble sits above the knob, or below it when there is too little room at the
        // top.
        const float centreY = box.getY() > 20.0f ? box.getY() - 9.0f : box.getY() + 27.0f;
        auto bubble = juce::Rectangle<float> (c.x - 25.0f, centreY - 7.5f, 50.0f, 15.0f)
                          .constrainedWithin (getLocalBounds().toFloat());
        // The namespace is needed because the local rectangle hides the colour of the same name.
        g.setColour (juce::Colour (routingColours::bubble));
        g.fillRoundedRectangle (bubble, 3.0f);
        g.setColour (branchColour (branch));
        g.drawRoundedRectangle (bubble.reduced (0.5f), 3.0f, 1.0f);
        g.setColour (juce::Colour (primary));
        g.setFont (font (9.5f));
        g.drawText (text, bubble, juce::Justification::centred, false);
    }
}

// Shows where the dragged slot can go, with the faint branch turning stronger once it is the
// target. A main-line slot is offered a second branch, a two-branch split a third; a split with
// three has no further lane to offer.
void RoutingView::paintDrag (juce::Graphics& g)
{
    const int slot = drag.slot;
    const int group = routing.groupOf (slot);
    if (group < 0)
        paintPreviewBranch (g, slot, routing.mainRunEnd (slot), 2, drag.targetBranch == 2 ? 0.8f : 0.3f);
    else if (routing.groups()[(size_t) group].branchCount == 2)
        paintPreviewBranch (g, routing.groups()[(size_t) group].first, routing.groups()[(size_t) group].last, 3,
                            drag.targetBranch == 3 ? 0.8f : 0.3f);

    const auto home = nodeCentre (slot);
    juce::Path ring;
    ring.addEllipse (home.x - 12.0f, home.y - 12.0f, 24.0f, 24.0f);
    // This overload takes alpha from 0 to 255, so 153 is 60 %.
    g.setColour (juce::Colour (secondary).withAlpha ((juce::uint8) 153));
    strokeDashed (g, ring, 1.0f, 3.0f, 3.0f);

    const int current = group >= 0 ? routing.slots()[(size_t) slot].branch : 1;
    // A slot to drop on takes precedence over a lane, and a lane is marked only if it differs from
    // the slot's present branch.
    if (drag.dropSlot >= 0)
    {
        const auto c = nodeCentre (drag.dropSlot);
        g.setColour (juce::Colour (accent).withAlpha ((juce::uint8) 76));
        g.fillEllipse (c.x - 17.0f, c.y - 17.0f, 34.0f, 34.0f);
    }
    else if (drag.targetBranch != current)
    {
        const float y = laneY (drag.targetBranch);
        g.setColour (branchColour (drag.targetBranch).withAlpha ((juce::uint8) 89));
        g.fillEllipse (slotX (slot) - 15.0f, y - 15.0f, 30.0f, 30.0f);
    }
}

// The centre is passed in, not looked up, so the same code draws a node at rest and one that
// follows the drag.
void RoutingView::paintNode (juce::Graphics& g, int slot, juce::Point<float> c)
{
    const auto& s = routing.slots()[(size_t) slot];
    const bool over = hovered.kind == RoutingHit::slotNode && hovered.index == slot;
    const bool empty = s.type == 0;
    const float dim = s.enabled ? 1.0f : 0.45f;
    const juce::Rectangle<float> circle (c.x - 12.0f, c.y - 12.0f, 24.0f, 24.0f);

    g.setColour (juce::Colour (empty ? background : over ? nodeHover : node));
    g.fillEllipse (circle);
    const float ring = over ? 3.0f : 2.5f;
    const int group = routing.groupOf (slot);
    const auto ringColour = empty ? juce::Colour (secondary)
                                  : group >= 0 ? branchColour (routing.drawnBranch (slot)) : juce::Colour (accent);
    g.setColour (ringColour.withMultipliedAlpha (dim));
    // The stroke is centred on its outline, so insetting by half its width keeps the ring inside
    // the 24 px circle when it thickens on hover.
    g.drawEllipse (circle.reduced (ring * 0.5f), ring);

    g.setColour (juce::Colour (empty ? secondary : primary).withMultipliedAlpha (dim));
    g.setFont (font (11.0f, true));
    g.drawText (juce::String (slot + 1), circle, juce::Justification::centred, false);

    const float p = pitch();
    // The name gets the pitch less 6 px, and drawFittedText may squeeze it to 80 % of its width to
    // keep it on one line.
    const auto nameArea = juce::Rectangle<float> (c.x - (p - 6.0f) * 0.5f, c.y + 15.0f, p - 6.0f, 14.0f);
    g.setColour (empty ? juce::Colour (secondary).withAlpha (0.7f) : juce::Colour (primary).withAlpha (0.85f * dim));
    g.setFont (font (10.5f));
    g.drawFittedText (effectDisplayName (s.type), nameArea.toNearestInt(), juce::Justification::centred, 1, 0.8f);
}
} // namespace lumvar::ui
