/*
 * Shows one slot envelope as two rows of controls above its curve editor, with each control bound
 * to a parameter under the slot's prefix. Parameters drive the display: a picked mode goes through
 * its attachment into the parameter, and the timer then sees that it differs from the mode shown
 * and rebuilds the rows. updateForMode must run before resized, because the layout reads the mode,
 * free-rate and law values it stores. Polarity skips the timer and lays the page out straight from
 * the switch's callback. The rate box stands for two parameters, which pickRate splits and
 * refreshRateBox joins.
 */
#include "ui/envelope/SlotEnvelopePanel.h"

#include "core/ParameterIds.h"
#include "modulation/ModulationEngine.h"
#include "ui/look/Accent.h"
#include "ui/look/MenuHints.h"
#include "ui/look/StyleProperties.h"

namespace lumvar::ui
{
namespace
{
// Positions in the rate parameter's choice list. Item ids are one higher, so index 36 has id 37.
// The menu, isFreeRate, refreshRateBox and pickRate all lean on them, so a reordered choice list
// needs new numbers here.
constexpr int freeRateIndex = 36;
constexpr int twelveBarsIndex = 37;

// Decides between the long and the short slider text. The answer depends on the current bounds, so
// texts must be refreshed after each layout.
bool wide (const juce::Slider& s) { return s.getWidth() >= 64; }
} // namespace

// Seconds keep their unit even when none is asked for, since a bare 1.5 would read as
// milliseconds. With the unit, 1500 gives "1.5 s", 4.26 gives "4.3 ms" and 250 gives "250 ms".
juce::String SlotEnvelopePanel::timeText (double ms, bool withUnit)
{
    if (ms >= 1000.0)
        return juce::String (ms / 1000.0, 1) + " s";
    const auto number = ms < 10.0 ? juce::String (ms, 1) : juce::String (juce::roundToInt (ms));
    return withUnit ? number + " ms" : number;
}

SlotEnvelopePanel::SlotEnvelopePanel (juce::AudioProcessorValueTreeState& tree, ModulationEngine& engine, int s, int e)
    : FrameTimer (this), slot (s), envelope (e), state (tree), prefix (slotEnvelopePrefix (s, e == 1)),
      title (juce::String ("ENV ") + (e == 0 ? "A" : "B"))
{
    titleLabel.setText (title, juce::dontSendNotification);
    titleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff5aa9ff));
    titleLabel.setFont (juce::Font (11.0f, juce::Font::bold));
    addAndMakeVisible (titleLabel);

    // Items go in before the box is bound, because the attachment selects one as soon as it is
    // made.
    fillFromChoice (modeBox, "mode");
    modeAttachment = bindCombo (modeBox, "mode");
    modeBox.setTooltip ("Mode: Draw loops, Follow tracks level, Trigger plays per hit, Random varies, ADSR follows gates");
    setMenuHints (modeBox, { "Draw: the curve you draw loops in time with the host, one cycle per Rate",
                             "Follow: tracks the input's level, with its own Attack, Release and Gain",
                             "Trigger: plays the drawn curve once on each hit", "Random: a new level every cycle",
                             "ADSR: opens when the input goes over the threshold, releases as it falls" });
    addAndMakeVisible (modeBox);

    // The rate menu runs from long to short, with "12 bars" in its place and "Free" last.
    if (auto* rate = dynamic_cast<juce::AudioParameterChoice*> (param ("rate")))
    {
        // The id carries the parameter's index whatever the place in the menu: index 37 is added
        // after index 3 and still has id 38. Indices past the list's end and empty names are
        // skipped.
        auto add = [&] (int index) {
            if (index < rate->choices.size() && rate->choices[index].isNotEmpty())
                rateBox.addItem (rate->choices[index], index + 1);
        };
        for (int i = 0; i <= 3; ++i)
            add (i);
        add (twelveBarsIndex);
        for (int i = 4; i <= 35; ++i)
            add (i);
        add (freeRateIndex);
        // This entry has no rate index behind it: it stands for a second parameter, and is offered
        // only where that exists.
        if (param ("freeRun") != nullptr)
            rateBox.addItem ("Free run", freeRunItem);
    }
    setMenuHint (rateBox, freeRateIndex + 1, "Free: cycles per second whatever the tempo, set beside the Rate; follows the transport position");
    setMenuHint (rateBox, freeRunItem, "Free run: cycles per second on its own clock, whether the host plays or not");
    rateBox.setTooltip ("Rate: cycle length. Free follows transport position; Free run keeps its own clock");
    // A plain combo attachment maps by item position, which this reordered menu breaks. Two
    // parameter attachments store the flag and the index instead, and either change selects the
    // item anew.
    if (auto* p = param ("freeRun"))
        freeRunAttachment = std::make_unique<juce::ParameterAttachment> (*p, [this] (float v) {
            freeRunOn = v > 0.5f;
            refreshRateBox();
        }, state.undoManager);
    if (auto* p = param ("rate"))
        rateAttachment = std::make_unique<juce::ParameterAttachment> (*p, [this] (float v) {
            rateIndex = juce::roundToInt (v);
            refreshRateBox();
        }, state.undoManager);
    // Both attachments exist before either reports, because refreshRateBox combines the two values
    // and checks for this attachment. The rate reports last, so its update settles the selection.
    if (freeRunAttachment != nullptr)
        freeRunAttachment->sendInitialUpdate();
    if (rateAttachment != nullptr)
        rateAttachment->sendInitialUpdate();
    rateBox.onChange = [this] { pickRate (rateBox.getSelectedId()); };
    addAndMakeVisible (rateBox);

    fillFromChoice (gridBox, "grid");
    gridAttachment = bindCombo (gridBox, "grid");
    gridBox.setTooltip ("Grid subdivisions per bar (snap resolution)");
    addAndMakeVisible (gridBox);

    snapButton.setClickingTogglesState (true);
    snapButton.setTooltip ("Snap nodes to the grid");
    if (param ("gridSnap") != nullptr)
        snapAttachment = std::make_unique<ButtonAttachment> (state, prefix + "gridSnap", snapButton);
    addAndMakeVisible (snapButton);

    shuffleLabel.setText ("Shuffle", juce::dontSendNotification);
    shuffleLabel.setColour (juce::Label::textColourId, juce::Colour (0xff7e8290));
    shuffleLabel.setFont (juce::Font (12.0f));
    // Without a border or squeezed letters, the word keeps its full size in the 46 pixels resized
    // gives it.
    shuffleLabel.setBorderSize ({ 0, 0, 0, 0 });
    shuffleLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (shuffleLabel);

    pencilButton.setClickingTogglesState (true);
    pencilButton.setTooltip ("Pencil: drag to paint one level per grid step; turn off to edit points and curves");
    addAndMakeVisible (pencilButton);

    // Without a polarity parameter there is no switch, so later uses of the pointer test it for
    // null.
    if (auto* p = param ("polarity"))
    {
        polaritySwitch = std::make_unique<PolaritySwitch> (*p);
        addAndMakeVisible (*polaritySwitch);
    }

    fillFromChoice (scaleBox, "scale");
    scaleAttachment = bindCombo (scaleBox, "scale");
    scaleBox.getProperties().set (style::justify, "right");
    scaleBox.setTooltip ("Pitch snap: the scale the curve's notes snap to, counted from the knob's note");
    addAndMakeVisible (scaleBox);

    shuffleSlider.setSliderStyle (juce::Slider::LinearHorizontal);
    shuffleSlider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
    shuffleSlider.setColour (juce::Slider::trackColourId, juce::Colour (0xff365e8c));
    shuffleAttachment = bindSlider (shuffleSlider, "shuffle");
    shuffleSlider.setTooltip ("Shuffle: delay alternate grid divisions for swing");
    addAndMakeVisible (shuffleSlider);

    makeBarSlider (freeRateSlider);
    freeRateAttachment = bindSlider (freeRateSlider, "freeRate");
    freeRateSlider.setTooltip ("Free rate: cycles per second, whatever the tempo");
    addAndMakeVisible (freeRateSlider);

    auto follower = [&] (juce::Slider& slider, const char* id, const char* tip) {
        auto attachment = bindSlider (slider, id);
        if (attachment != nullptr)
        {
            makeBarSlider (slider);
            // Drags move the value from where it stands; a click does not make it jump to the
            // mouse.
            slider.setSliderSnapsToMousePosition (false);
        }
        slider.setTooltip (tip);
        addAndMakeVisible (slider);
        return attachment;
    };
    attackAttachment = follower (attackSlider, "attack", "Attack: how quickly the follower rises with the input, in ms");
    releaseAttachment = follower (releaseSlider, "release", "Release: how quickly the follower falls with the input, in ms");
    gainAttachment = follower (gainSlider, "followGain", "Follower input gain (dB): boost quiet sources so the follower registers them");

    if (param ("followLaw") != nullptr)
    {
        // The ids are the law's value plus one, and updateForMode shows the threshold slider for
        // value 2, so "Thr" has to stay third.
        lawBox.addItem ("Amp", 1);
        lawBox.addItem ("dB", 2);
        lawBox.addItem ("Thr", 3);
        lawAttachment = bindCombo (lawBox, "followLaw");
        lawBox.setTooltip ("Law: Amp follows level, dB maps -36 to -6 dBFS, Thr follows level above Threshold times Gain");
        setMenuHints (lawBox, { "Amp: follows the input's level as it is", "dB: follows the level in decibels, -36 to -6 dBFS across the range",
                                "Thr: follows how far the level is over Threshold, times Gain" });
        addAndMakeVisible (lawBox);
    }

    // Unlike the follower sliders, one without a parameter is never added to the panel, so a later
    // setVisible cannot bring it on screen.
    auto optional = [&] (juce::Slider& slider, const char* id, const char* tip) -> std::unique_ptr<SliderAttachment> {
        if (param (id) == nullptr)
            return {};
        makeBarSlider (slider);
        slider.setTooltip (tip);
        addAndMakeVisible (slider);
        return bindSlider (slider, id);
    };
    thresholdAttachment = optional (thresholdSlider, "threshold", "Trigger threshold: a hit is the input rising over this level");
    smoothAttachment = optional (smoothSlider, "smooth", "Smooth: how much of each cycle the level glides to its next value (0: steps)");
    followThresholdAttachment = optional (followThresholdSlider, "followThreshold", "Threshold: the level the follower starts from (Thr law)");
    adsrAttachments[0] = optional (adsrSliders[0], "adsrAttack", "Attack: the time to climb to full");
    adsrAttachments[1] = optional (adsrSliders[1], "adsrDecay", "Decay: the time to fall from full to Sustain");
    adsrAttachments[2] = optional (adsrSliders[2], "adsrSustain", "Sustain: the level held while the input stays over the threshold");
    adsrAttachments[3] = optional (adsrSliders[3], "adsrRelease", "Release: the time to fall to 0 once the input drops 3 dB under the threshold");

    // Texts set after binding, since an attachment installs the parameter's own.
    if (gainAttachment != nullptr)
        gainSlider.textFromValueFunction = [this] (double v) {
            // The width is read on each call, so the same value changes its text with the layout:
            // 4.6 reads "Gain 4.6 dB" when wide and "Gain 5" when narrow, and 12.3 reads "Gain 12
            // dB" when wide.
            const bool w = wide (gainSlider);
            const auto number = (w && std::abs (v) < 10.0) ? juce::String (v, 1) : juce::String (juce::roundToInt (v));
            return "Gain " + number + (w ? " dB" : "");
        };
    if (attackAttachment != nullptr)
        attackSlider.textFromValueFunction = [this] (double v) { return "Atk " + timeText (v, wide (attackSlider)); };
    if (releaseAttachment != nullptr)
        releaseSlider.textFromValueFunction = [this] (double v) { return "Rel " + timeText (v, wide (releaseSlider)); };
    if (thresholdAttachment != nullptr)
        thresholdSlider.textFromValueFunction = [this] (double v) {
            return "Thr " + juce::String (juce::roundToInt (v)) + (wide (thresholdSlider) ? " dB" : "");
        };
    if (followThresholdAttachment != nullptr)
        followThresholdSlider.textFromValueFunction = [this] (double v) {
            return "Thr " + juce::String (juce::roundToInt (v)) + (wide (followThresholdSlider) ? " dB" : "");
        };
    // The parameter's own wording is reused. Its getText takes a value from 0 to 1, so the
    // slider's value is converted first; 16 is the longest text allowed.
    if (auto* p = param ("smooth"); p != nullptr && smoothAttachment != nullptr)
        smoothSlider.textFromValueFunction = [p] (double v) { return "Smooth " + p->getText (p->convertTo0to1 ((float) v), 16); };
    const char* adsrCaptions[] = { "A ", "D ", "S ", "R " };
    // Each function copies its caption and flag, because the loop variable and the array are gone
    // by the time it runs. Sustain is a fraction shown in percent, so 0.5 reads "S 50%"; the
    // others are times, so 250 reads "A 250" and 1500 reads "A 1.5 s".
    for (size_t i = 0; i < adsrSliders.size(); ++i)
        if (adsrAttachments[i] != nullptr)
            adsrSliders[i].textFromValueFunction = [caption = juce::String (adsrCaptions[i]), sustain = i == 2] (double v) {
                return caption + (sustain ? juce::String (juce::roundToInt (v * 100.0)) + "%" : timeText (v, false));
            };
    // Installing a text function leaves the old text standing until the slider is told to update.
    for (auto* slider : { &gainSlider, &attackSlider, &releaseSlider, &thresholdSlider, &followThresholdSlider, &smoothSlider,
                          &adsrSliders[0], &adsrSliders[1], &adsrSliders[2], &adsrSliders[3] })
        slider->updateText();

    for (auto* box : { &modeBox, &rateBox, &gridBox, &lawBox, &scaleBox })
        box->getProperties().set (style::neutral, true);

    shapesButton.setTooltip ("Shapes: a ready-made curve, or a random one");
    shapesButton.onClick = [this] { showShapesMenu(); };
    addAndMakeVisible (shapesButton);
    filterButton.onClick = [this] { showFilterPanel(); };
    addAndMakeVisible (filterButton);

    // Envelopes A and B of a slot lie side by side in the engine: slot 3 with envelope 1 is number
    // 7. The editor keeps a reference to the envelope, so the engine must outlive this panel.
    curveEditor = std::make_unique<CurveEditor> (engine.envelope (slot * 2 + envelope), state, prefix);
    addAndMakeVisible (*curveEditor);
    // The routes are searched on every call, so an edit to the matrix counts at once without any
    // notice to this panel. The search ends at the first route fed by this envelope.
    curveEditor->isRouted = [&engine, index = slot * 2 + envelope] {
        auto& matrix = engine.getMatrix();
        for (int i = 0; i < matrix.numRoutes(); ++i)
        {
            const auto route = matrix.getRoute (i);
            if (route.sourceKind == ModMatrix::slotEnvSource && route.sourceIndex == index)
                return true;
        }
        return false;
    };

    pencilButton.onClick = [this] { curveEditor->setPencilMode (pencilButton.getToggleState()); };
    // The three slider callbacks make up one gesture and rely on this order: begin when the drag
    // starts, follow on each value change while the button is down, and move when it ends.
    shuffleSlider.onDragStart = [this] { curveEditor->beginShuffleDrag(); };
    shuffleSlider.onValueChange = [this] {
        // Only the user's own drag carries nodes; automation, undo and presets move none.
        if (shuffleSlider.isMouseButtonDown())
            curveEditor->followShuffle();
    };
    shuffleSlider.onDragEnd = [this] { curveEditor->moveWithShuffle(); };

    if (polaritySwitch != nullptr)
        polaritySwitch->onChange = [this] (int polarity) {
            // The scale box is shown for Pitch only. It takes room in one of the rows, so showing
            // or hiding it calls for a new layout.
            scaleBox.setVisible (polarity == 2);
            resized();
        };
    // The switch reported its first value inside its own constructor, before onChange was set, so
    // the starting visibility is read from the parameter here.
    scaleBox.setVisible (juce::roundToInt (value ("polarity", 0.0f)) == 2);

    updateForMode();
    resized();
    updateTimer();
}

// The timer callback reads the members, so ticking ends before they are destroyed.
SlotEnvelopePanel::~SlotEnvelopePanel() { stopTimer(); }

// Gives the parameter's value in its own units, not scaled to 0 to 1. The relaxed load is enough
// because no other data is published along with it.
float SlotEnvelopePanel::value (const juce::String& id, float fallback) const
{
    auto* v = state.getRawParameterValue (prefix + id);
    return v == nullptr ? fallback : v->load (std::memory_order_relaxed);
}

// A missing parameter, or one that is not a choice, leaves the box empty. Ids start at 1 because a
// combo box uses 0 for no selection.
void SlotEnvelopePanel::fillFromChoice (juce::ComboBox& box, const juce::String& id)
{
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (param (id)))
        for (int i = 0; i < choice->choices.size(); ++i)
            if (choice->choices[i].isNotEmpty())
                box.addItem (choice->choices[i], i + 1);
}

// Null tells the caller that the parameter does not exist, as with bindSlider; several places test
// for it before they style or show a control.
std::unique_ptr<SlotEnvelopePanel::ComboAttachment> SlotEnvelopePanel::bindCombo (juce::ComboBox& box, const juce::String& id)
{
    if (param (id) == nullptr)
        return {};
    return std::make_unique<ComboAttachment> (state, prefix + id, box);
}

std::unique_ptr<SlotEnvelopePanel::SliderAttachment> SlotEnvelopePanel::bindSlider (juce::Slider& s, const juce::String& id)
{
    if (param (id) == nullptr)
        return {};
    return std::make_unique<SliderAttachment> (state, prefix + id, s);
}

int SlotEnvelopePanel::followLaw() const { return juce::roundToInt (value ("followLaw", 0.0f)); }

// True for Free run as well, since pickRate stores the same index for both, so the free-rate
// slider shows in either case.
bool SlotEnvelopePanel::isFreeRate() const
{
    return param ("rate") != nullptr && juce::roundToInt (value ("rate", 0.0f)) == freeRateIndex;
}

// The flag counts only while the rate is Free: index 36 with the flag on selects Free run, index
// 36 with it off selects id 37, and index 5 selects id 6 whatever the flag says. No notification
// is sent, or pickRate would write the parameters again.
void SlotEnvelopePanel::refreshRateBox()
{
    const bool freeRun = rateIndex == freeRateIndex && freeRunOn && freeRunAttachment != nullptr;
    rateBox.setSelectedId (freeRun ? freeRunItem : rateIndex + 1, juce::dontSendNotification);
}

// Splits one menu choice into two parameters: id 6 clears the flag and sets index 5, while Free
// run sets the flag and index 36. An id below 1 means that nothing is selected and writes nothing.
void SlotEnvelopePanel::pickRate (int id)
{
    if (id < 1)
        return;
    if (freeRunAttachment != nullptr)
        freeRunAttachment->setValueAsCompleteGesture (id == freeRunItem ? 1.0f : 0.0f);
    if (rateAttachment != nullptr)
        rateAttachment->setValueAsCompleteGesture ((float) (id == freeRunItem ? freeRateIndex : id - 1));
}

// Ticks run only while the panel is showing. A timer already running is left alone, so repeated
// calls do not start its interval over.
void SlotEnvelopePanel::updateTimer()
{
    if (isShowing())
    {
        if (! isTimerRunning())
            startTimer (125);
    }
    else
    {
        stopTimer();
    }
}

// Stores what the controls now stand for, so that timerCallback can tell when it has changed, and
// shows the ones the mode uses. It places nothing, so a layout must follow. In Draw with a Free
// rate, for example, the free-rate slider appears and the shuffle label and slider go.
void SlotEnvelopePanel::updateForMode()
{
    shownMode = juce::roundToInt (std::trunc (value ("mode", 0.0f)));
    rateIsFree = isFreeRate();
    shownLaw = followLaw();

    const int m = shownMode;
    const bool draw = m == 0, follow = m == 1, trig = m == 2, random = m == 3, adsr = m == 4;
    rateBox.setVisible (draw || trig || random);
    freeRateSlider.setVisible ((draw || trig || random) && rateIsFree);
    gridBox.setVisible (draw || trig);
    snapButton.setVisible (draw);
    pencilButton.setVisible (draw || trig);
    shuffleLabel.setVisible (draw && ! rateIsFree);
    shuffleSlider.setVisible (draw && ! rateIsFree);
    shapesButton.setVisible (draw || trig);
    lawBox.setVisible (follow && lawAttachment != nullptr);
    gainSlider.setVisible (follow);
    attackSlider.setVisible (follow);
    releaseSlider.setVisible (follow);
    // The follower's threshold has a meaning only under the third law, whose value is 2.
    followThresholdSlider.setVisible (follow && shownLaw == 2);
    filterButton.setVisible (follow || trig || adsr);
    thresholdSlider.setVisible (trig || adsr);
    smoothSlider.setVisible (random);
    for (auto& s : adsrSliders)
        s.setVisible (adsr);

    // One button opens either detector, so its tooltip has to split the modes the same way as
    // showFilterPanel does.
    filterButton.setTooltip (trig || adsr ? "Trigger detector: its band filter, re-arm and hold-off (shared by every trigger)"
                                          : "Follower filter: listen to a band of the input (shared by every follower)");
}

void SlotEnvelopePanel::timerCallback()
{
    // Everything below follows parameters only.
    if (! parametersChanged())
        return;
    const int m = juce::roundToInt (std::trunc (value ("mode", 0.0f)));
    // Only these three values change which controls are visible, so other parameter changes do not
    // cost a new layout.
    if (m != shownMode || isFreeRate() != rateIsFree || followLaw() != shownLaw)
    {
        updateForMode();
        resized();
        repaint();
    }
    // Trigger and ADSR listen through the trigger detector, the other modes are given the
    // follower's.
    const bool triggerDetector = m == 2 || m == 4;
    auto* on = state.getRawParameterValue (triggerDetector ? "trigger.filter.on" : "follow.filter.on");
    // The button lights up while the shared filter is on. The state is set without notification,
    // so this does not count as a click and open the panel.
    filterButton.setToggleState (on != nullptr && on->load (std::memory_order_relaxed) > 0.5f, juce::dontSendNotification);
}

void SlotEnvelopePanel::setAccent (juce::Colour c)
{
    accent = c;
    // The qualifier is needed: inside this class the method of the same name hides the free
    // function.
    ui::setAccent (*this, c);
    titleLabel.setColour (juce::Label::textColourId, c);
    for (auto* s : { &shuffleSlider, &freeRateSlider, &attackSlider, &releaseSlider, &gainSlider, &thresholdSlider,
                     &smoothSlider, &followThresholdSlider, &adsrSliders[0], &adsrSliders[1], &adsrSliders[2], &adsrSliders[3] })
    {
        // Replaces the fixed track colour given at construction with one halfway between the
        // accent and a dark tone.
        s->setColour (juce::Slider::trackColourId, c.interpolatedWith (juce::Colour (0xff13141a), 0.5f));
        s->setColour (juce::Slider::thumbColourId, c);
    }
    if (polaritySwitch != nullptr)
        polaritySwitch->setAccent (c);
    snapButton.setColour (juce::TextButton::textColourOnId, c);
    repaint();
    curveEditor->repaint();
}

void SlotEnvelopePanel::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff1a1b22)); }

// Covers the sliders whose text depends on their width. The others read the same at any size and
// are left out.
void SlotEnvelopePanel::formatTexts()
{
    for (auto* s : { &gainSlider, &attackSlider, &releaseSlider, &thresholdSlider, &followThresholdSlider })
        s->updateText();
}

// Cuts the area up from the edges inwards, so the order of the cuts decides who gets the space.
// Margins, two rows and two gaps take 66 pixels of height and the editor gets the rest: 134 of
// 200.
void SlotEnvelopePanel::resized()
{
    auto inner = getLocalBounds().reduced (8, 6);
    auto row1 = inner.removeFromTop (22);
    titleLabel.setBounds (row1.removeFromLeft (44));
    modeBox.setBounds (row1.removeFromLeft (72).reduced (0, 1));
    row1.removeFromLeft (8);
    if (polaritySwitch != nullptr)
        polaritySwitch->setBounds (row1.removeFromRight (96).reduced (0, 1));
    row1.removeFromRight (8);

    const int m = shownMode;
    const bool draw = m == 0, follow = m == 1, trig = m == 2, random = m == 3, adsr = m == 4;
    // Width the mode's own controls take in the first row: 60 for the law box, 84 for the rate box
    // and its gap, 136 with the grid box added. The free-rate slider and its gap add 78. These
    // sums repeat the sizes used below and must change with them.
    int need = follow ? 60 : adsr ? 0 : random ? 84 : (draw || trig) ? 136 : 0;
    if ((draw || trig || random) && rateIsFree)
        need += 78;

    inner.removeFromTop (5);
    auto row2 = inner.removeFromTop (22);
    inner.removeFromTop (5);
    curveEditor->setBounds (inner);

    // The scale box moves down when fewer than 80 pixels would be left for it. In Draw with a Free
    // rate the need is 214, so it stays in the first row from 302 pixels of remaining width. Its
    // place in the second row is cut before the mode's controls, which share what is left.
    const bool scaleInRow2 = scaleBox.isVisible() && row1.getWidth() - need - 8 < 80;
    if (scaleInRow2)
    {
        scaleBox.setBounds (row2.removeFromRight (116).reduced (0, 1));
        row2.removeFromRight (8);
    }

    if (follow)
    {
        lawBox.setBounds (row1.removeFromLeft (60).reduced (0, 1));
    }
    else if (draw || trig || random)
    {
        rateBox.setBounds (row1.removeFromLeft (76).reduced (0, 1));
        row1.removeFromLeft (8);
        if (rateIsFree)
        {
            freeRateSlider.setBounds (row1.removeFromLeft (70).reduced (0, 2));
            row1.removeFromLeft (8);
        }
        if (draw || trig)
            gridBox.setBounds (row1.removeFromLeft (52).reduced (0, 1));
    }

    // The last slider takes all that remains, so the rounding of the division leaves no hole at
    // the right. Four sliders in 300 pixels have gaps of 6 and a width of 70, and the last gets
    // 72.
    auto sliderRow = [] (juce::Rectangle<int> area, std::initializer_list<juce::Slider*> sliders) {
        const int n = (int) sliders.size();
        const int gap = n > 3 ? 6 : 8;
        const int each = (area.getWidth() - (n - 1) * gap) / n;
        int i = 0;
        for (auto* s : sliders)
        {
            s->setBounds ((++i == n ? area : area.removeFromLeft (each)).reduced (0, 2));
            area.removeFromLeft (gap);
        }
    };

    if (follow)
    {
        filterButton.setBounds (row2.removeFromRight (28).reduced (0, 1));
        row2.removeFromRight (8);
        if (shownLaw == 2)
            sliderRow (row2, { &followThresholdSlider, &gainSlider, &attackSlider, &releaseSlider });
        else
            sliderRow (row2, { &gainSlider, &attackSlider, &releaseSlider });
    }
    else if (adsr)
    {
        filterButton.setBounds (row2.removeFromRight (28).reduced (0, 1));
        row2.removeFromRight (8);
        sliderRow (row2, { &thresholdSlider, &adsrSliders[0], &adsrSliders[1], &adsrSliders[2], &adsrSliders[3] });
    }
    else if (random)
    {
        smoothSlider.setBounds (row2.removeFromLeft (220).reduced (0, 2));
    }
    else if (trig)
    {
        shapesButton.setBounds (row2.removeFromRight (28).reduced (0, 1));
        row2.removeFromRight (8);
        filterButton.setBounds (row2.removeFromRight (28).reduced (0, 1));
        row2.removeFromRight (8);
        pencilButton.setBounds (row2.removeFromLeft (28).reduced (0, 1));
        row2.removeFromLeft (8);
        // The buttons were cut from both ends first, so the slider stretches with the panel.
        thresholdSlider.setBounds (row2.reduced (0, 2));
    }
    else if (draw)
    {
        shapesButton.setBounds (row2.removeFromRight (28).reduced (0, 1));
        row2.removeFromRight (8);
        snapButton.setBounds (row2.removeFromLeft (50).reduced (0, 1));
        row2.removeFromLeft (8);
        pencilButton.setBounds (row2.removeFromLeft (28).reduced (0, 1));
        row2.removeFromLeft (8);
        shuffleLabel.setBounds (row2.removeFromLeft (46));
        shuffleSlider.setBounds (row2);
    }

    // Placed after the mode's controls have taken their share from the left, so it gets 116 pixels
    // or whatever less remains.
    if (scaleBox.isVisible() && ! scaleInRow2)
    {
        row1.removeFromLeft (8);
        scaleBox.setBounds (row1.removeFromRight (116).reduced (0, 1));
    }

    // The bounds are final only now, and the texts choose their long or short form by them.
    formatTexts();
}

void SlotEnvelopePanel::showShapesMenu()
{
    juce::PopupMenu menu;
    for (int i = 0; i < shapeNames().size(); ++i)
        menu.addItem (i + 1, shapeNames()[i]);
    menu.addSeparator();
    menu.addItem (randomiseItem, "Randomise");
    // The menu answers later, when the panel may be gone; the guarded pointer is then null and the
    // answer is dropped.
    juce::Component::SafePointer<SlotEnvelopePanel> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&shapesButton), [safe] (int result) {
        if (safe != nullptr)
            safe->handleShapesResult (result);
    });
}

// Result 0 is a dismissed menu. The shapes were added with ids from 1, so id 3 applies shape index
// 2.
void SlotEnvelopePanel::handleShapesResult (int result)
{
    if (curveEditor == nullptr || result == 0)
        return;
    if (result == randomiseItem)
        curveEditor->randomise();
    else
        curveEditor->applyPresetShape (result - 1);
}

// Opens the detector that fits the mode: the trigger's for Trigger and ADSR, the follower's
// otherwise. The button's area is converted to the top-level component's coordinates because the
// call-out box is placed inside that component. The box takes ownership of the new panel.
void SlotEnvelopePanel::showFilterPanel()
{
    auto* top = getTopLevelComponent();
    auto panel = std::make_unique<FollowFilterPanel> (state, shownMode == 2 || shownMode == 4);
    const auto area = top->getLocalArea (&filterButton, filterButton.getLocalBounds());
    juce::CallOutBox::launchAsynchronously (std::move (panel), area, top);
}
} // namespace lumvar::ui
