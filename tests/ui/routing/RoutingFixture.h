#pragma once

#include "core/RoutingIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "support/MessagePump.h"
#include "ui/routing/RoutingModel.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <map>

namespace juce
{
inline void PrintTo (const StringArray& a, std::ostream* os) { *os << "{" << a.joinIntoString ("|") << "}"; }
} // namespace juce

namespace lumvar::test
{
/** Whether a popup menu opens within the time; it is closed again. Menus close by themselves while another
    process's window has the focus, so this watches for one between messages rather than at the end. */
inline bool menuOpens (int milliseconds = 600)
{
    const bool opened = pumpUntil ([] { return juce::ModalComponentManager::getInstance()->getNumModalComponents() > 0; },
                                   milliseconds);
    juce::PopupMenu::dismissAllActiveMenus();
    pumpMessages (20);
    return opened;
}

/** A real processor whose routing parameters are laid out directly, without leaving undo steps. */
struct RoutingFixture
{
    LumvarAudioProcessor processor;

    // A new processor's trees still hold changes for the undo history; let them land before any test step.
    RoutingFixture()
    {
        pumpMessages (650);
        processor.undoManager.clearUndoHistory();
    }

    juce::AudioProcessorValueTreeState& state() { return processor.stateTree; }
    juce::UndoManager& undo() { return processor.undoManager; }

    void set (const juce::String& id, float value) { ASSERT_TRUE (ui::writeParameter (state(), nullptr, id, value)) << id; }
    float value (const juce::String& id)
    {
        auto* p = state().getParameter (id);
        return p != nullptr ? p->convertFrom0to1 (p->getValue()) : std::nanf ("");
    }

    /** Slots on the given branches, the rest on the main line, with every start switch off. */
    void branches (std::initializer_list<std::pair<int, int>> slotBranches, std::initializer_list<int> starts = {})
    {
        for (int n = 0; n < numSlots; ++n)
        {
            set (routeBranchId (n), 0.0f);
            set (routeStartId (n), 0.0f);
        }
        for (auto [slot, branch] : slotBranches)
            set (routeBranchId (slot), (float) branch);
        for (int slot : starts)
            set (routeStartId (slot), 1.0f);
    }

    /** Every routing and split value now, to compare before and after an undo. */
    std::map<juce::String, float> routingValues()
    {
        std::map<juce::String, float> values;
        for (int n = 0; n < numSlots; ++n)
        {
            juce::StringArray ids { routeBranchId (n), routeStartId (n), splitModeId (n) };
            for (int m = 0; m < 3; ++m)
                ids.add (splitLevelId (n, m));
            for (int m = 0; m < 2; ++m)
                ids.add (splitCrossoverId (n, m));
            for (auto& id : ids)
                values[id] = value (id);
        }
        return values;
    }

    /** The undo history's step names, newest first, once the tree has flushed what it holds. */
    juce::StringArray undoSteps()
    {
        pumpMessages (650);
        return undo().getUndoDescriptions();
    }
};
} // namespace lumvar::test
