/*
 * Turns clicks on the strip into preset loads or callbacks to its owner, and keeps its lights and
 * name in step with state changed elsewhere. Random, Previous and Next go straight to the manager
 * and report through loaded(); browsing, saving, pages and the menu are left to optional
 * callbacks. The load handlers do not touch the displayed name: poll() finds the changed index and
 * updates it. updateTimer() runs that polling, and resized() stores the area that paint() fills.
 */
#include "ui/preset/PresetBar.h"

#include "processor/PresetManager.h"

namespace lumvar::ui
{
void PresetBar::NameButton::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    g.fillAll (juce::Colour (highlighted || down ? 0xff21232c : 0xff1a1b22));
    auto& lf = getLookAndFeel();
    g.setFont (lf.getTextButtonFont (*this, getHeight()));
    auto colour = findColour (juce::TextButton::textColourOffId);
    if (! isEnabled())
        colour = colour.withMultipliedAlpha (0.5f);
    g.setColour (colour);
    g.drawFittedText (getButtonText(), getLocalBounds().reduced (sideInset, 0), juce::Justification::centred, 1, 0.9f);
}

PresetBar::PresetBar (PresetManager& presets, juce::AudioProcessorValueTreeState& state, juce::UndoManager& undo)
    : FrameTimer (this), manager (presets), undoManager (undo)
{
    juce::ignoreUnused (undoManager);   // loads are undoable inside the library; the bar makes no edit of its own
    const std::pair<GlyphButton*, const char*> tips[] {
        { &randomButton, "Load a random preset" }, { &previousButton, "Previous preset" }, { &nextButton, "Next preset" },
        { &saveButton, "Save preset" }, { &routingButton, "Routing: the chain's branches and joins" },
        { &sequenceButton, "Sequencer: the steps that gate the slots" }, { &lfoButton, "LFOs" }, { &menuButton, "Menu" } };
    for (const auto& [button, tip] : tips)
    {
        button->setTooltip (tip);
        // Previous and Next lie on the name and draw no background; the others fill their own flat one.
        button->useLookAndFeelBackground = false;
        button->framed = button != &previousButton && button != &nextButton;
    }

    // Later children lie in front, so the name must be added before the Previous and Next buttons
    // that cover its ends, or it would take their clicks.
    addAndMakeVisible (nameButton);
    for (auto* b : { &previousButton, &nextButton, &randomButton, &saveButton })
        addAndMakeVisible (b);
    addAndMakeVisible (wordmark);
    for (auto* b : { &routingButton, &sequenceButton, &lfoButton, &menuButton })
        addAndMakeVisible (b);

    bypassValue = state.getRawParameterValue ("bypass");

    nameButton.onClick = [this] { if (onBrowse) onBrowse(); };
    previousButton.onClick = [this]
    {
        // Testing n first keeps the remainder away from a division by zero. With 5 presets, index
        // 0 gives (0 + 4) % 5 = 4, the last one.
        const int n = manager.size();
        // The remainder of truncating division: with nothing current that is n - 2.
        loaded (n > 0 && manager.load ((manager.getCurrentIndex() + n - 1) % n));
    };
    nextButton.onClick = [this]
    {
        // Index 4 of 5 wraps to 5 % 5 = 0; an index of -1 also gives 0, so Next then starts at the
        // first preset.
        const int n = manager.size();
        loaded (n > 0 && manager.load ((manager.getCurrentIndex() + 1) % n));
    };
    randomButton.onClick = [this] { loaded (manager.loadRandom()); };
    saveButton.onClick = [this] { if (onSave) onSave(); };
    for (int page = 1; page <= 3; ++page)
        pageButton (page).onClick = [this, page] { if (onPage) onPage (page); };
    menuButton.onClick = [this] { if (onMenu) onMenu(); };

    updateName();
    updateTimer();
}

// FrameTimer is a base and outlives the members that poll() reads, so the ticks must end before
// those are destroyed.
PresetBar::~PresetBar() { stopTimer(); }

void PresetBar::loaded (bool didLoad)
{
    // Only a real load is reported; an empty library loads nothing.
    if (didLoad && onPresetLoaded)
        onPresetLoaded();
}

void PresetBar::updateTimer()
{
    if (isShowing())
    {
        if (! isTimerRunning())
        {
            // Poll at once, so a bar that comes into view is not stale for the first 125 ms. A
            // call while the timer runs changes nothing.
            poll();
            startTimer (125);
        }
    }
    else
        stopTimer();
}

void PresetBar::setActivePage (int page)
{
    for (int i = 0; i < 3; ++i)
        pageButtons[(size_t) i]->setToggleState (page == i + 1, juce::dontSendNotification);
}

void PresetBar::updateName()
{
    const auto name = manager.currentPresetName();
    nameButton.setButtonText (name.isNotEmpty() ? name : juce::String ("Init"));
}

void PresetBar::poll()
{
    const bool active = isSequencerActive && isSequencerActive();
    if (active != sequenceButton.isPulsing())
        sequenceButton.setPulsing (active);

    // The parameter is a float that counts as on from 0.5 upwards. No other data hangs on this
    // read, so relaxed order is enough.
    const bool bypassed = bypassValue != nullptr && bypassValue->load (std::memory_order_relaxed) >= 0.5f;
    if (bypassed != bypassShown)
    {
        menuButton.setToggleState (bypassed, juce::dontSendNotification);
        menuButton.setTooltip (bypassed ? "Menu (the chain is bypassed)" : "Menu");
        bypassShown = bypassed;
    }

    const int index = manager.getCurrentIndex();
    if (index != lastIndex)
    {
        updateName();
        lastIndex = index;
    }
    else if (index < 0)
    {
        // With no current index the name can change while the index stays negative, so the text
        // itself is compared.
        const auto name = manager.currentPresetName();
        if ((name.isNotEmpty() ? name : juce::String ("Init")) != nameButton.getButtonText())
            updateName();
    }
}

void PresetBar::resized()
{
    const int h = getHeight();
    const int w = h + 8;
    auto r = getLocalBounds();
    auto cutRight = [&r] (int width) { return r.removeFromRight (juce::jmin (width, r.getWidth())); };
    auto cutLeft = [&r] (int width) { return r.removeFromLeft (juce::jmin (width, r.getWidth())); };

    menuButton.setBounds (cutRight (w));
    cutRight (2);
    lfoButton.setBounds (cutRight (w));
    cutRight (2);
    sequenceButton.setBounds (cutRight (w));
    cutRight (2);
    routingButton.setBounds (cutRight (w));
    cutRight (2);

    // Half of what the right-hand group leaves, at most 360. In an 800 by 32 bar w is 40, the four
    // buttons with their gaps take 168, and the name gets 632 / 2 = 316.
    auto nameArea = cutLeft (juce::jmin (r.getWidth() / 2, 360));
    cutLeft (2);
    nameButton.setBounds (nameArea);
    // Must match the width cut for Previous and Next below, or long names would run under them.
    nameButton.sideInset = 26;
    previousButton.setBounds (nameArea.removeFromLeft (juce::jmin (26, nameArea.getWidth())));
    nextButton.setBounds (nameArea.removeFromRight (juce::jmin (26, nameArea.getWidth())));

    randomButton.setBounds (cutLeft (w));
    cutLeft (2);
    saveButton.setBounds (cutLeft (w));
    cutLeft (2);
    wordmarkArea = r;
    wordmark.setBounds (r.getX() + 8, r.getY(), juce::jmax (0, r.getWidth() - 16), r.getHeight());
    repaint();
}

void PresetBar::paint (juce::Graphics& g)
{
    g.setColour (juce::Colour (0xff1a1b22));
    g.fillRect (wordmarkArea);
}
} // namespace lumvar::ui
