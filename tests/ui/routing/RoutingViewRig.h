#pragma once

#include "RoutingFixture.h"
#include "support/GuiRig.h"
#include "ui/routing/RoutingView.h"

#if __has_include("ui/chain/ChainView.h")
    #include "ui/chain/ChainView.h"
#endif

#include <memory>

namespace lumvar::test
{
/** The chain strip the routing view is built with; the view takes nothing from it. */
struct ChainStand
{
#if __has_include("ui/chain/ChainView.h")
    ChainStand (juce::AudioProcessorValueTreeState& state, ModulationEngine& engine) : view (state, engine) {}
    ui::ChainView& get() { return view; }
    ui::ChainView view;
#else
    ChainStand (juce::AudioProcessorValueTreeState&, ModulationEngine&) {}
    ui::ChainView& get() { return *reinterpret_cast<ui::ChainView*> (this); }
#endif
};

/** A routing view of a real processor, shown in a window of the given size. */
struct RoutingViewRig : RoutingFixture
{
    ChainStand chain { state(), processor.modulation };
    ui::RoutingView view { state(), processor.modulation, undo(), chain.get() };
    std::unique_ptr<DesktopHost> host;

    RoutingViewRig (int width, int height)
    {
        host = std::make_unique<DesktopHost> (view, width, height);
        // Menus close at once while no window of the process has the focus.
        host->setWantsKeyboardFocus (true);
        host->grabKeyboardFocus();
        pumpMessages (20);
    }
    ~RoutingViewRig() { juce::PopupMenu::dismissAllActiveMenus(); }

    juce::Point<float> at (juce::Point<float> local) { return host->at (view, local); }
    juce::Point<float> node (int slot) { return at (view.nodeCentre (slot)); }
    juce::Point<float> knob (int group, int branch) { return at (view.levelKnobBounds (group, branch).getCentre()); }
    /** The main line or branch 1 halfway between two slots' columns. */
    juce::Point<float> between (int slot) { return at ({ (view.slotX (slot) + view.slotX (slot + 1)) * 0.5f, view.getRowTop() }); }

    void settle()
    {
        view.syncFromParameters();
        view.repaint();
        pumpMessages (20);
    }

    /** Two splits: a Copy split over slots 2 and 3 with a dry branch, and a three-band Frequency split over
        slots 5 to 7; effects in most slots. */
    void twoSplits()
    {
        const std::pair<int, int> types[] { { 1, 6 }, { 2, 8 }, { 4, 9 }, { 5, 7 }, { 6, 11 }, { 8, 17 } };
        for (auto [slot, type] : types)
            set (slotTypeId (slot), (float) type);
        branches ({ { 1, 1 }, { 2, 1 }, { 4, 1 }, { 5, 2 }, { 6, 3 } });
        set (splitModeId (4), 1.0f);
        set (splitLevelId (4, 1), -6.0f);
        settle();
    }
};
} // namespace lumvar::test
