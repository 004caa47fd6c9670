/*
 * Keeps a scrolled list of strips matching the sequencer's rows. Each poll first compares a text
 * signature of the rows with the last one and replaces all strips if it differs, then refreshes
 * the strips and lays them out again when a title changed. Layout measures all titles together, so
 * one long title moves the grid column of every strip. Without rows, the panel paints a hint in
 * the list's place.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "core/ParameterIds.h"
#include "ui/sequencer/Polling.h"
#include "modulation/ModulationEngine.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace lumvar::ui
{
namespace
{
constexpr int pollMs = 125;
constexpr int barHeight = 32;
constexpr int valueGridHeight = 60;
// One above the highest slot index, 8, so rows that belong to no slot sort last.
constexpr int noSlot = 9;

const juce::String emptyText = juce::String::fromUTF8 (
    "Put an effect in a slot to get its On row here, or right-click\nany knob or switch \xe2\x86\x92 Sequencer row");
} // namespace

SequencerPanel::SequencerPanel (juce::AudioProcessorValueTreeState& s, juce::AudioProcessorValueTreeState& e,
                                ModulationEngine& engine)
    : FrameTimer (this), state (s), effects (e), sequencer (engine.getSequencer())
{
    setName ("SequencerPanel");
    sceneBar = std::make_unique<SceneBar> (state, sequencer);
    sceneBar->onViewChanged = [this] (bool shown) { setRowControlsShown (shown); };
    addAndMakeVisible (*sceneBar);

    // The false keeps the viewport from deleting content, which is a member of this panel.
    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    addAndMakeVisible (viewport);

    rebuildRows();
    updateTimer();
}

SequencerPanel::~SequencerPanel()
{
    stopTimer();
    strips.clear();
}

void SequencerPanel::updateTimer()
{
    pollWhileShowing (*this, *this, pollMs, [this] { poll(); });
}

void SequencerPanel::poll()
{
    rebuildRows();
    bool titleChanged = false;
    // refresh() stands to the left of the || so that it still runs for strips after the first
    // changed title.
    for (auto& strip : strips)
        titleChanged = strip->refresh() || titleChanged;
    if (titleChanged)
        layoutRows();
}

void SequencerPanel::rebuildRows()
{
    const int scene = sequencer.getSelectedScene();
    const int count = sequencer.rowCount();
    std::vector<Sequencer::Row> rows;
    rows.reserve ((size_t) count);
    juce::String signature;
    for (int i = 0; i < count; ++i)
    {
        rows.push_back (sequencer.getRow (i, scene));
        // Two rows might give "a|g;b|v;". Steps, mute and lengths are left out, so editing them
        // does not rebuild the strips.
        signature << rows.back().dest << (rows.back().gate ? "|g;" : "|v;");
    }
    // The member starts as "-", which no built signature can equal, so the first call goes through
    // even with no rows.
    if (signature == rowSignature)
        return;
    rowSignature = signature;

    struct Key
    {
        int slot, notOnRow;
    };
    std::vector<Key> keys;
    for (const auto& r : rows)
    {
        const int slot = slotOfParameterId (r.dest);
        keys.push_back ({ slot < 0 ? noSlot : slot, slot >= 0 && r.dest == slotPrefix (slot) + "enabled" ? 0 : 1 });
    }
    std::vector<int> order ((size_t) count);
    std::iota (order.begin(), order.end(), 0);
    // Sorts by slot, with a slot's On row first; the stable sort keeps sequencer order among
    // equals. If row 0 is another parameter of slot 2, row 1 has no slot and row 2 is slot 2's On
    // row, the order becomes 2, 0, 1.
    std::stable_sort (order.begin(), order.end(), [&] (int a, int b)
    {
        const auto& ka = keys[(size_t) a];
        const auto& kb = keys[(size_t) b];
        return ka.slot != kb.slot ? ka.slot < kb.slot : ka.notOnRow < kb.notOnRow;
    });

    strips.clear();
    for (int index : order)
    {
        // The strip gets the row's index in the sequencer, not its place in the sorted list.
        strips.push_back (std::make_unique<RowStrip> (state, effects, sequencer, index));
        strips.back()->refresh();
        content.addAndMakeVisible (*strips.back());
    }
    layoutRows();
    repaint();
}

void SequencerPanel::showRow (const juce::String& destination)
{
    // A row added since the last poll has no strip yet, so the list is brought up to date before
    // the search.
    rebuildRows();
    for (auto& strip : strips)
        if (strip->getDestination() == destination)
        {
            viewport.setViewPosition (0, strip->getY());
            return;
        }
}

void SequencerPanel::setRowControlsShown (bool shown)
{
    rowControlsShown() = shown;
    for (auto& strip : strips)
        strip->setShowControls (shown);
    layoutRows();
}

void SequencerPanel::layoutRows()
{
    const int contentWidth = juce::jmax (0, viewport.getWidth() - scrollBarThickness - 2);
    const juce::Font titleFont (13.0f, juce::Font::bold);
    float widest = 60.0f;
    for (auto& strip : strips)
        widest = juce::jmax (widest, titleFont.getStringWidthFloat (strip->title.getText()));
    const int titleColumn = (int) std::ceil (widest) + 14;
    // Cell width plus 2: StepGrid trims 2 px from a cell's width and 4 from its height, which
    // leaves gate cells about square. With a content width of 800 and a title column of 74, 710 /
    // 32 + 2 rounds to 24.
    const int gateGridHeight = (int) std::nearbyint ((float) (contentWidth - titleColumn - 16) / 32.0f + 2.0f);

    int y = 0;
    for (auto& strip : strips)
    {
        strip->setColumns (titleColumn, gateGridHeight);
        // A gate grid of 24 px makes a strip of 62 px with controls and 34 without.
        const int height = juce::jmax (0, (strip->isGateRow() ? gateGridHeight : valueGridHeight)
                                              + (strip->controlsShown() ? 38 : 10));
        strip->setBounds (0, y, contentWidth, height);
        y += height + 2;
    }
    content.setSize (contentWidth, y);
}

void SequencerPanel::resized()
{
    const int h = getHeight();
    sceneBar->setBounds (0, 0, getWidth(), juce::jmin (h, barHeight));
    const int below = juce::jmin (h, barHeight);
    // At a height of 20 the bar takes all 20, and gap and viewport get 0.
    const int gap = juce::jmin (h - below, 2);
    viewport.setBounds (0, below + gap, getWidth(), h - below - gap);
    layoutRows();
}

void SequencerPanel::paint (juce::Graphics& g)
{
    if (! strips.empty())
        return;
    const auto area = viewport.getBounds();
    g.setColour (juce::Colour (0xff1a1b22));
    g.fillRect (area);
    g.setColour (juce::Colour (0xff7e8290));
    g.setFont (juce::Font (13.0f));
    g.drawFittedText (emptyText, area, juce::Justification::centred, 2);
}
} // namespace lumvar::ui
