/*
 * Draws one sequencer row of the selected scene as 32 cells and turns presses and drags into edits
 * of that row. The grid holds no step data of its own: painting and editing read the row afresh
 * from the sequencer. Paint stores a hash of what it draws, and the timer's poll asks for a
 * repaint when a new hash differs. The lane decides both what is drawn and what a press edits, and
 * on a gate row the press also fixes the value that the following drag spreads.
 */
#include "ui/sequencer/StepGrid.h"

#include "ui/look/Accent.h"
#include "ui/sequencer/PatternMenu.h"
#include "ui/sequencer/Polling.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr int cells = Sequencer::maxSteps;
constexpr int repaintMs = 33;
constexpr float mutedFade = 0.35f;

bool isOn (float v) { return v > 0.5f; }

juce::Colour withAlpha (juce::uint32 argb, float alpha) { return juce::Colour (argb).withAlpha (alpha); }

// One round of 64-bit FNV-1a over the bytes. h carries the running hash from call to call, so the
// order of the calls is part of the result.
void hashBytes (juce::uint64& h, const void* data, size_t size)
{
    const auto* p = static_cast<const unsigned char*> (data);
    for (size_t i = 0; i < size; ++i)
        h = (h ^ p[i]) * 1099511628211ull;
}
} // namespace

StepGrid::StepGrid (Sequencer& s, int r) : FrameTimer (this), sequencer (s), row (r)
{
    updateTimer();
}

StepGrid::~StepGrid()
{
    stopTimer();
}

void StepGrid::updateTimer()
{
    pollWhileShowing (*this, *this, repaintMs, [this] { poll(); });
}

void StepGrid::setLane (Lane l)
{
    lane = l;
    repaint();
}

// At a width of 640 a cell is 20 px, so x = 59.9 falls in step 2. A grid of zero width fails the
// range test for any x, so the division is never reached. The limit catches a quotient that rounds
// up to 32 at the right edge.
int StepGrid::cellAt (float x) const
{
    const float w = (float) getWidth();
    if (x < 0.0f || x >= w)
        return -1;
    return juce::jlimit (0, cells - 1, (int) (x / (w / (float) cells)));
}

// Must cover whatever paint reads. A drawn value left out here would keep its old look until
// something else in the hash changed.
juce::uint64 StepGrid::drawnFingerprint() const
{
    const auto r = sequencer.getRow (row, sequencer.getSelectedScene());
    juce::uint64 h = 14695981039346656037ull;
    const int length = r.length;
    const float cellW = (float) getWidth() / (float) cells;
    // The playhead is drawn antialiased; a quarter pixel is the finest move that shows.
    const int playhead = juce::roundToInt (juce::jlimit (0.0f, (float) juce::jmax (0, length), r.playPosition.get()) * cellW * 4.0f);
    const int playStep = r.playStep;
    const auto accent = accentOf (this).getARGB();
    const int laneIndex = (int) lane;
    hashBytes (h, &length, sizeof (length));
    hashBytes (h, &playhead, sizeof (playhead));
    hashBytes (h, &playStep, sizeof (playStep));
    hashBytes (h, &accent, sizeof (accent));
    hashBytes (h, &laneIndex, sizeof (laneIndex));
    hashBytes (h, &r.muted, sizeof (r.muted));
    hashBytes (h, &r.gate, sizeof (r.gate));
    hashBytes (h, &r.gateLength, sizeof (r.gateLength));
    hashBytes (h, &r.ties, sizeof (r.ties));
    // The arrays go in whole rather than up to the length, because paint also draws the steps past
    // the length, only fainter.
    hashBytes (h, r.steps.data(), sizeof (r.steps));
    hashBytes (h, r.probability.data(), sizeof (r.probability));
    hashBytes (h, r.ratchets.data(), sizeof (r.ratchets));
    return h;
}

// The new hash is not stored here but in paint, so polls keep asking until a paint has really
// happened.
void StepGrid::poll()
{
    const auto now = drawnFingerprint();
    if (now != lastDrawn)
        repaint();
}

void StepGrid::paint (juce::Graphics& g)
{
    // Taken before the row is read. If the row changes in between, the next poll sees a difference
    // and costs one extra paint; the other order could mark an old picture as current.
    lastDrawn = drawnFingerprint();
    const auto r = sequencer.getRow (row, sequencer.getSelectedScene());
    const float width = (float) getWidth();
    const float height = (float) getHeight();
    const float cellW = width / (float) cells;
    const int length = r.length;
    const float F = r.muted ? mutedFade : 1.0f;
    const auto accent = accentOf (this);
    const auto dimmed = accent.interpolatedWith (juce::Colour (0xff13141a), 0.5f);
    const auto box = [&] (int i) { return juce::Rectangle<float> ((float) i * cellW + 1.0f, 2.0f, cellW - 2.0f, height - 4.0f); };

    g.setColour (juce::Colour (0xff21232c));
    g.fillRoundedRectangle (0.0f, 0.0f, width, height, 3.0f);

    for (int i = 0; i < cells; ++i)
    {
        const bool inRange = i < length;
        g.setColour (inRange ? juce::Colour (0xff2a2c36) : withAlpha (0xff21232c, 0.4f));
        g.fillRoundedRectangle (box (i), 2.0f);
        if (inRange && i == r.playStep)
        {
            g.setColour (accent.withAlpha (46.0f / 255.0f));
            g.fillRoundedRectangle (box (i), 2.0f);
        }
    }

    // A second pass, so that the backgrounds are all down first. The link between tied steps
    // reaches 3 px into the next cell and would otherwise be painted over.
    for (int i = 0; i < cells; ++i)
    {
        const auto k = (size_t) i;
        const bool inRange = i < length;
        const float x0 = (float) i * cellW;

        if (lane == Lane::probability)
        {
            const float p = r.probability[k];
            const float avail = juce::jmax (0.0f, height - 8.0f);
            // Bars grow from the bottom: at height 40, avail is 32, and a chance of 0.75 gives a
            // bar of 24 from y = 12 to y = 36.
            const float bar = juce::jmin (avail, avail * p);
            g.setColour (withAlpha (0xff8fe2a8, (inRange ? 0.85f : 0.25f) * F));
            g.fillRect (x0 + 2.0f, avail + 4.0f - bar, juce::jmax (0.0f, cellW - 4.0f), bar);
            if (inRange && cellW - 2.0f > 18.0f && p < 1.0f)
            {
                g.setColour (withAlpha (0xffe0e2ea, 0.8f * F));
                g.setFont (juce::Font (9.0f));
                g.drawText (juce::String (juce::roundToInt (p * 100.0f)),
                            juce::Rectangle<int> (juce::roundToInt (x0 + 1.0f), 2, juce::roundToInt (cellW - 2.0f),
                                                  juce::roundToInt (height - 4.0f)),
                            juce::Justification::centredTop, true);
            }
        }
        else if (lane == Lane::ratchet)
        {
            const int n = r.ratchets[k];
            if (n == 0)
                continue;
            const float avail = juce::jmax (0.0f, height - 10.0f);
            // Four equal bands, filled from the bottom. At height 50 a band is 10 px, and a count
            // of 3 puts blocks at y = 36, 26 and 16, each 8 high.
            const float band = avail / 4.0f;
            g.setColour (inRange ? accent.withAlpha (0.9f * F) : dimmed.withAlpha (0.25f * F));
            for (int j = 1; j <= n; ++j)
                g.fillRoundedRectangle (x0 + 3.0f, 6.0f + avail - (float) j * band, juce::jmax (0.0f, cellW - 6.0f),
                                        band - 2.0f, 1.5f);
        }
        else if (r.gate)
        {
            if (! isOn (r.steps[k]))
                continue;
            // A tie counts only towards a next step within the length, so the last step is never
            // drawn as tied. The link also needs that next step to be on.
            const bool tied = r.hasTie (i) && i + 1 < length;
            const bool linked = tied && isOn (r.steps[k + 1]);
            // Here a stored count of 0 is drawn as one block, while the ratchet lane draws nothing
            // for it.
            const int n = juce::jlimit (1, 4, (int) r.ratchets[k]);
            const float O = juce::jmax (0.0f, cellW - 4.0f);
            const float M = x0 + 2.0f;
            const float P = juce::jmax (0.0f, height - 10.0f);
            // The chance sets the opacity, from 0.35 at zero up to full, so an unlikely step can
            // still be seen.
            g.setColour (inRange ? accent.withAlpha ((0.35f + 0.65f * r.probability[k]) * F) : dimmed.withAlpha (0.25f * F));
            const float seg = O / (float) n;
            for (int j = 0; j < n; ++j)
            {
                const float x = M + (float) j * seg;
                // In a 20 px cell O is 16. Two ratchets give segments of 8, and a gate length of
                // 0.5 gives blocks of 4 - 1 = 3 px; the 1 px taken off separates repeats.
                float w = juce::jmax (2.0f, r.gateLength * seg - (n > 1 ? 1.0f : 0.0f));
                // The last block of a tied step runs to the cell's inner edge whatever the gate
                // length, so that it meets the link.
                if (tied && j == n - 1)
                    w = (M + O) - juce::jmin (M + O, x);
                g.fillRoundedRectangle (x, 5.0f, w, P, 2.0f);
            }
            if (linked)
            {
                const float T = juce::jmax (2.0f, 0.3f * P);
                g.fillRect (M + O - 1.0f, 5.0f + P / 2.0f - T / 2.0f, 6.0f, T);
            }
        }
        else
        {
            g.setColour (withAlpha (0xff2a2c36, 128.0f / 255.0f));
            g.fillRect (x0, (float) (int) ((height - 4.0f) / 2.0f + 2.0f), cellW, 1.0f);
            const float v = juce::jlimit (-1.0f, 1.0f, r.steps[k]);
            if (std::abs (v) > 0.001f)
            {
                const float mid = (height - 4.0f) / 2.0f + 2.0f;
                // Same scale as setValueAt, so a bar ends where the mouse was. At height 60, mid
                // is 30 and a full bar 26, so -0.5 reaches from 30 down to 43.
                const float bar = ((height - 4.0f) / 2.0f - 2.0f) * std::abs (v);
                g.setColour (inRange ? accent.withAlpha (F) : dimmed.withAlpha (0.25f * F));
                g.fillRect (x0 + 2.0f, v > 0.0f ? mid - bar : mid, cellW - 4.0f, bar);
            }
        }
    }

    if (length > 0)
    {
        const float p = juce::jlimit (0.0f, (float) length, r.playPosition.get());
        g.setColour (withAlpha (0xffe0e2ea, 0.55f * F));
        g.fillRect (p * cellW - 0.5f, 1.0f, 1.0f, height - 2.0f);
    }
}

// A long press arrives here too. On a gate row a plain press flips the step, and Alt toggles the
// tie of a step that is on.
void StepGrid::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isPopupMenu())
    {
        showPatternMenu (sequencer, row, *this);
        return;
    }
    const auto r = sequencer.getRow (row, sequencer.getSelectedScene());
    if (e.position.x < 0.0f || e.position.x >= (float) getWidth())
        return;
    const int step = cellAt (e.position.x);
    // Cleared on each press, so a drag that follows an Alt press on a gate row paints nothing.
    painting = false;

    if (lane != Lane::steps)
    {
        editLane (e.position);
    }
    else if (r.gate)
    {
        const bool on = isOn (r.steps[(size_t) step]);
        if (! e.mods.isAltDown())
        {
            // The first cell decides for the whole drag: starting on a step that is off turns on
            // each step crossed, and starting on one that is on turns them off.
            paintValue = ! on;
            painting = true;
            paintCell (step);
        }
        else if (on)
        {
            sequencer.setTie (row, step, ! r.hasTie (step));
        }
    }
    else
    {
        setValueAt (e.position);
    }
    repaint();
}

void StepGrid::mouseDrag (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    // The row's kind is looked up on each move rather than remembered from the press.
    if (lane != Lane::steps)
        editLane (e.position);
    else if (! sequencer.getRow (row, sequencer.getSelectedScene()).gate)
        setValueAt (e.position);
    else if (painting)
        paintCell (cellAt (e.position.x));
    repaint();
}

void StepGrid::paintCell (int step)
{
    if (step < 0)
        return;
    const auto r = sequencer.getRow (row, sequencer.getSelectedScene());
    // A drag sends many moves within one cell; those after the first stop here without writing
    // again.
    if (paintValue == isOn (r.steps[(size_t) step]))
        return;
    sequencer.setStepValue (row, step, paintValue ? 1.0f : 0.0f);
    // The tie goes with the step, or it would come back when the step is next switched on.
    if (! paintValue && r.hasTie (step))
        sequencer.setTie (row, step, false);
}

void StepGrid::setValueAt (juce::Point<float> position)
{
    const int step = cellAt (position.x);
    if (step < 0)
        return;
    // At height 60, y = 17 gives (30 - 17) / 26 = 0.5. The outer 4 px at top and bottom all give
    // full scale.
    const float h2 = (float) getHeight() / 2.0f;
    // A grid of 8 px or less would divide by zero (or flip the sign) here; a value must never come out NaN.
    const float v = juce::jlimit (-1.0f, 1.0f, (h2 - position.y) / juce::jmax (h2 - 4.0f, 1.0f));
    sequencer.setStepValue (row, step, v);
}

void StepGrid::editLane (juce::Point<float> position)
{
    const int step = cellAt (position.x);
    if (step < 0)
        return;
    // 1 at 2 px below the top, 0 at 2 px above the bottom. At height 44, y = 12 gives 1 - 10 / 40
    // = 0.75.
    const float t = juce::jlimit (0.0f, 1.0f, 1.0f - (position.y - 2.0f) / juce::jmax ((float) getHeight() - 4.0f, 1.0f));
    const int scene = sequencer.getSelectedScene();
    // The row index is fixed at construction, so a row removed since then can leave it out of
    // range until the strips are rebuilt.
    if (row < 0 || row >= sequencer.rowCount() || scene < 0 || scene >= Sequencer::numScenes)
        return;
    const auto r = sequencer.getRow (row, scene);
    const auto k = (size_t) step;

    // Changes one row in the core obtained from copyCore and hands the whole core back through
    // publish. The row count is tested again because it belongs to this core, not to the earlier
    // rowCount() call.
    const auto write = [&] (auto&& edit)
    {
        auto core = sequencer.copyCore (scene);
        if (row >= (int) core->rows.size())
            return;
        edit (core->rows[(size_t) row]);
        sequencer.publish (scene, std::move (core));
    };

    if (lane == Lane::probability)
    {
        // Snaps to steps of 5 %: t = 0.52 becomes 10.4, rounds to 10 and gives 0.5. The comparison
        // below avoids publishing again while a drag stays on the same step.
        const float q = (float) std::round (t * 20.0f) / 20.0f;
        if (std::abs (r.probability[k] - q) > 0.0001f)
            write ([&] (Sequencer::Row& w) { w.probability[k] = juce::jlimit (0.0f, 1.0f, q); });
    }
    else if (lane == Lane::ratchet)
    {
        // Four equal zones from the bottom up: t = 0.5 gives 1 + 2 = 3. At t = 1 the sum is 5,
        // which the limit brings back to 4.
        const int n = juce::jlimit (1, 4, 1 + (int) (4.0f * t));
        if (n != (int) r.ratchets[k])
            write ([&] (Sequencer::Row& w) { w.ratchets[k] = (std::uint8_t) n; });
    }
}
} // namespace lumvar::ui
