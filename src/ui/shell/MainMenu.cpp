/*
 * Runs the editor's drop-down menu, from showing it to acting on the choice. showMainMenu builds a
 * fresh menu from the undo manager, the bypass parameter and the current page, shows it without
 * blocking and hands over a callback, which passes a non-zero result to handleMainMenuResult. The
 * menu and the settings call-out can both still be open when this object goes, so menuOpen and two
 * safe pointers record what the destructor has to close or detach.
 */
#include "ui/shell/MainMenu.h"


#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/chain/SlotEdits.h"
#include "ui/look/CallOuts.h"
#include "ui/shell/SettingsPanel.h"

namespace lumvar::ui
{
MainMenu::MainMenu (juce::Component& e, LumvarAudioProcessor& p, ChainView& chain, juce::Component& button)
    : editor (e), processor (p), chainView (chain), menuButton (button)
{
}

MainMenu::~MainMenu()
{
    // A menu left open would outlive its editor until the next pointer move.
    if (menuOpen)
        juce::PopupMenu::dismissAllActiveMenus();
    // The call-out is owned by the modal manager and is deleted only later, perhaps after the processor:
    // cut it loose from the processor now and close it.
    if (settingsPanel != nullptr)
        settingsPanel->detachFromProcessor();
    if (settingsBox != nullptr)
    {
        settingsBox->exitModalState (0);
        // Leaving the modal state does not delete the box at once, so it is hidden here to vanish
        // together with the editor.
        settingsBox->setVisible (false);
    }
}

// Null when the tree has no such parameter; both callers check, and the menu then greys the item
// out.
juce::RangedAudioParameter* MainMenu::bypassParameter() const { return processor.stateTree.getParameter (ids::bypass); }

juce::PopupMenu MainMenu::buildMainMenu() const
{
    auto* bypass = bypassParameter();
    const bool bypassed = bypass != nullptr && bypass->getValue() >= 0.5f;
    const int page = chainView.getPage();

    juce::PopupMenu menu;
    menu.addItem (undoItem, "Undo", processor.undoManager.canUndo());
    menu.addItem (redoItem, "Redo", processor.undoManager.canRedo());
    menu.addSeparator();
    menu.addItem (routingItem, "Routing", true, page == ChainView::routingPage);
    menu.addItem (sequenceItem, "Sequence", true, page == ChainView::sequencePage);
    menu.addItem (lfoItem, "LFO", true, page == ChainView::lfoPage);
    menu.addSeparator();
    menu.addItem (settingsItem, "Settings...");
    menu.addItem (bypassItem, "Bypass", bypass != nullptr, bypassed);
    menu.addSeparator();
    menu.addItem (manualItem, "Manual");
    menu.addItem (supportItem, "Support");
    return menu;
}

void MainMenu::showMainMenu()
{
    menuOpen = true;
    buildMainMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&menuButton), makeResultCallback());
}

std::function<void (int)> MainMenu::makeResultCallback()
{
    // Neither capture keeps its object alive: each turns null when its object is deleted, so a
    // late result is dropped.
    return [owner = juce::Component::SafePointer<juce::Component> (&editor), self = juce::WeakReference<MainMenu> (this)] (int result)
    {
        if (self == nullptr)
            return;
        // Cleared for result 0 too, which means the menu closed without a choice.
        self->menuOpen = false;
        if (result != 0 && owner != nullptr)
            self->handleMainMenuResult (result);
    };
}

void MainMenu::handleMainMenuResult (int id)
{
    switch (id)
    {
        case undoItem: processor.undoManager.undo(); break;
        case redoItem: processor.undoManager.redo(); break;
        case routingItem:
        case sequenceItem:
        // The three items are consecutive (3, 4, 5), so sequenceItem gives routingPage + 1. This
        // relies on ChainView numbering its pages in the same order.
        case lfoItem:
            // Choosing the page already shown keeps it; only the page buttons toggle back.
            chainView.setPage ((ChainView::Page) (id - routingItem + ChainView::routingPage));
            break;
        case settingsItem: showSettings(); break;
        case bypassItem:
            if (auto* bypass = bypassParameter())
            {
                runAsOneStep (processor, "Bypass", [bypass]
                              {
                                  // The gesture brackets the change so that a host sees one
                                  // complete edit when it records automation.
                                  bypass->beginChangeGesture();
                                  bypass->setValueNotifyingHost (bypass->getValue() >= 0.5f ? 0.0f : 1.0f);
                                  bypass->endChangeGesture();
                              });
            }
            break;
        case manualItem: openWebPage ("/manual"); break;
        case supportItem: openWebPage ("/support"); break;
        default: break;
    }
}

void MainMenu::showSettings()
{
    // Through the whole hierarchy, so the content's scaling is part of the area.
    const auto area = editor.getLocalArea (&menuButton, menuButton.getLocalBounds());
    auto panel = std::make_unique<SettingsPanel> (processor);
    // The raw pointer is taken before the move empties panel; the call-out then owns the content.
    settingsPanel = panel.get();
    settingsBox = &launchCallOut (std::move (panel), area, editor);
}

juce::URL MainMenu::webPageAddress (const juce::String& path)
{
    const juce::String site (siteAddress.data(), siteAddress.size());
    // The site address has no trailing slash, so a path without a leading one gets it here:
    // "manual" and "/manual" give the same address.
    return juce::URL (site + (path.startsWithChar ('/') ? path : "/" + path));
}

void MainMenu::openWebPage (const juce::String& path)
{
    if (opener)
        opener (webPageAddress (path));
}
} // namespace lumvar::ui
