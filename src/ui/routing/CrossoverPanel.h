#pragma once

#include "modulation/ModulationEngine.h"
#include "ui/touch/LongPress.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

namespace lumvar::ui
{
/** The crossover frequencies of one Frequency split, each a slider attached to its parameter; a right-click or
    long press on a slider offers its modulation routes. Lives in a call-out box, which owns it. */
class CrossoverPanel : public juce::Component,
                       public touch::LongPressTarget
{
public:
    /** The value box takes typed frequencies; the look-and-feel keeps a box editable that carries this
        property set to true. */
    static constexpr const char* editableProperty = "editable";

    CrossoverPanel (juce::AudioProcessorValueTreeState& state, ModulationEngine& engine, int firstSlot, int crossovers);
    ~CrossoverPanel() override;

    struct CrossoverRow
    {
        juce::String parameterId;
        juce::Label label;
        juce::Slider slider;
        std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment;

        ~CrossoverRow() { attachment.reset(); }
    };

    int numRows() const noexcept { return (int) rows.size(); }
    CrossoverRow& row (int index) { return *rows[(size_t) index]; }

    void resized() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void longPress (const juce::MouseEvent& e) override { mouseDown (e); }

private:
    ModulationEngine& engine;
    juce::UndoManager* undo;
    std::vector<std::unique_ptr<CrossoverRow>> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CrossoverPanel)
};
} // namespace lumvar::ui
