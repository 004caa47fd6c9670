/*
 * Builds a grid of controls from a table of entries, binds them to their parameters and keeps them
 * up to date. The constructor turns entries into cells, each holding a control with its
 * attachment, caption and modulation parts. setCurrentPage() derives visibility from the active
 * page and each cell's shown flag, then calls resized(), which places the visible cells and leaves
 * the group caption areas for paint(). While the panel is on screen and polling, timerCallback()
 * re-evaluates the registered conditions and texts, and a cell that appears or disappears goes
 * back through setCurrentPage().
 */
#include "ui/panel/EffectPanel.h"

#include "core/ParameterIds.h"
#include "ui/panel/ChoiceDescriptions.h"
#include "ui/panel/ChoiceStack.h"

namespace lumvar::ui
{
namespace
{
constexpr juce::uint32 outlineColour = 0xff2a2c36;
constexpr juce::uint32 secondaryText = 0xff7e8290;
constexpr int margin = 14;
constexpr int headerHeight = 28;
constexpr int captionBand = 14;
constexpr int compactRowHeight = 22;

juce::String controlTooltip (const ControlEntry& e, const juce::RangedAudioParameter& p)
{
    return e.tooltip.isNotEmpty() ? e.tooltip : p.getName (64);
}
} // namespace

// Names the current undo step only while it is empty, so a step that already holds changes keeps
// its name. Without an undo manager it does nothing.
void nameOpenStep (juce::UndoManager* undo, const juce::String& name)
{
    if (undo != nullptr && undo->getNumActionsInCurrentTransaction() == 0)
        undo->setCurrentTransactionName (name);
}

// Box ids are the choice index plus one, because a ComboBox uses id 0 for "nothing selected".
// Updates coming from the parameter are set without notification, so they do not return through
// comboBoxChanged() as a new choice.
ChoiceBoxAttachment::ChoiceBoxAttachment (juce::RangedAudioParameter& p, juce::ComboBox& b, juce::UndoManager* undo)
    : parameter (p),
      box (b),
      undoManager (undo),
      attachment (p, [this] (float plain) { box.setSelectedId (juce::roundToInt (plain) + 1, juce::dontSendNotification); }, undo)
{
    box.addListener (this);
    attachment.sendInitialUpdate();
}

ChoiceBoxAttachment::~ChoiceBoxAttachment()
{
    box.removeListener (this);
}

void ChoiceBoxAttachment::comboBoxChanged (juce::ComboBox*)
{
    const int index = box.getSelectedId() - 1;
    // No selection gives index -1 and is ignored. A choice equal to the current value is dropped
    // too, so it opens no gesture and no undo step.
    if (index < 0 || index == juce::roundToInt (parameter.convertFrom0to1 (parameter.getValue())))
        return;
    attachment.setValueAsCompleteGesture ((float) index);
    // Named after the write, because the gesture starts a new transaction and a name set before it
    // would be lost.
    if (undoManager != nullptr)
        undoManager->setCurrentTransactionName ("Choose " + parameter.getName (64));
}

EffectPanel::EffectPanel (juce::AudioProcessorValueTreeState& t, ModulationEngine& mod, juce::String panelTitle,
                          std::vector<ControlEntry> entries, juce::AudioProcessorValueTreeState* fallbackTree)
    : FrameTimer (this), tree (t), modulation (mod), title (std::move (panelTitle))
{
    cells.reserve (entries.size());
    for (auto& e : entries)
    {
        // The panel's own tree is asked first, then the fallback. owner remembers which one had
        // the parameter, since attachments, ring and undo manager must all belong to that tree. An
        // entry found in neither gets no cell.
        auto* owner = &tree;
        auto* param = tree.getParameter (e.paramId);
        if (param == nullptr && fallbackTree != nullptr)
        {
            owner = fallbackTree;
            param = fallbackTree->getParameter (e.paramId);
        }
        if (param == nullptr)
            continue;

        Cell c;
        c.id = e.paramId;
        c.label = e.label;
        c.page = e.page;
        // Clamped to at least 1 so that resized() can divide by the sum of the spans.
        c.span = juce::jmax (1, e.span);
        c.group = e.group;
        c.newRow = e.newRow;
        c.skip = juce::jmax (0, e.skip);
        c.inHeader = e.inHeader;
        c.stacked = e.stacked;
        c.parameter = param;
        c.undoManager = owner->undoManager;

        // The parameter's class picks the control: a SnappedBool becomes a switch or toggle, a
        // float a knob, and a choice a combo box or a stack of pictures.
        if (dynamic_cast<SnappedBool*> (param) != nullptr)
        {
            std::unique_ptr<juce::Button> button;
            if (e.names.size() == 2)
            {
                button = std::make_unique<SegmentedSwitch> (e.label, e.names[0], e.names[1]);
                c.isSegmented = true;
            }
            else
            {
                button = std::make_unique<ModulatableToggle> (e.label);
                c.isPlainToggle = true;
                // The toggle already carries the label as its button text, so the cell keeps none.
                c.label = {};
            }
            button->setTooltip (controlTooltip (e, *param));
            // Makes the panel hear clicks on the control itself, which is how mouseDown() opens
            // the modulation menu.
            button->addMouseListener (this, false);
            c.buttonAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (*owner, e.paramId, *button);
            // JUCE calls onClick after the button's listeners, so the attachment has already
            // opened its step and the name lands on that one.
            button->onClick = [u = owner->undoManager, name = "Switch " + param->getName (64)] { nameOpenStep (u, name); };
            c.modulatable = true;
            c.control = std::move (button);
        }
        else if (dynamic_cast<juce::AudioParameterFloat*> (param) != nullptr)
        {
            auto slider = std::make_unique<juce::Slider> (juce::Slider::RotaryHorizontalVerticalDrag, juce::Slider::NoTextBox);
            // Angles run clockwise from the top: 1.25 pi is 225 degrees, at the lower left, and
            // 2.75 pi is 135 degrees past a full turn, at the lower right. That makes a sweep of
            // 270 degrees which stops at both ends.
            slider->setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
            slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (secondaryText));
            slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
            slider->setTooltip (controlTooltip (e, *param));
            slider->addMouseListener (this, false);
            c.sliderAttachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (*owner, e.paramId, *slider);
            c.ring = std::make_unique<PanelModRing> (*owner, modulation, e.paramId);
            c.badges = std::make_unique<ModBadges> (modulation, e.paramId);
            c.badges->setUndoManager (owner->undoManager);
            c.isKnob = c.modulatable = true;
            c.control = std::move (slider);
        }
        else if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param))
        {
            if (e.picture)
            {
                auto* live = e.liveParamId.isNotEmpty() ? owner->getRawParameterValue (e.liveParamId) : nullptr;
                c.control = std::make_unique<ChoiceStack> (*param, owner->undoManager, e.picture, choice->choices, live);
                c.isChoiceStack = true;
                c.choiceCount = choice->choices.size();
            }
            else
            {
                auto box = std::make_unique<juce::ComboBox>();
                // Unnamed choices are left out but still use up their id, so the others keep
                // matching their index: "A", "", "C" get ids 1 and 3, and id 3 maps back to index
                // 2. The items must be in place before the attachment below selects one by id.
                for (int i = 0; i < choice->choices.size(); ++i)
                    if (choice->choices[i].isNotEmpty())
                        box->addItem (choice->choices[i], i + 1);
                // Unlike knobs and switches, a box without a tooltip of its own does not fall back
                // to the parameter's name.
                if (e.tooltip.isNotEmpty())
                    box->setTooltip (e.tooltip);
                setMenuHints (*box, choiceDescriptions (e.paramId));
                box->getProperties().set ("justify", e.inHeader ? "right" : "centred");
                c.comboAttachment = std::make_unique<ChoiceBoxAttachment> (*param, *box, owner->undoManager);
                c.control = std::move (box);
            }
        }
        else
        {
            // Leaves before the shared steps below, which need a control.
            continue;
        }

        c.control->setComponentID (e.paramId);
        addAndMakeVisible (*c.control);
        if (c.ring != nullptr)
        {
            addAndMakeVisible (*c.ring);
            c.ring->toFront (false);
        }
        if (c.badges != nullptr)
            addAndMakeVisible (*c.badges);

        // A combo box has no flag of its own; it is what remains when the other four kinds are
        // ruled out.
        const bool combo = ! c.isKnob && ! c.isSegmented && ! c.isPlainToggle && ! c.isChoiceStack;
        if (c.label.isNotEmpty() && (c.isKnob || c.isSegmented || c.isChoiceStack || (combo && e.labelled)))
        {
            c.caption = std::make_unique<juce::Label> (juce::String(), c.label);
            c.caption->setJustificationType (juce::Justification::centred);
            c.caption->setColour (juce::Label::textColourId, juce::Colour (secondaryText));
            c.caption->setFont (uiFont (c.isKnob ? 12.0f : 11.0f, c.isKnob));
            c.caption->setBorderSize ({});
            c.caption->setInterceptsMouseClicks (false, false);
            addAndMakeVisible (*c.caption);
        }
        cells.push_back (std::move (c));
    }

    // Runs once all cells are complete, as the value tag needs both knob and caption. The lambda
    // reads accent when called, so it follows a later change of colour.
    for (auto& c : cells)
    {
        if (c.isKnob && c.caption != nullptr)
            valueTag.attach (*c.slider(), *c.caption, [this] { return accent; });
        if (c.isKnob)
            nameDragSteps (c);
    }
    setAccent (juce::Colour (0xff5aa9ff));
}

EffectPanel::~EffectPanel()
{
    stopTimer();
    // A knob destroyed mid-drag would leave its attachment's gesture open for good: the attachment goes
    // first and never hears the drag end. Ending the drag while both live closes it, and any linked twin's.
    for (auto& c : cells)
        if (auto* s = c.slider(); s != nullptr && s->isMouseButtonDown())
        {
            const auto now = juce::Time::getCurrentTime();
            s->mouseUp (juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), {}, {}, 0.0f, 0.0f, 0.0f,
                                          0.0f, 0.0f, s, s, now, {}, now, 1, false));
        }
}

void EffectPanel::nameDragSteps (Cell& c)
{
    // The attachment opens an unnamed step when the drag starts; the step takes the parameter's name.
    auto& slider = *c.slider();
    // A handler already on the slider is kept and runs after the naming; plain assignment would
    // silence it.
    auto previous = std::move (slider.onDragStart);
    slider.onDragStart = [previous, u = c.undoManager, name = "Change " + c.parameter->getName (64)] {
        nameOpenStep (u, name);
        if (previous)
            previous();
    };
}

// Returns null for an id without a cell, which includes table entries the constructor skipped.
const EffectPanel::Cell* EffectPanel::findCell (const juce::String& paramId) const
{
    for (auto& c : cells)
        if (c.id == paramId)
            return &c;
    return nullptr;
}

// Also called with the page unchanged, when timerCallback() finds that a cell's shown flag has
// flipped. It ends in a layout because hidden cells take no room in the grid.
void EffectPanel::setCurrentPage (int page)
{
    activePage = page;
    for (int i = 0; i < pageButtons.size(); ++i)
        pageButtons[i]->setToggleState (i == page, juce::dontSendNotification);

    for (auto& c : cells)
    {
        const bool visible = c.shown && onActivePage (c);
        c.control->setVisible (visible);
        if (c.caption != nullptr)
            c.caption->setVisible (visible);
        if (c.badges != nullptr)
            c.badges->setVisible (visible);
        // A ring needs more than a visible cell: it stays hidden while its control is disabled.
        if (c.ring != nullptr)
            c.ring->setVisible (visible && c.control->isEnabled());
    }
    resized();
}

// Places a toggle, switch or combo box in a cell whose left edge is cx and width cw, with my as
// the control's vertical centre.
void EffectPanel::placeSmall (Cell& c, int cx, int cw, int my)
{
    auto& control = *c.control;
    if (c.isPlainToggle)
    {
        control.getProperties().set ("small", true);
        const int tw = juce::jmin (smallToggleWidth (static_cast<juce::Button&> (control).getButtonText()), cw - 4);
        // The toggle aims 9 px right of the cell's centre but stays 2 px inside both edges. With
        // cx 14, cw 100 and a 90 px toggle, wanted is 73 and the right limit 67, so it spans 22 to
        // 112.
        const int wanted = cx + cw / 2 + 9;
        const int lowest = cx + 2 + tw / 2;
        const int centre = wanted < lowest ? lowest : juce::jmin (wanted, cx + cw - 2 - (tw - tw / 2));
        control.setBounds (centre - tw / 2, my - 11, tw, 22);
        return;
    }
    const int width = c.isSegmented ? juce::jmin (cw - 8, 64) : juce::jmin (cw - 8, c.span > 1 ? 150 : 110);
    const int centre = cx + cw / 2;
    control.setBounds (centre - width / 2, my - 13, width, 26);
    // The caption ends 3 px above the box, which starts at my - 13.
    if (c.caption != nullptr)
        c.caption->setBounds (centre - (cw - 4) / 2, my - 30, cw - 4, 14);
}

void EffectPanel::resized()
{
    if (cells.empty())
        return;

    const int W = getWidth(), H = getHeight();
    int contentWidth = juce::jmax (0, W - 2 * margin);
    // y and remaining move together from here on: what a part takes from the height is added to y
    // and cut from remaining, and jmin lets a small panel shrink the parts.
    int remaining = juce::jmax (0, H);
    int y = 0;

    if (title.isNotEmpty())
    {
        const juce::Rectangle<int> header (margin, 0, contentWidth, juce::jmin (remaining, headerHeight));
        remaining -= header.getHeight();
        y = header.getHeight();
        int free = header.getWidth();
        // Buttons fill the header from the right, last page first, in slots of 64 px with 2 px
        // between them. In a 400 px header the last of two starts at 338 and the other at 272,
        // both 60 px wide.
        for (int i = pageButtons.size(); --i >= 0;)
        {
            const int slot = juce::jmin (free, 64);
            free -= slot;
            pageButtons[i]->setBounds (header.getX() + free + 2, header.getY() + 4, juce::jmax (0, slot - 4),
                                       juce::jmax (0, header.getHeight() - 8));
            free -= juce::jmin (free, 2);
        }
        for (auto& c : cells)
        {
            if (! c.inHeader || ! c.shown || ! onActivePage (c))
                continue;
            // A header control takes at most half of the width left over, up to 120 px, so the
            // title keeps some room: 268 px free gives 120, 100 px free gives 50.
            const int w = juce::jmin (free / 2, 120, free);
            free -= w;
            c.control->setBounds (header.getX() + free, header.getY() + 3, juce::jmax (0, w),
                                  juce::jmax (0, header.getHeight() - 6));
        }
    }

    const int g = juce::jmin (remaining, 8);
    y += g;
    remaining -= g;
    // The bottom gap only reduces the height; y stays, as nothing is placed there.
    remaining -= juce::jmin (remaining, 10);

    int gridWidth = contentWidth;
    const bool sideShown = sideComponent != nullptr && sideComponent->isVisible();
    const bool extraShown = extraComponent != nullptr && extraComponent->isVisible();
    // The extra component shares the side column only while the side component is visible;
    // otherwise it gets a strip of full width above the grid.
    const bool extraBeside = extraBesideSide && sideShown;

    if (extraShown && ! extraBeside)
    {
        const int h = juce::jmin (remaining, extraHeight);
        extraComponent->setBounds (margin, y, contentWidth, h);
        const int gap = juce::jmin (remaining - h, 10);
        y += h + gap;
        remaining -= h + gap;
    }

    if (sideShown)
    {
        const int sw = juce::jmin (contentWidth, sideWidth);
        // The column is cut from the right and the grid gives up another 16 px as a gap. With 600
        // px of content and a sideWidth of 200, the column starts at 414 and the grid is 384 wide.
        contentWidth -= sw;
        juce::Rectangle<int> column (contentWidth + margin, y, sw, remaining);
        gridWidth = contentWidth - juce::jmin (contentWidth, 16);
        if (extraBeside && extraShown)
        {
            // The extra component may use up to a third of the column's height, and the side
            // component is centred in what is left.
            extraComponent->setBounds (column.removeFromTop (juce::jmin (remaining / 3, extraHeight)));
            column.removeFromTop (juce::jmin (column.getHeight(), 6));
        }
        const int h = juce::jmin (column.getHeight(), sideHeight);
        sideComponent->setBounds (column.getX() + (column.getWidth() - sideWidth) / 2,
                                  column.getY() + (column.getHeight() - h) / 2, sideWidth, h);
    }

    std::vector<Cell*> list;
    for (auto& c : cells)
    {
        // Pairings are worked out anew in each layout, since visibility may have changed. A paired
        // cell is not in the list, so its own span, skip, group and newRow have no effect.
        c.partner = nullptr;
        if (! c.shown || ! onActivePage (c) || c.inHeader)
            continue;
        // A stack's placement has no room for a partner, so it takes none.
        if (c.stacked && ! list.empty() && list.back()->partner == nullptr && ! list.back()->isKnob
            && ! list.back()->isChoiceStack)
            list.back()->partner = &c;
        else
            list.push_back (&c);
    }
    // Cleared before the early return, so a page without grid cells does not paint the captions of
    // the previous one.
    groupCaptions.clear();
    if (list.empty())
    {
        repaint();
        return;
    }

    std::vector<std::vector<Cell*>> rows;
    const bool explicitRows = std::any_of (list.begin(), list.end(), [] (const Cell* c) { return c->newRow; });
    int columns = 1;
    if (! explicitRows)
    {
        int total = 0;
        for (auto* c : list)
            total += c->span;
        const int fit = gridWidth / juce::jmax (1, minColumnWidth);
        const int guess = fit >= 1 ? juce::jmin (fit, total) : 1;
        // Rows are the total span divided by the columns that fit, rounded up, with at least two
        // rows from a total of 7. The columns are then recomputed to even the rows out: a total of
        // 7 with room for 8 gives 2 rows of 4 columns, not one row of 7.
        const int rowCount = juce::jmax ((total + guess - 1) / guess, total >= 7 ? 2 : 1);
        columns = (total + rowCount - 1) / rowCount;
        int used = 0;
        for (auto* c : list)
        {
            // A cell that would overrun the row starts a new one, but a row takes its first cell
            // whatever the span. Wide cells can therefore need more rows than rowCount: three
            // spans of 2 in 3 columns make three rows.
            if (rows.empty() || (used > 0 && used + c->span > columns))
            {
                rows.emplace_back();
                used = 0;
            }
            rows.back().push_back (c);
            used += c->span;
        }
    }
    else
    {
        for (auto* c : list)
        {
            if (rows.empty() || (c->newRow && ! rows.back().empty()))
                rows.emplace_back();
            rows.back().push_back (c);
        }
        for (auto& row : rows)
        {
            int sum = 0;
            for (auto* c : row)
                sum += c->skip + c->span;
            // The widest row, skipped columns included, sets the column count for all rows, so
            // columns line up from row to row.
            columns = juce::jmax (columns, sum);
        }
    }

    const int numRows = (int) rows.size();
    std::vector<bool> captioned ((size_t) numRows), compact ((size_t) numRows);
    int compactRows = 0, captionRows = 0;
    for (int r = 0; r < numRows; ++r)
    {
        auto& row = rows[(size_t) r];
        captioned[(size_t) r] = std::any_of (row.begin(), row.end(), [] (const Cell* c) { return c->group.isNotEmpty(); });
        // Rows holding nothing but plain toggles get a fixed low height, leaving more to the
        // others. This needs explicit rows and at least two of them.
        compact[(size_t) r] = explicitRows && numRows >= 2
                              && std::all_of (row.begin(), row.end(), [] (const Cell* c) { return c->isPlainToggle; });
        compactRows += compact[(size_t) r] ? 1 : 0;
        captionRows += captioned[(size_t) r] ? 1 : 0;
    }

    const int colW = gridWidth / columns;
    // Caption bands and compact rows are paid for first and the other rows share the rest. With
    // 300 px, three rows, one of them compact and one captioned, that is (300 - 22 - 14) / 2 =
    // 132. The jmax avoids dividing by zero when all rows are compact.
    const int rowH = (remaining - compactRowHeight * compactRows - captionBand * captionRows)
                     / juce::jmax (1, numRows - compactRows);

    for (int r = 0; r < numRows; ++r)
    {
        const bool hasBand = captioned[(size_t) r];
        const bool isCompact = compact[(size_t) r];
        const int top = y + (hasBand ? captionBand : 0);
        const int height = isCompact ? compactRowHeight : rowH;
        int col = 0;
        const Cell* previous = nullptr;
        for (auto* cp : rows[(size_t) r])
        {
            auto& c = *cp;
            if (explicitRows)
                col += c.skip;
            const int x0 = col * colW;
            const int cx = x0 + margin, cw = c.span * colW;

            if (hasBand && c.group.isNotEmpty())
            {
                const juce::Rectangle<int> band (cx, top - captionBand, cw, captionBand);
                // Neighbours with the same group share one caption stretched over both. previous
                // starts as null in each row, so a caption does not continue into the next row.
                if (previous != nullptr && previous->group == c.group && ! groupCaptions.empty())
                {
                    auto& last = groupCaptions.back().area;
                    if (cw > 0)
                        last = last.isEmpty() ? band : last.getUnion (band);
                }
                else
                {
                    groupCaptions.push_back ({ c.group, band });
                }
            }
            previous = &c;
            col += c.span;

            if (isCompact)
            {
                // k is the size a knob of one column would have in a normal row, so the toggles
                // start 3 px left of where such a knob would. The right end is the cell's edge, as
                // col has already moved past the cell.
                const int k = juce::jmin (maxKnobSize, colW - 22, rowH - 23);
                const int x = x0 + cw / 2 + 20 - k / 2;
                c.control->getProperties().set ("small", true);
                c.control->setBounds (x, top, juce::jmax (20, col * colW + margin - x), height);
                continue;
            }

            // The knob and the 15 px for its caption are centred together. With cw 90, height 100
            // and a maxKnobSize of 56, k is 56, the knob starts 15 px below top and the caption 72
            // px below it.
            const int k = juce::jmin (cw - 22, maxKnobSize, height - 23);
            const int knobTop = top + height / 2 - (k + 15) / 2;
            if (c.isKnob)
            {
                // The 23 px are the 14 px margin, which x0 lacks, plus the 9 px shift that
                // placeSmall() gives toggles.
                const int mx = x0 + cw / 2 + 23;
                const juce::Rectangle<int> knob (mx - k / 2, knobTop, k, k);
                c.control->setBounds (knob);
                c.ring->setBounds (knob);
                if (c.caption != nullptr)
                    c.caption->setBounds (mx - (cw - 4) / 2, knobTop + k + 1, cw - 4, 14);
                c.badges->placeBeside (*c.slider());
                continue;
            }

            // The centre line of a knob in this row, so that smaller controls line up with the
            // knobs beside them.
            const int my = knobTop + k / 2;
            if (c.isChoiceStack)
            {
                const int n = c.choiceCount;
                // Four choices are sized for two columns, other counts for one to three. Each
                // column adds 36 px, so four choices want 70 px and three or more than four want
                // 106, capped by the cell.
                const int stackCols = n == 4 ? 2 : juce::jlimit (1, 3, n);
                const int width = juce::jmin (36 * stackCols - 2, cw - 4);
                const int h = juce::jmin (height - 22, ChoiceStack::preferredHeight (n) + 2);
                c.control->setBounds (cx + cw / 2 - width / 2, my - 23, width, h);
                if (c.caption != nullptr)
                    c.caption->setBounds (cx + cw / 2 - (cw - 4) / 2, my - 40, cw - 4, 14);
            }
            else if (c.partner != nullptr)
            {
                // A captioned partner needs more distance, as its caption starts 30 px above its
                // centre. Either way two boxes keep 8 px clear: the upper ends at my - 12 with the
                // caption at my - 4, or at my - 4 with the lower box at my + 4.
                const bool partnerCaption = c.partner->caption != nullptr;
                placeSmall (c, cx, cw, my - (partnerCaption ? 25 : 17));
                placeSmall (*c.partner, cx, cw, my + (partnerCaption ? 26 : 17));
            }
            else
            {
                placeSmall (c, cx, cw, my);
            }
        }
        y = top + height;
    }
    repaint();
}

void EffectPanel::paint (juce::Graphics& g)
{
    const int W = getWidth(), H = getHeight();
    fillPanelBackground (g, getLocalBounds().toFloat(), accent);

    if (title.isNotEmpty())
    {
        const int hh = juce::jmin (H, headerHeight);
        g.setColour (accent);
        g.setFont (uiFont (14.0f, true));
        g.drawText (title, juce::Rectangle<int> (margin, 0, juce::jmax (0, W - 2 * margin), hh),
                    juce::Justification::centredLeft, true);
        g.setColour (juce::Colour (outlineColour));
        g.fillRect (margin, hh, juce::jmax (0, W - 2 * margin), juce::jmax (0, juce::jmin (H - hh, 1)));
    }

    auto font = uiFont (10.0f, true).withExtraKerningFactor (0.08f);
    g.setFont (font);
    // The areas come from the last resized(), which repaints when it has rebuilt them.
    for (auto& caption : groupCaptions)
    {
        const auto a = caption.area;
        const auto text = caption.text.toUpperCase();
        g.setColour (juce::Colour (secondaryText));
        g.drawText (text, juce::Rectangle<int> (a.getX() + 4, a.getY(), juce::jmax (0, a.getWidth() - 8), juce::jmax (0, a.getHeight())),
                    juce::Justification::centredLeft, false);
        const float tw = font.getStringWidthFloat (text);
        // The rule after the text is drawn only if it comes out longer than 4 px. For a band of
        // 200 px with 60 px of text it runs from 72 to 196.
        if ((float) (a.getWidth() - 8) > tw + 12.0f)
        {
            g.setColour (juce::Colour (outlineColour));
            g.fillRect (juce::Rectangle<float> ((float) a.getX() + 4.0f + tw + 8.0f, (float) (a.getY() + (a.getHeight() - 1) / 2),
                                                (float) (a.getRight() - 4) - ((float) a.getX() + 4.0f + tw + 8.0f), 1.0f));
        }
    }
}

void EffectPanel::timerCallback()
{
    for (auto& p : choicePickers)
    {
        const auto t = p.text();
        // Compared with the text last written, so the box is touched only on a change, and without
        // notification, so the new text does not count as a choice.
        if (t != p.lastText)
        {
            p.lastText = t;
            p.box->setText (t, juce::dontSendNotification);
        }
    }

    for (auto& w : valueWatches)
    {
        const float v = w.watched->load (std::memory_order_relaxed);
        // NaN differs from any value, itself included, so its text is refreshed on every tick.
        if (v != w.lastValue || std::isnan (v))
        {
            w.lastValue = v;
            w.slider->updateText();
        }
    }

    // Flips are collected first, so several cells changing in one tick cost a single layout.
    bool visibilityChanged = false;
    for (auto& c : cells)
    {
        if (! c.shownWhen)
            continue;
        const bool s = c.shownWhen();
        if (s != c.shown)
        {
            c.shown = s;
            visibilityChanged = true;
        }
    }
    if (visibilityChanged)
        setCurrentPage (activePage);

    for (auto& t : pageTitles)
    {
        // A title may be registered for a page that has no button; it is passed over.
        if (t.pageIndex >= pageButtons.size())
            continue;
        const auto text = t.title();
        if (text != pageButtons[t.pageIndex]->getButtonText())
            pageButtons[t.pageIndex]->setButtonText (text);
    }

    for (auto& e : enableConditions)
    {
        const bool enabled = e.predicate (e.watched->load (std::memory_order_relaxed));
        // The control is touched only when the result flips, not on every tick.
        if (enabled != e.enabled)
        {
            e.enabled = enabled;
            applyEnableCondition (e.paramId, enabled, e.altTooltip);
        }
    }
}

void EffectPanel::startPolling()
{
    // The request is remembered even while the panel is off screen; updateTimer() then starts the
    // timer once the panel shows.
    polling = true;
    if (isShowing() && ! isTimerRunning())
        startTimer (100);
}

void EffectPanel::updateTimer()
{
    // A panel off screen does not poll; shown again, it catches up at once.
    if (! polling)
        return;
    if (! isShowing())
    {
        stopTimer();
    }
    else if (! isTimerRunning())
    {
        // Called directly because the timer's first tick would come only after 100 ms.
        timerCallback();
        startTimer (100);
    }
}

void EffectPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;
    // eventComponent tells which control was clicked. Knobs, switches and toggles are modulatable;
    // for combo boxes and picture stacks no menu opens here.
    for (auto& c : cells)
        if (c.modulatable && c.control.get() == e.eventComponent)
        {
            showModulationMenu (c, *c.control);
            return;
        }
}

void EffectPanel::showModulationMenu (const Cell& cell, juce::Component& target)
{
    juce::PopupMenu menu;
    auto listing = fillRouteMenu (menu, modulation, cell.id, true);
    // The callback runs after this method has returned, so it takes a copy of the id instead of
    // the cell. It also owns the listing the menu was filled from, because the result number is
    // read against that listing.
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&target),
                        [&engine = modulation, id = cell.id, listing = std::move (listing), u = undo()] (int result) {
                            // Closing the editor dismisses the menu, and the processor may be gone before that
                            // result arrives; a dismissed menu has nothing to apply, so the engine is not touched.
                            if (result != 0)
                                applyRouteMenuResult (result, engine, id, listing, u);
                        });
}
} // namespace lumvar::ui
