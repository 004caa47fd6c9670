/*
 * Forwards the preset bar's button clicks to callbacks its owner assigns, and supplies the browser
 * and save overlays, whose drawing and closing come from StandInOverlay. All three hold a
 * reference to the preset manager, which must outlive them.
 */
#include "ui/standins/PresetStandIns.h"

#include "processor/PresetManager.h"

namespace lumvar::ui
{
PresetBar::PresetBar (PresetManager& p, juce::AudioProcessorValueTreeState&, juce::UndoManager&)
    : StandInPanel ("PresetBar"), presets (p)
{
    for (auto* b : { &nameButton, &saveButton, &routingButton, &sequenceButton, &lfoButton, &menuButton })
        addAndMakeVisible (*b);
    // Each callback is tested at the click, so it may be assigned after construction or left
    // empty.
    nameButton.onClick = [this] { if (onBrowse) onBrowse(); };
    saveButton.onClick = [this] { if (onSave) onSave(); };
    menuButton.onClick = [this] { if (onMenu) onMenu(); };
    for (int page = 1; page <= 3; ++page)
        pageButton (page).onClick = [this, page] { if (onPage) onPage (page); };
}

PresetBar::~PresetBar() = default;

juce::Button& PresetBar::pageButton (int page)
{
    // A page other than 1 or 2 gives the LFO button.
    return page == 1 ? routingButton : page == 2 ? sequenceButton : lfoButton;
}

void PresetBar::resized()
{
    auto r = getLocalBounds().reduced (2);
    nameButton.setBounds (r.removeFromLeft (juce::jmin (220, r.getWidth())));
    menuButton.setBounds (r.removeFromRight (juce::jmin (60, r.getWidth())));
    // Taken from the right, so the strip reads Save, Routing, Sequence, LFO, Menu. At width 600,
    // 596 remain inside the margin, 376 after the name, 316 after Menu and 12 after these four; in
    // a narrow bar the last ones taken shrink first.
    for (auto* b : { &lfoButton, &sequenceButton, &routingButton, &saveButton })
        b->setBounds (r.removeFromRight (juce::jmin (76, r.getWidth())));
}

PresetBrowser::PresetBrowser (PresetManager& p) : StandInOverlay ("PresetBrowser"), presets (p) {}
PresetBrowser::~PresetBrowser() = default;
void PresetBrowser::refresh() { repaint(); }

SavePresetDialog::SavePresetDialog (PresetManager& p) : StandInOverlay ("SavePresetDialog"), presets (p) {}
SavePresetDialog::~SavePresetDialog() = default;

void SavePresetDialog::prefillFromCurrent()
{
    setVisible (true);
    toFront (true);
}
} // namespace lumvar::ui
