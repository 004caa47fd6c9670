#include "ui/shell/EditorInspector.h"
#include "ui/touch/LongPress.h"

#include <gtest/gtest.h>

using namespace lumvar;
using namespace lumvar::test;
using touch::LongPress;

// Nothing but the editor holds the long press here: the editor's own listener must turn a held finger into the
// right press, and the release that ends it must not act as a tap.
TEST (EditorTouch, AHeldFingerInTheEditorOpensThePickerAndItsReleaseIsNoTap)
{
    LUMVARA_REQUIRE_DISPLAY();
    LongPress::ScopedFingerSource finger (DesktopHost::finger);
    LumvarAudioProcessor p;
    setParameter (p, slotTypeId (6), (float) pid::reverb);
    setParameter (p, slotEnabledId (6), 1.0f);
    auto editor = openEditor (p);
    EditorInspector in { *editor };
    DesktopHost host (*editor, LumvarAudioProcessorEditor::designWidth, LumvarAudioProcessorEditor::designHeight);
    pumpMessages (100);
    ASSERT_FALSE (in.effectPicker().isOpen());

    const auto tile = host.at (in.chainView(), in.chainView().slotBounds (6).getCentre().toFloat());
    host.touchDown (tile);
    ASSERT_TRUE (pumpUntil ([] { return LongPress::fired(); }, LongPress::holdMilliseconds + 500));
    EXPECT_TRUE (in.effectPicker().isOpen()) << "a right press on a filled tile opens the picker";
    host.touchUp (tile);
    pumpMessages (50);
    EXPECT_TRUE (in.effectPicker().isOpen());
    EXPECT_EQ (parameterValue (p, slotTypeId (6)), (float) pid::reverb);
    in.effectPicker().close();

    // A short tap is no long press, and the press that starts it clears the flag.
    const auto led = host.at (in.chainView(), in.chainView().ledBounds (6).getCentre().toFloat());
    host.touchDown (led);
    EXPECT_FALSE (LongPress::fired());
    host.touchUp (led);
    pumpMessages (LongPress::holdMilliseconds + 100);
    EXPECT_FALSE (LongPress::fired());
}

TEST (EditorTouch, EditorsShareOneLongPressThatGoesWithTheLast)
{
    LUMVARA_REQUIRE_DISPLAY();
    LumvarAudioProcessor p, q;
    std::weak_ptr<LongPress> seen;
    {
        auto first = openEditor (p);
        seen = LongPress::shared();
        auto second = openEditor (q);
        EXPECT_EQ (seen.lock(), LongPress::shared());
        first.reset();
        EXPECT_FALSE (seen.expired()) << "the second editor still holds it";
    }
    EXPECT_TRUE (seen.expired());
}
