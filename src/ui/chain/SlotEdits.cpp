#include "ui/chain/SlotEdits.h"

#include "processor/LumvarAudioProcessor.h"

namespace lumvar::ui
{
namespace
{
const juce::Identifier idProperty ("id");
const juce::Identifier valueProperty ("value");

/** Writes every parameter's value into its tree entry. With an undo manager the writes are undo actions of
    the open step; without one, the tree's timer finds nothing left to copy into the history. */
void writeThrough (juce::AudioProcessorValueTreeState& tree, juce::UndoManager* undo, const juce::String& onlyId = {})
{
    for (auto child : tree.state)
    {
        const auto id = child.getProperty (idProperty).toString();
        if (onlyId.isNotEmpty() && id != onlyId)
            continue;
        if (auto* p = tree.getParameter (id))
        {
            const float value = p->convertFrom0to1 (p->getValue());
            if ((float) child.getProperty (valueProperty) != value)
                child.setProperty (valueProperty, value, undo);
        }
    }
}

/** The processor's exchange is its own inverse, so undo and redo both run it; what it changes in the trees is
    written through without undo actions, which would otherwise replay it a second time. */
class SwapSlotsAction : public juce::UndoableAction
{
public:
    SwapSlotsAction (LumvarAudioProcessor& p, int a, int b) : processor (p), slotA (a), slotB (b) {}

    bool perform() override { return exchange(); }
    bool undo() override { return exchange(); }
    int getSizeInUnits() override { return 100; }

private:
    bool exchange()
    {
        processor.moveSlot (slotA, slotB);
        writeThrough (processor.stateTree, nullptr);
        writeThrough (processor.effectTree, nullptr);
        return true;
    }

    LumvarAudioProcessor& processor;
    const int slotA, slotB;
};
} // namespace

void setParameterAsOneStep (juce::AudioProcessorValueTreeState& tree, juce::RangedAudioParameter& parameter,
                            float normalisedValue, const juce::String& stepName)
{
    auto* undo = tree.undoManager;
    // Edits still waiting for the tree's timer belong to the step before this one.
    tree.copyState();
    if (undo != nullptr)
        undo->beginNewTransaction (stepName);
    parameter.beginChangeGesture();
    parameter.setValueNotifyingHost (normalisedValue);
    parameter.endChangeGesture();
    writeThrough (tree, undo, parameter.getParameterID());
    if (undo != nullptr)
        undo->beginNewTransaction();
}

void swapSlotsAsOneStep (LumvarAudioProcessor& processor, int from, int to)
{
    if (from == to)
        return;
    processor.stateTree.copyState();
    processor.effectTree.copyState();
    auto& undo = processor.undoManager;
    undo.beginNewTransaction (swapStepName);
    undo.perform (new SwapSlotsAction (processor, from, to));
    undo.beginNewTransaction();
}
void runAsOneStep (LumvarAudioProcessor& processor, const juce::String& stepName, const std::function<void()>& edit)
{
    processor.stateTree.copyState();
    processor.effectTree.copyState();
    auto& undo = processor.undoManager;
    undo.beginNewTransaction (stepName);
    edit();
    writeThrough (processor.stateTree, &undo);
    writeThrough (processor.effectTree, &undo);
    undo.beginNewTransaction();
}

} // namespace lumvar::ui
