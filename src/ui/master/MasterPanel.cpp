/*
 * Builds and runs the master strip: knobs, switches, mode boxes and meters, with two read-outs the
 * panel paints itself. The constructor creates the controls and binds them to parameters by id,
 * after which the attachments carry edits both ways. A timer, started by updateTimer() while the
 * panel is showing, smooths the processor's measurements into compGainValue and loudnessDeltaValue
 * and keeps dimming, lock state and the hover buttons up to date. paint() and matchOutput() use
 * those same smoothed values, so both depend on the timer having run. resized() places everything
 * in one row or, on a narrow panel, in two.
 */
#include "ui/master/MasterPanel.h"

#include "processor/LumvarAudioProcessor.h"
#include "ui/chain/SlotEdits.h"
#include "ui/look/LookAndFeel.h"
#include "ui/look/MenuHints.h"
#include "ui/panel/ChoiceDescriptions.h"

#include <cmath>

namespace lumvar::ui
{
namespace
{
constexpr juce::uint32 face = 0xffdadadc;
constexpr juce::uint32 dim = 0xff9c9ca2;
// The same grey as dim with alpha 0xbf, about three quarters opaque.
constexpr juce::uint32 dimLabel = 0xbf9c9ca2;
constexpr int rowHeight = 72;
constexpr int oneRowWidth = 920;

juce::PathStrokeType thinStroke() { return { 1.2f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt }; }

// Length in pixels of one half of a 36-pixel track: with s = 12, a v of 6 or -6 gives 9, and
// anything from 12 up stays at 18.
float levelDeltaBar (float v, float s) { return juce::jlimit (0.0f, 1.0f, std::abs (v) / s) * 18.0f; }
// Values within 0.05 of zero are replaced by a plain zero, so that -0.03 does not come out as a
// zero with a minus sign.
juce::String levelDeltaText (float v) { return juce::String (std::abs (v) < 0.05f ? 0.0f : v, 1); }

/** What a read-out shows of a value: its text and its signed bar in quarter pixels. */
MasterPanel::DrawnReadout drawnReadout (float v, float s)
{
    // Rounding to quarter pixels keeps invisible movement from counting as a change. The sign
    // carries the direction: v = -3 with s = 12 is 4.5 pixels, stored as -18.
    const int bar = juce::roundToInt (levelDeltaBar (v, s) * 4.0f);
    // Formatting a number costs more than the rest of a tick; a settled read-out shows zero 30 times a second.
    static const juce::String zero = levelDeltaText (0.0f);
    return { std::abs (v) < 0.05f ? zero : levelDeltaText (v), v >= 0.0f ? bar : -bar };
}

constexpr float readoutScale = 12.0f;
} // namespace

MasterPanel::MasterPanel (LumvarAudioProcessor& p)
    : FrameTimer (this), inputLeft (p.inputPeak[0]), inputRight (p.inputPeak[1]), outputLeft (p.outputPeak[0]),
      outputRight (p.outputPeak[1]), processor (p), state (p.stateTree)
{
    setupKnob (input, "Input", "input_gain", "Input: level entering the effects chain, in dB");
    setupKnob (drive, "Drive", "master.drive.amount", "Drive: amount of master saturation");
    setupKnob (tone, "Tone", "master.drive.tone", "Tone: darken the drive or thin out its lows; stronger at higher Drive");
    setupKnob (compress, "Compress", "master.comp.amount", "Compress: reduce dynamics and bring quiet detail up");
    setupKnob (below, "Below", "master.bass.freq", "Below: frequencies under this point bypass the effects and stay dry");
    setupKnob (mix, "Mix", "master.mix", "Mix: blend dry and processed sound using the Mix Law in Settings");
    setupKnob (magnitude, "Magnitude", "magnitude", "Magnitude: scale the Mix amount of every slot at once");
    setupKnob (recycle, "Recycle", "master.recycle",
               "Recycle: feed output back into the chain; higher amounts build longer washes");
    setupKnob (output, "Output", "output_gain", "Output: processed signal level before the master Mix");

    setupToggle (driveOn, "DRIVE", "master.drive.on", "Drive: saturation before or after the slots");
    setupToggle (compressOn, "COMPRESS", "master.comp.on", "Compress: controls dynamics across the whole chain");
    setupToggle (bassOn, "CLEAN BASS", "master.bass.on",
                 "Clean Bass: everything below its frequency skips the effects and stays dry");

    setupCombo (driveMode, "master.drive.mode", "Mode: choose the master saturation character");
    setupCombo (compressMode, "master.comp.mode", "Mode: choose the master compression character");
    // Hints are matched to existing items by index, so this has to follow setupCombo(), which
    // fills the boxes; on an empty box no hint would be stored.
    setMenuHints (driveMode, driveModeHints());
    setMenuHints (compressMode, compressModeHints());

    addAndMakeVisible (position);
    position.getProperties().set ("master", true);
    position.getProperties().set ("stacked", true);
    position.setTooltip ("Where Drive sits: before the slots (Drive \xe2\x86\x92 Effects) or after them");
    if (auto* param = state.getParameter ("master.drive.position"))
    {
        // The callback receives the value in the parameter's own range, while getText() expects it
        // normalised, hence the conversion before the text is fetched.
        positionAttachment = std::make_unique<juce::ParameterAttachment> (
            *param,
            [this, param] (float value)
            { position.setButtonText (param->getText (param->convertTo0to1 (value), 32)); },
            nullptr);
        // Creating the attachment does not run its callback, so without this call the button would
        // have no text until the parameter first changed.
        positionAttachment->sendInitialUpdate();
        position.onClick = [this, param]
        {
            // A click jumps to the opposite end of the range: a normalised value below 0.5 goes to
            // 1, any other to 0. The attachment takes unnormalised values, so the target is
            // converted back. The button text then follows through the callback above.
            positionAttachment->setValueAsCompleteGesture (param->getValue() < 0.5f ? param->convertFrom0to1 (1.0f)
                                                                                    : param->convertFrom0to1 (0.0f));
        };
    }

    addAndMakeVisible (solo);
    solo.setButtonText ("Solo");
    solo.getProperties().set ("master", true);
    solo.setClickingTogglesState (true);
    solo.setTooltip ("Solo: hear only the clean bass");
    if (state.getParameter ("master.bass.solo") != nullptr)
        buttonAttachments.push_back (
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, "master.bass.solo", solo));

    for (auto* meter : { &inputLeft, &inputRight, &outputLeft, &outputRight })
        addAndMakeVisible (*meter);

    // This button and the match button start hidden. The timer shows both while the pointer is
    // over the panel, and keeps the lock visible for as long as it is on.
    addChildComponent (lock);
    lock.setClickingTogglesState (true);
    lock.setToggleState (processor.masterLocked.load(), juce::dontSendNotification);
    lock.setTooltip ("Lock master section to preserve its settings when changing presets");
    lock.onClick = [this]
    {
        processor.masterLocked.exchange (lock.getToggleState());
        repaint();
    };

    addChildComponent (match);
    match.setTooltip ("Match: sets Output so the output is as loud as the input");
    match.onClick = [this] { matchOutput(); };

    updateTimer();
}

MasterPanel::~MasterPanel()
{
    // Stopped first so that no tick can run against controls and attachments that are being taken
    // apart.
    stopTimer();
    // Attachments go before the controls they are bound to.
    positionAttachment.reset();
    comboAttachments.clear();
    buttonAttachments.clear();
    sliderAttachments.clear();
}

// Styles one knob and its caption and binds the slider to its parameter. If the state has no
// parameter of that id, the knob still appears but stays unbound.
void MasterPanel::setupKnob (Knob& knob, const juce::String& label, const char* parameterId, const juce::String& tooltip)
{
    auto& s = knob.slider;
    s.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    s.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Angles are in radians clockwise from the top: 1.25 pi (225 degrees) is lower left and 2.75
    // pi (495 degrees) is lower right, a sweep of 270 degrees. The last argument makes a drag stop
    // at the ends instead of wrapping round.
    s.setRotaryParameters (3.926991f, 8.63938f, true);
    s.getProperties().set ("knobStyle", "master");
    s.setColour (juce::Slider::rotarySliderFillColourId, juce::Colour (face));
    s.setTooltip (tooltip);
    addAndMakeVisible (s);

    auto& l = knob.label;
    l.setText (label, juce::dontSendNotification);
    l.setJustificationType (juce::Justification::centred);
    l.setBorderSize ({ 0, 0, 0, 0 });
    // The caption lets the mouse through, so a press on it lands on what lies beneath.
    l.setInterceptsMouseClicks (false, false);
    l.setColour (juce::Label::textColourId, juce::Colour (face));
    l.setFont (uiFont (12.0f, false));
    addAndMakeVisible (l);

    if (state.getParameter (parameterId) != nullptr)
        sliderAttachments.push_back (
            std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterId, s));

    valueTag.attach (s, l, [] { return juce::Colour (face); });
}

void MasterPanel::setupToggle (juce::ToggleButton& button, const juce::String& text, const char* parameterId,
                               const juce::String& tooltip)
{
    button.setButtonText (text);
    button.getProperties().set ("master", true);
    button.setTooltip (tooltip);
    addAndMakeVisible (button);
    if (state.getParameter (parameterId) != nullptr)
        buttonAttachments.push_back (
            std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, parameterId, button));
}

void MasterPanel::setupCombo (juce::ComboBox& box, const char* parameterId, const juce::String& tooltip)
{
    // The items must be in place before the attachment is made, because the attachment selects the
    // current choice at once. Ids start at 1 since a combo box uses id 0 for no selection.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterId)))
        box.addItemList (choice->choices, 1);
    box.getProperties().set ("master", true);
    box.setTooltip (tooltip);
    addAndMakeVisible (box);
    if (state.getParameter (parameterId) != nullptr)
        comboAttachments.push_back (
            std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterId, box));
}

// Moves Output against the smoothed loudness difference. With Output at 2 and a difference of 6,
// the new value is -4; a result outside the parameter's range ends at its limit. Pressed soon
// after a level change, it works from a difference that is still settling.
void MasterPanel::matchOutput()
{
    auto* param = state.getParameter ("output_gain");
    if (param == nullptr)
        return;
    const float d = loudnessDeltaValue;
    // The same threshold as in levelDeltaText(): where the read-out shows 0.0 there is nothing to
    // correct.
    if (std::abs (d) < 0.05f)
        return;
    const float g = param->convertFrom0to1 (param->getValue());
    runAsOneStep (processor, "Match output", [param, g, d]
                  {
                      // The begin and end calls bracket the change so that the host sees one
                      // complete gesture.
                      param->beginChangeGesture();
                      param->setValueNotifyingHost (param->convertTo0to1 (g - d));
                      param->endChangeGesture();
                  });
}

// Can be called repeatedly: a timer that is already running is left alone, so its interval does
// not start over.
void MasterPanel::updateTimer()
{
    if (! isShowing())
        stopTimer();
    else if (! isTimerRunning())
        startTimer (33);
}

bool MasterPanel::pointerOverPanel() const
{
    // Any pointer over the panel or one of its descendants counts. A touch source counts only
    // while it is pressed, because a lifted finger does not hover.
    for (auto& source : juce::Desktop::getInstance().getMouseSources())
        if (auto* under = source.getComponentUnderMouse())
            if ((under == this || isParentOf (under)) && (source.isDragging() || ! source.isTouch()))
                return true;
    return false;
}

void MasterPanel::timerCallback()
{
    const float change = processor.master.gainReduction.load (std::memory_order_relaxed);
    // A larger change is taken over at once, while a smaller one is approached by a tenth of the
    // gap per tick, so peaks stay readable. From -8 with the input back at 0, the value goes to
    // -7.2, then -6.48.
    compGainValue = std::abs (change) > std::abs (compGainValue) ? change : compGainValue + (change - compGainValue) * 0.1f;

    const float in = processor.inputLoudness.load (std::memory_order_relaxed);
    const float out = processor.outputLoudness.load (std::memory_order_relaxed);
    // Both loudnesses must be above zero, or the division or the logarithm would break down; with
    // either side silent the target is 0 and the read-out glides back. An output four times the
    // input gives about 6.02, of which the first tick from 0 covers a quarter, about 1.5.
    const float target = in > 0.0f && out > 0.0f ? 10.0f * std::log10 (out / in) : 0.0f;
    loudnessDeltaValue += (target - loudnessDeltaValue) * 0.25f;

    const std::pair<Knob*, juce::ToggleButton*> pairs[] = { { &drive, &driveOn }, { &tone, &driveOn },
                                                            { &compress, &compressOn }, { &below, &bassOn } };
    for (auto [knob, section] : pairs)
    {
        const bool inactive = ! section->getToggleState();
        // The first test treats a missing entry as false, so the second makes the first tick write
        // the property even for an active section. After that, a knob is touched only when its
        // section switches.
        if ((bool) knob->slider.getProperties().getWithDefault ("inactive", false) != inactive
            || ! knob->slider.getProperties().contains ("inactive"))
        {
            knob->slider.getProperties().set ("inactive", inactive);
            knob->slider.repaint();
            knob->label.setColour (juce::Label::textColourId, juce::Colour (inactive ? dimLabel : face));
        }
    }

    const bool locked = processor.masterLocked.load();
    // Follows a change of the flag made elsewhere. No notification is sent, as that would run
    // onClick and write the flag back.
    if (lock.getToggleState() != locked)
        lock.setToggleState (locked, juce::dontSendNotification);

    hoverOrTouch = pointerOverPanel();
    lock.setVisible (hoverOrTouch || lock.getToggleState());
    match.setVisible (hoverOrTouch);

    // A read-out is drawn again only when what it shows changes, so a settled strip costs no painting.
    const std::pair<float, DrawnReadout*> readouts[] = { { compGainValue, &compGainDrawn },
                                                         { loudnessDeltaValue, &loudnessDeltaDrawn } };
    for (auto [value, drawn] : readouts)
    {
        // The comparison is on text and rounded bar, not on the raw value: going from 1.01 to 1.02
        // leaves both "1.0" and 6 quarter pixels, so nothing is repainted.
        if (const auto now = drawnReadout (value, readoutScale); now != *drawn)
        {
            *drawn = now;
            repaint (drawn == &compGainDrawn ? compGainDisplay : loudnessDeltaDisplay);
        }
    }
}

void MasterPanel::resized()
{
    const int w = getWidth();
    if (w >= oneRowWidth)
    {
        layoutRow (w, getHeight());
        repaint();
        return;
    }

    // Narrow: the one-row layout at 960, then everything from the third divider on wraps to a second row.
    layoutRow (960, rowHeight);
    if (dividers.size() < 3)
        return;
    // In the 960 layout the third divider, the one after the compressor block, is at x = 505.
    // Whatever starts there or further right shifts by 3 - 505 = -502 and down one row, so the
    // Clean Bass switch moves from x = 510 to the left margin at 8.
    const int b = dividers[2].getX();
    const auto wrap = [b] (juce::Rectangle<int> r) { return r.getX() >= b ? r.translated (3 - b, rowHeight) : r; };
    // layoutRow() has just set fresh bounds, so the shift does not add up over repeated resizes.
    for (auto* child : getChildren())
        child->setBounds (wrap (child->getBounds()));
    compGainDisplay = wrap (compGainDisplay);
    loudnessDeltaDisplay = wrap (loudnessDeltaDisplay);
    // The divider at the break would only mark the left edge of the second row, so it is dropped.
    // This must come after its position has been read into b.
    dividers.erase (dividers.begin() + 2);
    for (auto& d : dividers)
        d = wrap (d);
    // Dividers and read-outs are painted by the panel, not by children, so moving them needs a
    // repaint of the panel itself.
    repaint();
}

// Fills the row from both ends: x advances from the left, right retreats from the right, and every
// block takes its width from the space between them. The bounds set here are what resized() wraps
// afterwards.
void MasterPanel::layoutRow (int width, int height)
{
    dividers.clear();
    int x = 8;
    int right = width - 8;
    // Hands out at most what is left, so x never passes right: asked for 54 with 26 remaining, it
    // returns 26, and with nothing left 0. The inner jmax keeps the limits in order should the
    // width be too small for the margins.
    const auto take = [&] (int k) { const int got = juce::jlimit (0, juce::jmax (0, right - x), k); x += got; return got; };

    const auto knobBlock = [&] (Knob& knob, int k)
    {
        const int left = x;
        const int got = take (k);
        // The 44-pixel knob is centred in its block: a block at x = 8 that is 50 wide puts it at 8
        // + 25 - 22 = 11.
        knob.slider.setBounds (left + got / 2 - 22, 4, 44, 44);
        knob.label.setBounds (left, 48, got, 14);
    };
    const auto switchBlock = [&] (juce::Button& button, juce::ComboBox& box, int k)
    {
        const int left = x;
        const int got = take (k);
        button.setBounds (left, 9, got, 20);
        box.setBounds (left, 36, juce::jmax (got - 6, 0), 22);
    };
    const auto divider = [&]
    {
        take (5);
        // A one-pixel line in the middle of a ten-pixel gap; the first one lies at x = 75, between
        // 70 and 80.
        dividers.push_back ({ x, 10, 1, height - 20 });
        take (5);
    };

    knobBlock (input, 50);
    {
        const int left = x;
        take (12);
        inputLeft.setBounds (left, 8, 5, 42);
        inputRight.setBounds (left + 7, 8, 5, 42);
    }
    divider();
    switchBlock (driveOn, driveMode, 78);
    knobBlock (drive, 50);
    knobBlock (tone, 50);
    {
        const int left = x;
        take (64);
        position.setBounds (left + 6, 7, 52, 44);
    }
    divider();
    switchBlock (compressOn, compressMode, 78);
    knobBlock (compress, 54);
    {
        const int left = x;
        take (36);
        compGainDisplay = { left, 8, 36, 42 };
    }
    divider();
    {
        const int left = x;
        take (88);
        bassOn.setBounds (left, 9, 88, 20);
        solo.setBounds (left, 36, 44, 22);
    }
    knobBlock (below, 50);
    divider();
    knobBlock (mix, 48);
    knobBlock (recycle, 50);
    knobBlock (magnitude, 60);
    divider();

    // From the right end of what is left.
    const auto takeRight = [&] (int k) { const int got = juce::jlimit (0, juce::jmax (0, right - x), k); right -= got; return got; };
    // At width 960 the blocks from the left end at x = 826, and the right cursor starts at 952.
    // The four blocks taken here, 36 + 24 + 54 + 12 = 126, bring it to 826 as well, so the row
    // fits exactly.
    takeRight (36);
    loudnessDeltaDisplay = { right, 8, 36, 42 };
    takeRight (24);
    {
        const int got = takeRight (54);
        output.slider.setBounds (right + got / 2 - 22, 4, 44, 44);
        output.label.setBounds (right, 48, got, 14);
    }
    {
        const int got = takeRight (12);
        outputLeft.setBounds (right, 8, 5, 42);
        outputRight.setBounds (right + got - 5, 8, 5, 42);
    }

    const auto s = output.slider.getBounds();
    // Centred in the gap between the Output knob and the loudness read-out, so both must already
    // be placed. At 960 the knob ends at 887 and the read-out starts at 916, which puts the button
    // at x = 893.
    match.setBounds ((s.getRight() + loudnessDeltaDisplay.getX() + 2) / 2 - 9, s.getY() + s.getHeight() / 2 - 9, 18, 18);
    // The narrow layout passes 960 instead of the real width; its fixed 938 equals 960 - 22 and
    // wraps to 436 along with the blocks around it.
    lock.setBounds (width >= oneRowWidth && width == getWidth() ? juce::Rectangle<int> (width - 22, 4, 14, 17)
                                                               : juce::Rectangle<int> (938, 4, 14, 17));
}

void MasterPanel::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff2b2b2e));
    g.setColour (juce::Colour (0xff3d3d42));
    for (auto& d : dividers)
        g.fillRect (d);
    drawLevelDelta (g, compGainDisplay, compGainValue, readoutScale);
    drawLevelDelta (g, loudnessDeltaDisplay, loudnessDeltaValue, readoutScale);
}

// Draws a bar that grows up from the centre for positive v and down for negative, with the number
// beside it. In a read-out 42 high starting at y = 8, the track starts at 11 and its centre is 29,
// so v = -6 with s = 12 fills 29 to 38.
void drawLevelDelta (juce::Graphics& g, juce::Rectangle<int> r, float v, float s)
{
    const float x = (float) r.getX() + 0.5f;
    const float top = (float) r.getY() + (float) (r.getHeight() - 36) / 2.0f;
    g.setColour (juce::Colour (0xff1a1a1c));
    g.fillRect (x, top, 3.0f, 36.0f);

    const float length = levelDeltaBar (v, s);
    const float centre = top + 18.0f;
    g.setColour (juce::Colour (face));
    if (v >= 0.0f)
        g.fillRect (x, centre - length, 3.0f, length);
    else
        g.fillRect (x, centre, 3.0f, length);

    g.setColour (juce::Colour (dim));
    // Drawn after the bar and a pixel wider on each side, so the zero mark stays visible at any
    // value.
    g.fillRect (x - 1.0f, top + 17.5f, 5.0f, 1.0f);

    g.setColour (juce::Colour (face));
    g.setFont (uiFont (12.0f, false));
    g.drawText (levelDeltaText (v), juce::Rectangle<int> (r.getX() + 8, r.getY(), juce::jmax (r.getWidth() - 8, 0), r.getHeight()),
                juce::Justification::centredLeft);
}

void MasterPanel::MatchButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (highlighted || down ? face : dim));
    // Kept at zero or above for a button smaller than its two-pixel margin.
    const float iw = juce::jmax (w - 2.0f, 0.0f), ih = juce::jmax (h - 2.0f, 0.0f);
    g.drawEllipse (1.0f, 1.0f, iw, ih, 1.0f);
    const float s = 0.22f * iw, cx = iw / 2.0f + 1.0f, cy = ih / 2.0f + 1.0f;
    juce::Path arrow;
    arrow.startNewSubPath (cx + s, cy);
    arrow.lineTo (cx - s, cy);
    // The head is a second sub-path whose middle point is the left tip of the shaft, so the arrow
    // points left.
    arrow.startNewSubPath (cx - 0.1f * s, cy - 0.9f * s);
    arrow.lineTo (cx - s, cy);
    arrow.lineTo (cx - 0.1f * s, cy + 0.9f * s);
    g.strokePath (arrow, thinStroke());
}

void MasterPanel::LockButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    const bool on = getToggleState();
    const float w = (float) getWidth(), h = (float) getHeight();
    g.setColour (juce::Colour (highlighted || down || on ? face : dim));
    // The icon is sized by the tighter side: at 14 x 17 the smaller of 19.6 and 17, less 1, gives
    // 16.
    const float size = juce::jmin (1.4f * w, h) - 1.0f;
    const float bw = 0.62f * size, rw = juce::jmax (bw - 1.0f, 0.0f), bh = juce::jmax (0.45f * size - 1.0f, 0.0f);
    const float x0 = w / 2.0f - bw / 2.0f + 0.5f, y0 = h / 2.0f + size / 2.0f - 0.45f * size + 0.5f;
    const float r = 0.37f * bw, cx = x0 + rw / 2.0f, cy = h / 2.0f - size / 2.0f + 0.6f + r;

    juce::Path shackle;
    // When locked, the left leg reaches the body; when open, it ends just below the arc and hangs
    // free. The right leg joins the body in both states.
    shackle.startNewSubPath (cx - r, on ? y0 : cy + 0.35f * r);
    shackle.lineTo (cx - r, cy);
    // Angles run clockwise from the top, so the arc goes from the left leg over the top to the
    // right one and continues the same line.
    shackle.addCentredArc (cx, cy, r, r, 0.0f, -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi);
    shackle.lineTo (cx + r, y0);
    g.strokePath (shackle, thinStroke());

    if (on)
        g.fillRect (x0 - 0.5f, y0 - 0.5f, rw + 1.0f, bh + 1.0f);
    else
        g.drawRect (x0, y0, rw, bh, 1.2f);
}
} // namespace lumvar::ui
