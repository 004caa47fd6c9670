#pragma once

#include "ui/chain/ChainView.h"
#include "ui/chrome/HintBar.h"
#include "ui/chrome/SlotPager.h"
#include "ui/chrome/TabBar.h"
#include "ui/look/FrameDriver.h"
#include "ui/look/LookAndFeel.h"
#include "ui/master/MasterPanel.h"
#include "ui/panel/EffectPanel.h"
#include "ui/picker/EffectPicker.h"
#include "ui/preset/PresetBar.h"
#include "ui/preset/PresetBrowser.h"
#include "ui/preset/SavePresetDialog.h"
#include "ui/routing/RoutingView.h"
#include "ui/scope/EchoChamberView.h"
#include "ui/scope/FxScope.h"
#include "ui/shell/MainMenu.h"
#include "ui/shell/SequencerRowOpener.h"
#include "ui/shell/ParameterActivity.h"
#include "ui/shell/TypeExtras.h"
#include "ui/touch/LongPress.h"
#include "ui/envelope/SlotEnvelopePanel.h"
#include "ui/modulation/ModView.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <memory>

namespace lumvar
{
class LumvarAudioProcessor;

namespace ui
{
/** The slot's "type" in its own units, truncated and limited to 0..87; 0 when missing or negative. */
int slotType (juce::AudioProcessorValueTreeState& state, int slot);
/** The slot title of an effect type. */
juce::String slotDisplayName (int type);

/** Mix settings that make an effect chosen at a wet fraction below 1 sound at that fraction. */
struct SlotMix
{
    float mix = 100.0f;   // percent
    int law = 0;          // choice index of the slot's "law"
    float gain = 0.0f;    // dB
};
SlotMix defaultSlotMix (int type, float wet);
} // namespace ui

/** The editor window: builds every page and overlay into one content component laid out at the design size,
    scales it to the window (or lays it out short and wide in a wide window) and switches the pages. */
class LumvarAudioProcessorEditor : public juce::AudioProcessorEditor,
                                   public ui::SequencerRowOpener,
                                   public ui::FrameDriver::Owner
{
public:
    static constexpr int designWidth = 960;
    static constexpr int designHeight = 668;
    static constexpr int wideHeight = 380;
    static constexpr juce::uint32 backgroundColour = 0xff0a0b0e;
    using Page = ui::ChainView::Page;

    explicit LumvarAudioProcessorEditor (LumvarAudioProcessor&);
    ~LumvarAudioProcessorEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    void showPage (int page);
    void setTab (int tab);
    void openSequencerRow (const juce::String& paramId) override;
    ui::FrameDriver& frameDriver() noexcept override { return frames; }

    /** The page each tab of the wide layout belongs to. */
    static constexpr std::array<int, 6> pageOfTab { 0, 0, 1, 2, 3, 0 };

    // Read by tests and by the pieces that fill in the pages.
    int getCurrentPage() const noexcept { return currentPage; }
    int getCurrentTab() const noexcept { return currentTab; }
    bool isWideLayout() const noexcept { return wideLayout; }
    int getSelectedSlot() const noexcept { return selectedSlot; }
    juce::Component& getContent() noexcept { return content; }

private:
    friend struct EditorInspector;

    void layoutContent();
    void layoutWide();
    void updatePageVisibility();
    void selectSlot (int slot);
    void moveSlot (int from, int to);
    void chooseEffect (int slot, pid::EffectType type, int variant);
    void writeEffectChoice (int slot, pid::EffectType type, int variant);
    int filterVariantOf (int slot) const;
    struct FilterModeValues
    {
        const std::atomic<float>* typeValue = nullptr;
        int type = -1;
        const std::atomic<float>* mode = nullptr;
    };
    mutable std::array<FilterModeValues, numSlots> filterModes {};
    bool isSequencerActive() const;
    /** Throws the selected slot's panel set away and builds it again. */
    void rebuildSlotPanel();
    /** Shows the echo chamber's band picture on its "Tone" page and hides the picture on "Character" (in the
        wide layout the scope too, which leaves the grid the room). */
    void updateEchoView();

    LumvarAudioProcessor& processor;
    // Shared by every open editor; it must outlive every component below, so it comes first.
    std::shared_ptr<ui::LookAndFeel> lookAndFeel;
    touch::HostQuit hostQuit { *this };
    // The one long-press listener of the process, listening to this editor while it lives.
    std::shared_ptr<touch::LongPress> longPress = touch::LongPress::shared();
    // Tells the pictures whether anything arrived that could move them.
    ui::ParameterActivity activity { processor };
    // Runs every small poll of the components below; it must outlive them, so it comes before them.
    ui::FrameDriver frames { this };
    juce::Component content;
    ui::PresetBar presetBar;
    std::unique_ptr<ui::PresetBrowser> presetBrowser;
    std::unique_ptr<ui::SavePresetDialog> saveDialog;
    std::unique_ptr<ui::EffectPicker> effectPicker;
    ui::ChainView chainView;
    std::unique_ptr<ui::RoutingView> routingView;
    std::unique_ptr<ui::EffectPanel> slotPanel;
    ui::PanelPages panelPages {};
    std::unique_ptr<ui::EffectPanel> sidePanel;
    std::unique_ptr<ui::EchoChamberView> echoView;
    std::unique_ptr<ui::FxScope> scope;
    std::unique_ptr<ui::SlotEnvelopePanel> envelopePanelA, envelopePanelB;
    std::unique_ptr<ui::ModView> modView;
    int selectedSlot = 0;
    int currentPage = 0;
    bool wideLayout = false;
    int currentTab = 0;
    std::unique_ptr<ui::SlotPager> slotPager;
    std::unique_ptr<ui::TabBar> tabBar;
    std::unique_ptr<ui::MasterPanel> masterPanel;
    std::unique_ptr<ui::HintBar> hintBar;
    std::unique_ptr<ui::MainMenu> mainMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LumvarAudioProcessorEditor)
};
} // namespace lumvar
