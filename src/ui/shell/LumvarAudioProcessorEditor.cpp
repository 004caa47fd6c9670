/*
 * Builds the plug-in window and routes its events between the chain strip, the pages, the overlays
 * and the processor's parameters. The chain view is the hub for navigation: the other views ask it
 * for a slot or page, and its callbacks lead back to selectSlot() and showPage(). Panels tied to
 * the selected slot are built anew by rebuildSlotPanel() when the slot or its effect type changes,
 * while the rest are made once in the constructor. Page, tab and window shape are kept in
 * currentPage, currentTab and wideLayout, which must be up to date before resized() runs, because
 * visibility and bounds are worked out from them. Edits are written as host-notified parameter
 * gestures, with effect choices and slot swaps grouped into one step.
 */
#include "ui/shell/LumvarAudioProcessorEditor.h"

#include "core/ParameterIds.h"
#include "processor/LumvarAudioProcessor.h"
#include "ui/look/SharedLookAndFeel.h"
#include "ui/picker/EffectCategories.h"
#include "ui/chain/SlotEdits.h"
#include "ui/panel/FilterGlyphs.h"
#include "ui/tables/ControlDescriptions.h"
#include "ui/tables/ControlTables.h"

#include "ui/panel/EchoChamberExtras.h"

#include <cmath>

namespace lumvar
{
namespace ui
{
int slotType (juce::AudioProcessorValueTreeState& state, int slot)
{
    return slotEffectType (state, slot);
}

juce::String slotDisplayName (int type)
{
    return type != 0 ? juce::String (effectDisplayName (type)) : juce::String ("Empty (right-click slot to assign)");
}
// The wet fraction is limited to 0..1 first, which also keeps it inside the domain of asin.
SlotMix defaultSlotMix (int type, float wet)
{
    constexpr float halfPi = 1.5707964f;
    const float w = juce::jlimit (0.0f, 1.0f, wet);
    switch (type)
    {
        // asin undoes a sine-shaped mix curve: 0.35 becomes 22.8 percent, and sin(0.228 * pi/2) is
        // 0.35 again.
        case pid::plate: return { 100.0f * std::asin (w) / halfPi, 2, 0.0f };
        case pid::twintap:
        {
            // The percentage stays linear here and the gain makes up for the sine curve: at 0.35
            // the sine is 0.5225, so the gain is 20 * log10(0.35 / 0.5225), about -3.5 dB. At 0
            // the quotient would be 0/0 and at 1 it is 1, so both ends use 0 dB.
            const float gain = w > 0.0f && w < 1.0f ? juce::jmax (-100.0f, 20.0f * std::log10 (w / std::sin (w * halfPi))) : 0.0f;
            return { 100.0f * w, 2, gain };
        }
        case pid::splinter: return { 100.0f * w, 2, 0.0f };
        // Other types ignore the wet fraction and get the struct's defaults: 100 percent, law 0, 0
        // dB.
        default: return {};
    }
}
} // namespace ui

namespace
{
// The picker's response variants 0, 1, 2 (low-, band-, high-pass) as values of a filter's "mode".
constexpr std::array<int, 3> filterModeOfVariant { 0, 2, 1 };

// Types for which the picker's response variant is written to, and read back from, a "mode"
// parameter.
bool isFilterFamily (int type)
{
    return type == pid::filterclean || type == pid::filterladder || type == pid::filterdiode || type == pid::filtersk
        || type == pid::filter101;
}

/** The wet fraction the picker gives a newly chosen effect; 1 leaves the slot's mix alone. */
float pickerWetFraction (int type)
{
    return type == pid::plate || type == pid::twintap ? 0.35f : type == pid::splinter ? 0.5f : 1.0f;
}

/** Sets a parameter in its own units as one host-notified gesture; a missing one is skipped. */
void setAsGesture (juce::RangedAudioParameter* p, float value)
{
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    // setValueNotifyingHost() expects 0..1, so the parameter's own range converts the value first.
    p->setValueNotifyingHost (p->convertTo0to1 (value));
    p->endChangeGesture();
}

/** Round to nearest, an exact half to even, of num / den for positive integers. */
int divideRoundingToEven (juce::int64 num, juce::int64 den)
{
    // Integer arithmetic keeps the tie test exact, which a float quotient could miss. 5 / 2 gives
    // q = 2 with twice the rest equal to den, and stays 2 because q is even; 7 / 2 gives q = 3 on
    // the same tie and goes up to 4.
    auto q = num / den;
    const auto twiceRest = 2 * (num % den);
    if (twiceRest > den || (twiceRest == den && (q % 2) != 0))
        ++q;
    return (int) q;
}

/** Splits a row in two at half its width, leaving a 2 px gap between the halves. */
void splitInHalves (juce::Rectangle<int> row, juce::Component* left, juce::Component* right)
{
    // A row 960 wide becomes two halves of 480, each trimmed by 1 at the inner edge to 479. With
    // an odd width the spare pixel goes to the right half. The jmin keeps an empty half from
    // getting a negative width.
    auto leftHalf = row.removeFromLeft (row.getWidth() / 2);
    if (left != nullptr)
        left->setBounds (leftHalf.withTrimmedRight (juce::jmin (1, leftHalf.getWidth())));
    if (right != nullptr)
        right->setBounds (row.withTrimmedLeft (juce::jmin (1, row.getWidth())));
}

// Accepts null because some panels are optional: an empty slot has no side panel, for one.
void setShown (juce::Component* c, bool shown)
{
    if (c != nullptr)
        c->setVisible (shown);
}

void setArea (juce::Component* c, juce::Rectangle<int> area)
{
    if (c != nullptr)
        c->setBounds (area);
}

/** Flips a switch parameter as one host-notified gesture. */
void flipSwitch (juce::RangedAudioParameter* p)
{
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    // Works on the normalised value, so 0 becomes 1 and 1 becomes 0 whatever the parameter's own
    // units are.
    p->setValueNotifyingHost (1.0f - p->getValue());
    p->endChangeGesture();
}

// Types whose slot panel resized() has to rebuild when the window changes between the normal and
// the wide layout; for other types new bounds are enough.
bool typeHasWideTable (int type)
{
    return type == pid::eq || type == pid::multiband || type == pid::splinter || type == pid::echochamber;
}
} // namespace

// The routing view is handed the chain view by reference, so chainView has to be declared, and
// therefore constructed, before it. The body creates and wires the children first and sets the
// window size last, so that layout finds them in place.
LumvarAudioProcessorEditor::LumvarAudioProcessorEditor (LumvarAudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      processor (p),
      lookAndFeel (ui::sharedLookAndFeel()),
      presetBar (p.presets, p.stateTree, p.undoManager),
      chainView (p.stateTree, p.modulation),
      routingView (std::make_unique<ui::RoutingView> (p.stateTree, p.modulation, p.undoManager, chainView))
{
    frames.parameterChanges = [this] { return activity.parameterChanges(); };
    // Components outside this window's tree take the default look-and-feel, while setLookAndFeel()
    // covers the editor and its children.
    juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    setLookAndFeel (lookAndFeel.get());
    // The drawer captures nothing, so it stays valid after this editor is gone.
    ui::setFilterResponseDrawer ([] (juce::Graphics& g, juce::Rectangle<float> box, int pass, int order, juce::Colour colour)
                                 { ui::filterGlyph::drawResponse (g, box, (ui::filterGlyph::Pass) pass, order, colour); });

    longPress->listenTo (*this);
    // The content component itself lets clicks through to the editor, but its children still
    // receive theirs.
    content.setInterceptsMouseClicks (false, true);
    addAndMakeVisible (content);

    content.addAndMakeVisible (presetBar);
    content.addAndMakeVisible (chainView);
    chainView.setBackdrop (juce::Colour (backgroundColour));
    // Added without being made visible: updatePageVisibility() decides when it shows.
    content.addChildComponent (*routingView);

    mainMenu = std::make_unique<ui::MainMenu> (*this, processor, chainView, presetBar.getMenuButton());
    presetBar.onMenu = [this] { mainMenu->showMainMenu(); };
    presetBar.onPage = [this] (int page)
    {
        // Pressing the button of the page already open returns to the effect page, so the page
        // buttons work as toggles.
        chainView.setPage (page == chainView.getPage() ? Page::effectPage : (Page) juce::jlimit (1, 3, page));
    };

    presetBrowser = std::make_unique<ui::PresetBrowser> (p.presets);
    // Always on top, because rebuildSlotPanel() keeps adding new siblings that would otherwise
    // cover the overlays.
    presetBrowser->setAlwaysOnTop (true);
    content.addChildComponent (*presetBrowser);
    presetBar.onBrowse = [this]
    {
        if (presetBrowser->isVisible())
            presetBrowser->setVisible (false);
        else
        {
            presetBrowser->setVisible (true);
            // Brought forward without taking the keyboard focus.
            presetBrowser->toFront (false);
        }
    };

    saveDialog = std::make_unique<ui::SavePresetDialog> (p.presets);
    effectPicker = std::make_unique<ui::EffectPicker>();
    effectPicker->setAlwaysOnTop (true);
    content.addChildComponent (*effectPicker);

    chainView.filterVariantOf = [this] (int slot) { return filterVariantOf (slot); };
    chainView.setActivityStamp ([this] { return activity.stamp(); });
    chainView.iconMaker = [this] (int slot, pid::EffectType type)
    {
        return ui::makeIcon (type, slot, processor.effectTree, processor.modulation);
    };
    chainView.onOpenPicker = [this] (int slot)
    {
        // The picker opens on the slot's present type and filter variant, a variant of -1 meaning
        // that there is none to show.
        effectPicker->open (slot, (pid::EffectType) ui::slotType (processor.stateTree, slot), chainView.filterVariantOf (slot));
    };
    effectPicker->onChoose = [this] (int slot, pid::EffectType type, int variant) { chooseEffect (slot, type, variant); };

    saveDialog->setAlwaysOnTop (true);
    content.addChildComponent (*saveDialog);
    presetBar.onSave = [this] { saveDialog->prefillFromCurrent(); };
    presetBar.isSequencerActive = [this] { return isSequencerActive(); };
    presetBrowser->onSaveRequested = [this] { saveDialog->prefillFromCurrent(); };
    saveDialog->onSaved = [this]
    {
        if (presetBrowser->isVisible())
            presetBrowser->refresh();
    };
    presetBrowser->onPresetLoaded = [] {};

    // The editor still has no size here, so the resized() at the end of the rebuild returns at
    // once and nothing is laid out while later members are null.
    rebuildSlotPanel();

    modView = std::make_unique<ui::ModView> (p.stateTree, p.effectTree, p.modulation);
    content.addChildComponent (*modView);

    masterPanel = std::make_unique<ui::MasterPanel> (processor);
    hintBar = std::make_unique<ui::HintBar> (processor);
    content.addAndMakeVisible (*masterPanel);
    content.addAndMakeVisible (*hintBar);

    slotPager = std::make_unique<ui::SlotPager> (numSlots);
    content.addChildComponent (*slotPager);
    slotPager->nameOfSlot = [this] (int slot)
    {
        const int type = chainView.getSlotType (slot);
        return type != 0 ? juce::String (effectDisplayName (type)) : juce::String();
    };
    slotPager->colourOfSlot = [this] (int slot) { return typeColour (chainView.getSlotType (slot)); };
    slotPager->isSlotOn = [this] (int slot)
    {
        auto* raw = processor.stateTree.getRawParameterValue (slotEnabledId (slot));
        // A missing parameter counts as on. Relaxed ordering is enough, since one value is read on
        // its own.
        return raw == nullptr || raw->load (std::memory_order_relaxed) > 0.5f;
    };
    // Goes through the chain view rather than selectSlot(), so that the strip's selection and the
    // panels cannot drift apart.
    slotPager->onSelectSlot = [this] (int slot) { chainView.setSelectedSlot (slot); };
    slotPager->onChooseEffect = [this] (int slot)
    {
        // Reuses the chain's handler, so the pager and the strip open the picker in the same way.
        if (chainView.onOpenPicker)
            chainView.onOpenPicker (slot);
    };
    slotPager->onToggleSlot = [this] (int slot) { flipSwitch (processor.stateTree.getParameter (slotEnabledId (slot))); };

    // The order of the names is the tab index used by pageOfTab, showPage(), layoutWide() and
    // updatePageVisibility(); moving one means changing them all.
    tabBar = std::make_unique<ui::TabBar> (juce::StringArray { "Effect", "Env", "Routing", "Sequence", "LFO", "Master" });
    content.addChildComponent (*tabBar);
    tabBar->onTabSelected = [this] (int tab) { setTab (tab); };

    chainView.onSlotSelected = [this] (int slot) { selectSlot (slot); };
    chainView.onPageChanged = [this] (Page page) { showPage (page); };
    // The other slots have no panel on screen to rebuild; when one is selected, selectSlot()
    // builds it from its type at that time.
    chainView.onSlotTypeChanged = [this] (int slot)
    {
        if (slot == selectedSlot)
            rebuildSlotPanel();
    };
    chainView.onSwapSlots = [this] (int from, int to) { moveSlot (from, to); };
    routingView->onSlotDoubleClicked = [this] (int slot)
    {
        chainView.setSelectedSlot (slot);
        if (chainView.getPage() != Page::effectPage)
        {
            chainView.setPage (Page::effectPage);
        }
    };
    routingView->onSwapSlots = [this] (int from, int to) { moveSlot (from, to); };
    chainView.onOpenGateRow = [this] (int slot) { openSequencerRow (slotEnabledId (slot)); };
    presetBar.onPresetLoaded = [] {};

    // The page is stored in the processor, so a reopened editor returns to it; the limit keeps a
    // stray number from becoming an invalid Page.
    const int page = juce::jlimit (0, 3, processor.editorPage);
    chainView.setPage ((Page) page);
    // Called outright as well, so the page is applied even if setPage() found no change to report.
    showPage (page);

    setResizable (true, true);
    // Both limits keep roughly the design ratio of 960 to 668, about 1.44. That is below the 1.75
    // at which resized() goes wide, so the wide layout needs a size set around the constrainer, as
    // setSize() can do.
    setResizeLimits (720, 501, 1600, 1113);
    getConstrainer()->setFixedAspectRatio ((double) designWidth / (double) designHeight);
    // Last, because setting the size runs the layout, which needs the children and the current
    // page.
    setSize (designWidth, designHeight);
}

LumvarAudioProcessorEditor::~LumvarAudioProcessorEditor()
{
    // The default look-and-feel stays while another editor still holds the shared one; the last holder clears it.
    setLookAndFeel (nullptr);
    longPress->stopListening (*this);
    // The panels go before what they refer to: the scope and echo view are docked in the slot
    // panel, and the routing view was given the chain view, a plain member destroyed after this
    // body.
    hintBar.reset();
    masterPanel.reset();
    tabBar.reset();
    slotPager.reset();
    modView.reset();
    envelopePanelB.reset();
    envelopePanelA.reset();
    scope.reset();
    echoView.reset();
    sidePanel.reset();
    slotPanel.reset();
    routingView.reset();
    effectPicker.reset();
    saveDialog.reset();
    presetBrowser.reset();
}

// Also fills the margins that remain around the centred content when the window's ratio differs
// from the design's.
void LumvarAudioProcessorEditor::paint (juce::Graphics& g) { g.fillAll (juce::Colour (backgroundColour)); }

void LumvarAudioProcessorEditor::resized()
{
    const int w = getWidth(), h = getHeight();
    // An empty window would lead to a division by zero or a zero scale below.
    if (w <= 0 || h <= 0)
        return;

    // At 960 x 668 the threshold is a width of 1169, so the normal layout is used; at 1000 x 380
    // it is 665 and the wide one is.
    const bool wide = (float) w > 1.75f * (float) h;
    const bool flipped = wide != wideLayout;
    wideLayout = wide;
    // wideLayout must be stored before this rebuild, which ends by calling resized() again. The
    // inner call then sees no flip and the recursion stops there.
    if (flipped && slotPanel != nullptr && typeHasWideTable (ui::slotType (processor.stateTree, selectedSlot)))
        rebuildSlotPanel();

    if (wideLayout)
    {
        // The content keeps a height of 380 and its width follows the window: 1520 x 760 gives
        // scale 2 and a width of 760. At 1500 x 800 the width is exactly 712.5 and is rounded to
        // the even 712.
        const float s = (float) h / (float) wideHeight;
        content.setBounds (0, 0, divideRoundingToEven ((juce::int64) w * wideHeight, h), wideHeight);
        content.setTransform (juce::AffineTransform::scale (s));
    }
    else
    {
        // The smaller ratio makes the whole design fit, and the translation centres it. At 1200 x
        // 1000 the scale is min(1.25, 1.497) = 1.25, the content is 835 high and 82.5 px remain
        // above and below.
        const float s = juce::jmin ((float) w / (float) designWidth, (float) h / (float) designHeight);
        content.setBounds (0, 0, designWidth, designHeight);
        content.setTransform (juce::AffineTransform::scale (s).translated (((float) w - (float) designWidth * s) * 0.5f,
                                                                           ((float) h - (float) designHeight * s) * 0.5f));
    }
    // Called explicitly because content is a plain component that does not lay out its own
    // children.
    layoutContent();
}

void LumvarAudioProcessorEditor::layoutContent()
{
    updatePageVisibility();
    const auto whole = content.getLocalBounds();
    // The overlays cover the content in both layouts, so they are placed before the two part ways.
    for (auto* overlay : { (juce::Component*) presetBrowser.get(), (juce::Component*) saveDialog.get(),
                           (juce::Component*) effectPicker.get() })
        setArea (overlay, whole);

    if (wideLayout)
    {
        layoutWide();
        repaint();
        return;
    }

    // Strips are cut from the top and bottom and the page takes what is left: of the 668 design
    // pixels, 472 remain.
    auto r = whole;
    presetBar.setBounds (r.removeFromTop (30));
    r.removeFromTop (2);
    chainView.setBounds (r.removeFromTop (64));
    r.removeFromTop (2);
    setArea (hintBar.get(), r.removeFromBottom (24));
    setArea (masterPanel.get(), r.removeFromBottom (72));
    r.removeFromBottom (2);
    const auto pageArea = r;

    setArea (routingView.get(), pageArea);
    // Off the effect page the slot and side panels are hidden, so their bounds do not matter;
    // showPage() lays them out again on return.
    if (currentPage != 0)
    {
        setArea (modView.get(), pageArea);
        setArea (slotPanel.get(), pageArea);
        setArea (sidePanel.get(), pageArea);
    }
    else
    {
        // The envelope row takes 152 of the 472 and the gap 2, leaving 318 for the slot panel. A
        // side panel takes 240 plus a gap of 2 from its width; without one the slot panel uses the
        // full row.
        auto top = pageArea;
        auto envelopeRow = top.removeFromBottom (152);
        top.removeFromBottom (2);
        splitInHalves (envelopeRow, envelopePanelA.get(), envelopePanelB.get());
        if (sidePanel != nullptr)
        {
            sidePanel->setBounds (top.removeFromRight (240));
            top.removeFromRight (2);
        }
        setArea (slotPanel.get(), top);
        setArea (modView.get(), pageArea);
    }
    repaint();
}

// Works on a height of 380, of which the bars and gaps leave 270, or 228 on the two tabs with a
// slot pager. The chain view gets no bounds because it is hidden in this layout.
void LumvarAudioProcessorEditor::layoutWide()
{
    auto r = content.getLocalBounds();
    presetBar.setBounds (r.removeFromTop (34));
    r.removeFromTop (2);
    setArea (tabBar.get(), r.removeFromBottom (40));
    r.removeFromBottom (2);
    setArea (hintBar.get(), r.removeFromBottom (30));
    r.removeFromBottom (2);

    if (currentTab == 0 || currentTab == 1)
    {
        setArea (slotPager.get(), r.removeFromTop (40));
        r.removeFromTop (2);
    }

    switch (currentTab)
    {
        case 0:
            if (sidePanel != nullptr)
            {
                sidePanel->setBounds (r.removeFromRight (200));
                r.removeFromRight (2);
            }
            setArea (slotPanel.get(), r);
            break;
        case 1: splitInHalves (r, envelopePanelA.get(), envelopePanelB.get()); break;
        case 2: setArea (routingView.get(), r); break;
        // Both tabs use the same view; showPage() has already switched it between sequencer and
        // LFO mode.
        case 3:
        case 4: setArea (modView.get(), r); break;
        case 5: setArea (masterPanel.get(), r.removeFromTop (150)); break;
        default: break;
    }
}

// The normal layout chooses by page and the wide one by tab. The modulation view in the wide
// layout requires both to agree, as its mode follows the page and not the tab.
void LumvarAudioProcessorEditor::updatePageVisibility()
{
    const int p = currentPage, t = currentTab;
    const bool wide = wideLayout;
    const bool modPage = p == 2 || p == 3;
    chainView.setVisible (! wide);
    presetBar.setVisible (true);
    setShown (masterPanel.get(), ! wide || t == 5);
    setShown (hintBar.get(), true);
    setShown (slotPager.get(), wide && (t == 0 || t == 1));
    setShown (tabBar.get(), wide);
    setShown (slotPanel.get(), wide ? t == 0 : p == 0);
    setShown (sidePanel.get(), wide ? t == 0 : p == 0);
    setShown (envelopePanelA.get(), wide ? t == 1 : p == 0);
    setShown (envelopePanelB.get(), wide ? t == 1 : p == 0);
    setShown (modView.get(), wide ? modPage && (t == 3 || t == 4) : modPage);
    setShown (routingView.get(), wide ? t == 2 : p == 1);
}

void LumvarAudioProcessorEditor::showPage (int page)
{
    const int p = juce::jlimit (0, 3, page);
    currentPage = p;
    // Remembered in the processor so that it outlives this editor.
    processor.editorPage = p;

    presetBar.setActivePage (p);

    if (modView != nullptr)
        modView->setMode (p == 3 ? ui::ModView::lfoMode : ui::ModView::sequencerMode);

    // Pages 1, 2 and 3 have one tab each, one index higher: page 2 gives tab 3. Page 0 is shared
    // by tabs 0, 1 and 5, so if "Env" or "Master" is current it stays, and any other tab falls
    // back to "Effect".
    if (p != 0)
        currentTab = p + 1;
    else if (currentTab != 1 && currentTab != 5)
        currentTab = 0;

    if (tabBar != nullptr)
        tabBar->setSelected (currentTab);
    resized();
}

void LumvarAudioProcessorEditor::setTab (int tab)
{
    // Stored before the page changes, because showPage() reads it. Going from tab 3 to tab 5 sets
    // 5 and then page 0, and showPage (0) keeps the 5.
    currentTab = juce::jlimit (0, (int) pageOfTab.size() - 1, tab);
    if (tabBar != nullptr)
        tabBar->setSelected (currentTab);
    const auto page = (Page) pageOfTab[(size_t) currentTab];
    // Tabs that share a page, such as 0 and 1, cause no page change, so the layout is refreshed
    // directly.
    if (chainView.getPage() == page)
        resized();
    else
        chainView.setPage (page);
}

void LumvarAudioProcessorEditor::openSequencerRow (const juce::String& paramId)
{
    // The page goes first, so that the view is in sequencer mode before it is asked to show the
    // row.
    if (chainView.getPage() != Page::sequencePage)
        chainView.setPage (Page::sequencePage);

    if (modView == nullptr || modView->sequencerPanel == nullptr)
        return;
    modView->sequencerPanel->showRow (paramId);
}

void LumvarAudioProcessorEditor::selectSlot (int slot)
{
    // Updated even when the slot is unchanged, which brings the pager into line with the chain.
    if (slotPager != nullptr)
        slotPager->setSlot (slot);
    if (slot != selectedSlot)
    {
        // Set before the rebuild, which reads it to decide whose panels to make.
        selectedSlot = slot;
        rebuildSlotPanel();
    }
}

void LumvarAudioProcessorEditor::moveSlot (int from, int to)
{
    // Leaves before a step is opened, so dropping a slot on itself changes nothing.
    if (from == to)
        return;
    ui::swapSlotsAsOneStep (processor, from, to);
    // The selection follows the effect: with slot 2 selected, swapping 2 and 5 selects 5, and with
    // 5 selected it selects 2. Any other selection stays.
    if (selectedSlot == from)
        chainView.setSelectedSlot (to);
    else if (selectedSlot == to)
        chainView.setSelectedSlot (from);
    rebuildSlotPanel();
}

void LumvarAudioProcessorEditor::chooseEffect (int slot, pid::EffectType type, int variant)
{
    // Its own named step, so a choice never joins the edit before it.
    ui::runAsOneStep (processor, type == pid::none ? juce::String ("Clear slot")
                                                   : "Choose " + juce::String (effectDisplayName (type)),
                      [&]
                      {
                          writeEffectChoice (slot, type, variant);
                          // The rebuild rebinds the slot's host controls; done now, their new values belong
                          // to this step instead of opening an unnamed one after it.
                          processor.rebuild();
                      });
}

void LumvarAudioProcessorEditor::writeEffectChoice (int slot, pid::EffectType type, int variant)
{
    auto& state = processor.stateTree;
    // A variant outside 0..2 leaves the mode untouched. Variant 1 writes mode 2 and variant 2
    // writes mode 1, before the type is written, so the filter is already set when the slot
    // changes to it.
    if (isFilterFamily (type) && variant >= 0 && variant < (int) filterModeOfVariant.size())
        setAsGesture (processor.effectTree.getParameter (effectParamPrefix (slot, type) + "mode"),
                      (float) filterModeOfVariant[(size_t) variant]);

    // Compared with the type still in the slot, so this must come before the type is written.
    // Choosing the same effect again keeps the mix the user has set.
    if (type != ui::slotType (processor.stateTree, slot))
        if (const float wet = pickerWetFraction (type); wet < 1.0f)
        {
            const auto mix = ui::defaultSlotMix (type, wet);
            setAsGesture (state.getParameter (slotMixId (slot)), mix.mix);
            setAsGesture (state.getParameter (slotLawId (slot)), (float) mix.law);
            setAsGesture (state.getParameter (slotGainId (slot)), mix.gain);
        }

    setAsGesture (state.getParameter (slotTypeId (slot)), (float) type);
    // Clearing a slot also switches it off, and choosing an effect switches it on even if it was
    // off before.
    setAsGesture (state.getParameter (slotEnabledId (slot)), type != pid::none ? 1.0f : 0.0f);
}

int LumvarAudioProcessorEditor::filterVariantOf (int slot) const
{
    // The chain strip asks this of every slot 30 times a second: the values are found by name once per type.
    if (slot < 0 || slot >= numSlots)
        return -1;
    auto& known = filterModes[(size_t) slot];
    if (known.typeValue == nullptr)
        known.typeValue = processor.stateTree.getRawParameterValue (slotTypeId (slot));
    // Follows the same rule as slotType(): truncated and limited, with 0 for a missing or negative
    // value.
    const float v = known.typeValue != nullptr ? known.typeValue->load (std::memory_order_relaxed) : 0.0f;
    const int type = v > 0.0f ? juce::jmin ((int) v, (int) pid::numEffectTypes) : 0;
    if (! isFilterFamily (type))
        return -1;
    // The mode parameter belongs to one slot and type, so a change of type calls for a new lookup.
    // A parameter that was not found is remembered as null and gives -1 until the type changes.
    if (known.type != type)
    {
        known.type = type;
        known.mode = processor.effectTree.getRawParameterValue (effectParamPrefix (slot, (pid::EffectType) type) + "mode");
    }
    auto* mode = known.mode;
    if (mode == nullptr)
        return -1;
    const int m = juce::roundToInt (mode->load (std::memory_order_relaxed));
    // Searches the table backwards from mode to variant: mode 1 is found at index 2, so the result
    // is 2. An unlisted mode gives -1.
    for (size_t i = 0; i < filterModeOfVariant.size(); ++i)
        if (filterModeOfVariant[i] == m)
            return (int) i;
    return -1;
}

// True as soon as one unmuted row of the playing scene departs from its resting state. For a gate
// row that is every step on with a single hit, for a value row every step at zero; in both, full
// probability and no variation.
bool LumvarAudioProcessorEditor::isSequencerActive() const
{
    auto& sequencer = processor.modulation.getSequencer();
    const int scene = sequencer.getPlayingScene();
    for (int r = 0; r < sequencer.rowCount(); ++r)
    {
        const auto row = sequencer.getRow (r, scene);
        if (row.muted)
            continue;
        if (row.vary > 0.0f)
            return true;
        // Steps beyond the row's length are ignored, and the limit keeps the index inside the step
        // array even if the stored length is 0 or too large.
        const int steps = juce::jlimit (1, (int) row.steps.size(), (int) row.length);
        for (int k = 0; k < steps; ++k)
        {
            const auto i = (size_t) k;
            if (row.probability[i] < 1.0f)
                return true;
            // A gate step counts when it is off or repeats, a value step when it is more than
            // 0.0001 from zero in either direction.
            if (row.gate ? (row.steps[i] <= 0.5f || row.ratchets[i] > 1) : std::abs (row.steps[i]) > 0.0001f)
                return true;
        }
    }
    return false;
}

void LumvarAudioProcessorEditor::rebuildSlotPanel()
{
    const int type = ui::slotType (processor.stateTree, selectedSlot);
    auto entries = ui::controlEntries (selectedSlot, (EffectType) type, wideLayout);
    // Descriptions that came with the entries win; the general table fills in the empty ones.
    for (auto& entry : entries)
        if (entry.tooltip.isEmpty())
            entry.tooltip = ui::controlDescription (entry.paramId, entry.label);

    const auto accent = type != 0 ? typeColour (type) : juce::Colour (0xff5aa9ff);
    // A provisional visibility for the new panels; updatePageVisibility() settles it for both
    // layouts through the resized() at the end.
    const bool effectPageShown = currentPage == 0;

    // The scope is docked in the panel about to go, so it goes first.
    scope.reset();
    slotPanel = std::make_unique<ui::EffectPanel> (processor.effectTree, processor.modulation, ui::slotDisplayName (type),
                                                   std::move (entries));
    slotPanel->setAccent (accent);
    content.addAndMakeVisible (*slotPanel);
    slotPanel->setVisible (effectPageShown);

    ui::addTypeExtras (*slotPanel, processor.effectTree, selectedSlot, type, wideLayout, panelPages);
    if (type == pid::echochamber)
    {
        // The open page is kept in panelPages, a member, so it survives this panel being thrown
        // away and rebuilt.
        ui::addRememberedPages (*slotPanel, *ui::panelPagesOf (type, wideLayout), panelPages, [this] { updateEchoView(); });
        // Copied before the echo extras run, so that it can be put back whatever they do to the
        // callback.
        const auto remember = slotPanel->onPageChange;
        ui::applyEchoChamberExtras (*slotPanel, processor, selectedSlot, wideLayout,
                                    panelPages[ui::pageEntry::echochamber], remember);
        // Page buttons the echo extras may bring of their own still open on, and report to, the remembered page.
        slotPanel->onPageChange = remember;
        if (slotPanel->getActivePage() != panelPages[ui::pageEntry::echochamber])
            slotPanel->setCurrentPage (panelPages[ui::pageEntry::echochamber]);
    }

    sidePanel.reset();
    if (type != 0)
    {
        sidePanel = std::make_unique<ui::EffectPanel> (processor.stateTree, processor.modulation, "Mix",
                                                       ui::sideEntries (selectedSlot, type), &processor.effectTree);
        ui::addSideExtras (*sidePanel, selectedSlot, type);
        sidePanel->setAccent (accent);
        content.addAndMakeVisible (*sidePanel);
        sidePanel->setVisible (effectPageShown);

        // A slot out of range gets a null tap instead of an index past the end of the array.
        auto* tap = selectedSlot >= 0 && selectedSlot < numSlots ? &processor.modulation.scopeTaps[(size_t) selectedSlot] : nullptr;
        // The chosen view is kept in the processor, so a new scope opens with the one last used.
        scope = std::make_unique<ui::FxScope> (tap, ui::makeIcon (type, selectedSlot, processor.effectTree, processor.modulation),
                                               accent, processor.scopeView, [this] (int view) { processor.scopeView = view; });
        scope->setActivityStamp ([this] { return activity.stamp(); });
        slotPanel->setSideComponent (scope.get(), 236, 188);
        // What the window would paint behind the scope: its own background, then every component between the
        // content and the scope, outermost first.
        scope->setBackdrop ([this, s = scope.get()] (juce::Graphics& g)
        {
            g.fillAll (juce::Colour (backgroundColour));
            juce::Array<juce::Component*> behind;
            // Gathers the parents from the inside out; the loop below runs backwards so that the
            // outermost is painted first.
            for (auto* c = s->getParentComponent(); c != nullptr && c != &content; c = c->getParentComponent())
                behind.add (c);
            for (int i = behind.size(); --i >= 0;)
            {
                juce::Graphics::ScopedSaveState saved (g);
                // Shifts the origin so that the parent's pixels land where the scope sees them:
                // with the scope at (700, 20) inside it, the origin moves by (-700, -20). The
                // saved state undoes the shift before the next component.
                g.setOrigin (-behind[i]->getLocalPoint (s, juce::Point<int>()));
                behind[i]->paint (g);
            }
        });
    }

    echoView.reset();
    if (type == pid::echochamber)
    {
        echoView = std::make_unique<ui::EchoChamberView> (processor.effectTree, processor.tempo,
                                                          effectParamPrefix (selectedSlot, pid::echochamber));
        echoView->setInterceptsMouseClicks (false, false);
        echoView->setVisible (panelPages[ui::pageEntry::echochamber] != 4);
        if (wideLayout && scope != nullptr)
        {
            slotPanel->setExtraComponent (echoView.get(), 46, true);
            slotPanel->minColumnWidth = 54;
            // minColumnWidth is assigned after the component was docked, so the panel is laid out
            // again to apply it.
            slotPanel->resized();
        }
        else
        {
            slotPanel->setExtraComponent (echoView.get(), 122, false);
        }
    }
    // Brings a new scope into line with the remembered page: if that is 4 in the wide layout, the
    // scope is hidden here. It does nothing without an echo view.
    updateEchoView();

    auto makeEnvelope = [&] (std::unique_ptr<ui::SlotEnvelopePanel>& panel, int envelope)
    {
        // Set up completely before it replaces the old panel, which is destroyed by the move.
        auto made = std::make_unique<ui::SlotEnvelopePanel> (processor.stateTree, processor.modulation, selectedSlot, envelope);
        made->setAccent (accent);
        content.addAndMakeVisible (*made);
        made->setVisible (effectPageShown);
        panel = std::move (made);
    };
    makeEnvelope (envelopePanelA, 0);
    makeEnvelope (envelopePanelB, 1);

    // Also when not yet on screen: a hidden editor shown later keeps its size and is not laid out again.
    resized();
}

void LumvarAudioProcessorEditor::updateEchoView()
{
    if (echoView == nullptr)
        return;
    const int page = panelPages[ui::pageEntry::echochamber];
    echoView->setShowBands (page == 3);

    const bool visible = page != 4;
    // Read before setVisible(), since the comparison below needs the earlier state.
    const bool wasVisible = echoView->isVisible();
    echoView->setVisible (visible);
    // The scope and echo view change together here and share one relayout. The second branch
    // covers the normal layout, where the scope stays and the echo view alone frees or takes up
    // room.
    if (wideLayout && scope != nullptr && scope->isVisible() != visible)
    {
        scope->setVisible (visible);
        slotPanel->resized();
    }
    else if (wasVisible != visible)
    {
        slotPanel->resized();
    }
}
} // namespace lumvar

namespace lumvar
{
// Defined here so the host face never includes the editor that stands above it.
juce::AudioProcessorEditor* LumvarAudioProcessor::createEditor() { return new LumvarAudioProcessorEditor (*this); }
} // namespace lumvar
