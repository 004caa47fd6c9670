#pragma once

#include "ui/look/FrameDriver.h"
#include "modulation/Sequencer.h"
#include "ui/look/GlyphButton.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/sequencer/StepGrid.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
/** Whether the rows show their controls ("Full") or only title and steps ("Bare"): one choice for the whole
    process, so it survives rebuilds and the editor closing. */
bool& rowControlsShown();

/** A row's title: the slot number and effect with the parameter's own label, or the parameter's name. */
juce::String rowTitle (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects,
                       const juce::String& destination);
/** The effect type in a slot, 0 when it is empty or has no type parameter. */
int slotEffectType (juce::AudioProcessorValueTreeState& state, int slot);
/** The slot 0..8 whose prefix starts the identifier, or -1. */
int slotOfParameterId (const juce::String& id);
void styleChoiceButton (juce::Button& button, juce::Colour colour);

/** The play-direction box, with its own menu of arrows and names. */
class DirectionBox : public juce::ComboBox
{
public:
    DirectionBox();
    void showPopup() override;
};

/** The sequencer page: a scene bar over a scrolled list of one strip per row, kept in step with the rows by
    polling, ordered by slot, all grids in one column and one cell size. */
class SequencerPanel : public juce::Component, private FrameTimer
{
public:
    class RowStrip;
    class SceneBar;

    SequencerPanel (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects,
                    ModulationEngine& engine);
    ~SequencerPanel() override;

    /** Rebuilds the strips when a row was added, removed or moved, or changed destination or kind. */
    void rebuildRows();
    /** Scrolls the first strip of that destination to the top; nothing when there is none. */
    void showRow (const juce::String& destination);
    void setRowControlsShown (bool shown);
    void layoutRows();

    void resized() override;
    void paint (juce::Graphics&) override;

    /** One poll: what the 125 ms timer does. */
    void poll();

    SceneBar& getSceneBar() noexcept { return *sceneBar; }
    const std::vector<std::unique_ptr<RowStrip>>& getStrips() const noexcept { return strips; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    juce::Component& getContent() noexcept { return content; }

    static constexpr int scrollBarThickness = 8;

private:
    void timerCallback() override { poll(); }
    void updateTimer();

    juce::AudioProcessorValueTreeState& state;
    juce::AudioProcessorValueTreeState& effects;
    Sequencer& sequencer;
    std::unique_ptr<SceneBar> sceneBar;
    juce::Viewport viewport;
    juce::Component content;
    juce::String rowSignature { "-" };
    std::vector<std::unique_ptr<RowStrip>> strips;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SequencerPanel)
};

/** One row: its title, its step grid and, in the full view, a line of the row's controls. Row-level settings
    are written to all eight scenes, the pattern and mute to the selected one. */
class SequencerPanel::RowStrip : public juce::Component
{
public:
    RowStrip (juce::AudioProcessorValueTreeState& state, juce::AudioProcessorValueTreeState& effects,
              Sequencer& sequencer, int row);
    ~RowStrip() override;

    /** Re-reads the title, the colour and the mute; true when the title changed. */
    bool refresh();
    void setShowControls (bool shown);
    void setColumns (int titleColumnWidth, int gateGridHeight);

    void paint (juce::Graphics&) override;
    void resized() override;

    bool isGateRow() const noexcept { return gateRow; }
    bool isOnRow() const noexcept;
    const juce::String& getDestination() const noexcept { return dest; }
    int getRowIndex() const noexcept { return row; }
    int getTitleColumnWidth() const noexcept { return titleColumnWidth; }
    int getGateGridHeight() const noexcept { return gateGridHeight; }
    bool controlsShown() const noexcept { return showControls; }
    juce::Colour getRowColour() const noexcept { return juce::Colour (rowColour); }

    juce::AudioProcessorValueTreeState& state;
    juce::AudioProcessorValueTreeState& effects;
    Sequencer& sequencer;
    const int row;

private:
    template <typename Edit>
    void writeAllScenes (Edit&& edit);
    void addLaneButton (juce::TextButton& button, const juce::String& text, StepGrid::Lane lane, const juce::String& tip);
    void addPercentSlider (juce::Slider& slider, juce::Label& caption, const juce::String& captionText, double maximum,
                           double start, const juce::String& tip, std::function<void (float)> changed);

    bool gateRow = false;
    juce::String dest;
    juce::uint32 rowColour = 0;
    bool showControls = true;
    int titleColumnWidth = 120;
    int gateGridHeight = 36;
    std::vector<juce::Component*> controls;

public:
    juce::TextButton muteButton { "M" };
    juce::Label title;
    juce::ComboBox stepsBox, stepLengthBox;
    juce::TextButton smoothButton { "Smooth" };
    juce::Slider amountSlider;
    juce::Label gateCaption, amountCaption;
    juce::Slider gateSlider;
    GlyphButton patternButton { "Pattern", GlyphButton::pattern };
    juce::TextButton removeButton;
    juce::TextButton laneButtons[3];
    DirectionBox directionBox;
    juce::Label swingCaption, varyCaption;
    juce::Slider swingSlider, varySlider;
    GlyphButton randomiseButton { "Randomise", GlyphButton::dice };
    std::unique_ptr<StepGrid> grid;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RowStrip)
};

/** The bar over the rows: the scene that plays and is edited, Bare or Full, the switch mode and Copy to. */
class SequencerPanel::SceneBar : public juce::Component, private FrameTimer
{
public:
    SceneBar (juce::AudioProcessorValueTreeState& state, Sequencer& sequencer);
    ~SceneBar() override;

    std::function<void (bool)> onViewChanged;
    /** The clock of the blink; tests set their own. */
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    void paint (juce::Graphics&) override;
    void resized() override;

    /** One tick of the 100 ms timer: lights the playing scene, blinks the selected one. */
    void poll();
    void clickScene (int scene);
    juce::PopupMenu buildCopyMenu (int source) const;
    void applyCopyResult (int source, int result);
    void showCopyMenu();

    juce::AudioProcessorValueTreeState& state;
    Sequencer& sequencer;
    juce::Label sceneCaption, switchCaption;
    juce::TextButton bareButton { "Bare" }, fullButton { "Full" };
    juce::TextButton sceneButtons[Sequencer::numScenes];
    juce::ComboBox switchBox;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> switchAttachment;
    juce::TextButton copyButton { "Copy to" };

private:
    void timerCallback() override { poll(); }
    void updateTimer();

    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SceneBar)
};
} // namespace lumvar::ui
