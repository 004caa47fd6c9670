/*
 * Builds two kinds of small control for envelope pages: a panel that edits the detector filter
 * parameters, and a three-part bar that picks a polarity. The panel chooses its parameter ids by
 * detector and joins each slider to its parameter through an attachment, with static functions
 * turning values into text and back. In the bar, a click only writes the parameter; the
 * attachment's callback then moves the selection, repaints and tells the owner. Host changes and
 * clicks therefore take the same path, and the bar cannot drift from the parameter.
 */
#include "ui/envelope/DetectorControls.h"

namespace lumvar::ui
{
namespace
{
// A minus sign is dropped along with the letters, so the parsers built on this give zero or a
// positive number.
juce::String digitsAndPoints (const juce::String& text) { return text.retainCharacters ("0123456789."); }

// An id the tree does not hold gives a null attachment; the slider then still shows but drives no
// parameter.
std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> bind (juce::AudioProcessorValueTreeState& state,
                                                                            const juce::String& id, juce::Slider& s)
{
    if (state.getParameter (id) == nullptr)
        return {};
    return std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, id, s);
}
} // namespace

void makeBarSlider (juce::Slider& s)
{
    s.setSliderStyle (juce::Slider::LinearBar);
    s.setTextBoxStyle (juce::Slider::TextBoxLeft, true, 60, 18);
    s.setColour (juce::Slider::trackColourId, juce::Colour (0xff365e8c));
    s.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0x00000000));
    s.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xffe0e2ea));
}

// Reads back what frequencyText writes: "Freq 1.25 kHz" keeps 1.25, finds the k and gives 1250,
// while "Freq 440 Hz" has no k and gives 440.
double FollowFilterPanel::parseFrequency (const juce::String& text)
{
    const double v = digitsAndPoints (text).getDoubleValue();
    return text.containsIgnoreCase ("k") ? v * 1000.0 : v;
}

double FollowFilterPanel::parsePlain (const juce::String& text) { return digitsAndPoints (text).getDoubleValue(); }

juce::String FollowFilterPanel::frequencyText (double hz)
{
    if (hz < 1000.0)
        return "Freq " + juce::String (juce::roundToInt (hz)) + " Hz";
    return "Freq " + juce::String (hz / 1000.0, 2) + " kHz";
}

// Narrow bands get a second decimal: 0.5 gives "Width 0.50 oct", 2 gives "Width 2.0 oct".
juce::String FollowFilterPanel::widthText (double octaves)
{
    return "Width " + juce::String (octaves, octaves < 1.0 ? 2 : 1) + " oct";
}

FollowFilterPanel::FollowFilterPanel (juce::AudioProcessorValueTreeState& state, bool isTrigger) : trigger (isTrigger)
{
    // The prefix selects the parameter set, so the same code edits "trigger.filter.hz" or
    // "follow.filter.hz".
    const juce::String detector = trigger ? "trigger." : "follow.";

    title.setText (trigger ? "Trigger detector" : "Follower filter", juce::dontSendNotification);
    title.setColour (juce::Label::textColourId, juce::Colour (0xff5aa9ff));
    title.setFont (juce::Font (12.0f, juce::Font::bold));
    addAndMakeVisible (title);

    onButton.setTooltip (trigger ? "Triggers listen to a band of the input instead of all of it"
                                 : "Followers listen to a band of the input instead of all of it");
    addAndMakeVisible (onButton);
    if (state.getParameter (detector + "filter.on") != nullptr)
        onAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (state, detector + "filter.on", onButton);

    auto setUp = [&] (juce::Slider& s, const juce::String& id, const char* tip,
                      std::function<juce::String (double)> text, std::function<double (const juce::String&)> parse)
    {
        makeBarSlider (s);
        s.setTooltip (tip);
        addAndMakeVisible (s);
        // Binding comes before the two text functions because the attachment installs the
        // parameter's own and would overwrite them.
        auto attachment = bind (state, id, s);
        s.textFromValueFunction = std::move (text);
        s.valueFromTextFunction = std::move (parse);
        // Replacing the text function does not redraw the value, so the text is refreshed by hand.
        s.updateText();
        return attachment;
    };

    frequencyAttachment = setUp (frequency, detector + "filter.hz", "Frequency: centre of the detector band, in Hz",
                                 frequencyText, parseFrequency);
    widthAttachment = setUp (width, detector + "filter.width", "Width: detector band in octaves; 10 passes the full spectrum",
                             widthText, parsePlain);
    // In the follower panel these two sliders are never added as children, so they stay invisible
    // and need no bounds.
    if (trigger)
    {
        rearmAttachment = setUp (rearm, "trigger.hysteresis", "Re-arm: level drop below Threshold needed before the next hit, in dB",
                                 [] (double v) { return "Re-arm " + juce::String (v, 1) + " dB"; }, parsePlain);
        holdOffAttachment = setUp (holdOff, "trigger.holdOff", "Hold-off: the least time between two hits (ms)",
                                   [] (double v) { return "Hold-off " + juce::String (juce::roundToInt (v)) + " ms"; }, parsePlain);
    }

    note.setText (trigger ? "Shared by every Trigger envelope" : "Shared by every Follow envelope", juce::dontSendNotification);
    note.setColour (juce::Label::textColourId, juce::Colour (0xff7e8290));
    note.setFont (juce::Font (11.0f));
    addAndMakeVisible (note);

    // The heights are the sums of what resized cuts off: 12 of margin plus 92 of rows and gaps
    // make 104, and the trigger's two extra rows of 26 make 156. A row added there needs its
    // height added here.
    setSize (250, trigger ? 156 : 104);
}

FollowFilterPanel::~FollowFilterPanel() = default;

void FollowFilterPanel::resized()
{
    auto area = getLocalBounds().reduced (8, 6);
    auto row = area.removeFromTop (22);
    onButton.setBounds (row.removeFromRight (50));
    title.setBounds (row);
    area.removeFromTop (4);
    frequency.setBounds (area.removeFromTop (20));
    area.removeFromTop (6);
    width.setBounds (area.removeFromTop (20));
    if (trigger)
    {
        area.removeFromTop (6);
        rearm.setBounds (area.removeFromTop (20));
        area.removeFromTop (6);
        holdOff.setBounds (area.removeFromTop (20));
    }
    area.removeFromTop (4);
    note.setBounds (area.removeFromTop (16));
}

//==============================================================================
PolaritySwitch::PolaritySwitch (juce::RangedAudioParameter& polarity)
{
    // The null argument is the undo manager: polarity changes made here are not recorded in one.
    attachment = std::make_unique<juce::ParameterAttachment> (polarity, [this] (float v) { changed (v); }, nullptr);
    // This runs changed once, before the owner can have set onChange, so the owner must read the
    // first polarity for itself.
    attachment->sendInitialUpdate();
}

PolaritySwitch::~PolaritySwitch() = default;

void PolaritySwitch::changed (float value)
{
    // The clamp keeps the value a valid segment index for drawing. The callback below fires for
    // host and automation changes too, not just for clicks.
    selected = juce::jlimit (0, 2, juce::roundToInt (value));
    repaint();
    if (onChange)
        onChange (selected);
}

void PolaritySwitch::setAccent (juce::Colour c)
{
    accent = c;
    repaint();
}

// The half-pixel offset and the pixel taken off the size leave room for the outline stroke. A
// width of 97 gives segments 32 wide, starting at 0.5, 32.5 and 64.5.
juce::Rectangle<float> PolaritySwitch::segmentBounds (int i) const noexcept
{
    const float s = (float) juce::jmax (getWidth() - 1, 0) / 3.0f;
    return { 0.5f + (float) i * s, 0.5f, s, (float) juce::jmax (getHeight() - 1, 0) };
}

// Ranges include their left edge and exclude their right, so a shared edge belongs to one segment:
// at width 97, x = 32.5 is segment 1. A component without size has no segments and gives -1.
int PolaritySwitch::segmentAt (juce::Point<float> p) const noexcept
{
    const float s = (float) juce::jmax (getWidth() - 1, 0) / 3.0f;
    const float h = (float) juce::jmax (getHeight() - 1, 0);
    if (p.y < 0.5f || p.y >= h + 0.5f)
        return -1;
    for (int i = 0; i < 3; ++i)
        if (p.x >= 0.5f + (float) i * s && p.x < 0.5f + (float) (i + 1) * s)
            return i;
    return -1;
}

void PolaritySwitch::mouseMove (const juce::MouseEvent& e)
{
    const int h = segmentAt (e.position);
    if (h != hover)
    {
        hover = h;
        repaint();
    }
}

void PolaritySwitch::mouseExit (const juce::MouseEvent&)
{
    if (hover != -1)
    {
        hover = -1;
        repaint();
    }
}

void PolaritySwitch::mouseUp (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown() || e.mouseWasDraggedSinceMouseDown())
        return;
    const int i = segmentAt (e.position);
    // Picking the current segment writes nothing, which spares the host an empty gesture. The
    // selection is not set here; it follows from the parameter's callback.
    if (i >= 0 && i != selected)
        attachment->setValueAsCompleteGesture ((float) i);
}

juce::String PolaritySwitch::getTooltip()
{
    switch (segmentAt (getMouseXYRelative().toFloat()))
    {
        case 0: return "Unipolar: the curve pushes the knob one way";
        case 1: return "Bipolar: the curve pushes both ways around the knob (the middle of the editor is no change)";
        case 2: return "Pitch: curve follows Scale; the dashed line is the knob note. Non-pitch knobs use Bipolar";
        default: return {};
    }
}

void PolaritySwitch::paint (juce::Graphics& g)
{
    const float w = (float) juce::jmax (getWidth() - 1, 0);
    const float h = (float) juce::jmax (getHeight() - 1, 0);
    const float s = w / 3.0f;
    juce::Path outline;
    outline.addRoundedRectangle (0.5f, 0.5f, w, h, 4.0f);
    g.setColour (juce::Colour (0xff21232c));
    g.fillPath (outline);
    {
        // The segment fills are plain rectangles, so the clip gives the end ones their rounded
        // corners. The scope ends before the outline is stroked, or the clip would cut off the
        // stroke's outer half.
        juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (outline);
        if (hover >= 0 && hover != selected)
        {
            g.setColour (juce::Colour (0xff2a2c36));
            g.fillRect (segmentBounds (hover));
        }
        g.setColour (accent);
        g.fillRect (segmentBounds (selected));
    }
    g.setColour (juce::Colour (0xff2a2c36));
    // A divider is drawn only between two unselected segments: after the first when the last is
    // selected, after the second when the first is. With the middle one selected both edges touch
    // the accent fill and none is needed.
    if (selected == 2)
        g.fillRect (s, 4.5f, 1.0f, h - 8.0f);
    if (selected == 0)
        g.fillRect (2.0f * s, 4.5f, 1.0f, h - 8.0f);
    g.strokePath (outline, juce::PathStrokeType (1.0f));

    const juce::String labels[] = { "Uni", "Bi", juce::String (juce::CharPointer_UTF8 ("\xe2\x99\xaa")) };
    g.setFont (juce::Font (12.0f));
    for (int i = 0; i < 3; ++i)
    {
        // The selected label sits on the accent fill, so its colour is taken 72% of the way from
        // the accent to near black to stay readable.
        const auto colour = i == selected ? accent.interpolatedWith (juce::Colour (0xff0a0b0e), 0.72f)
                            : i == hover  ? juce::Colour (0xffe0e2ea)
                                          : juce::Colour (0xff7e8290);
        g.setColour (colour);
        g.drawText (labels[i], segmentBounds (i), juce::Justification::centred, false);
    }
}
} // namespace lumvar::ui
