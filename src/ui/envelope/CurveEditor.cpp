/*
 * Shows an envelope's curve and edits it by mouse. Gestures read the nodes, change a copy and
 * write it back to the envelope at once, so the curve follows the pointer; mouseUp then records
 * the whole gesture as one undo step, from the gestureStart snapshot to the present nodes. Single
 * edits go through commitEdit instead. The timer compares what would be drawn now with what paint
 * last drew, and repaints on a difference. In the follow, random and ADSR modes the timer also
 * fills a ring of output values, which paint draws as a scrolling trace in place of the curve.
 */
#include "ui/envelope/CurveEditor.h"

#include <cstring>

#include "modulation/ModulationEngine.h"
#include "ui/look/Accent.h"

#include <algorithm>
#include <cmath>

namespace lumvar::ui
{
namespace
{
using Node = SlotEnvelope::CurveNode;

// Indexed by the grid parameter; the limit in gridDivisions must match the last index, 10.
constexpr int gridChoices[] = { 1, 2, 3, 4, 6, 8, 12, 16, 24, 32, 64 };

float clamp01 (float v) noexcept { return juce::jlimit (0.0f, 1.0f, v); }

float valueOf (const CurveNodes& list, float x) noexcept { return evaluateCurve (list.data(), (int) list.size(), x); }

Node node (float x, float y, float curve = 0.0f, int type = 0) { return { x, y, curve, type }; }

/** One undoable change of a curve; never joins another. */
class ShapeEdit final : public juce::UndoableAction
{
public:
    ShapeEdit (SlotEnvelope& e, CurveNodes b, CurveNodes a) : envelope (e), before (std::move (b)), after (std::move (a)) {}

    bool perform() override { return apply (after); }
    bool undo() override { return apply (before); }
    // Lets the undo manager weigh this action against its storage limit: three nodes before and
    // four after count as 16 * 7 + 16 = 128 units.
    int getSizeInUnits() override { return 16 * (int) (before.size() + after.size()) + 16; }

private:
    // A curve needs at least two nodes. Returning false makes the undo manager discard the action
    // on perform, and clear its history on undo.
    bool apply (const CurveNodes& list)
    {
        if (list.size() < 2)
            return false;
        envelope.setNodes (list);
        return true;
    }

    // Held by reference, so the envelope must outlive the undo history that holds this action.
    SlotEnvelope& envelope;
    CurveNodes before, after;
};
} // namespace

std::unique_ptr<juce::UndoableAction> makeShapeEdit (SlotEnvelope& envelope, CurveNodes before, CurveNodes after)
{
    return std::make_unique<ShapeEdit> (envelope, std::move (before), std::move (after));
}

// Compares exactly, without a tolerance, and lists of different length are unequal. commitNodes
// uses this to tell a real change from a click that moved nothing.
bool sameNodes (const CurveNodes& a, const CurveNodes& b) noexcept
{
    return std::equal (a.begin(), a.end(), b.begin(), b.end(), [] (const Node& p, const Node& q) {
        return p.x == q.x && p.y == q.y && p.curve == q.curve && p.type == q.type;
    });
}

// Sets the curve and records the change as an undo step of its own. The caller passes the old
// nodes because after a drag the envelope already holds the new ones. A list of fewer than two
// nodes is ignored, which makes an empty list from buildShape harmless here.
void commitNodes (SlotEnvelope& envelope, juce::UndoManager* undo, const juce::String& name,
                  const CurveNodes& before, const CurveNodes& after)
{
    if (after.size() < 2)
        return;
    if (undo == nullptr || sameNodes (before, after))
    {
        envelope.setNodes (after);
        return;
    }
    // A transaction is begun on both sides, so neither an earlier action nor a later one shares
    // this step. The undo manager takes ownership of the released action.
    undo->beginNewTransaction (name);
    undo->perform (makeShapeEdit (envelope, before, after).release(), name);
    undo->beginNewTransaction();
}

// Replaces the curve between a and b with a flat step at v and keeps the rest. For nodes at 0 and
// 1 with a = 0.25 and b = 0.5, the result has nodes at 0, 0.249, 0.25, 0.499, 0.5 and 1: the pairs
// 0.001 apart form the steep edges. A range narrower than 0.003 has no room for them and returns
// the old list.
CurveNodes nodesWithStep (const CurveNodes& old, float a, float b, float v)
{
    if (old.size() < 2 || b - a < 0.003f)
        return old;

    // A step that reaches the right end stops at exactly 1, as nothing follows it.
    const float c = b >= 0.9995f ? 1.0f : b - 0.001f;
    CurveNodes out;
    for (const auto& n : old)
        if (n.x < a - 0.0005f)
            out.push_back (n);

    // Holds the old curve's value just before the step, so the part to the left still ends where
    // it did. Skipped at the left end, or when a kept node is already that close.
    if (a > 0.0f && (out.empty() || out.back().x < a - 0.0015f))
        out.push_back (node (a - 0.001f, valueOf (old, a - 0.001f)));

    out.push_back (node (a, v));
    out.push_back (node (c, v));

    if (b < 0.9995f)
    {
        // A node already at b is copied by the loop below; adding another would double it.
        const bool nodeAtEnd = std::any_of (old.begin(), old.end(), [b] (const Node& n) { return std::abs (n.x - b) < 0.0005f; });
        if (! nodeAtEnd)
            out.push_back (node (b, valueOf (old, b)));
        for (const auto& n : old)
            if (n.x >= b - 0.0005f)
                out.push_back (n);
    }
    return out;
}

// Reverses the curve in time. Type and curve belong to the segment on a node's right, so they come
// from a different node than the position: with three nodes, output node 0 takes its height from
// node 2 but its segment from node 1.
CurveNodes mirrorNodes (const CurveNodes& in)
{
    const int n = (int) in.size();
    CurveNodes out ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        auto& o = out[(size_t) i];
        o.x = 1.0f - in[(size_t) (n - 1 - i)].x;
        o.y = in[(size_t) (n - 1 - i)].y;
        if (i < n - 1)
        {
            const auto& segment = in[(size_t) (n - 2 - i)];
            o.type = segment.type;
            // Running a segment backwards reverses its bend, so the sign flips; type 1 keeps its
            // value.
            o.curve = segment.type == 1 ? segment.curve : -segment.curve;
        }
    }
    return out;
}

// The order must match the cases of buildShape, as one index serves both.
const juce::StringArray& shapeNames()
{
    static const juce::StringArray names { "Sine", "Triangle", "Ramp Up", "Ramp Down", "Square",
                                           "Pulse", "Decay", "ADSR", "Random Steps" };
    return names;
}

// Builds the nodes of one ready-made shape; an index outside the list gives an empty result. Only
// the random steps use steps, rng and shuffle. Jumps are drawn as two nodes 0.001 apart, since
// positions have to ascend.
CurveNodes buildShape (int index, int steps, juce::Random& rng, float shuffle)
{
    switch (index)
    {
        case 0: return { node (0, 0, 0, 2), node (0.5f, 1, 0, 2), node (1, 0) };
        case 1: return { node (0, 0), node (0.5f, 1), node (1, 0) };
        case 2: return { node (0, 0), node (1, 1) };
        case 3: return { node (0, 1), node (1, 0) };
        case 4: return { node (0, 1), node (0.499f, 1), node (0.5f, 0), node (1, 0) };
        case 5: return { node (0, 1), node (0.249f, 1), node (0.25f, 0), node (1, 0) };
        case 6: return { node (0, 1, 0.5f), node (1, 0) };
        case 7: return { node (0, 0, 0.35f), node (0.06f, 1, 0.4f), node (0.3f, 0.6f), node (0.65f, 0.6f, 0.4f), node (1, 0) };
        case 8:
        {
            const int c = juce::jlimit (2, 16, steps);
            const float w = 1.0f / (float) c;
            const float s = clamp01 (shuffle);
            // The same formula as gridLineX, so step edges fall on the shuffled grid lines. With 4
            // steps and shuffle 0.4, edge 1 is 0.25 + 0.25 * 0.4 * 0.5 = 0.30, so the first step
            // runs from 0 to 0.299 and the second from 0.30 to 0.499.
            auto edge = [&] (int i) { return std::min (1.0f, (float) i * w + ((i & 1) != 0 ? w * s * 0.5f : 0.0f)); };
            CurveNodes out;
            for (int i = 0; i < c; ++i)
            {
                const float level = rng.nextFloat();
                const float start = edge (i);
                const float end = i == c - 1 ? 1.0f : edge (i + 1) - 0.001f;
                out.push_back (node (start, level));
                out.push_back (node (end, level));
            }
            return out;
        }
        default: return {};
    }
}

//==============================================================================
CurveEditor::CurveEditor (SlotEnvelope& e, juce::AudioProcessorValueTreeState& s, const juce::String& p)
    : FrameTimer (this), envelope (e), state (s), prefix (p)
{
    setOpaque (false);
    // Matched by removeOutputWatch in the destructor; the two calls must stay paired.
    envelope.addOutputWatch();
    updateTimer();
}

CurveEditor::~CurveEditor()
{
    // Stopped first, because a tick reads the envelope's output.
    stopTimer();
    envelope.removeOutputWatch();
}

// Ticks only while the editor is showing. A running timer is left alone, so repeated calls do not
// restart its interval.
void CurveEditor::updateTimer()
{
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimer (33);
    }
    else
    {
        stopTimer();
    }
}

// Fills a small cache in order of first use; once it is full, further names are looked up every
// time. The cache keeps the id pointer itself, so ids must stay alive as string literals do. A
// parameter that does not exist gives null, which callers replace with a default.
const std::atomic<float>* CurveEditor::parameter (const char* id) const
{
    // Asked at every tick: each value is found by name once.
    for (auto& k : knownParameters)
    {
        if (k.id == nullptr)
        {
            k = { id, state.getRawParameterValue (prefix + id) };
            return k.value;
        }
        if (std::strcmp (k.id, id) == 0)
            return k.value;
    }
    return state.getRawParameterValue (prefix + id);
}

int CurveEditor::mode() const noexcept { return envelope.getMode(); }

bool CurveEditor::isEditable() const noexcept
{
    const int m = mode();
    return m == SlotEnvelope::drawMode || m == SlotEnvelope::triggerMode || m < 0;
}

// Rounded and limited to 0 to 2, with 0 when there is no value. A value of 2 brings in the scale
// lines and vertical snapping.
int CurveEditor::polarity() const noexcept
{
    auto* v = envelope.polarityValue();
    return v == nullptr ? 0 : juce::jlimit (0, 2, (int) std::nearbyint (v->load (std::memory_order_relaxed)));
}

int CurveEditor::scale() const noexcept
{
    auto* v = envelope.scaleValue();
    return v == nullptr ? 0 : juce::jlimit (0, 14, (int) std::nearbyint (v->load (std::memory_order_relaxed)));
}

// The parameter holds an index, not a count: 5 gives 8 divisions. A missing parameter gives 16.
int CurveEditor::gridDivisions() const noexcept
{
    auto* v = parameter ("grid");
    return v == nullptr ? 16 : gridChoices[juce::jlimit (0, 10, (int) v->load (std::memory_order_relaxed))];
}

bool CurveEditor::gridSnap() const noexcept
{
    auto* v = parameter ("gridSnap");
    return v != nullptr && v->load (std::memory_order_relaxed) > 0.5f;
}

float CurveEditor::shuffleAmount() const noexcept
{
    auto* v = parameter ("shuffle");
    return v == nullptr ? 0.0f : clamp01 (v->load (std::memory_order_relaxed));
}

float CurveEditor::gridLineX (int k, int n) const noexcept
{
    const float division = 1.0f / (float) juce::jmax (1, n);
    const float x = (float) k * division + ((k & 1) != 0 ? shuffleAmount() * division * 0.5f : 0.0f);
    return clamp01 (x);
}

float CurveEditor::pixelFromX (float x) const noexcept { return inset + clamp01 (x) * plotWidth(); }
float CurveEditor::pixelFromY (float y) const noexcept { return inset + plotHeight() - clamp01 (y) * plotHeight(); }

// The inverse of pixelFromX. An editor with no plot width answers 0 rather than dividing by zero.
float CurveEditor::xFromPixel (float px) const noexcept
{
    const float w = plotWidth();
    return w > 0.0f ? clamp01 ((px - inset) / w) : 0.0f;
}

float CurveEditor::yFromPixel (float py) const noexcept
{
    const float h = plotHeight();
    return h > 0.0f ? clamp01 ((inset + h - py) / h) : 0.0f;
}

// Tries every line, because shuffled lines are unevenly spaced and plain rounding would miss them.
// Halfway between two lines the left one wins.
float CurveEditor::snapX (float x) const noexcept
{
    if (! gridSnap())
        return clamp01 (x);
    const int n = gridDivisions();
    float best = gridLineX (0, n);
    for (int k = 1; k <= n; ++k)
    {
        const float line = gridLineX (k, n);
        if (std::abs (line - x) < std::abs (best - x))
            best = line;
    }
    return best;
}

// Snaps to the scale only with polarity 2 and grid snap on: the height becomes a whole number of
// steps, the scale moves that to one of its own, and the result is turned back into a height.
float CurveEditor::snapY (float y) const noexcept
{
    if (polarity() != 2 || ! gridSnap())
        return y;
    const int sc = scale();
    const int steps = (int) std::round (ModulationEngine::pitchOffsetSteps (y, 1.0f, sc));
    const int snapped = ModulationEngine::snapToScale (steps, sc);
    return clamp01 (ModulationEngine::pitchOffsetToNormalised ((float) snapped, sc));
}

// The grid cell under a pixel, bounded by the shuffled lines. With 4 divisions and shuffle 0.4, x
// 0.28 is still in the first cell, which ends at 0.30. No line lies beyond x = 1, so the right
// edge keeps the preset last cell.
juce::Range<float> CurveEditor::cellRange (float px) const noexcept
{
    const int n = juce::jmax (1, gridDivisions());
    const float x = xFromPixel (px);
    int cell = n - 1;
    for (int i = 0; i < n; ++i)
        if (gridLineX (i + 1, n) > x)
        {
            cell = i;
            break;
        }
    const float start = gridLineX (cell, n);
    return { start, juce::jmax (start, gridLineX (cell + 1, n)) };
}

// Takes the first node within 10 pixels, so where nodes overlap the leftmost one is hit.
int CurveEditor::nodeAt (juce::Point<float> p) const
{
    const auto list = nodes();
    for (size_t i = 0; i < list.size(); ++i)
        if (juce::Point<float> (pixelFromX (list[i].x), pixelFromY (list[i].y)).getDistanceFrom (p) <= 10.0f)
            return (int) i;
    return -1;
}

// The bend handle sits on the curve, halfway in x between nodes i and i + 1; both must exist.
juce::Point<float> CurveEditor::handlePoint (const CurveNodes& list, int i) const
{
    const float m = (list[(size_t) i].x + list[(size_t) i + 1].x) * 0.5f;
    return { pixelFromX (m), pixelFromY (valueOf (list, m)) };
}

// Sine segments have no handle, nor do segments under 16 pixels wide or 6 high. That keeps handles
// off the steep edges and flat tops of steps.
bool CurveEditor::hasHandle (int i) const
{
    const auto list = nodes();
    if (i < 0 || i >= (int) list.size() - 1)
        return false;
    const auto& a = list[(size_t) i];
    const auto& b = list[(size_t) i + 1];
    return a.type != 2 && pixelFromX (b.x) - pixelFromX (a.x) >= 16.0f
           && std::abs (pixelFromY (b.y) - pixelFromY (a.y)) >= 6.0f;
}

int CurveEditor::handleAt (juce::Point<float> p) const
{
    const auto list = nodes();
    for (int i = 0; i + 1 < (int) list.size(); ++i)
        if (hasHandle (i) && handlePoint (list, i).getDistanceFrom (p) <= 8.0f)
            return i;
    return -1;
}

// Takes the present nodes as the old state, so it only suits edits that have not yet written to
// the envelope. Drags pass gestureStart to commitNodes instead.
void CurveEditor::commitEdit (const CurveNodes& after, const juce::String& name)
{
    commitNodes (envelope, state.undoManager, name, nodes(), after);
}

void CurveEditor::setPencilMode (bool on)
{
    pencilMode = on;
    painting = false;
    hoverHandle = -1;
    // A negative position means that there is no pencil preview to draw.
    pencilPos = { -1.0f, -1.0f };
    setMouseCursor (on ? juce::MouseCursor::CrosshairCursor : juce::MouseCursor::NormalCursor);
    repaint();
}

// Writes one step straight to the envelope; mouseUp makes the stroke undoable. A step that would
// exceed the node limit is left out and the stroke goes on.
void CurveEditor::paintAt (juce::Point<float> p)
{
    const auto cell = cellRange (p.x);
    const float v = snapY (yFromPixel (p.y));
    const auto stepped = nodesWithStep (nodes(), cell.getStart(), cell.getEnd(), v);
    if (stepped.size() >= 2 && stepped.size() <= (size_t) SlotEnvelope::maxNodes)
        envelope.setNodes (stepped);
    repaint();
}

//==============================================================================
void CurveEditor::mouseDown (const juce::MouseEvent& e)
{
    // Cleared before any return, so a press that grabs nothing cannot continue an earlier drag.
    dragNode = bendSegment = -1;
    if (! isEditable())
        return;

    const auto p = e.position;
    if (e.mods.isPopupMenu())
    {
        // A node lying over a handle wins, as it does for a plain press below.
        const int handle = handleAt (p);
        if (handle >= 0 && nodeAt (p) < 0)
            showSegmentMenu (handle);
        else
            showMenu();
        return;
    }

    // The old state for the undo step that mouseUp records.
    gestureStart = nodes();
    if (pencilMode)
    {
        painting = true;
        paintAt (p);
        return;
    }

    dragNode = nodeAt (p);
    if (dragNode >= 0)
        return;

    auto grabSegment = [&] (int s) {
        bendSegment = s;
        bendStartY = p.y;
        bendStartCurvature = gestureStart[(size_t) s].curve;
    };

    if (const int handle = handleAt (p); handle >= 0)
    {
        grabSegment (handle);
        return;
    }

    // Without a node or handle, a press within 12 pixels above or below the curve still grabs the
    // segment there. This is how segments too small for a handle can be bent.
    const float x = xFromPixel (p.x);
    for (int i = 0; i + 1 < (int) gestureStart.size(); ++i)
        if (x >= gestureStart[(size_t) i].x && x <= gestureStart[(size_t) i + 1].x)
        {
            if (std::abs (pixelFromY (valueOf (gestureStart, x)) - p.y) <= 12.0f)
                grabSegment (i);
            break;
        }
}

void CurveEditor::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEditable())
        return;
    const auto p = e.position;
    if (painting)
    {
        pencilPos = p;
        paintAt (p);
        return;
    }

    auto list = nodes();
    const int count = (int) list.size();
    if (dragNode >= 0 && dragNode < count)
    {
        auto& n = list[(size_t) dragNode];
        n.y = snapY (yFromPixel (p.y));
        // The first and last node move only up and down, so the curve keeps its full width.
        if (dragNode > 0 && dragNode < count - 1)
        {
            // Keeps the order even when the neighbours are closer than twice the usual margin.
            const float previous = list[(size_t) dragNode - 1].x;
            const float next = list[(size_t) dragNode + 1].x;
            const float margin = std::min (0.001f, (next - previous) * 0.5f);
            // The upper limit is kept from falling below the lower one, which jlimit requires.
            n.x = juce::jlimit (previous + margin, juce::jmax (previous + margin, next - margin), snapX (xFromPixel (p.x)));
        }
    }
    else if (bendSegment >= 0 && bendSegment < count - 1)
    {
        auto& s = list[(size_t) bendSegment];
        const float y0 = s.y;
        const float y1 = list[(size_t) bendSegment + 1].y;
        if (s.type == 0 && std::abs (y1 - y0) > 0.0001f)
        {
            // How far the pointer is from the start height to the end height: from 0.2 to 0.6 with
            // the pointer at 0.5, t is 0.75. The limits keep the bend off both extremes.
            const float t = (yFromPixel (p.y) - y0) / (y1 - y0);
            s.curve = curveFromBend (juce::jlimit (0.002f, 0.998f, t));
        }
        else
        {
            // Where the height cannot give the bend, the distance dragged does, added to the
            // curvature at the press. In a plot 200 pixels high, 25 pixels up is 0.25, so an
            // S-curve at -0.5 goes to -0.75.
            const float d = juce::jmax (20.0f, plotHeight() * 0.5f);
            const float sign = (s.type != 1 && y0 <= y1) ? 1.0f : -1.0f;
            s.curve = juce::jlimit (-1.0f, 1.0f, sign * (bendStartY - p.y) / d + bendStartCurvature);
        }
    }
    else
    {
        return;
    }

    if (list.size() >= 2)
        envelope.setNodes (list);
    repaint();
}

// The envelope already holds the result, so this only records it. A press that changed nothing
// leaves no undo step, because commitNodes finds both lists equal.
void CurveEditor::mouseUp (const juce::MouseEvent&)
{
    if (painting && gestureStart.size() >= 2)
        commitNodes (envelope, state.undoManager, "Paint envelope", gestureStart, nodes());
    else if ((dragNode >= 0 || bendSegment >= 0) && gestureStart.size() >= 2)
        commitNodes (envelope, state.undoManager, dragNode >= 0 ? "Move envelope point" : "Bend envelope", gestureStart, nodes());

    dragNode = bendSegment = -1;
    painting = false;
    gestureStart.clear();
    repaint();
}

void CurveEditor::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEditable() || pencilMode || e.mods.isPopupMenu())
        return;

    // The double click's own press started a drag or bend; its release must not commit a second step.
    dragNode = bendSegment = -1;
    gestureStart.clear();

    const auto p = e.position;
    auto list = nodes();
    const int count = (int) list.size();
    if (const int hit = nodeAt (p); hit >= 0)
    {
        // The end nodes cannot be deleted.
        if (hit > 0 && hit < count - 1 && count >= 3)
        {
            list.erase (list.begin() + hit);
            commitEdit (list, "Delete envelope point");
        }
    }
    else if (const int handle = handleAt (p); handle >= 0)
    {
        list[(size_t) handle].curve = 0.0f;
        commitEdit (list, "Straighten envelope segment");
    }
    else if (count >= 2 && count < SlotEnvelope::maxNodes)
    {
        const auto added = node (snapX (xFromPixel (p.x)), snapY (yFromPixel (p.y)));
        // Starts at 1 and stops at the last node, so the new point always lands between the two
        // ends, even at x 0 or 1. At an equal position it goes before the existing node.
        int at = 1;
        while (at < count - 1 && list[(size_t) at].x < added.x)
            ++at;
        list.insert (list.begin() + at, added);
        commitEdit (list, "Add envelope point");
    }
    repaint();
}

void CurveEditor::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    if (pencilMode)
    {
        pencilPos = isEditable() ? p : juce::Point<float> (-1.0f, -1.0f);
        repaint();
        return;
    }
    // Nodes hide handles here too, so the cursor shows what a press would grab.
    const int h = (isEditable() && nodeAt (p) < 0) ? handleAt (p) : -1;
    if (h != hoverHandle)
    {
        hoverHandle = h;
        setMouseCursor (h >= 0 ? juce::MouseCursor::UpDownResizeCursor : juce::MouseCursor::NormalCursor);
        repaint();
    }
}

void CurveEditor::mouseExit (const juce::MouseEvent&)
{
    if (pencilPos.x >= 0.0f)
    {
        pencilPos = { -1.0f, -1.0f };
        repaint();
    }
    if (hoverHandle >= 0)
    {
        hoverHandle = -1;
        setMouseCursor (juce::MouseCursor::NormalCursor);
        repaint();
    }
}

//==============================================================================
CurveEditor::Shown CurveEditor::current() const
{
    Shown now;
    now.mode = mode();
    now.phase = envelope.getPhase();
    now.output = envelope.getOutput();
    now.running = envelope.isRunning();
    now.polarity = polarity();
    now.scale = scale();
    now.grid = gridDivisions();
    now.shuffle = shuffleAmount();
    now.historyCount = historyCount;
    now.nodes = nodes();
    return now;
}

void CurveEditor::timerCallback()
{
    const int m = mode();
    if (m == SlotEnvelope::followMode || m == SlotEnvelope::randomMode || m == SlotEnvelope::adsrMode)
    {
        const float v = envelope.getOutput();
        // A trace scrolls visibly until a whole ring of equal values fills it.
        const bool same = historyCount > 0 && history[(historyWrite + historySize - 1) % historySize] == v;
        // Counts equal values in a row, up to the ring's size. Below that the ring still holds an
        // older, different value, so the trace is moving.
        ticksSinceChange = same ? std::min (ticksSinceChange + 1, historySize) : 0;
        history[historyWrite] = v;
        historyWrite = (historyWrite + 1) % historySize;
        historyCount = std::min (historyCount + 1, historySize);
    }
    else
    {
        // The other modes draw no trace: the ring is emptied, and the counter is set as if settled
        // so that it forces no repaints.
        historyCount = 0;
        ticksSinceChange = historySize;
    }
    // Repainted only when something drawn changed, so an idle page costs no drawing.
    auto now = current();
    // For an envelope that is not routed, the moving values are replaced by those last drawn. They
    // then cause no repaint, while a change of mode, nodes or grid still does.
    if (isRouted != nullptr && ! isRouted())
    {
        now.phase = shown.phase;
        now.output = shown.output;
        now.running = shown.running;
        now.historyCount = shown.historyCount;
    }
    else if (ticksSinceChange < historySize)
    {
        repaint();
        return;
    }
    if (! (now == shown))
        repaint();
}

void CurveEditor::paint (juce::Graphics& g)
{
    // Stored here and not in the timer, so comparisons are made with what was really drawn.
    shown = current();
    const float W = plotWidth();
    const float H = plotHeight();
    const auto accent = accentOf (this);
    const auto dim = accent.interpolatedWith (juce::Colour (0xff13141a), 0.5f);
    const int m = mode();
    const bool traced = m == SlotEnvelope::followMode || m == SlotEnvelope::randomMode || m == SlotEnvelope::adsrMode;
    // A line over its area: the area closed along the bottom from the right end back to leftX.
    auto fillAndStroke = [&] (const juce::Path& line, float leftX) {
        auto area = line;
        area.lineTo (inset + W, inset + H);
        area.lineTo (leftX, inset + H);
        area.closeSubPath();
        g.setColour (accent.withAlpha (0.12f));
        g.fillPath (area);
        g.setColour (accent);
        g.strokePath (line, juce::PathStrokeType (1.6f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
    };

    if (isCentred())
    {
        g.setColour (juce::Colour (0xff7e8290).withAlpha (0.55f));
        const float y = inset + H * 0.5f;
        if (W > 0.0f)
            for (float x = inset; x < inset + W; x += 7.0f)
                g.fillRect (x, y - 0.5f, 4.0f, 1.0f);
    }

    if (polarity() == 2 && ! traced)
    {
        const int sc = scale();
        const float range = ModulationEngine::scaleStepRange (sc);
        const int half = (int) std::round (range * 0.5f);
        for (int k = -half; k <= half; ++k)
        {
            // Draws only the steps that belong to the scale, which are those that snapping leaves
            // in place.
            if (ModulationEngine::snapToScale (k, sc) != k)
                continue;
            // Every twelfth step counted from the middle. The added 12 keeps the remainder
            // positive for steps below it: -5 gives 7, and -12 gives 0.
            const bool root = ((k % 12) + 12) % 12 == 0;
            g.setColour (root ? dim.withAlpha (0.6f) : juce::Colour (0xff2a2c36).withAlpha (0.45f));
            g.fillRect (inset, (float) (int) pixelFromY (0.5f + (float) k / range), W, 1.0f);
        }
    }

    if (traced)
    {
        if (historyCount >= 2)
        {
            juce::Path line;
            float oldestX = 0.0f;
            for (int i = 0; i < historyCount; ++i)
            {
                // Goes from the oldest value to the newest. Adding historySize keeps the index
                // from going negative: with 5 values and the write position at 2, reading starts
                // at historySize - 3.
                const float v = history[(historyWrite - historyCount + historySize + i) % historySize];
                // The newest value sits at the right edge, and a ring that is not yet full starts
                // partway across. The area is therefore closed at oldestX and not at the left
                // edge.
                const float x = (inset + W) - W * (float) (historyCount - 1 - i) / (float) (historySize - 1);
                const float y = pixelFromY (v);
                if (i == 0)
                {
                    line.startNewSubPath (x, y);
                    oldestX = x;
                }
                else
                {
                    line.lineTo (x, y);
                }
            }
            fillAndStroke (line, oldestX);
        }
        g.setColour (accent);
        g.fillEllipse (inset + W - 3.0f, pixelFromY (envelope.getOutput()) - 3.0f, 6.0f, 6.0f);
        return;
    }

    const int n = gridDivisions();
    g.setColour (juce::Colour (0xff2a2c36).withAlpha (0.5f));
    if (H > 0.0f)
        for (int k = 0; k <= n; ++k)
            g.fillRect ((float) (int) pixelFromX (gridLineX (k, n)), inset, 1.0f, H);

    const auto list = nodes();
    // About one sample per pixel of width, and at least two so that a tiny plot still gets a line.
    const int samples = std::max (2, (int) W);
    juce::Path curve;
    for (int i = 0; i <= samples; ++i)
    {
        const float x = (float) i / (float) samples;
        const juce::Point<float> pt (pixelFromX (x), pixelFromY (valueOf (list, x)));
        if (i == 0)
            curve.startNewSubPath (pt);
        else
            curve.lineTo (pt);
    }
    fillAndStroke (curve, inset);

    // Previews the step a press would paint, using the same cell and height snapping as paintAt.
    // It is hidden during a stroke, when the curve itself shows the step.
    if (pencilMode && pencilPos.x >= 0.0f && ! painting)
    {
        const auto cell = cellRange (pencilPos.x);
        const float top = pixelFromY (snapY (yFromPixel (pencilPos.y)));
        const float left = pixelFromX (cell.getStart()) + 0.5f;
        const float width = std::max (0.0f, pixelFromX (cell.getEnd()) - pixelFromX (cell.getStart()) - 1.0f);
        g.setColour (accent.withAlpha (0.18f));
        g.fillRect (left, top, width, std::max (0.0f, inset + H - top));
        g.setColour (accent.withAlpha (0.7f));
        g.fillRect (left, top, width, 1.5f);
    }

    if (! pencilMode)
    {
        for (int i = 0; i + 1 < (int) list.size(); ++i)
        {
            if (! hasHandle (i))
                continue;
            const auto h = handlePoint (list, i);
            const float r = (i == hoverHandle || i == bendSegment) ? 4.0f : 3.0f;
            // A bent segment has a filled handle, a straight one a dark handle.
            g.setColour (std::abs (list[(size_t) i].curve) > 0.001f ? dim : juce::Colour (0xff1a1b22));
            g.fillEllipse (h.x - r, h.y - r, 2.0f * r, 2.0f * r);
            g.setColour (accent.withAlpha (0.8f));
            g.drawEllipse (h.x - r, h.y - r, 2.0f * r, 2.0f * r, 1.0f);
        }
        // Drawn after the handles, so nodes lie on top, in the same order as they are hit.
        for (const auto& nd : list)
        {
            const juce::Rectangle<float> dot (pixelFromX (nd.x) - 4.0f, pixelFromY (nd.y) - 4.0f, 8.0f, 8.0f);
            g.setColour (juce::Colour (0xff2a2c36));
            g.fillEllipse (dot);
            g.setColour (accent);
            g.drawEllipse (dot, 1.4f);
        }
    }

    // In trigger mode the position line and dot appear only while the envelope runs.
    if (m != SlotEnvelope::triggerMode || envelope.isRunning())
    {
        const float x = pixelFromX (envelope.getPhase());
        if (H > 0.0f)
        {
            g.setColour (dim.withAlpha (0.7f));
            g.fillRect ((float) (int) x, inset, 1.0f, H);
        }
        g.setColour (accent);
        g.fillEllipse (x - 3.0f, pixelFromY (envelope.getOutput()) - 3.0f, 6.0f, 6.0f);
    }
}
} // namespace lumvar::ui
