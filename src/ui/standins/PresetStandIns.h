#pragma once

#include "ui/standins/StandInPanel.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace lumvar
{
class PresetManager;
}

namespace lumvar::ui
{
/** The strip along the top: preset name, Save, the three page buttons and Menu. */
class PresetBar : public StandInPanel
{
public:
    PresetBar (PresetManager&, juce::AudioProcessorValueTreeState& state, juce::UndoManager&);
    ~PresetBar() override;

    std::function<void()> onPresetLoaded, onMenu, onBrowse, onSave;
    std::function<void (int page)> onPage;
    std::function<bool()> isSequencerActive;

    /** The toggle button of page 1 (Routing), 2 (Sequence) or 3 (LFO); the editor sets its state. */
    juce::Button& pageButton (int page);
    /** Where the main menu opens. */
    juce::Button& getMenuButton() { return menuButton; }

    void resized() override;

private:
    PresetManager& presets;
    juce::TextButton nameButton { "Init" }, saveButton { "Save" };
    juce::TextButton routingButton { "Routing" }, sequenceButton { "Sequence" }, lfoButton { "LFO" };
    juce::TextButton menuButton { "Menu" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBar)
};

/** Full-size overlay listing the presets; hides itself when closed. */
class PresetBrowser : public StandInOverlay
{
public:
    explicit PresetBrowser (PresetManager&);
    ~PresetBrowser() override;

    std::function<void()> onPresetLoaded, onSave;
    void refresh();

private:
    PresetManager& presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetBrowser)
};

/** Full-size overlay that saves the current state as a preset. */
class SavePresetDialog : public StandInOverlay
{
public:
    explicit SavePresetDialog (PresetManager&);
    ~SavePresetDialog() override;

    std::function<void()> onSaved;
    /** Fills the dialog from the current preset and shows it in front. */
    void prefillFromCurrent();

private:
    PresetManager& presets;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetDialog)
};
} // namespace lumvar::ui
