#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/look/GlyphButton.h"
#include "ui/preset/Buttons.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>

namespace lumvar
{
class PresetManager;
}

namespace lumvar::ui
{
/** The strip across the top of the editor: the loaded preset's name (a click opens the browser), Previous,
    Next, Random and Save, the wordmark, the three page buttons and Menu. It polls the library and the bypass
    switch every 125 ms while it is on screen. */
class PresetBar : public juce::Component, private FrameTimer
{
public:
    std::function<void()> onPresetLoaded, onMenu, onBrowse, onSave;
    std::function<void (int page)> onPage;
    std::function<bool()> isSequencerActive;

    /** The name; its text keeps clear of the Previous and Next buttons lying over its ends. */
    struct NameButton : public juce::TextButton
    {
        NameButton() : juce::TextButton ("Init") {}
        void paintButton (juce::Graphics&, bool highlighted, bool down) override;
        int sideInset = 0;
    };

    PresetBar (PresetManager&, juce::AudioProcessorValueTreeState& state, juce::UndoManager&);
    ~PresetBar() override;

    /** Lights page button i (0 routing, 1 sequence, 2 LFO) exactly when page is i + 1. */
    void setActivePage (int page);
    void updateName();
    /** One refresh: the sequencer pulse, the bypass light and the name. */
    void poll();

    /** The page button of page 1 (Routing), 2 (Sequence) or 3 (LFO). */
    juce::Button& pageButton (int page) { return *pageButtons[(size_t) juce::jlimit (1, 3, page) - 1]; }
    /** Where the main menu opens. */
    juce::Button& getMenuButton() noexcept { return menuButton; }
    NameButton& getNameButton() noexcept { return nameButton; }
    GlyphButton& getRandomButton() noexcept { return randomButton; }
    GlyphButton& getPreviousButton() noexcept { return previousButton; }
    GlyphButton& getNextButton() noexcept { return nextButton; }
    GlyphButton& getSaveButton() noexcept { return saveButton; }
    GlyphButton& getSequenceButton() noexcept { return sequenceButton; }
    juce::Rectangle<int> getWordmarkArea() const noexcept { return wordmarkArea; }
    Wordmark& getWordmark() noexcept { return wordmark; }
    bool isPolling() const { return isTimerRunning(); }

    void resized() override;
    void paint (juce::Graphics&) override;

private:
    void timerCallback() override { poll(); }
    void updateTimer();
    void loaded (bool didLoad);

    PresetManager& manager;
    juce::UndoManager& undoManager;
    NameButton nameButton;
    GlyphButton randomButton { "Random", GlyphButton::dice }, previousButton { "Previous", GlyphButton::previous },
        nextButton { "Next", GlyphButton::next }, saveButton { "Save", GlyphButton::save };
    juce::Rectangle<int> wordmarkArea;
    Wordmark wordmark;
    GlyphButton routingButton { "Routing", GlyphButton::routing }, sequenceButton { "Sequence", GlyphButton::sequence },
        lfoButton { "LFO", GlyphButton::lfo };
    std::array<GlyphButton*, 3> pageButtons { &routingButton, &sequenceButton, &lfoButton };
    GlyphButton menuButton { "Menu", GlyphButton::menu };
    std::atomic<float>* bypassValue = nullptr;
    bool bypassShown = false;
    int lastIndex = -1;
    ShowingWatcher showingWatcher { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};
} // namespace lumvar::ui
