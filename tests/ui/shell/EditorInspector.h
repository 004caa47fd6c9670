/*
 * Gives tests typed access to the parts an editor holds and opens an editor for a processor. The
 * inspector keeps only a reference and looks each part up at the call, so it follows rebuilds but
 * must not outlive the editor. Parts returned as pointers may be null; those returned as
 * references have to exist.
 */
#pragma once

#include "processor/LumvarAudioProcessor.h"
#include "support/GuiRig.h"
#include "support/ProcessorRig.h"
#include "ui/shell/LumvarAudioProcessorEditor.h"

namespace lumvar
{
/** Reaches the editor's parts by name, as the layout rules speak of them. */
struct EditorInspector
{
    LumvarAudioProcessorEditor& e;

    // A plain pointer goes stale when the panel is rebuilt, so fetch it again after a change of
    // slot or layout.
    juce::Component* slotPanel() const { return e.slotPanel.get(); }
    /** Watches the current slot panel: it reads null once a rebuild has thrown that panel away. */
    juce::Component::SafePointer<juce::Component> watchSlotPanel() const { return e.slotPanel.get(); }
    // Null while the selected slot is empty.
    juce::Component* sidePanel() const { return e.sidePanel.get(); }
    ui::EffectPanel* effectPanel() const { return e.slotPanel.get(); }
    ui::EffectPanel* mixPanel() const { return e.sidePanel.get(); }
    ui::FxScope* scope() const { return e.scope.get(); }
    ui::EchoChamberView* echoView() const { return e.echoView.get(); }
    ui::SlotEnvelopePanel* envelopePanelA() const { return e.envelopePanelA.get(); }
    ui::SlotEnvelopePanel* envelopePanelB() const { return e.envelopePanelB.get(); }
    const ui::PanelPages& panelPages() const { return e.panelPages; }
    juce::Component* envelopeA() const { return e.envelopePanelA.get(); }
    juce::Component* envelopeB() const { return e.envelopePanelB.get(); }
    juce::Component& routingView() const { return *e.routingView; }
    juce::Component& masterPanel() const { return *e.masterPanel; }
    juce::Component& hintBar() const { return *e.hintBar; }
    ui::ModView& modView() const { return *e.modView; }
    ui::ChainView& chainView() const { return e.chainView; }
    ui::PresetBar& presetBar() const { return e.presetBar; }
    ui::TabBar& tabBar() const { return *e.tabBar; }
    ui::SlotPager& slotPager() const { return *e.slotPager; }
    ui::EffectPicker& effectPicker() const { return *e.effectPicker; }
    ui::PresetBrowser& presetBrowser() const { return *e.presetBrowser; }
    ui::SavePresetDialog& saveDialog() const { return *e.saveDialog; }
    // Weak, so that a test can see the last owner let go without keeping the object alive itself.
    std::weak_ptr<ui::LookAndFeel> lookAndFeel() const { return e.lookAndFeel; }
    ui::MainMenu& mainMenu() const { return *e.mainMenu; }
};

// The caller owns the result. createEditorIfNeeded returns an editor that is already open, so call
// this only when the processor has none, or two owners would hold the same one. The result is null
// if the cast fails.
inline std::unique_ptr<LumvarAudioProcessorEditor> openEditor (LumvarAudioProcessor& p)
{
    return std::unique_ptr<LumvarAudioProcessorEditor> (
        dynamic_cast<LumvarAudioProcessorEditor*> (p.createEditorIfNeeded()));
}
} // namespace lumvar
