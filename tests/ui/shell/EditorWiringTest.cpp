/*
 * Opens one editor in a desktop window with an enabled delay in slot 0 and slot 1 empty, then
 * clicks the slot pager and calls the preset bar's callbacks. The results are read elsewhere: in
 * parameters, the selected slot and the visibility of the overlays. Each step starts from the
 * state the step before it left.
 */
#include "ui/shell/EditorInspector.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;

// The pager, the preset bar and the overlays reach each other only through the editor's callbacks.
TEST (EditorWiring, PagerAndPresetBarReachSlotsAndOverlays)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p;
    setParameter (p, slotTypeId (0), (float) pid::delay);
    setParameter (p, slotEnabledId (0), 1.0f);
    setParameter (p, slotTypeId (1), 0.0f);
    auto editor = openEditor (p);
    DesktopHost host (*editor, 1200, 668);
    host.screenshot ("editor-wide-1200x668");
    EditorInspector in { *editor };
    auto& pager = in.slotPager();
    const auto l = pager.layout();
    auto tapPager = [&] (juce::Rectangle<float> area) { host.click (host.at (pager, area.getCentre())); };

    tapPager (l.icon);
    EXPECT_LT (parameterValue (p, slotEnabledId (0)), 0.5f) << "the slot dot switches an occupied slot";
    tapPager (l.icon);
    EXPECT_GT (parameterValue (p, slotEnabledId (0)), 0.5f);

    auto& picker = in.effectPicker();
    EXPECT_FALSE (picker.isVisible());
    tapPager (l.name);
    EXPECT_TRUE (picker.isVisible()) << "the name asks for an effect";
    EXPECT_EQ (picker.getBounds(), editor->getContent().getLocalBounds());
    picker.close();

    // Slot 1 was given type 0 above, so the icon that switched slot 0 now opens the picker.
    tapPager (l.next);
    EXPECT_EQ (editor->getSelectedSlot(), 1);
    EXPECT_EQ (in.chainView().getSelectedSlot(), 1);
    EXPECT_EQ (in.sidePanel(), nullptr) << "the empty slot's panel set was built";
    tapPager (l.icon);
    EXPECT_TRUE (picker.isVisible()) << "the icon of an empty slot asks for an effect";
    picker.close();

    auto& browser = in.presetBrowser();
    auto& dialog = in.saveDialog();
    in.presetBar().onBrowse();
    EXPECT_TRUE (browser.isVisible());
    in.presetBar().onSave();
    EXPECT_TRUE (dialog.isVisible());
    // A second browse request must end with the browser hidden, so the callback is more than a
    // plain show.
    in.presetBar().onBrowse();
    EXPECT_FALSE (browser.isVisible());
}
