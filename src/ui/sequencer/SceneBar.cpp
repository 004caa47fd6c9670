/*
 * Runs the strip above the sequencer rows: scene buttons, the Bare and Full choice, the switch
 * mode and the copy menu. A click on a scene goes out by two routes, the host parameter and the
 * sequencer's selected scene, while the button lights come from a poll that compares the playing
 * scene with the selected one. The Bare and Full buttons only report through onViewChanged, which
 * the owner sets after construction. Copying goes from a menu with ids of scene index plus one,
 * through a check of the result, to the sequencer.
 */
#include "ui/sequencer/SequencerPanel.h"

#include "core/ParameterIds.h"
#include "ui/sequencer/Polling.h"
#include "ui/look/MenuHints.h"

namespace lumvar::ui
{
namespace
{
// Half a blink: the light is on for 250 ms and off for the next 250. The poll interval has to stay
// shorter than this, or whole phases would be skipped.
constexpr int blinkMs = 250;
constexpr int pollMs = 100;
constexpr juce::uint32 barBlue = 0xff5aa9ff;
constexpr int firstSceneNote = 36;

void styleCaption (juce::Label& label, const juce::String& text)
{
    label.setText (text, juce::dontSendNotification);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff7e8290));
    label.setFont (juce::Font (12.0f));
}
} // namespace

SequencerPanel::SceneBar::SceneBar (juce::AudioProcessorValueTreeState& s, Sequencer& seq)
    : FrameTimer (this), state (s), sequencer (seq)
{
    styleCaption (sceneCaption, "Scene");
    styleCaption (switchCaption, "Switch");
    addAndMakeVisible (sceneCaption);
    addAndMakeVisible (switchCaption);

    bareButton.setTooltip ("Show just each row's steps");
    fullButton.setTooltip ("Show each row's controls too");
    for (auto* b : { &bareButton, &fullButton })
    {
        b->setClickingTogglesState (true);
        b->setRadioGroupId (2);
        styleChoiceButton (*b, juce::Colour (barBlue));
        addAndMakeVisible (*b);
    }
    (rowControlsShown() ? fullButton : bareButton).setToggleState (true, juce::dontSendNotification);
    // A click in a radio group can also reach the button that is being switched off, so the toggle
    // test lets only the one that ended up on report the view.
    bareButton.onClick = [this]
    {
        if (bareButton.getToggleState() && onViewChanged)
            onViewChanged (false);
    };
    fullButton.onClick = [this]
    {
        if (fullButton.getToggleState() && onViewChanged)
            onViewChanged (true);
    };

    for (int i = 0; i < Sequencer::numScenes; ++i)
    {
        auto& b = sceneButtons[i];
        const auto letter = juce::String::charToString ((juce::juce_wchar) ('A' + i));
        b.setButtonText (letter);
        // For i = 2 this reads scene C, note 38, shown as D1 because middle C counts as octave 3,
        // and program change 2, counted from zero.
        b.setTooltip ("Play and edit scene " + letter + " (MIDI: note "
                      + juce::MidiMessage::getMidiNoteName (firstSceneNote + i, true, true, 3) + " or program change "
                      + juce::String (i) + ")");
        styleChoiceButton (b, juce::Colour (barBlue));
        // The index is captured by value, since the loop variable is gone by the time of a click.
        b.onClick = [this, i] { clickScene (i); };
        addAndMakeVisible (b);
    }

    // If the parameter is absent or not a choice, the box stays empty and unattached.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (ids::sceneSwitch)))
    {
        switchBox.addItemList (choice->choices, 1);
        setMenuHints (switchBox, { "Next bar: a newly picked scene takes over at the next bar line",
                                   "Next beat: a newly picked scene takes over at the next beat",
                                   "Immediately: a newly picked scene takes over at once" });
        // The attachment selects the current item as soon as it is made, so the items must already
        // be in the box.
        switchAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, ids::sceneSwitch, switchBox);
    }
    switchBox.setTooltip ("When a newly picked scene takes over");
    addAndMakeVisible (switchBox);

    copyButton.setTooltip ("Copy this scene's patterns to another scene");
    copyButton.onClick = [this] { showCopyMenu(); };
    addAndMakeVisible (copyButton);

    updateTimer();
}

SequencerPanel::SceneBar::~SceneBar()
{
    stopTimer();
}

void SequencerPanel::SceneBar::updateTimer()
{
    pollWhileShowing (*this, *this, pollMs, [this] { poll(); });
}

// The playing scene is lit steadily, and that test comes first, so a scene both playing and
// selected does not blink. For a selected scene that is not playing, t = 600 gives 600 / 250 = 2,
// even and lit; t = 800 gives 3, odd and dark.
void SequencerPanel::SceneBar::poll()
{
    const auto t = clock();
    const int playing = sequencer.getPlayingScene();
    const int selected = sequencer.getSelectedScene();
    for (int i = 0; i < Sequencer::numScenes; ++i)
    {
        const bool on = i == playing || (i == selected && (t / blinkMs) % 2 == 0);
        // Without dontSendNotification a change of light would count as a click and run
        // clickScene.
        if (sceneButtons[i].getToggleState() != on)
            sceneButtons[i].setToggleState (on, juce::dontSendNotification);
    }
}

// Selects the scene for editing at once, even when the parameter is missing. The gesture calls
// bracket the parameter change so that the host sees one complete user edit.
void SequencerPanel::SceneBar::clickScene (int scene)
{
    if (auto* p = state.getParameter (ids::scene))
    {
        p->beginChangeGesture();
        p->setValueNotifyingHost (p->convertTo0to1 ((float) scene));
        p->endChangeGesture();
    }
    sequencer.setSelectedScene (juce::jlimit (0, Sequencer::numScenes - 1, scene));
}

// Ids start at 1 because a popup menu returns 0 when it is dismissed. The source scene is listed
// but disabled.
juce::PopupMenu SequencerPanel::SceneBar::buildCopyMenu (int source) const
{
    juce::PopupMenu menu;
    for (int i = 0; i < Sequencer::numScenes; ++i)
        menu.addItem (i + 1, juce::String::charToString ((juce::juce_wchar) ('A' + i)), i != source);
    return menu;
}

// With source 2, result 5 copies to scene index 4; result 3 is the source itself and result 0 a
// dismissed menu, and both leave everything as it was.
void SequencerPanel::SceneBar::applyCopyResult (int source, int result)
{
    if (result < 1 || result > Sequencer::numScenes || result == source + 1 || source < 0 || source >= Sequencer::numScenes)
        return;
    // Only the per-scene patterns travel; length, division and kind are the row's in every scene.
    sequencer.copyScene (source, result - 1);
}

void SequencerPanel::SceneBar::showCopyMenu()
{
    // The source is fixed as the menu opens, so a change of scene while it is open does not alter
    // what is copied. The menu is asynchronous and may outlast the bar, hence the safe pointer.
    const int source = sequencer.getSelectedScene();
    juce::Component::SafePointer<SceneBar> safe (this);
    buildCopyMenu (source).showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&copyButton),
                                          [safe, source] (int result)
                                          {
                                              if (safe != nullptr)
                                                  safe->applyCopyResult (source, result);
                                          });
}

void SequencerPanel::SceneBar::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1a1b22));
    g.setColour (juce::Colour (barBlue));
    g.setFont (juce::Font (14.0f, juce::Font::bold));
    g.drawText ("Sequencer", juce::Rectangle<int> (14, 0, juce::jmax (0, getWidth() - 14), getHeight()),
                juce::Justification::centredLeft, true);
}

// Shares out the width from left to right. R is what remains, and each piece takes at most that,
// so a narrow bar shrinks its later pieces to nothing instead of giving negative sizes. At W =
// 400, 138 px are left for the scene buttons: four get 30, the fifth 18 and the others none.
void SequencerPanel::SceneBar::resized()
{
    const int W = getWidth(), H = getHeight();
    int R = juce::jmax (0, W - 12);
    const int captionHeight = juce::jmax (0, H - 6);
    const int buttonHeight = juce::jmax (0, H - 8);
    const int titleW = juce::jmin (R, 96);
    R -= titleW;

    const int w = juce::jmin (R, 44);
    R -= w;
    bareButton.setBounds (titleW + 7, 4, juce::jmax (0, w - 2), buttonHeight);
    const int w2 = juce::jmin (R, 44);
    R -= w2;
    fullButton.setBounds (titleW + w + 7, 4, juce::jmax (0, w2 - 2), buttonHeight);

    const int gap = juce::jmin (R, 18);
    R -= gap;
    int x = titleW + w + w2 + gap + 6;
    int c = juce::jmin (R, 48);
    R -= c;
    sceneCaption.setBounds (x, 3, c, captionHeight);
    x += c;

    for (auto& b : sceneButtons)
    {
        const int s = juce::jmin (R, 30);
        b.setBounds (x + 2, 4, juce::jmax (0, s - 4), buttonHeight);
        x += s;
        R -= s;
    }

    const int g = juce::jmin (R, 12);
    R -= g;
    c = juce::jmin (R, 46);
    R -= c;
    switchCaption.setBounds (x + g, 3, c, captionHeight);
    x += g + c;

    const int b = juce::jmin (R, 120);
    R -= b;
    switchBox.setBounds (x + 2, 4, juce::jmax (0, b - 4), buttonHeight);
    x += b;

    const int k = juce::jmin (R, 80);
    R -= k;
    // R is now the unused width, so adding it to x pushes the button's cell against the right
    // margin, ending at W - 6 on a wide bar.
    copyButton.setBounds (x + R + 2, 4, juce::jmax (0, k - 4), buttonHeight);
}
} // namespace lumvar::ui
