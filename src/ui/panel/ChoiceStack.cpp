/*
 * Lays out choices as a centred grid, paints them and turns a click into a parameter change.
 * cellBounds is the one source of geometry: painting uses it directly, while hover, tooltip and
 * click reach it through cellAt. mouseUp does not set current itself; it writes the parameter
 * through the attachment, whose callback sets current and repaints, so changes from elsewhere take
 * the same path. An optional live value is polled by the timer and handed to the picture.
 */
#include "ui/panel/ChoiceStack.h"

#include "ui/panel/EffectPanel.h"

namespace lumvar::ui
{
ChoiceStack::ChoiceStack (juce::RangedAudioParameter& p, juce::UndoManager* undo, Picture pic,
                          juce::StringArray choiceNames, std::atomic<float>* live)
    : FrameTimer (this),
      parameter (p),
      undoManager (undo),
      attachment (p, [this] (float plain) {
          current = juce::roundToInt (plain);
          repaint();
      }, undo),
      picture (std::move (pic)),
      names (std::move (choiceNames)),
      liveValue (live),
      count (p.getNumSteps() < 2 ? 1 : p.getNumSteps())
{
    // Called from the body because current is declared after attachment: a value set while the
    // members are still being built would be overwritten by its initial 0.
    attachment.sendInitialUpdate();
    updateTimer();
}

void ChoiceStack::updateTimer()
{
    // The live value is read only while the stack is on screen; shown again, it catches up at once.
    if (liveValue == nullptr)
        return;
    if (! isShowing())
    {
        stopTimer();
    }
    else if (! isTimerRunning())
    {
        timerCallback();
        startTimer (66);
    }
}

ChoiceStack::~ChoiceStack() = default;

int ChoiceStack::columns() const
{
    // Four makes a square of 2 by 2 instead of a row of three with one left over.
    if (count == 4)
        return 2;
    return count <= 0 ? 1 : juce::jmin (count, 3);
}

int ChoiceStack::rows() const
{
    const int c = columns();
    return juce::jmax (1, (count + c - 1) / c);
}

// Repeats the rules of columns and rows because it has no instance to ask, so change them
// together. Twelve choices give 3 columns and 4 rows: 4 * 20 + 3 * 4 = 92.
int ChoiceStack::preferredHeight (int n)
{
    const int c = n == 4 ? 2 : (n <= 0 ? 1 : juce::jmin (n, 3));
    const int r = juce::jmax (1, (n + c - 1) / c);
    return r * cellHeight + (r - 1) * gap;
}

juce::Rectangle<float> ChoiceStack::cellBounds (int i) const
{
    const int cols = columns(), rs = rows();
    const int w = getWidth(), h = getHeight();
    const int cw = juce::jmin (cellWidth, (w - (cols * gap - gap)) / cols);
    const int ch = juce::jmin (cellHeight, (h - (rs * gap - gap)) / rs);
    const int r = i / cols, c = i % cols;
    // A short last row is centred by its own cell count. With 5 choices in a width of 120, cells
    // are 32 wide; the first row starts at x = 8, the second holds two cells, 68 across, and
    // starts at x = 26.
    const int k = juce::jmin (cols, count - r * cols);
    const int x = (w - (k * cw + (k * gap - gap))) / 2 + c * (cw + gap);
    const int y = (h - (rs * ch + (rs * gap - gap))) / 2 + r * (ch + gap);
    return juce::Rectangle<int> (x, y, cw, ch).toFloat();
}

int ChoiceStack::cellAt (juce::Point<float> p) const
{
    for (int i = 0; i < count; ++i)
        if (cellBounds (i).expanded (2.0f).contains (p))
            return i;
    return -1;
}

juce::String ChoiceStack::getTooltip()
{
    const int i = cellAt (getMouseXYRelative().toFloat());
    return juce::isPositiveAndBelow (i, names.size()) ? names[i] : juce::String();
}

void ChoiceStack::paint (juce::Graphics& g)
{
    const auto a = accentOf (this);
    const float live = liveValue != nullptr ? liveValue->load (std::memory_order_relaxed) : 0.0f;
    for (int i = 0; i < count; ++i)
    {
        const auto r = cellBounds (i);
        const bool selected = i == current;
        const float f = fadeAmount (*this, "hover" + juce::String (i), i == hovered && ! selected);
        const juce::Rectangle<float> frame (r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax (0.0f, r.getWidth() - 1.0f),
                                            juce::jmax (0.0f, r.getHeight() - 1.0f));
        if (selected)
        {
            g.setColour (a);
            g.fillRoundedRectangle (frame, 4.0f);
        }
        else
        {
            g.setColour (a.withAlpha (f * 0.5f + 0.3f));
            g.drawRoundedRectangle (frame, 4.0f, 1.0f);
        }
        if (picture)
        {
            const juce::Rectangle<float> box (r.getX() + 5.5f, r.getY() + 4.5f, juce::jmax (0.0f, r.getWidth() - 11.0f),
                                              juce::jmax (0.0f, r.getHeight() - 9.0f));
            const auto colour = selected ? a.interpolatedWith (juce::Colour (0xff0a0b0e), 0.72f)
                                         : a.withAlpha (f * 0.15f + 0.85f);
            picture (g, box, i, colour, live);
        }
    }
}

void ChoiceStack::mouseMove (const juce::MouseEvent& e)
{
    const int i = cellAt (e.position);
    if (i != hovered)
    {
        hovered = i;
        repaint();
    }
}

void ChoiceStack::mouseExit (const juce::MouseEvent&)
{
    if (hovered != -1)
    {
        hovered = -1;
        repaint();
    }
}

void ChoiceStack::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mouseWasDraggedSinceMouseDown())
        return;
    const int i = cellAt (e.position);
    // Stopping on the selected cell starts no gesture and keeps the naming below from touching an
    // earlier undo step.
    if (i < 0 || i == current)
        return;
    attachment.setValueAsCompleteGesture ((float) i);
    // Has to follow the change: the attachment begins a new transaction with its gesture, and
    // naming earlier would label the previous one.
    nameOpenStep (undoManager, "Choose " + parameter.getName (64));
}

// liveValue is read without a null check, which holds because updateTimer returns before calling
// this or starting the timer when there is none.
void ChoiceStack::timerCallback()
{
    const float v = liveValue->load (std::memory_order_relaxed);
    if (v != lastLiveValue)
    {
        lastLiveValue = v;
        repaint();
    }
}
} // namespace lumvar::ui
