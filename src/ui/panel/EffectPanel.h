#pragma once

#include "ui/look/FrameDriver.h"
#include "ui/look/ShowingWatcher.h"
#include "ui/panel/ControlEntry.h"
#include "ui/panel/PanelHooks.h"
#include "ui/touch/LongPress.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

namespace lumvar
{
class ModulationEngine;
}

namespace lumvar::ui
{
class ChoiceStack;

/** Binds a combo box whose item ids are choice index + 1 to its choice parameter. Unlike an attachment that
    counts items, a choice with an empty name (no item, its id skipped) does not shift the ones after it. Only a
    pick by the user sets the parameter, as one named undo step. */
class ChoiceBoxAttachment : private juce::ComboBox::Listener
{
public:
    ChoiceBoxAttachment (juce::RangedAudioParameter& parameter, juce::ComboBox& box, juce::UndoManager* undo);
    ~ChoiceBoxAttachment() override;

private:
    void comboBoxChanged (juce::ComboBox*) override;

    juce::RangedAudioParameter& parameter;
    juce::ComboBox& box;
    juce::UndoManager* undoManager;
    juce::ParameterAttachment attachment;

    JUCE_DECLARE_NON_COPYABLE (ChoiceBoxAttachment)
};

/** The controls of one slot's effect (or of the Mix panel): a header strip with title, page buttons and
    header controls, up to two docked components, and a grid with one cell per control entry. The kind of
    each control follows its parameter's class; every control's component ID is its parameter ID, and the
    setters find cells by that ID. Every user edit is its own named undo step in the tree's undo manager. */
class EffectPanel : public juce::Component,
                    public touch::LongPressTarget,
                    public FrameTimer
{
public:
    using ControlEntry = ui::ControlEntry;

    struct Cell
    {
        juce::String id;
        juce::String label;
        std::unique_ptr<juce::Component> control;
        std::unique_ptr<juce::Label> caption;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> sliderAttachment;
        std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> buttonAttachment;
        std::unique_ptr<ChoiceBoxAttachment> comboAttachment;
        std::unique_ptr<PanelModRing> ring;
        std::unique_ptr<ModBadges> badges;
        bool isKnob = false;
        bool modulatable = false;
        bool isSegmented = false;
        bool isPlainToggle = false;
        bool altTooltipShown = false;
        juce::String savedTooltip;
        bool isChoiceStack = false;
        int page = 0;
        int span = 1;
        juce::String group;
        bool newRow = false;
        int skip = 0;
        bool inHeader = false;
        bool stacked = false;
        Cell* partner = nullptr;
        std::function<bool()> shownWhen;
        bool shown = true;

        juce::Slider* slider() const { return isKnob ? static_cast<juce::Slider*> (control.get()) : nullptr; }
        juce::ComboBox* comboBox() const { return dynamic_cast<juce::ComboBox*> (control.get()); }
        int choiceCount = 0;                             // stacks: the number of choices
        juce::RangedAudioParameter* parameter = nullptr; // in the tree the cell was found in
        juce::UndoManager* undoManager = nullptr;        // that tree's
    };

    struct GroupCaption
    {
        juce::String text;
        juce::Rectangle<int> area;
    };

    EffectPanel (juce::AudioProcessorValueTreeState& tree, ModulationEngine& modulation, juce::String title,
                 std::vector<ControlEntry> entries, juce::AudioProcessorValueTreeState* fallbackTree = nullptr);
    ~EffectPanel() override;

    void setCurrentPage (int page);
    int getActivePage() const noexcept { return activePage; }

    void resized() override;
    void paint (juce::Graphics& g) override;
    void timerCallback() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void longPress (const juce::MouseEvent& e) override { mouseDown (e); }

    // Tailoring after construction; cells are addressed by parameter ID.
    /** While the link switch is on at a drag's start, dragging either knob moves the other by the same
        normalised distance; the callbacks the knobs had keep running. */
    void setLinked (const juce::String& paramA, const juce::String& paramB, const juce::String& linkParamId);
    void setPages (const juce::StringArray& pageNames, int initialPage, std::function<void (int)> onChange);
    /** The box stops setting its parameter; a pick passes the choice index (item id - 1, gaps of empty names
        kept) or, for extra item i, the number of choices + i, as one named undo step. */
    void setChoicePicker (const juce::String& paramId, std::function<void (int)> onPick,
                          std::function<juce::String()> text, const juce::StringArray& extraItems);
    void setShownWhen (const juce::String& paramId, std::function<bool()> condition);
    void setValueText (const juce::String& paramId, std::function<juce::String (double)> textFromValue,
                       const juce::String& watchParamId);
    void setEnabledWhen (const juce::String& paramId, const juce::String& watchParamId,
                         std::function<bool (float)> predicate, const juce::String& altTooltip);
    void setPageTitle (std::function<juce::String()> title);
    void setInternalModulation (const juce::String& paramId, const juce::String& depthParamId,
                                std::function<SourceRef()> sourceOf, std::function<juce::String (float)> amountText,
                                const juce::String& sourceChoiceId);
    void setExtraComponent (juce::Component* component, int height, bool besideSide);
    void setSideComponent (juce::Component* component, int width, int height);
    void setAccent (juce::Colour newAccent);
    void showModulationMenu (const Cell& cell, juce::Component& target);

    const std::vector<Cell>& getCells() const noexcept { return cells; }
    const std::vector<GroupCaption>& getGroupCaptions() const noexcept { return groupCaptions; }
    const juce::OwnedArray<juce::TextButton>& getPageButtons() const noexcept { return pageButtons; }
    juce::Colour getAccent() const noexcept { return accent; }
    /** The first cell with the parameter ID, or null. */
    const Cell* findCell (const juce::String& paramId) const;

    std::function<void (int)> onPageChange;
    int maxKnobSize = 60;
    int minColumnWidth = 60;

    static constexpr int pageRadioGroup = 24222;
    static constexpr float disabledAlpha = 0.35f;

private:
    struct ValueWatch
    {
        juce::Slider* slider;
        const std::atomic<float>* watched;
        float lastValue;
    };
    struct EnableCondition
    {
        juce::String paramId;
        const std::atomic<float>* watched;
        std::function<bool (float)> predicate;
        juce::String altTooltip;
        bool enabled;
    };
    struct PageTitle
    {
        int pageIndex;
        std::function<juce::String()> title;
    };
    struct ChoicePicker
    {
        juce::ComboBox* box;
        std::function<juce::String()> text;
        juce::String lastText;
    };

    bool onActivePage (const Cell& c) const { return pageButtons.isEmpty() || c.page == activePage; }
    void placeSmall (Cell& c, int cx, int cw, int my);
    void applyEnableCondition (const juce::String& paramId, bool enabled, const juce::String& altTooltip);
    static void nameDragSteps (Cell& c);
    void stylePageButton (juce::TextButton& b);
    juce::UndoManager* undo() const { return tree.undoManager; }
    /** Polls every 100 ms from now on, while the panel is on screen. */
    void startPolling();
    void updateTimer();
    bool polling = false;

    std::vector<ValueWatch> valueWatches;
    std::vector<EnableCondition> enableConditions;
    std::vector<PageTitle> pageTitles;
    std::vector<GroupCaption> groupCaptions;
    std::vector<ChoicePicker> choicePickers;
    ValueTag valueTag;
    juce::Colour accent { 0xff5aa9ff };
    juce::AudioProcessorValueTreeState& tree;
    ModulationEngine& modulation;
    juce::String title;
    std::vector<Cell> cells;
    juce::OwnedArray<juce::TextButton> pageButtons;
    int activePage = 0;
    juce::Component::SafePointer<juce::Component> sideComponent;
    juce::Component::SafePointer<juce::Component> extraComponent;
    bool extraBesideSide = false;
    int extraHeight = 0;
    int sideWidth = 0, sideHeight = 0;
    ShowingWatcher showing { *this, [this] { updateTimer(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EffectPanel)
};

/** Names the undo step that an attachment has just opened, so the history reads as the user's actions.
    A step that already holds changes is an earlier action's and keeps its name. */
void nameOpenStep (juce::UndoManager* undo, const juce::String& name);
} // namespace lumvar::ui
