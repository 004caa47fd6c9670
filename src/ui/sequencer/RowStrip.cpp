/*
 * Builds and lays out the strip for one sequencer row: title, step grid and a line of controls.
 * The constructor fills the controls from the selected scene, and most edits then go back through
 * one helper that changes the row in all scenes. Refreshing pulls the title, colour and mute state
 * from the parameters and the sequencer, without writing anything back. The row's kind and
 * destination are read once, at construction, and decide which controls exist and how the width is
 * shared out. Showing or hiding the controls, or changing the column sizes, runs the layout again.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "core/ParameterIds.h"
#include "ui/look/Accent.h"
#include "ui/look/MenuHints.h"
#include "ui/look/StyleProperties.h"
#include "ui/picker/EffectCategories.h"
#include "ui/sequencer/PatternMenu.h"

namespace lumvar::ui
{
namespace
{
constexpr int maxNameLength = 64;
constexpr int valueGridHeight = 60;

const juce::String onRowTip =
    "Every slot with an effect has this row; paint cells off to throw the slot out, or mute it";

void styleSlider (juce::Slider& s)
{
    s.setSliderStyle (juce::Slider::LinearHorizontal);
    s.getProperties().set (style::valueLeft, true);
    s.setTextBoxStyle (juce::Slider::TextBoxRight, false, 32, 16);
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff7e8290));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
}

// Takes the 1-based ids of the direction box; id 4, the random direction, uses the default "?".
juce::String arrowText (int id)
{
    switch (id)
    {
        case 1: return juce::String::fromUTF8 ("\xe2\x86\x92");
        case 2: return juce::String::fromUTF8 ("\xe2\x86\x90");
        case 3: return juce::String::fromUTF8 ("\xe2\x86\x94");
        default: return "?";
    }
}
} // namespace

// Returned by reference so that callers can both read and change it. A strip reads it once, at the
// end of its constructor; strips that already exist need setShowControls to follow a change.
bool& rowControlsShown()
{
    static bool shown = true;
    return shown;
}

// Reads the slot's type parameter as an index. A missing parameter or a value of zero or less
// gives 0, fractions are cut off, and larger values are capped at numEffectTypes.
int slotEffectType (juce::AudioProcessorValueTreeState& state, int slot)
{
    auto* raw = state.getRawParameterValue (slotTypeId (slot));
    if (raw == nullptr)
        return 0;
    const float v = raw->load (std::memory_order_relaxed);
    return v > 0.0f ? juce::jmin ((int) v, (int) pid::numEffectTypes) : 0;
}

int slotOfParameterId (const juce::String& id)
{
    return slotIndexOf (id);
}

void styleChoiceButton (juce::Button& button, juce::Colour colour)
{
    button.getProperties().set (style::choice, true);
    button.setColour (juce::TextButton::buttonOnColourId, colour);
    // Text on a lit button is the accent taken 72% of the way to near-black, so it keeps a tint
    // and still stands out from the accent behind it.
    button.setColour (juce::TextButton::textColourOnId, colour.interpolatedWith (juce::Colour (0xff0a0b0e), 0.72f));
    button.setColour (juce::TextButton::textColourOffId, colour);
}

// Tries sources in order: the slot's on switch, the effects' parameters, the main state's
// parameters, then the bare id. Slot numbers are shown from 1, so index 2 gives a title beginning
// with "3 ", then the effect name and " - ".
juce::String rowTitle (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects,
                       const juce::String& destination)
{
    const int slot = slotOfParameterId (destination);
    if (slot >= 0)
    {
        const juce::String effect = effectDisplayName (slotEffectType (state, slot));
        const auto prefix = juce::String (slot + 1) + " " + effect + " - ";
        if (destination == slotPrefix (slot) + "enabled")
            return prefix + "ON";
        if (auto* p = effects.getParameter (destination))
        {
            auto name = p->getName (maxNameLength);
            // Drops a first word that the effect name already contains: with effect "Reverb",
            // "Reverb Size" becomes "Size". The match ignores case. A name without a space is left
            // whole, so this can't empty a one-word name.
            if (name.containsChar (' '))
            {
                const auto first = name.upToFirstOccurrenceOf (" ", false, false);
                if ((effect + " ").containsIgnoreCase (first))
                    name = name.fromFirstOccurrenceOf (" ", false, false);
            }
            return prefix + name;
        }
        if (auto* p = state.getParameter (destination))
        {
            auto name = p->getName (maxNameLength);
            const auto slotWord = "Slot " + juce::String (slot + 1) + " ";
            // The prefix already carries the slot number, so "Slot 3 Mix" becomes "Mix".
            if (name.startsWith (slotWord))
                name = name.substring (slotWord.length());
            return prefix + name;
        }
    }
    if (auto* p = state.getParameter (destination))
        return p->getName (maxNameLength);
    return destination;
}

DirectionBox::DirectionBox()
{
    // Combo box ids must not be 0, which means no selection, so each id is the stored direction
    // plus one.
    for (int id = 1; id <= 4; ++id)
        addItem (arrowText (id), id);
    getProperties().set (style::compact, true);
    setMenuHint (*this, 1, "Forward: plays the steps left to right");
    setMenuHint (*this, 2, "Reverse: plays the steps right to left");
    setMenuHint (*this, 3, "Ping-pong: plays forward, then back again");
    setMenuHint (*this, 4, "Random: jumps to a random step each time, the same way in a given bar");
}

// Replaces the combo box's own menu so that entries can show the arrow and the name together,
// while the closed box has just the arrow.
void DirectionBox::showPopup()
{
    static const char* const names[] = { "Forward", "Reverse", "Ping-pong", "Random" };
    juce::PopupMenu menu;
    menu.setLookAndFeel (&getLookAndFeel());
    for (int id = 1; id <= 4; ++id)
        menu.addItem (id, arrowText (id) + "  " + names[id - 1], true, id == getSelectedId());
    // The strip may be deleted while the menu is open; the safe pointer then reads as null and the
    // result is dropped.
    juce::Component::SafePointer<DirectionBox> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                        [safe] (int result)
                        {
                            if (safe == nullptr)
                                return;
                            // Runs on dismissal too: it clears the box's menu-open state, without
                            // which the next click would not open the menu again.
                            safe->hidePopup();
                            if (result > 0)
                                safe->setSelectedId (result, juce::sendNotificationAsync);
                        });
}

SequencerPanel::RowStrip::RowStrip (juce::AudioProcessorValueTreeState& s, juce::AudioProcessorValueTreeState& e,
                                    Sequencer& seq, int r)
    : state (s), effects (e), sequencer (seq), row (r)
{
    // The kind and destination taken here are not read again by refresh(), so a strip fits its row
    // only while both stay the same.
    const auto data = sequencer.getRow (row, sequencer.getSelectedScene());
    gateRow = data.gate;
    dest = data.dest;

    muteButton.setClickingTogglesState (true);
    muteButton.setToggleState (data.muted, juce::dontSendNotification);
    muteButton.setTooltip ("Mute this row: its destination goes back to its own setting");
    // Muting goes through the sequencer's own call rather than writeAllScenes(); refresh() reads
    // the result back from the selected scene.
    muteButton.onClick = [this] { sequencer.setRowMuted (row, muteButton.getToggleState()); };
    addAndMakeVisible (muteButton);

    const auto titleText = rowTitle (state, effects, dest);
    title.setText (titleText, juce::dontSendNotification);
    title.setTooltip (isOnRow() ? onRowTip : "Destination: " + titleText);
    title.setFont (juce::Font (13.0f, juce::Font::bold));
    title.setBorderSize ({});
    addAndMakeVisible (title);

    for (int i = 1; i <= Sequencer::maxSteps; ++i)
        stepsBox.addItem (juce::String (i), i);
    stepsBox.setSelectedId (data.length, juce::dontSendNotification);
    stepsBox.setTooltip ("Steps");
    stepsBox.onChange = [this]
    {
        // With nothing selected the box gives id 0, which the clamp turns into a length of 1.
        const int length = juce::jlimit (1, Sequencer::maxSteps, stepsBox.getSelectedId());
        writeAllScenes ([length] (Sequencer::Row& w) { w.length = length; });
    };
    addAndMakeVisible (stepsBox);

    for (int i = 0; i < numNoteDivisions; ++i)
        stepLengthBox.addItem (noteDivisions[i].name, i + 1);
    // Divisions count from 0 and box ids from 1, hence the + 1 here and the - 1 in the handler.
    stepLengthBox.setSelectedId (data.division + 1, juce::dontSendNotification);
    stepLengthBox.setTooltip ("Step length");
    stepLengthBox.onChange = [this]
    {
        const int division = juce::jlimit (0, numNoteDivisions - 1, stepLengthBox.getSelectedId() - 1);
        writeAllScenes ([division] (Sequencer::Row& w) { w.division = division; });
    };
    addAndMakeVisible (stepLengthBox);

    if (gateRow)
    {
        addPercentSlider (gateSlider, gateCaption, "Gate", 100.0, data.gateLength * 100.0,
                          "How long each on cell stays on, as a share of its step (tied cells hold the whole step)",
                          [this] (float v) { writeAllScenes ([v] (Sequencer::Row& w) { w.gateLength = juce::jlimit (0.05f, 1.0f, v); }); });
        // addPercentSlider() sets a range from 0, so the range is narrowed afterwards to match the
        // 0.05 floor in the handler. The value is then set again for the new range; a gateLength
        // of 0.5 shows as 50%.
        gateSlider.setRange (5.0, 100.0, 1.0);
        gateSlider.setValue (data.gateLength * 100.0, juce::dontSendNotification);
    }
    else
    {
        smoothButton.setClickingTogglesState (true);
        smoothButton.setToggleState (data.smoothing, juce::dontSendNotification);
        smoothButton.setTooltip ("Glide from each value to the next instead of stepping");
        smoothButton.onClick = [this]
        {
            const bool on = smoothButton.getToggleState();
            writeAllScenes ([on] (Sequencer::Row& w) { w.smoothing = on; });
        };
        addAndMakeVisible (smoothButton);

        // Amount is signed and used as it stands, so it can't go through addPercentSlider(), which
        // starts at 0 and divides by 100.
        amountSlider.setRange (-1.0, 1.0, 0.01);
        amountSlider.setValue (data.amount, juce::dontSendNotification);
        amountSlider.setTooltip ("How far the row moves its destination, and which way");
        styleSlider (amountSlider);
        amountSlider.onValueChange = [this]
        {
            const float v = juce::jlimit (-1.0f, 1.0f, (float) amountSlider.getValue());
            writeAllScenes ([v] (Sequencer::Row& w) { w.amount = v; });
        };
        addAndMakeVisible (amountSlider);
        amountCaption.setText ("Amount", juce::dontSendNotification);
        amountCaption.setColour (juce::Label::textColourId, juce::Colour (0xff7e8290));
        amountCaption.setFont (juce::Font (11.0f));
        amountCaption.setJustificationType (juce::Justification::centredRight);
        amountCaption.setBorderSize ({ 0, 0, 0, 2 });
        addAndMakeVisible (amountCaption);
    }

    patternButton.framed = true;
    patternButton.setTooltip ("Pattern: copy, paste, clear, fill, invert, rotate");
    patternButton.onClick = [this] { showPatternMenu (sequencer, row, patternButton); };
    addAndMakeVisible (patternButton);

    // A slot's on row gets no remove button. The button is then never added as a child, although
    // resized() still reserves its place.
    if (! isOnRow())
    {
        removeButton.setButtonText (juce::String::fromUTF8 ("\xc3\x97"));
        removeButton.setTooltip ("Remove this row");
        removeButton.onClick = [this] { sequencer.removeRow (row); };
        addAndMakeVisible (removeButton);
    }

    addLaneButton (laneButtons[0], gateRow ? "Trig" : "Values", StepGrid::Lane::steps, "Edit the pattern");
    addLaneButton (laneButtons[1], "Prob", StepGrid::Lane::probability, "Edit each step's chance of playing");
    if (gateRow)
        addLaneButton (laneButtons[2], "Ratchet", StepGrid::Lane::ratchet,
                       "Edit how many times each cell retriggers in its step (1-4)");
    // Must not notify: the button's click handler uses the grid, which is not created until
    // further down.
    laneButtons[0].setToggleState (true, juce::dontSendNotification);

    directionBox.setSelectedId (data.direction + 1, juce::dontSendNotification);
    directionBox.setTooltip ("Play direction");
    directionBox.onChange = [this]
    {
        const int direction = juce::jlimit (0, 3, directionBox.getSelectedId() - 1);
        writeAllScenes ([direction] (Sequencer::Row& w) { w.direction = direction; });
    };
    addAndMakeVisible (directionBox);

    // The slider's maximum of 50% matches the handler's limit of 0.5 of a step.
    addPercentSlider (swingSlider, swingCaption, "Swing", 50.0, data.swing * 100.0,
                      "Delays every second step by this share of a step",
                      [this] (float v) { writeAllScenes ([v] (Sequencer::Row& w) { w.swing = juce::jlimit (0.0f, 0.5f, v); }); });
    addPercentSlider (varySlider, varyCaption, "Vary", 100.0, data.vary * 100.0,
                      gateRow ? "Each pass of the row, every cell flips with this chance"
                              : "Each pass of the row, every value wanders by up to this much",
                      [this] (float v) { writeAllScenes ([v] (Sequencer::Row& w) { w.vary = juce::jlimit (0.0f, 1.0f, v); }); });

    randomiseButton.framed = true;
    randomiseButton.setTooltip (gateRow ? "Randomise the row: a new pattern of cells, and a new take of its chances and Vary"
                                        : "Randomise the row: new values on every step, and a new take of its chances and Vary");
    // The grid is asked to repaint here so that the new cells show at once.
    randomiseButton.onClick = [this]
    {
        sequencer.randomiseCells (row);
        grid->repaint();
    };
    addAndMakeVisible (randomiseButton);

    grid = std::make_unique<StepGrid> (sequencer, row);
    grid->setTooltip (gateRow ? "Paint cells on or off; Alt-click to tie to the next cell; right-click for pattern tools"
                              : "Click or drag to draw values. Right-click for pattern tools.");
    addAndMakeVisible (*grid);

    // Collects what setShowControls() hides and shows. This has to come after all children are
    // added, since a control added later would stay visible on a collapsed strip. The title and
    // grid are left out because they are shown in both states.
    for (auto* c : getChildren())
        if (c->isVisible() && c != &title && c != grid.get())
            controls.push_back (c);

    setShowControls (rowControlsShown());
}

SequencerPanel::RowStrip::~RowStrip() = default;

bool SequencerPanel::RowStrip::isOnRow() const noexcept
{
    const int slot = slotOfParameterId (dest);
    return slot >= 0 && dest == slotPrefix (slot) + "enabled";
}

// Applies one edit to this row in every scene, so settings such as length and swing stay common to
// them while the steps may differ. Each scene's core is copied, changed and published in turn, so
// the edit runs several times and must not depend on running once.
template <typename Edit>
void SequencerPanel::RowStrip::writeAllScenes (Edit&& edit)
{
    // The row may have gone since the strip was built, so an index outside the sequencer does
    // nothing.
    if (row < 0 || row >= sequencer.rowCount())
        return;
    for (int s = 0; s < Sequencer::numScenes; ++s)
    {
        auto core = sequencer.copyCore (s);
        // A scene's copy is checked on its own, because its row count may differ from the one
        // tested above; such a scene is skipped and the rest are still edited.
        if (row >= (int) core->rows.size())
            continue;
        edit (core->rows[(size_t) row]);
        sequencer.publish (s, std::move (core));
    }
}

void SequencerPanel::RowStrip::addLaneButton (juce::TextButton& button, const juce::String& text, StepGrid::Lane lane,
                                              const juce::String& tip)
{
    button.setButtonText (text);
    button.setClickingTogglesState (true);
    // JUCE applies radio groups among siblings, so every strip can use group 1 without switching
    // off lane buttons in other strips.
    button.setRadioGroupId (1);
    button.setTooltip (tip);
    button.onClick = [this, &button, lane]
    {
        // The button that loses its place in the group can report a click as well; only the one
        // now lit may set the lane.
        if (button.getToggleState())
            grid->setLane (lane);
    };
    addAndMakeVisible (button);
}

// Sets up a slider shown in whole percent whose handler receives a fraction: 35 arrives as 0.35.
// The start value is in percent and is set before the handler is attached, so building the strip
// writes nothing to the sequencer.
void SequencerPanel::RowStrip::addPercentSlider (juce::Slider& slider, juce::Label& caption, const juce::String& captionText,
                                                 double maximum, double start, const juce::String& tip,
                                                 std::function<void (float)> changed)
{
    slider.setRange (0.0, maximum, 1.0);
    slider.setTextValueSuffix ("%");
    slider.setValue (start, juce::dontSendNotification);
    slider.setTooltip (tip);
    styleSlider (slider);
    slider.onValueChange = [&slider, changed = std::move (changed)] { changed ((float) slider.getValue() / 100.0f); };
    addAndMakeVisible (slider);

    caption.setText (captionText, juce::dontSendNotification);
    caption.setColour (juce::Label::textColourId, juce::Colour (0xff7e8290));
    caption.setFont (juce::Font (11.0f));
    caption.setJustificationType (juce::Justification::centredRight);
    caption.setBorderSize ({ 0, 0, 0, 2 });
    addAndMakeVisible (caption);
}

// Brings the strip in line with state that can change elsewhere, and returns true only when the
// title text changed. The constructor doesn't apply the row's colours, so this has to run once
// before the strip looks right.
bool SequencerPanel::RowStrip::refresh()
{
    const auto text = rowTitle (state, effects, dest);
    const bool titleChanged = text != title.getText();
    if (titleChanged)
        title.setText (text, juce::dontSendNotification);

    const int slot = slotOfParameterId (dest);
    // A destination outside the slots has no effect type to take a colour from and gets the
    // default accent.
    const auto colour = slot < 0 ? juce::Colour (defaultAccent) : typeColour (slotEffectType (state, slot));
    // The last colour is remembered so that repeated calls with the same effect skip the restyling
    // and the repaint.
    if (colour.getARGB() != rowColour)
    {
        rowColour = colour.getARGB();
        setAccent (*this, colour);
        title.setColour (juce::Label::textColourId, colour);
        for (auto* b : { &muteButton, &smoothButton })
        {
            b->getProperties().set (style::solid, true);
            b->setColour (juce::TextButton::buttonOnColourId, colour);
            b->setColour (juce::TextButton::textColourOnId, juce::Colour (0xff0a0b0e));
            b->setColour (juce::TextButton::textColourOffId, juce::Colour (0xff0a0b0e));
        }
        for (auto& b : laneButtons)
            styleChoiceButton (b, colour);
        for (auto* s : { &gateSlider, &amountSlider, &swingSlider, &varySlider })
            s->setColour (juce::Slider::thumbColourId, colour);
        repaint();
    }

    // Mute is read from the selected scene, so switching scenes can flip the button. Setting it
    // without notification keeps the value from being written back as if clicked.
    const bool muted = sequencer.getRow (row, sequencer.getSelectedScene()).muted;
    if (muted != muteButton.getToggleState())
        muteButton.setToggleState (muted, juce::dontSendNotification);
    return titleChanged;
}

void SequencerPanel::RowStrip::setShowControls (bool shown)
{
    showControls = shown;
    for (auto* c : controls)
        c->setVisible (shown);
    // With the lane buttons hidden there would be no way back from the probability or ratchet
    // lane, so collapsing returns to the steps. The toggle is set silently, which means the grid
    // must be told separately.
    if (! shown && ! laneButtons[0].getToggleState())
    {
        laneButtons[0].setToggleState (true, juce::dontSendNotification);
        grid->setLane (StepGrid::Lane::steps);
    }
    // Needed even when the size is unchanged: layout skips the controls while they are hidden, so
    // their bounds may be out of date when they return.
    resized();
}

void SequencerPanel::RowStrip::setColumns (int titleColumn, int gateHeight)
{
    // Unchanged sizes return early and cost no layout.
    if (titleColumn == titleColumnWidth && gateHeight == gateGridHeight)
        return;
    titleColumnWidth = titleColumn;
    gateGridHeight = gateHeight;
    resized();
}

void SequencerPanel::RowStrip::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1b22));
}

// Lays out the title and grid on top and one line of controls below, starting under the grid.
// Sizes are clamped to what is left, so a strip that is too small squeezes parts to zero rather
// than giving them negative sizes. With a width of 900 and a title column of 150, A is 884 and the
// grid spans x 158 to 892, leaving 8 pixels at each side.
void SequencerPanel::RowStrip::resized()
{
    const int W = getWidth(), H = getHeight();
    const int A = juce::jmax (0, W - 16);
    int V = juce::jmax (0, H - 10);
    const int gridH = juce::jmin (gateRow ? gateGridHeight : valueGridHeight, V);
    const int t = juce::jmin (titleColumnWidth, A);
    title.setBounds (8, 5, t, gridH);
    grid->setBounds (t + 8, 5, A - t, gridH);
    if (! showControls)
        return;

    // V becomes the height left below the grid. For a value row 98 high: V is 88, then 28 after
    // the 60-pixel grid, so the gap is 4, the line is 24 high and y is 69.
    V -= gridH;
    const int gap = juce::jmin (V, 4);
    const int lineH = juce::jmin (V - gap, 24);
    const int y = gap + gridH + 5;
    // x is the left end of the free space and R its width. Items placed from the left move x and
    // shrink R; items placed from the right shrink R alone.
    int R = juce::jmax (0, A - titleColumnWidth);
    int x = titleColumnWidth + 8;

    // Takes up to the wanted width from the left and insets the control by a pixel on each side.
    // Once R reaches 0, later controls get no width.
    const auto cell = [&] (juce::Component& c, int want)
    {
        const int w = juce::jmin (R, want);
        c.setBounds (x + 1, y + 1, juce::jmax (0, w - 2), juce::jmax (0, lineH - 2));
        x += w;
        R -= w;
    };
    const auto skip = [&] (int want)
    {
        const int g = juce::jmin (R, want);
        x += g;
        R -= g;
    };

    cell (muteButton, 24);
    skip (4);
    cell (laneButtons[0], gateRow ? 40 : 52);
    cell (laneButtons[1], 40);
    if (gateRow)
        cell (laneButtons[2], 56);
    skip (6);
    cell (directionBox, 38);
    skip (4);
    cell (stepsBox, 48);
    cell (stepLengthBox, 54);

    // The pattern, randomise and remove buttons are placed from the right edge inwards, before the
    // sliders, so the sliders share only what remains between the two groups.
    int w = juce::jmin (R, 26);
    patternButton.setBounds (x + R - w, y, w, lineH);
    R -= w;
    w = juce::jmin (R, 26);
    randomiseButton.setBounds (x + R - w, y, w, lineH);
    R -= w;
    R -= juce::jmin (R, 2);
    w = juce::jmin (R, 22);
    removeButton.setBounds (x + R - w + 1, y + 1, juce::jmax (0, w - 2), juce::jmax (0, lineH - 2));
    R -= w;

    R -= juce::jmin (R, 4);
    // Shares the rest among three sliders. The constants are the fixed widths still to come:
    // captions of 28 + 34 + 28 = 90 on a gate row, or 42 + 34 + 28 plus the 64 of the Smooth
    // button and its gap = 168, and 30 for three gaps. In the 900-pixel value row R is 384 here,
    // giving (384 - 168 - 30) / 3 = 62. These numbers must change together with the widths used
    // below.
    const int sliderW = juce::jlimit (50, 106, (R - (gateRow ? 90 : 168) - 30) / 3);

    if (! gateRow)
    {
        skip (10);
        cell (smoothButton, 54);
    }

    // Places a caption and its slider as one unit after a 10-pixel gap. If the 50-pixel minimum
    // makes the three pairs too wide, the later ones are cut short as R runs out.
    const auto pair = [&] (juce::Label& caption, juce::Slider& slider, int captionWidth)
    {
        skip (10);
        const int c = juce::jmin (R, captionWidth);
        caption.setBounds (x, y, c, lineH);
        const int s = juce::jmin (R - c, sliderW);
        slider.setBounds (x + c, y + 2, juce::jmax (0, s), juce::jmax (0, lineH - 4));
        x += c + s;
        R -= c + s;
    };
    // The first pair depends on the row's kind, matching the controls the constructor created;
    // swing and vary follow on both kinds.
    if (gateRow)
        pair (gateCaption, gateSlider, 28);
    else
        pair (amountCaption, amountSlider, 42);
    pair (swingCaption, swingSlider, 34);
    pair (varyCaption, varySlider, 28);
}
} // namespace lumvar::ui
