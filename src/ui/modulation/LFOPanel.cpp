/*
 * Builds the editor for one LFO: a shape box, a Sync button, three knobs and a moving picture of
 * the wave. Values come in through atomics that the engine and state tree expose; a vertical-blank
 * callback runs refresh(), which repaints the wave if its frame changed and swaps the Rate knob
 * for the division knob when Sync changes. Edits go out through parameter attachments. A Sync
 * click has a strict order: flush pending edits, toggle the parameter, convert between Rate and
 * division, then close the undo step. Right clicks on Sync or a knob are caught by the panel,
 * which opens a routing menu for that parameter.
 */
#include "ui/modulation/LFOPanel.h"

#include "core/EffectTypes.h"
#include "modulation/Lfo.h"
#include "modulation/ModulationEngine.h"
#include "ui/look/Accent.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/MenuHints.h"
#include "ui/panel/EffectPanel.h"
#include "ui/panel/RouteMenu.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr juce::uint32 panelGround = 0xff1a1b22;
constexpr juce::uint32 outline = 0xff2a2c36;
constexpr juce::uint32 dimText = 0xff7e8290;
// The gradient start and the glow in WaveView::paint spell out this same RGB with other alpha
// values, so a new colour has to be changed there too.
constexpr juce::uint32 waveBlue = 0xff5aa9ff;
constexpr int margin = 14;
constexpr int headerHeight = 28;
constexpr int syncButtonHeight = 22;
constexpr int shapeBoxWidth = 46;

// The three arrays are read by the same index as the knobs array. "rate" has to stay first,
// because refresh() hides knobs[0] and resized() lays the division knob over it.
const char* const knobIds[] = { "rate", "depth", "phase" };
const char* const knobCaptions[] = { "Rate", "Depth", "Phase" };
const char* const knobTips[] = { "Rate: cycles per second while Sync is off", "Depth: how far the LFO moves its destinations",
                                 "Phase: shift the LFO waveform within its cycle" };

double secondsNow() { return juce::Time::getMillisecondCounterHiRes() / 1000.0; }

// Stands in the fallback for a value that was not found, so callers need no null check. Relaxed
// order is enough because each value is read on its own for display.
float load (const std::atomic<float>* value, float fallback)
{
    return value != nullptr ? value->load (std::memory_order_relaxed) : fallback;
}

int roundedIndex (const juce::RangedAudioParameter& p)
{
    return juce::roundToInt (p.convertFrom0to1 (p.getValue()));
}
} // namespace

// Returns one cycle of a shape fitted to the area, open at both ends so that it can be stroked.
// Shapes 4 and 5 are built from exact corners; the others are sampled through lfoShapeValue.
juce::Path shapePath (int shape, juce::Rectangle<float> area)
{
    const float x = area.getX(), pw = area.getWidth(), ph = area.getHeight();
    const float cy = area.getY() + ph / 2.0f;
    // Maps t from 0 to 1 across the width and v from -1 to 1 up the height: v = 1 lands on the top
    // edge, v = -1 on the bottom one.
    auto at = [&] (float t, float v) { return juce::Point<float> (x + pw * t, cy - ph * v / 2.0f); };

    juce::Path p;
    // Sampling at 1/32 steps would slant the vertical edge in the middle, so the square wave is
    // given its corners directly.
    if (shape == 4)
    {
        p.startNewSubPath (at (0.0f, 1.0f));
        p.lineTo (at (0.5f, 1.0f));
        p.lineTo (at (0.5f, -1.0f));
        p.lineTo (at (1.0f, -1.0f));
    }
    else if (shape == 5)
    {
        // Fixed levels, so the icon keeps its look; the held values of the running LFO are shown
        // by WaveView instead.
        const float steps[] = { 0.3f, -0.7f, 0.9f, -0.2f };
        for (int j = 0; j < 4; ++j)
        {
            const auto left = at ((float) j / 4.0f, steps[j]);
            if (j == 0)
                p.startNewSubPath (left);
            else
                p.lineTo (left);
            p.lineTo (at ((float) (j + 1) / 4.0f, steps[j]));
        }
    }
    else
    {
        for (int j = 0; j <= 32; ++j)
        {
            const float t = (float) j / 32.0f;
            // The input stops at 0.999 because 1.0 is already the start of the next cycle. The
            // last point is still placed at t = 1, so the curve fills the width.
            const auto point = at (t, lfoShapeValue (shape, juce::jmin (t, 0.999f)));
            if (j == 0)
                p.startNewSubPath (point);
            else
                p.lineTo (point);
        }
    }
    return p;
}

//==============================================================================
void LFOPanel::ShapeBox::paintOverChildren (juce::Graphics& g)
{
    auto colour = accentOf (this);
    const bool disabled = ! isEnabled() || (getParentComponent() != nullptr && ! getParentComponent()->isEnabled());
    // Dims to 35 percent of the accent's own alpha, so 255 becomes 89.
    if (disabled)
        colour = colour.withAlpha ((juce::uint8) juce::jmin (255, juce::roundToInt (colour.getAlpha() * 0.35f)));

    const float w = (float) getWidth(), h = (float) getHeight();
    // Leaves 8 px on the left and 28 px on the right of the curve. At the 46 by 22 size set in
    // resized() the curve gets 10 by 9 px; a smaller box stops at zero instead of going negative.
    const juce::Rectangle<float> area (8.0f, 6.5f, juce::jmax (0.0f, juce::jmax (0.0f, w - 20.0f) - 16.0f),
                                       juce::jmax (0.0f, h - 13.0f));
    g.setColour (colour);
    g.strokePath (shapePath (getSelectedItemIndex(), area),
                  juce::PathStrokeType (1.4f, juce::PathStrokeType::mitered, juce::PathStrokeType::rounded));
}

//==============================================================================
LFOPanel::SyncButton::SyncButton() : juce::TextButton ("Sync")
{
    setClickingTogglesState (true);
}

// Keeps right clicks from pressing the button. The panel, registered as a mouse listener, still
// gets them and opens the route menu.
void LFOPanel::SyncButton::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    juce::TextButton::mouseDown (e);
}

// Wraps the base class's click handling so that work can be done just before and just after the
// toggle. Changes made by the host or a preset do not pass through here, so they never trigger a
// rate conversion.
void LFOPanel::SyncButton::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
        return;
    // A long press has already been used as a gesture of its own; the button is released by hand
    // without passing the event on, so it does not toggle.
    if (touch::LongPress::fired())
    {
        setState (buttonNormal);
        return;
    }
    if (onBeforeToggle)
        onBeforeToggle();
    // Letting go outside the button leaves the state as it was, so the comparison keeps onToggled
    // from running without a real change. When it does run, the attachment has already written the
    // parameter.
    const bool before = getToggleState();
    juce::TextButton::mouseUp (e);
    if (getToggleState() != before && onToggled)
        onToggled (getToggleState());
}

//==============================================================================
LFOPanel::WaveView::WaveView (const Lfo& display, ModulationEngine& engine, const juce::String& prefix)
    : lfoDisplay (&display),
      shapeValue (engine.displayValuePointer (prefix + "shape")),
      depthValue (engine.displayValuePointer (prefix + "depth")),
      phaseValue (engine.displayValuePointer (prefix + "phase"))
{
    setInterceptsMouseClicks (false, false);
    // It redraws on every frame while the LFO runs; filling its own ground spares redrawing everything behind it.
    setOpaque (true);
}

// Takes a snapshot of all that the picture depends on. It also updates the stored phase and its
// arrival time, so it has side effects even when called just to compare.
LFOPanel::WaveView::Frame LFOPanel::WaveView::frameAt (double now)
{
    const float p0 = lfoDisplay->shownPhase.load (std::memory_order_relaxed);
    // A new phase restarts the clock for the estimate below. NaN counts as a change, since it
    // compares unequal to everything.
    if (p0 != lastPhase || std::isnan (p0) || std::isnan (lastPhase))
    {
        lastPhase = p0;
        lastPhaseSeconds = now;
    }

    Frame f;
    // The floor keeps wavePoints() from dividing by zero.
    f.rate = juce::jmax (lfoDisplay->shownRate.load (std::memory_order_relaxed), 0.001f);
    // Between two blocks the phase is carried on at the rate, but never beyond one block's length, so a stopped
    // audio thread leaves a still picture.
    const double elapsed = juce::jmax (0.0, now - lastPhaseSeconds);
    // At 2 Hz with blocks of 0.01 s, 0.004 s after a block the phase has moved on by 0.008 cycles,
    // and it stops at 0.02. The sum may pass 1; valueAt() deals with that.
    f.phase = p0 + f.rate * (float) juce::jmin ((double) lfoDisplay->shownBlockSeconds.load (std::memory_order_relaxed), elapsed);
    f.shape = juce::jlimit (0, 5, (int) load (shapeValue, 0.0f));
    f.depth = load (depthValue, 1.0f);
    f.offset = load (phaseValue, 0.0f);
    f.cycle = lfoDisplay->shownCycle.load (std::memory_order_relaxed);
    return f;
}

float LFOPanel::WaveView::valueAt (const Frame& f, float q) const
{
    float v = 0.0f;
    if (f.shape == 5)
    {
        // Each past cycle shows what was held then; anything at or beyond the current cycle shows the current hold.
        const int cycle = f.cycle + (int) juce::jmin (std::floor (q), 0.0f);
        // The history is a ring of 32 entries, and the mask wraps the cycle number into it,
        // negative ones included: -1 gives entry 31. The phase offset plays no part in this shape.
        v = lfoDisplay->holdHistory[(size_t) (cycle & 31)].load (std::memory_order_relaxed);
    }
    else
    {
        const float r = q + f.offset;
        // Subtracting the floor wraps into 0 to 1 for negative positions as well: -0.3 becomes
        // 0.7.
        v = lfoShapeValue (f.shape, r - std::floor (r));
    }
    return juce::jlimit (-1.0f, 1.0f, v * f.depth);
}

// Lays out the recent past from left to right, ending at the present. The last entry repeats the
// current point for the dot, so the curve is made of all entries but that one.
std::vector<juce::Point<float>> LFOPanel::WaveView::wavePoints (float w, float h, double now)
{
    const auto f = frameAt (now);
    // 8.5 px stay free on each side, enough for the 12 px glow around the dot when it sits at an
    // edge.
    const float e = juce::jmax (0.0f, w - 17.0f);
    const float a = juce::jmax (0.0f, h - 17.0f) / 2.0f;
    const float cy = a + 8.5f;
    // Shows two cycles where that takes between 0.5 and 10 seconds, and otherwise the nearest
    // limit. At 1 Hz the span is 2 cycles; at 20 Hz it is 0.5 s, or 10 cycles; at 0.05 Hz it is 10
    // s, or half a cycle.
    const float span = juce::jlimit (0.5f, 10.0f, 2.0f / f.rate) * f.rate;
    // About one step per pixel, but at least two, which also keeps the divisions by n valid in a
    // view of no width.
    const int n = (int) e >= 3 ? (int) e : 2;

    std::vector<juce::Point<float>> points;
    points.reserve ((size_t) n + 2);
    for (int i = 0; i <= n; ++i)
    {
        const float q = f.phase - (float) (n - i) * span / (float) n;
        points.emplace_back (8.5f + (float) i * e / (float) n, cy - valueAt (f, q) * a);
    }
    points.emplace_back (8.5f + e, cy - valueAt (f, f.phase) * a);
    return points;
}

// Tells refresh() whether a repaint would show anything new, so a still LFO costs no drawing.
bool LFOPanel::WaveView::changedSincePaint()
{
    return ! hasPainted || ! (frameAt (secondsNow()) == painted);
}

void LFOPanel::WaveView::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float e = juce::jmax (0.0f, w - 17.0f);
    const float cy = juce::jmax (0.0f, h - 17.0f) / 2.0f + 8.5f;
    g.fillAll (juce::Colour (panelGround));
    g.setColour (juce::Colour (outline));
    g.fillRect (juce::Rectangle<float> (8.5f, cy - 0.5f, e, 1.0f));

    const double now = secondsNow();
    // Remembers the frame being drawn for changedSincePaint(). The same time is passed to
    // wavePoints(), so both work from one clock reading.
    painted = frameAt (now);
    hasPainted = true;
    const auto points = wavePoints (w, h, now);

    juce::Path path;
    path.startNewSubPath (points[0]);
    for (size_t i = 1; i + 1 < points.size(); ++i)
        path.lineTo (points[i]);
    // Fades from transparent at the oldest point to full blue at the present.
    g.setGradientFill (juce::ColourGradient (juce::Colour (0x005aa9ff), 8.5f, 0.0f, juce::Colour (waveBlue), 8.5f + e, 0.0f, false));
    g.strokePath (path, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    const auto current = points.back();
    g.setColour (juce::Colour (0x4c5aa9ff));
    g.fillEllipse (juce::Rectangle<float> (12.0f, 12.0f).withCentre (current));
    g.setColour (juce::Colour (waveBlue));
    g.fillEllipse (juce::Rectangle<float> (7.0f, 7.0f).withCentre (current));
}

//==============================================================================
LFOPanel::LFOPanel (juce::AudioProcessorValueTreeState& s, ModulationEngine& e, int lfo)
    : state (s),
      engine (e),
      prefix ("lfo" + juce::String (lfo) + "."),
      title ("LFO " + juce::String (lfo + 1)),
      syncValue (s.getRawParameterValue (prefix + "sync"))
{
    shapeBox = std::make_unique<ShapeBox>();
    shapeBox->setColour (juce::ComboBox::textColourId, juce::Colour (0x00000000));
    shapeBox->onChange = [this]
    {
        shapeBox->setTooltip ("Shape: LFO waveform (" + shapeBox->getText() + ")");
        shapeBox->repaint();
    };
    auto* shape = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (prefix + "shape"));
    // The items have to be in the box before its attachment is made, because the attachment
    // selects one of them at once. Ids start at 1, as a combo box uses 0 for no selection.
    if (shape != nullptr)
        shapeBox->addItemList (shape->choices, 1);
    addAndMakeVisible (*shapeBox);
    if (shape != nullptr)
        shapeAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, prefix + "shape", *shapeBox);
    setMenuHints (*shapeBox, { "Sine: a smooth rise and fall", "Triangle: a straight rise and fall",
                               "Saw Up: ramps up, then drops back", "Saw Down: jumps to the top, then ramps down",
                               "Square: switches between high and low", "S&H: holds a new random level each cycle" });
    // Called by hand so that the tooltip is filled in even if attaching caused no change of
    // selection.
    shapeBox->onChange();

    syncButton = std::make_unique<SyncButton>();
    syncButton->setColour (juce::TextButton::textColourOffId, juce::Colour (dimText));
    syncButton->setWantsKeyboardFocus (false);
    syncButton->setTooltip ("Lock the LFO to the tempo: Rate then steps through note lengths.");
    // Brings the button's right clicks to LFOPanel::mouseDown; the knobs below are registered in
    // the same way.
    syncButton->addMouseListener (this, false);
    syncButton->onBeforeToggle = [this]
    {
        // Edits still waiting for the tree's timer belong to the step before this click.
        state.copyState();
    };
    syncButton->onToggled = [this] (bool on) { syncClicked (on); };
    if (state.getParameter (prefix + "sync") != nullptr)
        syncAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, prefix + "sync", *syncButton);
    addAndMakeVisible (*syncButton);

    waveView = std::make_unique<WaveView> (engine.lfo (juce::jlimit (0, ModulationEngine::numLfos - 1, lfo)), engine, prefix);
    addAndMakeVisible (*waveView);

    for (size_t i = 0; i < knobs.size(); ++i)
    {
        auto& k = knobs[i];
        k.paramId = prefix + knobIds[i];
        setUpKnobLook (k.slider);
        k.slider.setTooltip (knobTips[i]);
        k.slider.addMouseListener (this, false);
        if (auto* p = state.getParameter (k.paramId))
        {
            k.attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, k.paramId, k.slider);
            // The slider's attachment hears of the drag first and opens an undo step, so the name
            // is given with that step already open.
            k.slider.onDragStart = [u = undo(), name = "Change " + p->getName (64)] { nameOpenStep (u, name); };
        }
        addAndMakeVisible (k.slider);

        k.ring = std::make_unique<ModRing> (state, engine, k.paramId);
        k.badges = std::make_unique<ModBadges> (engine, k.paramId);
        k.badges->setUndoManager (undo());
        addAndMakeVisible (*k.ring);
        addAndMakeVisible (*k.badges);

        k.caption.setText (knobCaptions[i], juce::dontSendNotification);
        k.caption.setJustificationType (juce::Justification::centred);
        k.caption.setColour (juce::Label::textColourId, juce::Colour (dimText));
        k.caption.setFont (uiFont (11.0f, false));
        k.caption.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (k.caption);
    }

    rateParameter = state.getParameter (prefix + "rate");
    divisionParameter = state.getParameter (prefix + "division");
    setUpDivisionKnob();

    // Set to the opposite of the real state on purpose: refresh() returns early when nothing
    // changed, and this makes its first call set the visibility of the Rate and division knobs.
    synced = ! (syncValue != nullptr && syncValue->load() > 0.5f);
    refresh();
    updateFrameClock();
}

LFOPanel::~LFOPanel() = default;

// The dial sweeps 270 degrees clockwise, from lower left to lower right, and stops at the ends.
// The text box is read-only, and its height of 14 is taken off again in resized() to fit the ring
// to the dial.
void LFOPanel::setUpKnobLook (juce::Slider& slider)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, true, 64, 14);
    slider.setRotaryParameters (juce::MathConstants<float>::pi * 1.25f, juce::MathConstants<float>::pi * 2.75f, true);
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (dimText));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
}

// Sets up the knob that takes Rate's place while Sync is on. It starts hidden and refresh() shows
// it. Without a division parameter it stays unbound.
void LFOPanel::setUpDivisionKnob()
{
    setUpKnobLook (divisionKnob);
    divisionKnob.setRange (0.0, 13.0, 1.0);
    // The knob runs from the longest note to the shortest, while the parameter keeps the table's own order.
    divisionKnob.textFromValueFunction = [] (double v)
    {
        return juce::String (noteDivisions[divisionAtLengthPosition ((int) v)].name);
    };
    divisionKnob.setTooltip ("Rate: tempo division for each LFO cycle while Sync is on");
    // The text was first made before the function above was set, so it is made again.
    divisionKnob.updateText();
    addChildComponent (divisionKnob);

    if (divisionParameter == nullptr)
        return;
    divisionAttachment = std::make_unique<juce::ParameterAttachment> (*divisionParameter, [this] (float value)
    {
        // Sent without notification, or a change from the host would come back through
        // onValueChange and be written as a user edit.
        divisionKnob.setValue ((double) lengthPositionOf ((int) value), juce::dontSendNotification);
        divisionKnob.updateText();
    });

    // The attachment has no undo manager, so the Sync click's conversion joins that click's step; the user's own
    // turns of the knob open a step of their own instead of joining whatever edit came before.
    auto beginStep = [this]
    {
        if (auto* u = undo())
            u->beginNewTransaction ("Change " + divisionParameter->getName (64));
    };
    divisionKnob.onDragStart = [this, beginStep]
    {
        beginStep();
        divisionAttachment->beginGesture();
    };
    divisionKnob.onDragEnd = [this] { divisionAttachment->endGesture(); };
    divisionKnob.onValueChange = [this, beginStep]
    {
        const auto index = (float) divisionAtLengthPosition ((int) divisionKnob.getValue());
        // During a drag the gesture is already open from onDragStart. A wheel or key change has
        // none, so it gets an undo step and a complete gesture of its own.
        if (divisionKnob.isMouseButtonDown())
            divisionAttachment->setValueAsPartOfGesture (index);
        else
        {
            beginStep();
            divisionAttachment->setValueAsCompleteGesture (index);
        }
    };
    // Comes last so that the knob takes on the parameter's current value with all its handlers in
    // place.
    divisionAttachment->sendInitialUpdate();
}

// Runs the per-frame callback just while the panel is showing. Repeated calls do no harm: an
// existing attachment is kept, and a new one refreshes at once to catch up with changes made while
// hidden.
void LFOPanel::updateFrameClock()
{
    if (! isShowing())
    {
        vblank.reset();
        return;
    }
    if (vblank == nullptr)
    {
        vblank = std::make_unique<juce::VBlankAttachment> (this, [this] { refresh(); });
        refresh();
    }
}

// Polls the sync value rather than relying on the button, so host automation and preset changes
// swap the knobs too. The comparison with synced limits the visibility calls to real changes.
void LFOPanel::refresh()
{
    if (isShowing() && waveView->changedSincePaint())
        waveView->repaint();

    const bool s = syncValue != nullptr && syncValue->load (std::memory_order_relaxed) > 0.5f;
    if (s == synced)
        return;
    synced = s;
    auto& rate = knobs[0];
    rate.slider.setVisible (! s);
    rate.ring->setVisible (! s);
    rate.badges->setVisible (! s);
    divisionKnob.setVisible (s);
}

// Runs after the sync parameter has been written. The conversion has to come before copyState(),
// or the converted value would reach the tree later and fall into another undo step.
void LFOPanel::syncClicked (bool syncOn)
{
    convertRateOnSyncChange (syncOn);
    auto* sync = state.getParameter (prefix + "sync");
    if (auto* u = undo(); u != nullptr && sync != nullptr)
    {
        nameOpenStep (u, "Switch " + sync->getName (64));
        // The switch and the converted value are in the history now, as one step nothing later joins.
        state.copyState();
        u->beginNewTransaction();
    }
}

// Keeps the speed roughly the same across a Sync click by carrying it over to the knob that is
// about to appear. Switching on picks the division nearest to Rate at the current tempo; switching
// off sets Rate from the division.
void LFOPanel::convertRateOnSyncChange (bool syncOn)
{
    if (rateParameter == nullptr || divisionParameter == nullptr)
        return;
    const double tempo = engine.getTempo().bpm.load (std::memory_order_relaxed);

    if (syncOn)
    {
        const int division = nearestDivision (rateParameter->convertFrom0to1 (rateParameter->getValue()), tempo);
        // An unchanged division is not written again, which spares the host an empty gesture.
        if (roundedIndex (*divisionParameter) != division && divisionAttachment != nullptr)
            divisionAttachment->setValueAsCompleteGesture ((float) division);
        return;
    }

    const auto& range = rateParameter->getNormalisableRange();
    // Clamped because a division's speed at a given tempo can lie outside Rate's range.
    const float hz = juce::jlimit (range.start, range.end, divisionRateHz (roundedIndex (*divisionParameter), tempo));
    rateParameter->beginChangeGesture();
    rateParameter->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (hz)));
    rateParameter->endChangeGesture();
}

// Finds the parameter behind a pressed control. An empty result means the control has no route
// menu, as with the panel's own background.
juce::String LFOPanel::routeTargetOf (const juce::Component* pressed) const
{
    if (pressed == nullptr)
        return {};
    if (pressed == syncButton.get())
        return prefix + "sync";
    for (auto& k : knobs)
        if (pressed == &k.slider)
            return k.paramId;
    return {};
}

// Receives presses on the panel itself as well as on the controls it listens to, so eventComponent
// tells which one was hit.
void LFOPanel::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isRightButtonDown())
        return;
    const auto id = routeTargetOf (e.eventComponent);
    if (id.isEmpty())
        return;

    juce::PopupMenu menu;
    // The listing belongs to this very menu and is needed to interpret the chosen result, so it
    // moves into the callback with it.
    auto listing = fillRouteMenu (menu, engine, id, true);
    const auto at = e.eventComponent->localPointToGlobal (e.position).roundToInt();
    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (e.eventComponent)
                                                  .withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                        [&mod = engine, id, listing = std::move (listing), u = undo()] (int result) {
                            // The panel may be gone by now; only the engine and the identifier are used.
                            if (result != 0)
                                applyRouteMenuResult (result, mod, id, listing, u);
                        });
}

// Stacks header, wave and knob row, giving way step by step when space runs out. At 300 by 200 the
// wave starts at y = 36 and is 71 high, the knob row starts at 113 and is 77 high, and 10 px stay
// free below.
void LFOPanel::resized()
{
    const int w = getWidth(), h = juce::jmax (getHeight(), 0);
    const int c = juce::jmin (h, headerHeight);
    const int g = juce::jmin (h - c, 8);
    const int y0 = c + g;
    int b = h - c - g;
    b -= juce::jmin (b, 10);

    // 29 is the first width that leaves a pixel between the two 14 px margins, so a new margin
    // changes this number as well.
    const int d = w >= 29 ? w - 2 * margin : 0;

    const int sw = (int) std::ceil (getLookAndFeel().getTextButtonFont (*syncButton, syncButtonHeight).getStringWidthFloat ("Sync")) + 14;
    const int r = juce::jmin (sw, d);
    const int right = w >= 29 ? w - margin : margin;
    const int by = (c - syncButtonHeight) / 2;
    // A button wider than the room it has keeps its size and overhangs equally on both sides.
    syncButton->setBounds (right - r + (r - sw) / 2, by, sw, syncButtonHeight);

    int f = d - r;
    f -= juce::jmin (f, 4);
    // The shape box ends 4 px left of the Sync button, or is centred in whatever space is left if
    // that is too narrow.
    const int sx = f >= shapeBoxWidth ? margin + f - shapeBoxWidth : margin + (f - shapeBoxWidth) / 2;
    shapeBox->setBounds (sx, by, shapeBoxWidth, syncButtonHeight);

    // The knob row takes half the height below the header, up to 78 px, and the wave gets the
    // rest.
    const int k = juce::jmin (b, juce::jmin (b / 2, 78));
    const int rowTop = y0 + b - k;
    waveView->setBounds (margin, y0, d, (b - k) - juce::jmin (b - k, 6));

    const int columnWidth = d / 3;
    const int kk = juce::jmax (k, 0);
    const int lh = juce::jmin (kk, 14);
    for (int i = 0; i < 3; ++i)
    {
        const int x = margin + i * columnWidth;
        const int cw = i < 2 ? columnWidth : juce::jmin (columnWidth, d - 2 * columnWidth);
        const int kw = juce::jmax (cw - 8, 0);
        auto& knob = knobs[(size_t) i];
        knob.caption.setBounds (x + 4, rowTop, kw, lh);
        knob.slider.setBounds (x + 4, rowTop + lh, kw, kk - lh);
        // Leaves out the slider's text box so that the ring is centred on the dial. The badges
        // follow, since they are placed by the slider's new bounds.
        knob.ring->setBounds (x + 4, rowTop + lh, kw, juce::jmax (0, knob.slider.getHeight() - 14));
        knob.badges->placeBeside (knob.slider);
    }
    divisionKnob.setBounds (knobs[0].slider.getBounds());
}

void LFOPanel::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.fillAll (juce::Colour (panelGround));
    g.setColour (juce::Colour (waveBlue));
    g.setFont (uiFont (14.0f, true));
    g.drawText (title, juce::Rectangle<int> (margin, 0, juce::jmax (w - 2 * margin, 0), juce::jmin (h, headerHeight)),
                juce::Justification::centredLeft, true);
    g.setColour (juce::Colour (outline));
    // The line under the header disappears when the panel is no taller than the header.
    g.fillRect (margin, juce::jmin (h, headerHeight), juce::jmax (w - 2 * margin, 0), juce::jmax (0, juce::jmin (h - headerHeight, 1)));
}
} // namespace lumvar::ui
